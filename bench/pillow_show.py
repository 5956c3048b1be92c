"""What a Python host does for `tevlcd show`: one picture made into the
panel's 320 x 240 RGB frame with Pillow (contained, LANCZOS, a JPEG decoded
scaled as Image.thumbnail does) and written out. The whole-process benchmark
times this script against the tool.

  pillow_show.py PICTURE OUT
"""
import sys

from PIL import Image

WIDTH, HEIGHT = 320, 240

with Image.open(sys.argv[1]) as im:
    scale = min(WIDTH / im.width, HEIGHT / im.height)
    size = (max(1, round(im.width * scale)), max(1, round(im.height * scale)))
    im.draft("RGB", size)
    resized = im.convert("RGB").resize(size, Image.LANCZOS)
frame = Image.new("RGB", (WIDTH, HEIGHT))
frame.paste(resized, ((WIDTH - size[0]) // 2, (HEIGHT - size[1]) // 2))
with open(sys.argv[2], "wb") as out:
    out.write(frame.tobytes())
