"""play's video path against ffmpeg in one run, turn about: the processor
time (user and system, every thread) per frame of `tevlcd --simulate 1 play`
on a 1080p H.264 clip that ffmpeg makes, against
`ffmpeg -i clip -vf scale=320:240:flags=lanczos -f rawvideo -` doing the same
decode and scale, and the peak memory of play on a 1080p and a 4K clip.

  python3 bench/video_play.py TOOL DIR [RUNS]

TOOL is the tevlcd executable, DIR where the clips are kept (made once).
The simulated panel plays in virtual time, so play decodes as fast as it can
and the figure is its processor time, not the clip's length.
"""
import os
import subprocess
import sys


def make(path, size, seconds):
    if os.path.exists(path):
        return
    subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=size={size}:rate=30", "-t", str(seconds), "-c:v", "libx264",
         "-preset", "fast", "-crf", "20", "-pix_fmt", "yuv420p", path],
        check=True)


def frames_of(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
         "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path],
        check=True, capture_output=True, text=True).stdout
    return int(out.strip())


def measure(command, cwd):
    """Processor seconds and peak resident KiB of one run of `command`."""
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, cwd=cwd, stdout=null, stderr=null)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(command)} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    tool, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.makedirs(folder, exist_ok=True)
    hd = os.path.join(folder, "clip-1080p.mp4")
    uhd = os.path.join(folder, "clip-2160p.mp4")
    make(hd, "1920x1080", 10)
    make(uhd, "3840x2160", 4)
    frames = frames_of(hd)

    sides = {
        "tevlcd play --fit stretch (320 x 240, as ffmpeg's scale)":
            [tool, "--simulate", "1", "play", "--fit", "stretch", hd],
        "tevlcd play (contained, 320 x 180)": [tool, "--simulate", "1", "play", hd],
        "ffmpeg -vf scale=320:240:flags=lanczos -f rawvideo -":
            ["ffmpeg", "-nostdin", "-v", "error", "-i", hd, "-vf",
             "scale=320:240:flags=lanczos", "-f", "rawvideo", "-"],
    }
    times = {name: [] for name in sides}
    peaks = {name: [] for name in sides}
    for _ in range(runs):
        for name, command in sides.items():
            seconds, peak = measure(command, folder)
            times[name].append(seconds)
            peaks[name].append(peak)

    ffmpeg = median(times["ffmpeg -vf scale=320:240:flags=lanczos -f rawvideo -"])
    print(f"{frames} frames of 1920 x 1080 H.264, median of {runs} runs, turn about")
    print("| Side | CPU per frame | against ffmpeg (goal <= 1.0) | peak memory |")
    print("|---|---|---|---|")
    for name in sides:
        cpu = median(times[name])
        print(f"| {name} | {cpu / frames * 1e3:.2f} ms | {cpu / ffmpeg:.2f}x | "
              f"{median(peaks[name]) / 1024:.0f} MB |")
    _, peak = measure([tool, "--simulate", "1", "play", uhd], folder)
    print(f"tevlcd play on {frames_of(uhd)} frames of 3840 x 2160 H.264: peak memory "
          f"{peak / 1024:.0f} MB")


if __name__ == "__main__":
    main()
