#!/usr/bin/python3
"""The kovela-sync command line and the headless service on a namespace LAN: Alfa is a desktop with
the tray program, Bravo a machine without a display running `kovela-sync --headless`. Every
subcommand is run against the running program (text and --json); texts and a file from the desktop
reach the headless machine's history and inbox; another user is refused by the client and by the
program; only one of the tray program and the headless service runs; a stopped program is status 3.

Usage: command_line_test.py kovela-sync   (needs root)
"""
import json
import os
import pwd
import re
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "6LV4-655D-DH6T-MY8V"
TYPED_KEY = "6lv4 655d dh6t my8v"  # as people copy it by hand: the key dialog makes it KEY again


def cli(host, *args, stdin=None, user=None, env_prefix=()):
    """Runs `kovela-sync ARGS` as the host's user (or as `user`, a pwd entry) in its namespace, with
    `env_prefix` (VAR=value...) added to its environment."""
    prefix = ["env", *env_prefix] if env_prefix else []
    if user:
        prefix = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"] + prefix
    r = host.run(*prefix, host.app, *args, input=stdin, capture_output=True, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def cli_json(host, *args, stdin=None):
    code, out, err = cli(host, *args, "--json", stdin=stdin)
    try:
        return code, json.loads(out), err
    except json.JSONDecodeError:
        return code, None, err + out


def history(host):
    code, answer, _ = cli_json(host, "history")
    return answer if code == 0 else None


def part_not_running_and_usage(b):
    code, out, err = cli(b, "status")
    L.check(code == 3 and "Kovela Sync çalışmıyor" in err and not out, f"not running: a clear message and status 3 ({code}, {err.strip()!r})")
    code, answer, _ = cli_json(b, "peers")
    L.check(code == 3 and answer == {"ok": False, "error": "notrunning"}, f"not running with --json: notrunning ({code}, {answer})")
    code, out, err = cli(b, "send", "/etc/hostname")
    L.check(code == 3 and "Kovela Sync çalışmıyor" in err, f"send while not running: status 3 ({code})")
    # Mistakes on the command line are status 2 before anything is asked.
    for args in (("pin", "x"), ("pin",), ("unpin", "0"), ("sync", "belki"), ("history", "--limit", "0"),
                 ("history", "--limit", "101"), ("copy",), ("copy", "a", "b"), ("send",), ("pair",),
                 ("pair", "--key", "x", "--ble"), ("status", "fazla"), ("log", "--bilinmeyen"), ("yoksa",)):
        code, out, err = cli(b, *args)
        L.check(code == 2 and err.strip(), f"usage mistake {args!r}: status 2 with a message ({code}, {err.strip()!r})")
    code, out, err = cli(b, "--help")
    L.check(code == 0 and "Çıkış durumu" in out and "history [--limit N]" in out and "--headless" in out,
            "--help lists the commands, --headless and the exit statuses")


def part_status(a, b):
    code, out, err = cli(b, "status")
    L.check(code == 0 and re.search(r"^Ad:\s+Bravo$", out, re.M) and "ekransız hizmet" in out
            and re.search(r"^Anahtar izi:\s+[0-9A-F]{4}(-[0-9A-F]{4}){3}$", out, re.M), f"status as text ({code}, {out!r})")
    code, sb, _ = cli_json(b, "status")
    code_a, sa, _ = cli_json(a, "status")
    L.check(code == 0 and sb["name"] == "Bravo" and sb["mode"] == "headless" and sb["port"] == 47820
            and sb["clipboard"]["follows"] is False and sb["input"]["available"] is False and sb["sync"] is True,
            f"status --json of the headless service ({sb})")
    L.check(code_a == 0 and sa["mode"] == "tray" and sa["clipboard"]["follows"] is True and sa["activePeers"] == 1,
            f"status --json of the tray program ({sa})")
    L.check(sa["keyFingerprint"] == sb["keyFingerprint"], "the same key shows the same fingerprint on both machines")
    for text in (out, json.dumps(sb)):
        L.check(KEY not in text and KEY.replace("-", "") not in text, "status never shows the key")
    # The same answer in English when the environment asks for it; --json does not change.
    code, out, err = cli(b, "status", env_prefix=("LANGUAGE=en",))
    L.check(code == 0 and re.search(r"^Name:\s+Bravo$", out, re.M) and re.search(r"^Mode:\s+headless service$", out, re.M)
            and re.search(r"^Sync:\s+on$", out, re.M) and "ekransız" not in out, f"status in English ({code}, {out!r})")
    code, en, _ = cli(b, "status", "--json", env_prefix=("LANGUAGE=en",))
    L.check(code == 0 and json.loads(en) == dict(sb, activePeers=json.loads(en)["activePeers"]),
            "status --json is the same in English")


def part_transfer(a, b):
    # A text copied on the desktop reaches the headless machine's history (it has no clipboard).
    a.copy("masaüstünden gelen metin")
    L.check(L.wait_for(lambda: any(i["kind"] == "text" and i["preview"] == "masaüstünden gelen metin" and i["from"] == "Alfa"
                                   for i in (history(b) or {}).get("items", [])), 15),
            "a text copied on the desktop is in the headless history")
    # A file sent from the desktop with the command line: confirmed, then in the inbox and history.
    path = os.path.join(a.home, "rapor ş.bin")
    data = os.urandom(70_000)
    open(path, "wb").write(data)
    code, out, err = cli(a, "send", path)
    lines = out.splitlines()
    L.check(code == 0 and lines[-1:] == ["✓ Gönderildi"] and all(re.fullmatch(r"Gönderiliyor… %\d+", line) for line in lines[:-1]),
            f"send waits for the receipt, showing how far it has come ({code}, {out!r}, {err!r})")
    received = os.path.join(b.inbox, "rapor ş.bin")
    L.check(os.path.exists(received) and open(received, "rb").read() == data, "the file is whole in the headless inbox")
    answer = history(b)
    files = [i for i in answer["items"] if i["kind"] == "files"] if answer else []
    L.check(len(files) == 1 and files[0]["files"] == [{"name": "rapor ş.bin", "size": 70_000}] and files[0]["size"] == 70_000,
            f"history --json names the file with its size ({files})")
    code, out, _ = cli(b, "history", "--limit", "2")
    lines = out.splitlines()
    L.check(code == 0 and len(lines) == 2 and lines[0].startswith("1. [dosya] rapor ş.bin (70 KB)")
            and lines[1].startswith("2. [metin] masaüstünden gelen metin · Alfa"), f"history as text, newest first ({lines})")

    # copy: on the headless history and sent to the desktop's clipboard.
    code, answer, _ = cli_json(b, "copy", "ekransızdan")
    L.check(code == 0 and answer == {"ok": True, "peers": 1}, f"copy --json ({answer})")
    L.check(L.wait_for(lambda: a.paste() == "ekransızdan".encode(), 10), "the copied text reaches the desktop's clipboard")
    code, out, _ = cli(b, "copy", "-", stdin="borudan\n".encode())
    L.check(code == 0 and "gönderildi (1 cihaz)" in out and history(b)["items"][0]["preview"] == "borudan\n",
            f"copy - reads standard input ({code}, {out!r})")
    code, answer, err = cli_json(b, "copy", "-", stdin=b"x" * (1_048_576 + 1))
    L.check(code == 1 and answer == {"ok": False, "error": "toolong"} and "çok uzun" in err, "copy - over 1 MB is refused")


def part_peers_pins_sync(a, b, lan):
    code, answer, _ = cli_json(b, "peers")
    peers = answer["peers"] if answer else []
    L.check(code == 0 and len(peers) == 1 and peers[0]["name"] == "Alfa" and peers[0]["via"] == "lan"
            and peers[0]["address"] == f"{lan.ip(1)}:47820" and peers[0]["active"] is True and peers[0]["lastSeen"] > 0,
            f"peers --json ({peers})")
    code, out, _ = cli(b, "peers")
    L.check(code == 0 and out.startswith(f"Alfa · {lan.ip(1)}:47820 · yerel ağ · son görülme ") and "bağlı" in out,
            f"peers as text ({out!r})")

    # pin N takes history item N; unpin N takes pin N.
    code, out, _ = cli(b, "pin", "2")
    second = history(b)["items"][1]
    L.check(code == 0 and out.strip() == "Sabitlendi." and second["pinned"] and [p["preview"] for p in history(b)["pins"]] == [second["preview"]],
            "pin 2 pins the second history item")
    code, answer, err = cli_json(b, "pin", "99")
    L.check(code == 1 and answer["error"] == "noitem" and "Böyle bir öğe yok: 99" in err, "pin of a missing item fails")
    code, answer, _ = cli_json(b, "unpin", "1")
    L.check(code == 0 and answer["pinned"] is False and history(b)["pins"] == [], "unpin 1 removes the pin")

    code, out, _ = cli(b, "sync", "off")
    L.check(code == 0 and out.strip() == "Eşitleme kapalı." and cli_json(b, "status")[1]["sync"] is False, "sync off")
    code, answer, err = cli_json(b, "copy", "kapalıyken")
    L.check(code == 1 and answer == {"ok": False, "error": "disabled"} and "kovela-sync sync on" in err, "copy while sync is off fails")
    code, answer, _ = cli_json(b, "sync", "on")
    L.check(code == 0 and answer["sync"] is True, "sync on")


def part_pair_and_log(a, b):
    follow = b.spawn(b.app, "log", "-f")
    seen = []
    reader = threading.Thread(target=lambda: seen.extend(iter(follow.stdout.readline, "")), daemon=True)
    reader.start()
    try:
        code, answer, _ = cli_json(b, "pair", "--key", TYPED_KEY)
        fingerprint = cli_json(a, "status")[1]["keyFingerprint"]
        L.check(code == 0 and answer["keyFingerprint"] == fingerprint,
                f"pair --key with the key typed by hand is made the same key as the desktop's ({answer}, {fingerprint})")
        L.check(L.wait_for(lambda: cli_json(b, "status")[1]["activePeers"] == 1, 10), "and the machines still find each other")
        L.check(L.wait_for(lambda: any("anahtar değişti" in line for line in seen), 10), "log -f shows the new line")
    finally:
        follow.kill()
        follow.wait()
    code, answer, err = cli_json(b, "pair", "--key", "kısa")
    L.check(code == 1 and answer["error"] == "shortkey", "a key of 7 characters or fewer is refused as the key dialog refuses it")
    code, answer, _ = cli_json(b, "pair", "--ble")
    L.check(code == 0 and answer["nearby"] == [], f"pair --ble lists nobody without Bluetooth ({answer})")
    code, answer, err = cli_json(b, "pair", "--ble", "Hayalet")
    L.check(code == 1 and answer["error"] == "nodevice", "pair --ble with a device not nearby fails")

    code, out, _ = cli(b, "log")
    L.check(code == 0 and "ekransız hizmet olarak çalışıyor" in out, "log prints the program's log")
    code, out, _ = cli(b, "log", "--json")
    lines = [json.loads(line) for line in out.splitlines()]
    L.check(code == 0 and lines and all(set(line) == {"time", "message"} for line in lines)
            and any(line["message"] == "anahtar değişti" for line in lines), "log --json: one object per line")


def part_one_instance(a, b):
    code, out, err = cli(b)
    L.check(code == 1 and "zaten çalışıyor (ekransız hizmet); tepsi programı başlatılmadı" in err,
            f"the tray program does not start beside the headless service ({code}, {err.strip()!r})")
    code, out, err = cli(a, "--headless")
    L.check(code == 1 and "zaten çalışıyor (tepsi programı); ekransız hizmet başlatılmadı" in err,
            f"the headless service does not start beside the tray program ({code}, {err.strip()!r})")
    L.check(len(b.app_pids()) == 1 and len(a.app_pids()) == 1, "one program on each machine")


def part_other_user(b):
    name = f"kvc{os.getpid() % 100000}"
    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    other = pwd.getpwnam(name)
    run_dir = b.env["XDG_RUNTIME_DIR"]
    folder = os.path.join(run_dir, "kovela-sync")
    sock = os.path.join(folder, "share.sock")
    try:
        # The client: another user's folder is not trusted; nothing is asked.
        code, out, err = cli(b, "status", user=other)
        L.check(code == 1 and "Güvenli değil" in err and not out, f"another user's runtime folder is refused by the client ({code}, {err.strip()!r})")
        # The program: reached anyway (the folders opened up for the test), the kernel names the caller.
        modes = {path: os.stat(path).st_mode & 0o7777 for path in (run_dir, folder, sock)}
        for path in (run_dir, folder):
            os.chmod(path, 0o711)
        os.chmod(sock, 0o666)
        ask = ("import socket, sys\n"
               "s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.settimeout(5)\n"
               "s.sendall(sys.argv[2].encode() + b' HTTP/1.1\\r\\nContent-Length: 0\\r\\n\\r\\n')\n"
               "print(s.recv(4096).split(b' ')[1].decode())\n")
        for line in ("GET /local/cli/status", "POST /local/cli/sync?on=0"):
            r = b.run("setpriv", f"--reuid={other.pw_uid}", f"--regid={other.pw_gid}", "--clear-groups",
                      sys.executable, "-c", ask, sock, line, capture_output=True, text=True)
            L.check(r.stdout.strip() == "403", f"another user on the socket: {line} refused ({r.stdout.strip()!r} {r.stderr.strip()!r})")
        for path, mode in modes.items():
            os.chmod(path, mode)
        L.check(cli_json(b, "status")[1]["sync"] is True, "sync is still on")
        # This same user over loopback TCP: the commands are on the Unix socket only.
        status, _ = b.curl("/local/cli/status")
        L.check(status == "403", f"over loopback TCP the commands are refused ({status})")
    finally:
        subprocess.run(["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    app = os.path.abspath(sys.argv[1])
    L.require_root()
    work = L.scratch()
    os.chmod(work, 0o755)
    try:
        with L.Lan(2, prefix="kvcli", subnet="10.47.221") as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work)
            b = Desktop(lan, 2, app, KEY, "Bravo", work)
            # Bravo has no display at all.
            b.xvfb.kill()
            b.env.pop("DISPLAY")
            try:
                part_not_running_and_usage(b)
                b.start(args=("--headless",))
                a.start()
                L.check(L.wait_for(lambda: (cli_json(b, "status")[1] or {}).get("activePeers") == 1
                                   and (cli_json(a, "status")[1] or {}).get("activePeers") == 1, 20),
                        "the desktop and the headless machine find each other")
                part_status(a, b)
                part_transfer(a, b)
                part_peers_pins_sync(a, b, lan)
                part_pair_and_log(a, b)
                part_one_instance(a, b)
                part_other_user(b)
                b.stop()
                code, out, err = cli(b, "history")
                L.check(code == 3 and "Kovela Sync çalışmıyor" in err, "once stopped: status 3")
            finally:
                a.close()
                b.close()
    finally:
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
