"""A Wayland desktop per namespace host: headless sway (with Xwayland) run as an ordinary user,
since sway refuses to run as root, a native Wayland window (foot) holding the focus, and a real
kovela-sync acted on with wl-copy and wl-paste. The rest (HOME, D-Bus session, Secret Service,
the program's HTTP side) is the X11 Desktop's."""
import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import time

import lan as L
from desktop import Desktop

USER = "kovelawl"


def test_user():
    """The ordinary user sway runs as, made when missing."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--create-home", "--shell", "/usr/sbin/nologin", USER], check=True)
        return pwd.getpwnam(USER)


class WaylandActions:
    """Acting as the user in native Wayland programs (wl-clipboard uses data-control, so no focus is needed)."""

    def copy(self, data, target="text/plain;charset=utf-8", *flags):
        """wl-copy: it stays in the background serving the copy (unless a flag says otherwise)."""
        if isinstance(data, str):
            data = data.encode()
        self.run("wl-copy", "--type", target, *flags, input=data, check=True,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def paste(self, target="text/plain;charset=utf-8"):
        result = self.run("wl-paste", "--no-newline", "--type", target, capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else None

    def targets(self):
        result = self.run("wl-paste", "--list-types", capture_output=True, text=True, timeout=10)
        return result.stdout.split() if result.returncode == 0 else []


class SwayDesktop(WaylandActions, Desktop):
    """`x11` False: the program sees only WAYLAND_DISPLAY (a session without Xwayland)."""

    def __init__(self, *args, x11=True, **kwargs):
        self.x11 = x11
        super().__init__(*args, **kwargs)

    def _start_display(self):
        user = test_user()
        self.sway_run = os.path.join(self.dir, "sway-run")
        os.makedirs(self.sway_run, mode=0o700, exist_ok=True)
        os.chown(self.sway_run, user.pw_uid, user.pw_gid)
        # sway, as the test user, reaches its config and runtime folder through the scratch folders.
        for folder in (os.path.dirname(self.dir), self.dir):
            os.chmod(folder, 0o755)
        conf = os.path.join(self.dir, "sway.conf")
        with open(conf, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\n"
                    f"xwayland {'enable' if self.x11 else 'disable'}\n"
                    # Xwayland admits only sway's user; the harness acts as root.
                    + ("exec sh -c 'xhost +si:localuser:root >/dev/null 2>&1; echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display\"'\n"
                       if self.x11 else "exec sh -c 'echo > \"$XDG_RUNTIME_DIR/display\"'\n"))
        os.chmod(conf, 0o644)
        env = ["HOME=" + user.pw_dir, "XDG_RUNTIME_DIR=" + self.sway_run, "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
               "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=1"]
        self.sway = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, "setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups",
             "env", "-i", *env, "dbus-run-session", "--", "sway", "-c", conf],
            stdout=open(os.path.join(self.dir, "sway.log"), "w"), stderr=subprocess.STDOUT, start_new_session=True)
        display_file = os.path.join(self.sway_run, "display")
        if not L.wait_for(lambda: glob.glob(os.path.join(self.sway_run, "wayland-*[0-9]")) and os.path.exists(display_file)
                          and glob.glob(os.path.join(self.sway_run, "sway-ipc.*.sock")), 20):
            raise RuntimeError(f"sway on host {self.n} did not start: " + open(os.path.join(self.dir, "sway.log")).read()[-2000:])
        self.env["WAYLAND_DISPLAY"] = glob.glob(os.path.join(self.sway_run, "wayland-*[0-9]"))[0]
        self.env["SWAYSOCK"] = glob.glob(os.path.join(self.sway_run, "sway-ipc.*.sock"))[0]
        self.env.pop("DISPLAY", None)
        x_display = open(display_file).read().strip()
        if self.x11 and x_display:
            self.env["DISPLAY"] = x_display
        self.display = self.env.get("DISPLAY")
        self.xvfb = None
        # A native Wayland window has the keyboard focus, as when the user works in one.
        self.foot = subprocess.Popen(["ip", "netns", "exec", self.ns, "foot", "--app-id", "kovela-focus", "sleep", "100000"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not L.wait_for(lambda: self.focused() == "kovela-focus", 20):
            raise RuntimeError(f"foot did not take the focus on host {self.n}")

    def focused(self):
        """The app id of the window with the focus, or None."""
        result = self.run("swaymsg", "-t", "get_tree", capture_output=True, text=True)
        if result.returncode != 0:
            return None
        stack = [json.loads(result.stdout)]
        while stack:
            node = stack.pop()
            if node.get("focused") and node.get("app_id"):
                return node["app_id"]
            stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return None

    def close(self):
        self.stop()
        self.foot.kill()
        self.foot.wait()
        os.killpg(self.sway.pid, signal.SIGTERM)
        try:
            self.sway.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.sway.pid, signal.SIGKILL)
            self.sway.wait()


class KWinDesktop(WaylandActions, Desktop):
    """Headless KWin (KDE Plasma's compositor) with Xwayland. The installed kwin_wayland carries a
    file capability that fails inside a container: a plain copy of it runs. `window` is a command
    that opens a native Wayland window (foot crashes on KWin's virtual output)."""

    def __init__(self, *args, window=None, **kwargs):
        self.window = window
        super().__init__(*args, **kwargs)

    def _start_display(self):
        binary = os.path.join(self.dir, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", binary)
        run = os.path.join(self.dir, "kwin-run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        script = os.path.join(self.dir, "kwin-session.sh")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\necho \"$DISPLAY $XAUTHORITY\" > '{run}/display'\nexec sleep 1000000\n")
        os.chmod(script, 0o755)
        self.kwin = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, "dbus-run-session", "--", binary, "--virtual", "--xwayland", "--width", "1280",
             "--height", "800", "--no-lockscreen", "--socket", "wayland-kv", "--exit-with-session", script],
            env=dict(self.env, XDG_RUNTIME_DIR=run), stdout=open(os.path.join(self.dir, "kwin.log"), "w"),
            stderr=subprocess.STDOUT, start_new_session=True)
        display_file = os.path.join(run, "display")
        if not L.wait_for(lambda: os.path.exists(display_file) and os.path.getsize(display_file) > 0, 30):
            raise RuntimeError(f"KWin on host {self.n} did not start: " + open(os.path.join(self.dir, "kwin.log")).read()[-2000:])
        x_display, _, xauthority = open(display_file).read().strip().partition(" ")
        self.env["WAYLAND_DISPLAY"] = os.path.join(run, "wayland-kv")
        self.env["DISPLAY"] = x_display
        if xauthority:
            self.env["XAUTHORITY"] = xauthority
        self.display = x_display
        self.xvfb = None
        self.native = None
        if self.window:
            self.native = subprocess.Popen(["ip", "netns", "exec", self.ns, *self.window],
                                           env=dict(self.env, QT_QPA_PLATFORM="wayland"),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.stop()
        if self.native:
            self.native.kill()
            self.native.wait()
        os.killpg(self.kwin.pid, signal.SIGTERM)
        try:
            self.kwin.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.kwin.pid, signal.SIGKILL)
            self.kwin.wait()


KEYBOARD = """
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                         "org.gnome.Mutter.RemoteDesktop")
path = desktop.CreateSession()
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path), "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
session.NotifyKeyboardKeycode(dbus.UInt32(42), True)
session.NotifyKeyboardKeycode(dbus.UInt32(42), False)
print("ready", flush=True)
time.sleep(1000000)
"""


class MutterDesktop(WaylandActions, Desktop):
    """Headless mutter (GNOME's compositor) with Xwayland. Its seat has no keyboard until a remote
    desktop session gives it one (wl-copy needs it); that session stays open for the test.
    `mutter_bus`: mutter's session bus; `mutter_run`: its XDG_RUNTIME_DIR (where PipeWire, when a
    test starts it, puts its socket)."""

    def _start_display(self):
        run = os.path.join(self.dir, "mutter-run")
        os.makedirs(run, mode=0o700, exist_ok=True)
        script = os.path.join(self.dir, "mutter-session.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"echo \"$WAYLAND_DISPLAY $DISPLAY $DBUS_SESSION_BUS_ADDRESS\" > '{run}/display.tmp'\n"
                    f"mv '{run}/display.tmp' '{run}/display'\nexec sleep 1000000\n")
        os.chmod(script, 0o755)
        self.mutter = subprocess.Popen(
            ["ip", "netns", "exec", self.ns, "dbus-run-session", "--", "mutter", "--wayland", "--headless",
             "--virtual-monitor", "1280x800", "--", script],
            env=dict(self.env, XDG_RUNTIME_DIR=run), stdout=open(os.path.join(self.dir, "mutter.log"), "w"),
            stderr=subprocess.STDOUT, start_new_session=True)
        display_file = os.path.join(run, "display")
        if not L.wait_for(lambda: os.path.exists(display_file), 30):
            raise RuntimeError(f"mutter on host {self.n} did not start: " + open(os.path.join(self.dir, "mutter.log")).read()[-2000:])
        wayland, x_display, bus = open(display_file).read().split()
        self.mutter_bus, self.mutter_run = bus, run
        self.env["WAYLAND_DISPLAY"] = wayland if wayland.startswith("/") else os.path.join(run, wayland)
        self.env["DISPLAY"] = x_display
        cookies = glob.glob(os.path.join(run, ".mutter-Xwaylandauth.*"))
        if cookies:
            self.env["XAUTHORITY"] = cookies[0]
        self.display = x_display
        self.xvfb = None
        self.keyboard = subprocess.Popen(["ip", "netns", "exec", self.ns, "/usr/bin/python3", "-c", KEYBOARD, bus],
                                         env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if self.keyboard.stdout.readline().strip() != "ready":
            raise RuntimeError(f"mutter on host {self.n} gave no keyboard")
        self.foot = subprocess.Popen(["ip", "netns", "exec", self.ns, "foot", "sleep", "100000"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_in_gnome(self, **kwargs):
        """Starts the program as a GNOME session's would: on mutter's session bus, with
        XDG_CURRENT_DESKTOP=GNOME. That bus also stands for its system bus (a test's logind
        stand-in serves there)."""
        keyring = (f"export DBUS_SESSION_BUS_ADDRESS='{self.mutter_bus}' DBUS_SYSTEM_BUS_ADDRESS='{self.mutter_bus}' "
                   f"XDG_CURRENT_DESKTOP=GNOME\necho \"$DBUS_SESSION_BUS_ADDRESS\" > '{self.dir}/bus'\n" + self.UNLOCKED_KEYRING)
        self.start(keyring=keyring, **kwargs)

    def spawn_in_gnome(self, *command, stdin=None):
        """A process on mutter's session bus and in its runtime folder."""
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self.mutter_bus, XDG_RUNTIME_DIR=self.mutter_run)
        return subprocess.Popen(["ip", "netns", "exec", self.ns, *command], env=env, stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def close(self):
        self.stop()
        for process in (self.foot, self.keyboard):
            process.kill()
            process.wait()
        os.killpg(self.mutter.pid, signal.SIGTERM)
        try:
            self.mutter.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.mutter.pid, signal.SIGKILL)
            self.mutter.wait()
