#!/usr/bin/python3
"""The Debian package as a user gets it: built with cpack, checked by lintian, installed with apt
into a clean Debian 12 (a debootstrap chroot), started, and removed again.

Usage: package_test.py BUILD_DIR   (needs root and Debian's package archive; 77 means skipped)

The chroot's base system and the packages apt downloads are kept in BUILD_DIR/package-test-cache,
so a second run needs no network. The program runs inside the chroot in a network namespace of
its own (loopback only).
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
import lan as L  # noqa: E402

MIRROR = "http://deb.debian.org/debian"
SOURCES = ("deb http://deb.debian.org/debian bookworm main\n"
           "deb http://deb.debian.org/debian bookworm-updates main\n"
           "deb http://deb.debian.org/debian-security bookworm-security main\n")


def sh(*command, **kwargs):
    kwargs.setdefault("check", True)
    return subprocess.run(command, **kwargs)


def in_root(root, *command, net=True, **kwargs):
    """Runs a command in the chroot, in a private mount and PID namespace with its own /proc; with
    net=False also in a network namespace that has only a loopback interface."""
    script = 'mount -t proc proc "$0/proc" && '
    if not net:
        script += "ip link set lo up && "
    script += 'exec chroot "$0" "$@"'
    flags = ["--mount", "--pid", "--fork"] + ([] if net else ["--net"])
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive",
           "HOME": "/root"}
    env.update(kwargs.pop("env", {}))
    return subprocess.run(["unshare", *flags, "sh", "-c", script, root, *command], env=env, **kwargs)


def base_system(cache, root):
    """A minimal Debian 12 in `root`, unpacked from the cache or made by debootstrap."""
    tarball = os.path.join(cache, "bookworm-minbase.tar")
    if not os.path.exists(tarball):
        fresh = tempfile.mkdtemp(prefix="kovela-debootstrap-", dir=cache)
        sh("debootstrap", "--variant=minbase", "bookworm", fresh, MIRROR, stdout=subprocess.DEVNULL)
        sh("tar", "-C", fresh, "-cf", tarball + ".part", ".")
        os.rename(tarball + ".part", tarball)
        shutil.rmtree(fresh)
    os.makedirs(root)
    sh("tar", "-C", root, "-xf", tarball)
    with open(os.path.join(root, "etc/apt/sources.list"), "w") as f:
        f.write(SOURCES)
    shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))


MIME_TABLE = ("application/octet-stream", "text/plain", "image/png", "application/pdf", "inode/directory",
              "x-scheme-handler/http")

# Stands first in PATH inside the chroot: a run of kovela-share leaves a mark, then does nothing.
SPY = "#!/bin/sh\necho \"$@\" >> /tmp/kovela-share-ran\n"


def mime_defaults(root, apt, archives):
    """With the desktop's own tools installed, nothing names kovela-share as what opens a kind of
    file, and opening an unknown file runs no kovela-share. The control at the end (the user picks
    kovela-share for octet-stream) shows that the spy sees a run when there is one."""
    sh("mount", "--bind", archives, os.path.join(root, "var/cache/apt/archives"))
    try:
        tools = in_root(root, *apt, "install", "--no-install-recommends", "xdg-utils", "libglib2.0-bin",
                        "desktop-file-utils", "shared-mime-info", "file", capture_output=True, text=True)
    finally:
        sh("umount", os.path.join(root, "var/cache/apt/archives"))
    if not L.check(tools.returncode == 0, "the desktop's MIME tools install"):
        print(tools.stdout[-2000:], tools.stderr[-2000:])
        return
    in_root(root, "update-desktop-database", "/usr/share/applications", check=False)
    names = []
    for kind in MIME_TABLE:
        xdg = in_root(root, "xdg-mime", "query", "default", kind, capture_output=True, text=True).stdout.strip()
        gio = in_root(root, "gio", "mime", kind, capture_output=True, text=True).stdout
        names.append(f"{kind}: xdg-mime {xdg or '-'}")
        L.check("kovela" not in xdg and "kovela" not in gio, f"{kind}: neither xdg-mime nor gio names kovela-share ({xdg!r})")
    print("; ".join(names))
    for path in ("/usr/share/kio/servicemenus/kovela-share.desktop", "/usr/share/Thunar/sendto/kovela-share.desktop",
                 "/usr/share/nautilus-python/extensions/kovela_share.py", "/usr/share/nemo/actions/kovela-share.nemo_action",
                 "/usr/share/file-manager/actions/kovela-share.desktop"):
        L.check(os.path.exists(root + path), f"the file managers' menus get {path}")

    os.makedirs(os.path.join(root, "usr/local/bin"), exist_ok=True)
    spy = os.path.join(root, "usr/local/bin/kovela-share")
    with open(spy, "w") as f:
        f.write(SPY)
    os.chmod(spy, 0o755)
    with open(os.path.join(root, "tmp/x.dat"), "wb") as f:
        f.write(os.urandom(4096))
    # xdg-open looks at MIME defaults only when a display is named (none is opened here). What it
    # starts may run in the background: the namespace's first process waits until it is the only
    # one left (the end of the namespace would otherwise kill a program still starting).
    env = {"XDG_RUNTIME_DIR": "/tmp", "PATH": "/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "DISPLAY": ":99"}
    open_and_wait = ('xdg-open "$0"; status=$?; for i in $(seq 200); do set -- /proc/[0-9]*; [ $# -le 1 ] && break; '
                     'sleep 0.05; done; exit $status')
    opened = in_root(root, "sh", "-c", open_and_wait, "/tmp/x.dat", net=False, env=env, capture_output=True, text=True, timeout=30)
    ran = os.path.exists(os.path.join(root, "tmp/kovela-share-ran"))
    L.check(not ran, f"xdg-open x.dat runs no kovela-share (xdg-open exit {opened.returncode})")

    # Control: with kovela-share picked by hand, the same xdg-open does run it.
    os.makedirs(os.path.join(root, "root/.config"), exist_ok=True)
    mimeapps = os.path.join(root, "root/.config/mimeapps.list")
    with open(mimeapps, "w") as f:
        f.write("[Default Applications]\napplication/octet-stream=kovela-share.desktop\n")
    in_root(root, "sh", "-c", open_and_wait, "/tmp/x.dat", net=False, env=env, capture_output=True, text=True, timeout=30)
    L.check(os.path.exists(os.path.join(root, "tmp/kovela-share-ran")),
            "control: picked by hand, xdg-open runs it (the spy works)")
    for leftover in (mimeapps, spy, os.path.join(root, "tmp/x.dat"), os.path.join(root, "tmp/kovela-share-ran")):
        if os.path.exists(leftover):
            os.remove(leftover)


def main():
    L.require_root()
    build = os.path.abspath(sys.argv[1])
    cache = os.path.join(build, "package-test-cache")
    archives = os.path.join(cache, "apt-archives")
    os.makedirs(os.path.join(archives, "partial"), exist_ok=True)
    work = tempfile.mkdtemp(prefix="kovela-package-")
    root = os.path.join(work, "root")
    try:
        # 1. The package, as a packager makes it.
        made = sh("cpack", "-G", "DEB", "-B", os.path.join(work, "cpack"), cwd=build, capture_output=True, text=True,
                  check=False)
        debs = glob.glob(os.path.join(work, "cpack", "kovela-sync_*.deb"))
        if not L.check(made.returncode == 0 and len(debs) == 1, "cpack makes one .deb"):
            print(made.stdout, made.stderr)
            return L.result()
        deb = debs[0]
        fields = sh("dpkg-deb", "-f", deb, "Package", "Depends", "Recommends", capture_output=True, text=True).stdout
        L.check("libqt6quick6" in fields and "qml6-module-qtquick-controls" in fields and "qt6-translations-l10n" in fields,
                "Depends holds the libraries (dpkg-shlibdeps) and the QML modules and translations")
        L.check("Recommends: gnome-keyring" in fields, "a Secret Service is recommended")
        contents = sh("dpkg-deb", "-c", deb, capture_output=True, text=True).stdout
        for path in ("./usr/bin/kovela-sync", "./usr/bin/kovela-share", "./usr/share/applications/kovela-sync.desktop",
                     "./usr/share/icons/hicolor/scalable/apps/kovela-sync.svg",
                     "./usr/share/icons/hicolor/48x48/apps/kovela-sync.png",
                     "./usr/share/metainfo/io.kovela.sync.metainfo.xml", "./usr/share/man/man1/kovela-sync.1.gz",
                     "./usr/share/man/tr/man1/kovela-sync.1.gz", "./usr/share/man/tr/man1/kovela-share.1.gz",
                     "./usr/share/kovela-sync/translations/kovela_en.qm",
                     "./usr/share/doc/kovela-sync/copyright", "./usr/lib/systemd/user/kovela-sync.service"):
            L.check(path in contents, f"the package holds {path}")
        lint = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb], capture_output=True, text=True)
        L.check(lint.returncode == 0, "lintian finds no error" + ("" if lint.returncode == 0 else ":\n" + lint.stdout))

        # 2. Installed with apt on a clean Debian 12.
        base_system(cache, root)
        shutil.copy(deb, os.path.join(root, "tmp", "kovela-sync.deb"))
        sh("mount", "--bind", archives, os.path.join(root, "var/cache/apt/archives"))
        try:
            apt = ["apt-get", "-q", "-y", "-o", "APT::Sandbox::User=root"]
            in_root(root, *apt, "update", check=True, stdout=subprocess.DEVNULL)
            installed = in_root(root, *apt, "install", "--no-install-recommends", "/tmp/kovela-sync.deb",
                                capture_output=True, text=True)
            if not L.check(installed.returncode == 0, "apt installs the package and what it depends on"):
                print(installed.stdout[-3000:], installed.stderr[-3000:])
                return L.result()
        finally:
            sh("umount", os.path.join(root, "var/cache/apt/archives"))
        os.remove(os.path.join(root, "tmp", "kovela-sync.deb"))
        files = in_root(root, "dpkg", "-L", "kovela-sync", capture_output=True, text=True, check=True).stdout.split()
        mime_defaults(root, apt, archives)

        # 3. Started: the version, then the program itself with no display (offscreen), which
        #    opens its first-start checklist (QML) and its HTTP server.
        version = in_root(root, "kovela-sync", "--version", capture_output=True, text=True)
        L.check(version.returncode == 0 and version.stdout.startswith("kovela-sync "),
                f"kovela-sync --version answers ({version.stdout.strip()} {version.stderr.strip()[:200]})")
        # The installed program finds its English texts; Turkish needs none.
        for language, text in (("en", "Kovela Sync is not running"), ("tr", "Kovela Sync çalışmıyor")):
            said = in_root(root, "kovela-sync", "status", net=False, env={"XDG_RUNTIME_DIR": "/tmp", "LANGUAGE": language},
                           capture_output=True, text=True, timeout=60)
            L.check(said.returncode == 3 and said.stderr.startswith(text),
                    f"kovela-sync status speaks the language LANGUAGE={language} asks for ({said.stderr.strip()[:80]!r})")
        run = in_root(root, "bash", "-c",
                      "kovela-sync 2>/tmp/stderr & pid=$!; "
                      "for i in $(seq 60); do (exec 3<>/dev/tcp/127.0.0.1/47820) 2>/dev/null && break; sleep 0.2; done; "
                      "sleep 2; "
                      "if exec 3<>/dev/tcp/127.0.0.1/47820; then "
                      "printf 'GET / HTTP/1.1\\r\\nHost: x\\r\\nConnection: close\\r\\n\\r\\n' >&3; head -1 <&3; fi; "
                      "kill -0 $pid && echo running; kill $pid; wait $pid; cat /tmp/stderr >&2; rm -f /tmp/stderr",
                      net=False, env={"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": "/tmp"},
                      capture_output=True, text=True, timeout=60)
        L.check("HTTP/1.1 200" in run.stdout and "running" in run.stdout,
                f"the installed program runs and serves its phone page ({run.stdout.strip()!r})")
        missing = [line for line in run.stderr.splitlines() if "is not installed" in line or "cannot load" in line.lower()]
        L.check(not missing, "every QML module and plugin it loads is installed" + (f": {missing}" if missing else ""))
        L.check(os.path.isdir(os.path.join(root, "root/.config/kovela-sync")), "it wrote the user's settings")

        # 4. Removed: nothing of the package is left, the user's own data stays.
        removed = in_root(root, "apt-get", "-q", "-y", "purge", "kovela-sync", capture_output=True, text=True)
        L.check(removed.returncode == 0, "apt removes the package")
        left = [f for f in files if os.path.lexists(root + f) and not os.path.isdir(root + f)]
        L.check(not left, f"no file of the package is left ({left[:5]})")
        strays = sh("find", root, "-xdev", "-path", os.path.join(root, "root"), "-prune", "-o", "-path",
                    os.path.join(root, "proc"), "-prune", "-o", "-iname", "*kovela*", "-print",
                    capture_output=True, text=True).stdout.split()
        L.check(not strays, f"nothing named after it outside the user's home ({strays[:5]})")
        L.check(os.path.isdir(os.path.join(root, "root/.config/kovela-sync")), "the user's own data is kept")
    finally:
        subprocess.run(["umount", "-R", os.path.join(root, "var/cache/apt/archives")], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
