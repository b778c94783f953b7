# The web process of a window through a burst of engine output: its CPU time from the burst's
# start until it has been quiet (at most 5 % of a core) for half a second, and that quiet's start
# measured from the burst's end. With ENGINE_PID, then the key presses that quit the game and the
# time from the last one until the engine has gone. Prints web_cpu, idle_after and quit_after.
#   flood_figures.py WEB_PID START DONE [ENGINE_PID]
# START and DONE are marks: a file's path (the mark is the file appearing) or PATH#TEXT (the
# mark is a line TEXT in the file).
import os, subprocess, sys, time

web_pid, start_mark, done_mark = int(sys.argv[1]), sys.argv[2], sys.argv[3]
engine_pid = int(sys.argv[4]) if len(sys.argv) > 4 else None
tick = os.sysconf("SC_CLK_TCK")
# Only guards against a run that never gets there.
CAP = 300


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def marked(mark):
    path, _, text = mark.partition("#")
    if not text:
        return os.path.exists(path)
    try:
        with open(path) as f:
            return any(line.rstrip("\n") == text for line in f)
    except FileNotFoundError:
        return False


def wait_for(mark):
    deadline = time.monotonic() + CAP
    while not marked(mark):
        if time.monotonic() > deadline:
            print(f"never saw {mark}")
            sys.exit(1)
        time.sleep(0.01)


def engine_gone():
    try:
        with open(f"/proc/{engine_pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


wait_for(start_mark)
cpu_at_start = cpu_seconds(web_pid)
wait_for(done_mark)
burst_end = time.monotonic()
samples = []  # (time since the burst's end, CPU seconds of the web process)
idle = None
while idle is None and time.monotonic() - burst_end < CAP:
    samples.append((time.monotonic() - burst_end, cpu_seconds(web_pid)))
    for start, used in samples:
        later = [(t, c) for t, c in samples if t - start >= 0.5]
        if later and later[0][1] - used <= 0.05 * (later[0][0] - start):
            idle = (start, used)
            break
    time.sleep(0.05)
if idle is None:
    print("idle_after never")
    sys.exit(1)
print(f"web_cpu {idle[1] - cpu_at_start:.2f}")
print(f"idle_after {idle[0]:.3f}")
if engine_pid is None:
    sys.exit(0)
# Down and Right move the focus to "Quit the game"; a pause after each lets the page take it
# before the timed Return, so quit_after counts the quit alone.
for key in ("Down", "Right"):
    subprocess.run(["xdotool", "key", key], check=True)
    time.sleep(0.3)
pressed = time.monotonic()
subprocess.run(["xdotool", "key", "Return"], check=True)
while not engine_gone() and time.monotonic() - pressed < CAP:
    time.sleep(0.005)
print(f"quit_after {time.monotonic() - pressed:.3f}" if engine_gone() else "quit_after never")
