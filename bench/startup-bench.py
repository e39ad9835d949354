#!/usr/bin/python3
"""Start-up and memory of kovela-sync against CopyQ and KeePassXC on the same display, in one run.

Each program starts in the same desktop session (Xvfb, D-Bus, Secret Service, a
StatusNotifierWatcher already running); start-up is the time from launching the process to its tray
item registering with the watcher. Resident memory is read 3 s later (VmRSS). For kovela-sync it is
read again after a second machine sent it 100 items (95 texts and 5 images), and after the panel was
opened once. Medians of 5 starts after one warm-up start.

Usage: bench/startup-bench.py BUILD_DIR   (needs root; installs copyq and keepassxc with apt)
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from procstat import rss  # noqa: E402

KEY = "STAR-TUPK-EYAB-CDEF"
RUNS = 5


def registered(items_file, count):
    try:
        lines = open(items_file).read().split("\n")
    except OSError:
        return None
    lines = [line for line in lines if line.strip()]
    return int(lines[count].split()[1]) if len(lines) > count else None


class Session:
    """A long-lived D-Bus session on the desktop with an unlocked keyring and a watcher."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.items = os.path.join(desktop.dir, "watcher-items")
        watcher = os.path.join(HERE, "..", "tests", "app", "sni_watcher.py")
        script = (f"echo \"$DBUS_SESSION_BUS_ADDRESS\" > '{desktop.dir}/bus'\n"
                  "printf kovela | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1\n"
                  f"/usr/bin/python3 '{watcher}' '{self.items}' >/dev/null 2>&1 &\n"
                  "exec sleep infinity\n")
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, "dbus-run-session", "--", "sh", "-c", script],
                                        env=desktop.env, start_new_session=True, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        L.wait_for(lambda: os.path.exists(self.items), 10)

    def launch(self, *command, env=None):
        """Starts a program; returns (process, launch time ns, number of items registered before)."""
        before = len([line for line in open(self.items).read().split("\n") if line.strip()])
        started = time.monotonic_ns()
        process = subprocess.Popen(["ip", "netns", "exec", self.desktop.ns, *command], env=env or self.desktop.bus_env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return process, started, before

    def measure(self, *command, env=None, settle=3.0, stop=None):
        process, started, before = self.launch(*command, env=env)
        stamp = L.wait_for(lambda: registered(self.items, before), 30, step=0.005)
        startup = (stamp - started) / 1e6 if stamp else float("nan")
        time.sleep(settle)
        pid = child_pid(process.pid, os.path.basename(command[0]))
        memory = rss(pid) if pid else float("nan")
        return process, startup, memory, pid

    def close(self):
        os.killpg(self.process.pid, 9)


def child_pid(pid, name):
    """`ip netns exec` execs the program, so the pid is the program's; fall back to a search."""
    try:
        if os.path.basename(os.readlink(f"/proc/{pid}/exe")).startswith(name[:15]):
            return pid
    except OSError:
        pass
    found = subprocess.run(["pgrep", "-n", "-x", name[:15]], capture_output=True, text=True).stdout.split()
    return int(found[0]) if found else None


def stop(process, *cleanup):
    for command in cleanup:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    L.require_root()
    subprocess.run(["apt-get", "install", "-y", "-qq", "copyq", "keepassxc"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    build = os.path.abspath(sys.argv[1])
    app = os.path.join(build, "src", "app", "kovela-sync")
    engine_host = os.path.join(build, "tests", "tools", "kovela-engine-host")
    work = L.scratch()
    results = {}
    try:
        with L.Lan(2, prefix="kvstart", subnet="10.47.248") as lan:
            a = Desktop(lan, 1, app, KEY, "ofis-pc", work, settings={"welcomed": True})
            session = Session(a)
            env = a.bus_env()

            def series(name, command, cleanup=(), extra_env=None):
                run_env = dict(env, **(extra_env or {}))
                starts, memories = [], []
                for i in range(RUNS + 1):
                    process, startup, memory, _ = session.measure(*command, env=run_env)
                    stop(process, *cleanup)
                    time.sleep(0.5)
                    if i > 0:
                        starts.append(startup)
                        memories.append(memory)
                results[name] = (statistics.median(starts), statistics.median(memories))

            series("kovela-sync", [app])
            series("CopyQ", ["copyq"], cleanup=[["ip", "netns", "exec", a.ns, "env", f"DBUS_SESSION_BUS_ADDRESS={env['DBUS_SESSION_BUS_ADDRESS']}",
                                                 f"DISPLAY={a.display}", f"HOME={a.home}", f"XDG_CONFIG_HOME={a.env['XDG_CONFIG_HOME']}",
                                                 "copyq", "exit"]])
            kpx_config = os.path.join(a.env["XDG_CONFIG_HOME"], "keepassxc")
            os.makedirs(kpx_config, exist_ok=True)
            with open(os.path.join(kpx_config, "keepassxc.ini"), "w") as f:
                f.write("[GUI]\nShowTrayIcon=true\nMinimizeToTray=true\nMinimizeOnStartup=true\n[General]\nConfigVersion=2\n")
            series("KeePassXC", ["keepassxc"])

            # kovela-sync with a full history, then with the panel opened once.
            process, startup, memory, pid = session.measure(app)
            b = L.Host(lan, 2, engine_host, KEY, "Ev", work)
            L.wait_for(lambda: a.has_active_peers() and any(p["active"] for p in b.state()["peers"]), 15)
            for i in range(95):
                b.command(cmd="copyText", text=f"geçmiş öğesi {i}: " + "x" * 80)
                time.sleep(0.05)
            for i in range(5):
                path = os.path.join(work, f"g{i}.png")
                with open(path, "wb") as f:
                    f.write(L.png_bytes(400, 300, seed=i))
                b.command(cmd="copyImage", path=path)
                time.sleep(0.3)
            L.wait_for(lambda: len(a.history() or []) >= 100, 20)
            time.sleep(3)
            full = rss(pid)
            items = os.path.join(session.items)
            service = open(items).read().strip().splitlines()[-1].split()[0].partition("/")[0]
            a.run("gdbus", "call", "--session", "--dest", service, "--object-path", "/StatusNotifierItem",
                  "--method", "org.kde.StatusNotifierItem.Activate", "--", "0", "0", bus=True, capture_output=True)
            time.sleep(3)
            with_panel = rss(pid)
            b.stop()
            stop(process)
            session.close()
            a.close()
    finally:
        L.remove(work)

    lighter_start = min(results["CopyQ"][0], results["KeePassXC"][0])
    lighter_memory = min(results["CopyQ"][1], results["KeePassXC"][1])
    for name, (startup, memory) in results.items():
        print(f"{name:12s} start to tray icon {startup:7.1f} ms   RSS after start {memory:6.1f} MB")
    ours = results["kovela-sync"]
    print(f"kovela-sync start / lighter anchor: {ours[0] / lighter_start:.2f} (goal <= 1.5); "
          f"memory / lighter anchor: {ours[1] / lighter_memory:.2f} (goal <= 1.5)")
    print(f"kovela-sync RSS with 100 history items (5 images): {full:.1f} MB = {full / lighter_memory:.2f} x lighter anchor; "
          f"after opening the panel once: {with_panel:.1f} MB")


if __name__ == "__main__":
    main()
