"""A whole desktop per namespace host: its own Xvfb display, D-Bus session with an unlocked
Secret Service, HOME and XDG folders, and a real kovela-sync, acted on as the user with xclip."""
import json
import os
import re
import signal
import subprocess
import time

import lan as L  # noqa: F401  (tests/lan on sys.path)


class Desktop:
    def __init__(self, lan, n, app, key, name, work, settings=None, screen="1280x800x24"):
        self.lan, self.n, self.app, self.key, self.name = lan, n, app, key, name
        self.screen = screen
        self.ns = lan.namespace(n)
        self.dir = os.path.join(work, f"desktop{n}")
        self.home = os.path.join(self.dir, "home")
        self.env = dict(os.environ)
        for var in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "KOVELA_TEST_SESSION"):
            self.env.pop(var, None)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_DATA_HOME=os.path.join(self.dir, "data"), XDG_STATE_HOME=os.path.join(self.dir, "state"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"), XDG_RUNTIME_DIR=os.path.join(self.dir, "run"),
                        LC_ALL="C.UTF-8")
        for folder in ("home", "config/kovela-sync", "data", "state", "cache"):
            os.makedirs(os.path.join(self.dir, folder), exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        with open(os.path.join(self.home, ".kovelasync.json"), "w") as f:
            json.dump({"key": key}, f)
        with open(os.path.join(self.dir, "config", "kovela-sync", "settings.json"), "w") as f:
            json.dump({"phoneAccess": True, **(settings or {})}, f)
        self.inbox = os.path.join(self.home, "Downloads", "Kovela Sync")
        self.session = None
        self._start_display()

    # --- the display and the program --------------------------------------------------------
    def _start_display(self):
        read, write = os.pipe()
        # -nolisten unix: only the abstract socket, which belongs to this namespace.
        self.xvfb = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, "Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
             "-nolisten", "unix", "-screen", "0", self.screen],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.env["DISPLAY"] = self.display

    UNLOCKED_KEYRING = "printf kovela | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1"

    def start(self, before="", args=(), wait=True, keyring=UNLOCKED_KEYRING, session_bus=True):
        """Starts the program in a new D-Bus session of this desktop; `before` is shell run inside the
        session first (it sees DISPLAY and the session bus), after `keyring` (the Secret Service).
        Without `session_bus` the program runs with no session bus at all. With wait, returns once its
        HTTP server answers; without, once the session bus is there."""
        if os.path.exists(os.path.join(self.dir, "bus")):
            os.remove(os.path.join(self.dir, "bus"))
        script = (f"echo \"$DBUS_SESSION_BUS_ADDRESS\" > '{self.dir}/bus'\n"
                  f"{keyring}\n"
                  f"{before}\n"
                  f"exec '{self.app}' {' '.join(args)}\n")
        if not session_bus:
            script = f"unset DBUS_SESSION_BUS_ADDRESS\n{before}\nexec '{self.app}' {' '.join(args)}\n"
        # Its own host name too (a UTS namespace), which the program shows as this computer's name.
        launcher = "exec dbus-run-session -- sh -c \"$0\"" if session_bus else "exec sh -c \"$0\""
        self.session = subprocess.Popen(["ip", "netns", "exec", self.ns, "unshare", "--uts", "sh", "-c",
                                         f"hostname '{self.name}' && {launcher}", script],
                                        env=self.env, stdout=open(os.path.join(self.dir, "app.out"), "a"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if not wait and (os.path.exists(os.path.join(self.dir, "bus")) or not session_bus):
                return
            if wait and self.curl("/", quiet=True)[0] == "200":
                return
            time.sleep(0.1)
        raise RuntimeError(f"kovela-sync on host {self.n} did not start")

    def stop(self):
        if self.session and self.session.poll() is None:
            app = self.app_pid()
            os.killpg(self.session.pid, signal.SIGTERM)
            try:
                self.session.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.session.pid, signal.SIGKILL)
                self.session.wait()
            # The session may end before the program has finished closing: wait for it too, so
            # that the next start finds no running copy.
            end = time.monotonic() + 10
            while app and os.path.exists(f"/proc/{app}") and time.monotonic() < end:
                time.sleep(0.05)
            if app and os.path.exists(f"/proc/{app}"):
                os.kill(app, signal.SIGKILL)
        self.session = None

    def app_pids(self):
        """The process ids of this desktop's kovela-sync processes (those started with its folders;
        copies that other tests or the user run elsewhere on the machine are not counted)."""
        found = []
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if (os.readlink(f"/proc/{pid}/exe") == os.path.realpath(self.app)
                            and self.dir.encode() in open(f"/proc/{pid}/environ", "rb").read()):
                        found.append(int(pid))
                except OSError:
                    pass
        return found

    def app_pid(self):
        """The process id of this desktop's kovela-sync, or None."""
        return next(iter(self.app_pids()), None)

    def log(self):
        """The program's log so far."""
        path = os.path.join(self.dir, "state", "kovela-sync", "Kovela Sync.log")
        return open(path, encoding="utf-8").read() if os.path.exists(path) else ""

    def close(self):
        self.stop()
        self.xvfb.kill()
        self.xvfb.wait()

    def bus_env(self):
        """This desktop's environment with its current session bus."""
        with open(os.path.join(self.dir, "bus")) as f:
            return dict(self.env, DBUS_SESSION_BUS_ADDRESS=f.read().strip())

    # --- acting as the user -------------------------------------------------------------------
    def run(self, *command, bus=False, **kwargs):
        env = self.bus_env() if bus else self.env
        return subprocess.run(["ip", "netns", "exec", self.ns, *command], env=env, **kwargs)

    def spawn(self, *command, bus=False, stdin=None):
        env = self.bus_env() if bus else self.env
        return subprocess.Popen(["ip", "netns", "exec", self.ns, *command], env=env, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def spawn_tray(self):
        """A system tray at the top right, as on a desktop. Without one the program opens its panel
        after 10 s so that it is seen (a popup that holds the pointer and redraws)."""
        return self.spawn("trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                          "--height", "28", "--expand", "false")

    def windows(self, name):
        """Visible top-level windows called `name`, as (id, x, y, width, height)."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(name)}$", capture_output=True, text=True).stdout.split()
        out = []
        for wid in found:
            geometry = self.run("xdotool", "getwindowgeometry", wid, capture_output=True, text=True).stdout
            size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
            position = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
            if size and position:
                out.append((wid, int(position.group(1)), int(position.group(2)), int(size.group(1)), int(size.group(2))))
        return out

    def all_windows(self):
        """Every visible window, named or not (menus have no name), as (id, x, y, width, height)."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", ".*", capture_output=True, text=True).stdout.split()
        found += self.run("xdotool", "search", "--onlyvisible", "--class", ".*", capture_output=True, text=True).stdout.split()
        out = []
        for wid in sorted(set(found)):
            geometry = self.run("xdotool", "getwindowgeometry", wid, capture_output=True, text=True).stdout
            m = re.search(r"Position: (-?\d+),(-?\d+).*?Geometry: (\d+)x(\d+)", geometry, re.S)
            if m:
                out.append((wid, *(int(v) for v in m.groups())))
        return out

    def new_window(self, before, predicate=lambda w: True, timeout=8):
        """The first visible window not among the ids in `before` for which `predicate` holds, once
        one appears (None when none does in time)."""
        found = L.wait_for(lambda: [w for w in self.all_windows() if w[0] not in before and predicate(w)], timeout, step=0.1)
        return found[0] if found else None

    def settled(self, window=None, timeout=8):
        """Waits until a window (or the whole screen) has stopped changing: two captures in a row
        are identical. Returns False when it kept changing for `timeout` seconds."""
        def capture():
            return self.run("import", "-window", window or "root", "-depth", "8", "rgb:-", capture_output=True).stdout
        previous = capture()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.1)
            current = capture()
            if current and current == previous:
                return True
            previous = current
        return False

    def screenshot(self, path, window=None):
        """The whole screen, or one window (an X window id), as a PNG."""
        self.run("import", "-window", window or "root", path, check=False)

    def copy(self, data, target="UTF8_STRING"):
        if isinstance(data, str):
            data = data.encode()
        self.run("xclip", "-selection", "clipboard", "-t", target, "-i", input=data, check=True,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def paste(self, target="UTF8_STRING"):
        result = self.run("xclip", "-selection", "clipboard", "-t", target, "-o", capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def targets(self):
        data = self.paste("TARGETS")
        return data.decode().split() if data else []

    def curl(self, path, *args, quiet=False):
        result = self.run("curl", "-s", "-o", "/dev/null" if quiet else "-", "-w", "\n%{http_code}", *args,
                          f"http://127.0.0.1:47820{path}", capture_output=True, text=True)
        body, _, status = result.stdout.rpartition("\n")
        return status, body

    def history(self):
        status, body = self.curl("/api/clip", "-H", f"x-key: {self.key}")
        return json.loads(body)["items"] if status == "200" else None

    def has_active_peers(self):
        """The program's own answer: a share item is refused with "nopeers" when no LAN peer is active.
        The item is one file of a group of two that never completes, so nothing is sent."""
        status, body = self.curl("/local/share", "-X", "POST", "--data-binary", "probe",
                                 "-H", "X-File-Name: probe", "-H", f"X-Group: probe{time.monotonic_ns()}",
                                 "-H", "X-Index: 0", "-H", "X-Count: 2")
        return status == "200"

    def inbox_files(self):
        return sorted(os.listdir(self.inbox)) if os.path.isdir(self.inbox) else []


class LineTool:
    """A helper program run inside a desktop's namespace that answers each line on its standard
    input with one line (or that only writes lines)."""

    def __init__(self, desktop, *command):
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, *command], env=desktop.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, bufsize=1)

    def do(self, *words):
        """Sends one line of words and returns the answer line, stripped."""
        self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def line(self):
        return self.process.stdout.readline().strip()

    def close(self):
        self.process.kill()
        self.process.wait()
