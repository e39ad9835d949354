"""What a running process costs, read from /proc (CPU time, wake-ups, memory, the resident peak),
and the summary line of a set of timings; shared by the benchmark scripts."""
import os
import statistics

CLK = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    """CPU seconds of all the process's threads, in nanoseconds' precision (schedstat)."""
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
               for t in os.listdir(f"/proc/{pid}/task")) / 1e9


def cpu_seconds(pid):
    """User and system CPU seconds the process has used (clock ticks' precision)."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def switches(pid):
    """Context switches of all the process's threads: its wake-ups."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


def status(pid, key):
    """A size from /proc/PID/status (VmRSS, VmHWM, VmSize...), in bytes."""
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024
    return 0


def rss(pid):
    """Resident memory in MiB."""
    return status(pid, "VmRSS") / (1024 * 1024)


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # VmHWM starts again from the current resident size


def load():
    """The machine's load averages (1, 5, 15 minutes), as printed beside every figure."""
    return " ".join(open("/proc/loadavg").read().split()[:3])


def summary(label, values):
    """One line: count, median, 90th and 99th percentile, extremes (values in ms, sorted or not)."""
    if not values:
        return f"{label}: nothing arrived"
    values = sorted(values)
    q = statistics.quantiles(values, n=100, method="inclusive")
    return (f"{label}: n={len(values)} p50 {statistics.median(values):.2f} ms, p90 {q[89]:.2f} ms, "
            f"p99 {q[98]:.2f} ms (min {values[0]:.2f}, max {values[-1]:.2f})")
