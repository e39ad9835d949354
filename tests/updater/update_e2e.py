#!/usr/bin/python3
"""The self-updater end to end, on real parts: an HTTPS update server in its own network namespace
with a certificate from a test authority, and kovela-sync on a desktop (Xvfb, a D-Bus session, a
tray watcher, a notification server) in another, run as an ordinary user. The program runs in a
mount namespace whose system certificate store (/etc/ssl/certs) and /etc/hosts are bind-mounted
copies holding the test authority and the update host's name, so nothing in the program knows it
is tested. Releases are made by scripts/bundle.sh and signed by scripts/sign-release.sh.

Usage: update_e2e.py KOVELA_SYNC KOVELA_SYNC_NEXT KOVELA_SHARE   (needs root; 77 means skipped)
  KOVELA_SYNC       this version, built to trust the test key and to look at the test host
  KOVELA_SYNC_NEXT  the same program one version later: the update that gets installed
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
import lan as L  # noqa: E402

HOST = "updates.kovela.test"
KEY = os.path.join(HERE, "keys", "test-signing-key.pem")
USER = 65534  # nobody: the program runs as an ordinary user
PAIRING_KEY = "GUNC-ELLE-MEDE-NEME"


def run(*command, **kwargs):
    kwargs.setdefault("check", True)
    return subprocess.run(command, **kwargs)


def openssl(*args, cwd=None, data=None):
    return run("openssl", *args, cwd=cwd, input=data, capture_output=True).stdout


def sign(manifest):
    """latest.json.sig for these exact bytes, as sign-release.sh writes it."""
    import base64
    return base64.b64encode(openssl("dgst", "-sha256", "-sign", KEY, data=manifest)) + b"\n"


def tree_digest(folder):
    """One digest over the names, modes and contents of everything in a folder."""
    h = hashlib.sha256()
    for base, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            h.update(os.path.relpath(path, folder).encode() + oct(os.lstat(path).st_mode).encode())
            with open(path, "rb") as f:
                h.update(f.read())
    return h.hexdigest()


class Site:
    """What the update server serves (tests/updater/update_server.py in namespace host 1)."""

    def __init__(self, work):
        self.dir = os.path.join(work, "site")
        os.makedirs(os.path.join(self.dir, "guncelleme"))
        os.makedirs(os.path.join(self.dir, "indir"))
        self.routes({})

    def url(self, path):
        return f"https://{HOST}{path}"

    def routes(self, routes):
        with open(os.path.join(self.dir, "_routes.json"), "w") as f:
            json.dump(routes, f)

    def publish(self, manifest, signature=None):
        with open(os.path.join(self.dir, "guncelleme", "latest.json"), "wb") as f:
            f.write(manifest)
        with open(os.path.join(self.dir, "guncelleme", "latest.json.sig"), "wb") as f:
            f.write(sign(manifest) if signature is None else signature)

    def put(self, name, data):
        with open(os.path.join(self.dir, "indir", name), "wb") as f:
            f.write(data)

    def requests(self):
        try:
            with open(os.path.join(self.dir, "_requests.log")) as f:
                return f.read().splitlines()
        except OSError:
            return []


def manifest_json(version, url, sha256):
    return json.dumps({"version": version, "notes": "", "expires": int(time.time()) + 86400,
                       "linux": {"url": url, "sha256": sha256}}, indent=2).encode() + b"\n"


class Desktop:
    """An ordinary user's desktop in namespace host 2: Xvfb, a session bus, a tray watcher and a
    notification server that logs what it is shown. The program is started through a mount
    namespace with the test's certificate store and hosts file."""

    def __init__(self, lan, work, certs, hosts):
        self.lan, self.ns = lan, lan.namespace(2)
        self.dir = os.path.join(work, "desktop")
        self.home = os.path.join(self.dir, "home")
        self.certs, self.hosts = certs, hosts
        self.env = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
                    "XDG_DATA_HOME": os.path.join(self.dir, "data"), "XDG_STATE_HOME": os.path.join(self.dir, "state"),
                    "XDG_CACHE_HOME": os.path.join(self.dir, "cache"), "XDG_RUNTIME_DIR": os.path.join(self.dir, "run"),
                    "LC_ALL": "C.UTF-8", "LANGUAGE": "tr", "NO_AT_BRIDGE": "1", "PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "USER": "nobody", "LOGNAME": "nobody"}
        for folder in ("home", "config/kovela-sync", "data", "state", "cache", "run"):
            os.makedirs(os.path.join(self.dir, folder), exist_ok=True)
        os.chmod(os.path.join(self.dir, "run"), 0o700)
        with open(os.path.join(self.home, ".kovelasync.json"), "w") as f:
            json.dump({"key": PAIRING_KEY}, f)
        self.notices_file = os.path.join(self.dir, "notices.jsonl")
        self.items_file = os.path.join(self.dir, "sni-items")
        self.give_to_user(self.dir)
        self.processes = []
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["ip", "netns", "exec", self.ns, "Xvfb", "-displayfd", str(write), "-noreset",
                                      "-nolisten", "tcp", "-nolisten", "unix", "-screen", "0", "1280x800x24"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.env["DISPLAY"] = ":" + pipe.readline().strip()
        bus = self.as_user("dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1",
                           capture_output=True, text=True, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"], self.bus_pid = bus[0], int(bus[1])
        # An unlocked keyring as the Secret Service, so nothing asks for a keyring password.
        self.as_user("sh", "-c", "printf kovela | gnome-keyring-daemon --unlock --components=secrets",
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.spawn_as_user("/usr/bin/python3", os.path.join(HERE, "notification_log.py"), self.notices_file)
        self.spawn_as_user("/usr/bin/python3", os.path.join(ROOT, "tests", "app", "sni_watcher.py"), self.items_file)
        L.wait_for(lambda: os.path.exists(self.items_file) and self.has_name("org.freedesktop.Notifications"), 10)
        self.app = None

    @staticmethod
    def give_to_user(path):
        run("chown", "-R", f"{USER}:{USER}", path)

    def user_command(self, *command):
        return ["ip", "netns", "exec", self.ns, "setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups",
                "--", "env", "-i", *[f"{k}={v}" for k, v in self.env.items()], *command]

    def as_user(self, *command, **kwargs):
        return subprocess.run(self.user_command(*command), **kwargs)

    def spawn_as_user(self, *command):
        process = subprocess.Popen(self.user_command(*command), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def has_name(self, name):
        out = self.as_user("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name,
                           capture_output=True, text=True).stdout
        return "true" in out

    # --- the program ------------------------------------------------------------------------
    def settings(self, values=None):
        path = os.path.join(self.dir, "config", "kovela-sync", "settings.json")
        if values is not None:
            with open(path, "w") as f:
                json.dump(values, f)
            self.give_to_user(path)
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def start(self, program, usr_local=None):
        """Starts `program` (a bundle's bin/kovela-sync) in a mount namespace with the test's
        certificate store and hosts file; with `usr_local`, that folder is mounted at /usr/local."""
        binds = f"mount --bind '{self.certs}' /etc/ssl/certs && mount --bind '{self.hosts}' /etc/hosts"
        if usr_local:
            binds += f" && mount --bind '{usr_local}' /usr/local"
        user = " ".join(f"'{part}'" for part in self.user_command(program)[4:])  # without "ip netns exec NS"
        registered = open(self.items_file).read()
        self.app = subprocess.Popen(["ip", "netns", "exec", self.ns, "unshare", "--mount", "--propagation", "private",
                                     "sh", "-c", f"{binds} && exec {user}"],
                                    stdout=open(os.path.join(self.dir, "app.out"), "a"), stderr=subprocess.STDOUT)
        # Reaped as soon as it ends, as a desktop session would: the install script waits for the
        # program's process to be gone, and a zombie still counts as there.
        threading.Thread(target=self.app.wait, daemon=True).start()
        return L.wait_for(lambda: open(self.items_file).read() != registered, 20)

    def stop(self):
        for pid in self.program_pids():
            os.kill(pid, 15)
        L.wait_for(lambda: not self.program_pids(), 10)
        if self.app:
            self.app.wait()

    def program_pids(self):
        """Processes of this desktop running some bundle's bin/kovela-sync."""
        pids = []
        for pid in run("ip", "netns", "pids", self.ns, capture_output=True, text=True).stdout.split():
            try:
                if os.readlink(f"/proc/{pid}/exe").endswith("/bin/kovela-sync"):
                    pids.append(int(pid))
            except OSError:
                pass
        return pids

    def notices(self):
        try:
            with open(self.notices_file) as f:
                return [json.loads(line) for line in f if line.strip()]
        except OSError:
            return []

    def choose(self, label):
        """Clicks the tray menu's item `label` through the exported D-Bus menu."""
        item = open(self.items_file).read().split()[-2]  # the item that registered last
        service, _, path = item.partition("/")
        gdbus = lambda *args: self.as_user("gdbus", "call", "--session", "--dest", service, *args,  # noqa: E731
                                           capture_output=True, text=True).stdout
        menu = re.search(r"objectpath '([^']+)'", gdbus("--object-path", "/" + path, "--method",
                                                        "org.freedesktop.DBus.Properties.Get",
                                                        "org.kde.StatusNotifierItem", "Menu"))
        # As a tray host does when it opens the menu: the program rebuilds it before it is shown.
        gdbus("--object-path", menu.group(1), "--method", "com.canonical.dbusmenu.AboutToShow", "0")
        layout = gdbus("--object-path", menu.group(1), "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        ids = [int(i) for i, _, text in re.findall(r"\((\d+), \{[^}]*?'label': <(['\"])(.*?)\2>", layout) if text == label]
        if ids:
            gdbus("--object-path", menu.group(1), "--method", "com.canonical.dbusmenu.Event", "--", str(ids[0]), "clicked",
                  "<0>", "0")
        return bool(ids)

    def check_now(self):
        """The menu's "Şimdi denetle"; returns the notice it leads to."""
        before = len(self.notices())
        if not self.choose("Şimdi denetle"):
            return None
        if not L.wait_for(lambda: len(self.notices()) > before, 20):
            return None
        return self.notices()[before]

    def close(self):
        self.stop()
        for process in self.processes:
            process.kill()
            process.wait()
        try:
            os.kill(self.bus_pid, 9)
        except OSError:
            pass
        self.xvfb.kill()
        self.xvfb.wait()
        # What the session started by itself (the keyring, bus-activated helpers) lives only in
        # this desktop's namespace: ended by process id.
        for pid in run("ip", "netns", "pids", self.ns, capture_output=True, text=True).stdout.split():
            try:
                os.kill(int(pid), 9)
            except OSError:
                pass


def test_store(work, lan):
    """Copies of the system's certificate store and hosts file, with the test authority and the
    update host added; and the update server's certificate."""
    pki = os.path.join(work, "pki")
    os.makedirs(pki)
    with open(os.path.join(pki, "server.ext"), "w") as f:
        f.write(f"subjectAltName=DNS:{HOST}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Kovela Update Test CA", cwd=pki)
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", f"/CN={HOST}", cwd=pki)
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext", cwd=pki)
    certs = os.path.join(work, "certs")
    run("cp", "-a", "/etc/ssl/certs", certs)
    shutil.copy(os.path.join(pki, "ca.pem"), os.path.join(certs, "kovela-update-test-ca.pem"))
    subject_hash = openssl("x509", "-hash", "-noout", "-in", os.path.join(pki, "ca.pem")).decode().strip()
    os.symlink("kovela-update-test-ca.pem", os.path.join(certs, f"{subject_hash}.0"))
    with open(os.path.join(certs, "ca-certificates.crt"), "ab") as bundle, open(os.path.join(pki, "ca.pem"), "rb") as ca:
        bundle.write(ca.read())
    hosts = os.path.join(work, "hosts")
    shutil.copy("/etc/hosts", hosts)
    with open(hosts, "a") as f:
        f.write(f"\n{lan.ip(1)} {HOST}\n")
    os.chmod(work, 0o755)
    return pki, certs, hosts


def bundle(program, share, out):
    """scripts/bundle.sh: the release archive of `program`."""
    translations = os.path.join(os.path.dirname(share), "..", "..", "translations")  # BUILD/src/share/kovela-share
    return run(os.path.join(ROOT, "scripts", "bundle.sh"), "--sync", program, "--share", share,
               "--translations", translations, "unused", out,
               capture_output=True, text=True).stdout.strip()


def unpack(archive, into):
    os.makedirs(into, exist_ok=True)
    run("tar", "-xzf", archive, "-C", into)
    Desktop.give_to_user(into)
    return os.path.join(into, "Kovela Sync")


def pid_exe(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def main():
    L.require_root()
    program, program_next, share = (os.path.abspath(p) for p in sys.argv[1:4])
    version = run(program, "--version", capture_output=True, text=True).stdout.split()[1]
    next_version = run(program_next, "--version", capture_output=True, text=True).stdout.split()[1]
    work = L.scratch()
    os.chmod(work, 0o755)
    desktop = server = None
    with L.Lan(2, prefix="kvup", subnet="10.47.214") as lan:
        try:
            pki, certs, hosts = test_store(work, lan)
            site = Site(work)
            server = subprocess.Popen(["ip", "netns", "exec", lan.namespace(1), "/usr/bin/python3",
                                       os.path.join(HERE, "update_server.py"), site.dir, os.path.join(pki, "server.pem"),
                                       os.path.join(pki, "server.key")], stdout=subprocess.PIPE, text=True)
            server.stdout.readline()
            releases = os.path.join(work, "releases")
            old_archive = bundle(program, share, releases)
            new_archive = bundle(program_next, share, releases)
            L.check(os.path.basename(new_archive) == f"Kovela Sync-{next_version}.tar.gz", f"bundle.sh names the archive ({new_archive})")
            desktop = Desktop(lan, work, certs, hosts)
            phases(desktop, site, lan, work, version, next_version, old_archive, new_archive)
        finally:
            if desktop:
                desktop.close()
            if server:
                server.kill()
                server.wait()
    if L.failures:
        print(f"kept for a look: {work}")
    else:
        L.remove(work)
    return L.result()


def phases(desktop, site, lan, work, version, next_version, old_archive, new_archive):
    tmp = os.path.join(desktop.dir, "cache", "kovela-sync", "tmp")
    work_folders = lambda: [n for n in os.listdir(tmp) if n.startswith("kovelasync-")] if os.path.isdir(tmp) else []  # noqa: E731
    installed = unpack(old_archive, os.path.join(desktop.home, "Applications"))
    before = tree_digest(installed)
    with open(new_archive, "rb") as f:
        new_bytes = f.read()
    new_sha = hashlib.sha256(new_bytes).hexdigest()
    site.put(os.path.basename(new_archive), new_bytes)
    new_url = site.url("/indir/" + os.path.basename(new_archive).replace(" ", "%20"))
    no_bundle_dir = os.path.join(work, "nobundle", "Kovela Sync", "bin")
    os.makedirs(no_bundle_dir)
    shutil.copy(os.path.join(installed, "bin", "kovela-sync"), no_bundle_dir)
    no_bundle = run("tar", "-czf", "-", "-C", os.path.join(work, "nobundle"), "Kovela Sync", capture_output=True).stdout
    site.put("bos.tar.gz", no_bundle)

    # 1. Manual checks from the tray menu, one program, the server's answers changing between them.
    desktop.settings({"autoUpdate": False, "welcomed": True})
    L.check(bool(desktop.start(os.path.join(installed, "bin", "kovela-sync"))), "the bundled program registers its tray item")

    def publish_release(v=next_version, url=new_url, sha=new_sha):
        site.publish(manifest_json(v, url, sha))

    older = ".".join(version.split(".")[:-1] + [str(int(version.split(".")[-1]) - 1)]) if version.split(".")[-1] != "0" else "0.0.1"
    cases = [
        ("the same version", lambda: publish_release(version), "Kovela Sync güncel", f"Kullandığın sürüm ({version}) en son sürüm."),
        ("an older version", lambda: publish_release(older if older != version else "0.0.0"), "Kovela Sync güncel", None),
        ("a signature over other bytes",
         lambda: site.publish(manifest_json(next_version, new_url, new_sha), sign(manifest_json(next_version, new_url, new_sha) + b" ")),
         "Güncelleme denetlenemedi", "Güncelleme imzası doğrulanamadı; kurulmadı."),
        ("a manifest whose white space changed after signing",
         lambda: site.publish(manifest_json(next_version, new_url, new_sha).replace(b"  ", b"\t"),
                              sign(manifest_json(next_version, new_url, new_sha))),
         "Güncelleme denetlenemedi", "Güncelleme imzası doğrulanamadı; kurulmadı."),
        ("an http address for the archive", lambda: publish_release(url=new_url.replace("https:", "http:")),
         "Güncelleme denetlenemedi", "Güncelleme bilgisi okunamadı."),
        ("a wrong checksum", lambda: publish_release(sha="0" * 64), "Güncelleme denetlenemedi", "İndirilen dosya bozuk; kurulmadı."),
        ("an archive without the bundle",
         lambda: publish_release(url=site.url("/indir/bos.tar.gz"), sha=hashlib.sha256(no_bundle).hexdigest()),
         "Güncelleme denetlenemedi", "Güncelleme dosyasında uygulama bulunamadı."),
        ("the manifest redirected to http",
         lambda: (publish_release(), site.routes({"/guncelleme/latest.json": {"redirect": f"http://{HOST}/latest.json"}})),
         "Güncelleme denetlenemedi", None),
    ]
    for what, serve, title, body in cases:
        site.routes({})
        serve()
        notice = desktop.check_now()
        L.check(notice is not None and notice["title"] == title and (body is None or notice["body"] == body),
                f"{what}: {title} / {body or '(the network says why)'} ({notice})")
        L.check(tree_digest(installed) == before and not work_folders(), f"{what}: the installed bundle is untouched")
    site.routes({})

    # A check while one runs is ignored: the manifest answers after 3 s; the second click does nothing.
    publish_release(version)
    site.routes({"/guncelleme/latest.json": {"delay": 3}})
    asked = site.requests().count("/guncelleme/latest.json")
    shown = len(desktop.notices())
    desktop.choose("Şimdi denetle")
    L.wait_for(lambda: site.requests().count("/guncelleme/latest.json") > asked, 5)
    L.check(desktop.choose("Denetleniyor…"), "the menu says Denetleniyor… while the check runs")
    L.check(bool(L.wait_for(lambda: len(desktop.notices()) > shown, 20)), "the check that runs ends with its notice")
    site.routes({})
    L.check(site.requests().count("/guncelleme/latest.json") == asked + 1, "a check while one runs is not started")
    L.check(len(desktop.notices()) == shown + 1, "and gives no second notice")
    desktop.stop()

    # 2. Where the program may not replace itself: the newer version is announced, nothing changes.
    publish_release()
    readonly = unpack(old_archive, os.path.join(desktop.home, "Salt okunur"))
    os.chmod(os.path.dirname(readonly), 0o555)
    usr_local = os.path.join(work, "usr-local")
    unpack(old_archive, usr_local)
    for what, start in (("a folder the user may not write to", lambda: desktop.start(os.path.join(readonly, "bin", "kovela-sync"))),
                        ("a bundle under /usr", lambda: desktop.start("/usr/local/Kovela Sync/bin/kovela-sync", usr_local=usr_local))):
        kept = tree_digest(os.path.dirname(readonly) if "write" in what else usr_local)
        L.check(bool(start()), f"{what}: the program starts")
        notice = desktop.check_now()
        L.check(notice is not None and notice["title"] == f"Güncelleme hazır: {next_version}" and HOST in notice["body"]
                and notice["body"].startswith("Otomatik kurulum için Kovela Sync'i Uygulamalar klasörüne taşı ve yeniden aç. Ya da "),
                f"{what}: the new version is announced ({notice})")
        desktop.stop()
        L.check(tree_digest(os.path.dirname(readonly) if "write" in what else usr_local) == kept and not work_folders(),
                f"{what}: nothing was changed")

    # 3. The automatic check 15 s after start installs the newer version and the new one starts.
    desktop.settings({"welcomed": True})
    downloads = site.requests().count("/indir/" + os.path.basename(new_archive))
    started = time.monotonic()
    desktop.start(os.path.join(installed, "bin", "kovela-sync"))
    # Once it runs as itself (right after the start it may still be the shell that execs it).
    old_pids = L.wait_for(desktop.program_pids, 10) or []

    def relaunched_program():
        # Only once the old program has gone: while it runs, the fork that starts the install script
        # briefly runs its executable too.
        now = desktop.program_pids()
        return [] if any(p in now for p in old_pids) else [p for p in now if p not in old_pids]

    relaunched = L.wait_for(relaunched_program, 60)
    L.check(bool(relaunched), f"the program quit and a new one started ({time.monotonic() - started:.1f} s after start)")
    installed_version = run(os.path.join(installed, "bin", "kovela-sync"), "--version", capture_output=True, text=True).stdout.split()
    L.check(installed_version[-1:] == [next_version], f"the bundle now holds {next_version} ({installed_version})")
    if relaunched:
        L.check(L.wait_for(lambda: any(pid_exe(p) == os.path.join(installed, "bin", "kovela-sync") for p in relaunched_program()), 10),
                "the new program runs from the installed bundle")
    L.check(L.wait_for(lambda: {"title": "Kovela Sync güncellendi", "body": f"Yeni sürüm: {next_version}"} in desktop.notices(), 20),
            "the new version, started by the install script once the swap is done, announces the update")
    L.check("justUpdatedTo" not in desktop.settings(), "and forgets it")
    log = os.path.join(desktop.dir, "state", "kovela-sync", "Kovela Sync.log")
    logged = lambda: os.path.exists(log) and f"güncelleme: sürüm {next_version}, kurulum yeri: {installed}" in open(log).read()  # noqa: E731
    L.check(L.wait_for(logged, 10),
            "the new program logs its version")
    L.check(not os.path.exists(installed + ".eski") and L.wait_for(lambda: not work_folders(), 5),
            "the old bundle and the working folder are gone")
    L.check(site.requests().count("/indir/" + os.path.basename(new_archive)) == downloads + 1, "the archive was downloaded once")
    desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
