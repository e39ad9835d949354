"""What a running process costs, read from /proc, and the summary line of a set of timings; shared
by the benchmark scripts."""
import os
import statistics


def cpu(pid):
    """CPU seconds of all the process's threads, in nanoseconds' precision (schedstat)."""
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
               for t in os.listdir(f"/proc/{pid}/task")) / 1e9


def switches(pid):
    """Context switches of all the process's threads: its wake-ups."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


def rss(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def summary(label, values):
    """One line: count, median, 90th and 99th percentile, extremes (values in ms, sorted or not)."""
    if not values:
        return f"{label}: nothing arrived"
    values = sorted(values)
    q = statistics.quantiles(values, n=100, method="inclusive")
    return (f"{label}: n={len(values)} p50 {statistics.median(values):.2f} ms, p90 {q[89]:.2f} ms, "
            f"p99 {q[98]:.2f} ms (min {values[0]:.2f}, max {values[-1]:.2f})")
