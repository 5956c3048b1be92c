"""Pillow's side of the picture benchmark, driven by image_benchmarks over a
pipe so that both sides are measured in one run, turn about.

Commands, one a line on standard input; each answer is one line:
  encode PPM DIR          the PPM as DIR/photo.jpg (quality 90, 4:2:0, as a
                          camera writes it), DIR/photo.png (zlib's default
                          level) and DIR/photo.webp (quality 90); answers "ok"
  convert MODE PATH W H   PATH made into a W x H RGB frame, the picture
                          contained and centred on black, as tevlcd does it;
                          MODE is lanczos, box or draft (a JPEG decoded scaled
                          by Image.draft, then lanczos); answers the
                          nanoseconds it took
  save MODE PATH W H OUT  the same, its frame written to OUT; answers "ok"
"""
import sys
import time

from PIL import Image


def frame(mode, path, width, height):
    with Image.open(path) as im:
        scale = min(width / im.width, height / im.height)
        size = (max(1, round(im.width * scale)), max(1, round(im.height * scale)))
        if mode == "draft":
            im.draft("RGB", size)
        if im.mode != "RGB":
            im = im.convert("RGB")
        resized = im.resize(size, Image.LANCZOS if mode in ("lanczos", "draft") else Image.BOX)
    out = Image.new("RGB", (width, height))
    out.paste(resized, ((width - size[0]) // 2, (height - size[1]) // 2))
    return out.tobytes()


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "encode":
            with Image.open(words[1]) as im:
                im.save(words[2] + "/photo.jpg", quality=90, subsampling="4:2:0")
                im.save(words[2] + "/photo.png")
                im.save(words[2] + "/photo.webp", quality=90)
            answer = "ok"
        elif words[0] == "convert":
            start = time.perf_counter_ns()
            frame(words[1], words[2], int(words[3]), int(words[4]))
            answer = str(time.perf_counter_ns() - start)
        elif words[0] == "save":
            with open(words[5], "wb") as out:
                out.write(frame(words[1], words[2], int(words[3]), int(words[4])))
            answer = "ok"
        else:
            answer = "unknown command"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
