# The CPU time of the launcher and its web processes over 20 s, after 10 s for the page's
# start-up to settle: prints rest_core_percent, the share of one core they used.
#   rest_cpu.py LAUNCHER_PID
import os, subprocess, sys, time
pids = [int(sys.argv[1])] + [int(p) for p in subprocess.run(["pgrep", "-P", sys.argv[1]], capture_output=True, text=True).stdout.split()]

tick = os.sysconf("SC_CLK_TCK")

# A process's own count includes the threads that have ended.
def cpu_seconds():
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / tick

time.sleep(10)  # the page's start-up settles first
before, start = cpu_seconds(), time.monotonic()
time.sleep(20)
print(f"rest_core_percent {100 * (cpu_seconds() - before) / (time.monotonic() - start):.2f}")
