# After a burst of engine output: the time until the web process has been quiet (at most 5 % of
# a core) for half a second, measured from the end of the burst (the file DONE appearing), then
# the key presses that quit the game at the latest 3 s after the burst, and the time until the
# engine has gone. Prints idle_after, web_cpu_after_burst and quit_after.
#   flood_figures.py WEB_PID ENGINE_PID DONE
import os, subprocess, sys, time
web_pid, engine_pid, done_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def engine_gone():
    try:
        with open(f"/proc/{engine_pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True

deadline = time.monotonic() + 120
while not os.path.exists(done_file):
    if time.monotonic() > deadline:
        print("burst_end never"); sys.exit(0)
    time.sleep(0.01)
burst_end = time.monotonic()
samples = []  # (time since the burst's end, CPU seconds of the web process)
idle_after = None
while idle_after is None and time.monotonic() - burst_end < 10:
    samples.append((time.monotonic() - burst_end, cpu_seconds(web_pid)))
    for start, used in samples:
        later = [(t, c) for t, c in samples if t - start >= 0.5]
        if later and later[0][1] - used <= 0.05 * (later[0][0] - start):
            idle_after = start
            break
    time.sleep(0.05)
print(f"idle_after {idle_after if idle_after is not None else 'never'}")
print(f"web_cpu_after_burst {samples[-1][1] - samples[0][1]:.2f}")
wait = 3 - (time.monotonic() - burst_end)
if wait > 0:
    time.sleep(wait)
# Down and Right move the focus to "Quit the game". The page shows nothing when they are handled,
# so a short pause lets it take them before the timed Return: quit_after counts the quit alone.
for key in ("Down", "Right"):
    subprocess.run(["xdotool", "key", key], check=True)
    time.sleep(0.3)
pressed = time.monotonic()
subprocess.run(["xdotool", "key", "Return"], check=True)
while not engine_gone() and time.monotonic() - pressed < 20:
    time.sleep(0.005)
print(f"quit_after {time.monotonic() - pressed:.3f}" if engine_gone() else "quit_after never")
