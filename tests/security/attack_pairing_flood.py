#!/usr/bin/python3
"""A nearby radio without the key asks to pair again and again: Bravo (a whole desktop whose
private system bus serves the BlueZ stand-in; no LAN) gets bursts of pairing requests from one
central, each with a fresh public key. One question is on screen at a time and later requests
do not replace it; refused, the central is asked at most three times a minute; the program keeps
answering its menu meanwhile; and a different central, asking while the flood goes on, is asked
and pairs (its code checked with an independent implementation of the key schedule).
The slowest menu answer during the flood is printed for the record."""
import base64
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BLUETOOTH = os.path.join(HERE, "..", "bluetooth")
sys.path.insert(0, BLUETOOTH)
# Namespaces of this run alone (another test may use the stand-in's at the same time).
os.environ["NETNS_PREFIX"] = f"kvspf{os.getpid()}"
import ble_e2e as B  # noqa: E402
from ble_e2e import L, P  # noqa: E402

KEY_B = "BRAV-OFLO-ODKE-YB12"
KEY_D = "DELT-APAI-RKEY-D345"
MALLORY, DELTA = "EE:00:00:00:00:0E", "DD:00:00:00:00:0D"


def request(control, central, device_id, name, own):
    """One pairing request from `central`, as its radio writes it."""
    pub = P.x963(own)
    message = {"t": "req", "id": device_id, "name": name, "pub": base64.b64encode(pub).decode()}
    control.InjectWrite(B.PAIR_CHAR, json.dumps(message).encode(), central)
    return pub


def flood(control, count):
    """`count` requests from Mallory, each under a key of its own; then one read from it, which
    the program answers only after every write before it."""
    for i in range(count):
        request(control, MALLORY, "eeeeeeeeeeee", f"Mallory {i}", P.key(os.urandom(32).hex()))
    return json.loads(bytes(control.InjectRead(B.PAIR_CHAR, MALLORY)))


def questions(machine):
    """The pairing questions on screen (windows of the program that are not the panel)."""
    return [w[0] for w in B.windows(machine.desktop, "Kovela Sync") if w[1] != 340 and w[2] > 100]


def main():
    L.require_root()
    app = os.path.abspath(sys.argv[1])
    work = L.scratch()
    link = os.path.join(work, "link")
    os.makedirs(link)
    radio, machine = None, None
    slowest_menu = 0.0

    def menu_answers():
        nonlocal slowest_menu
        t = time.monotonic()
        ok = "Bluetooth açık" in machine.labels()
        slowest_menu = max(slowest_menu, time.monotonic() - t)
        return ok

    try:
        with B.Hosts(1) as hosts:
            radio = B.Radio(work, "b", "BB:00:00:00:00:02", 185, link)
            radio.start_bluez()
            machine = B.Machine(hosts, 1, app, KEY_B, "Bravo", work, radio)
            machine.start()
            L.check(L.wait_for(lambda: "Bluetooth açık" in machine.labels(), 15), "Bravo's Bluetooth is on")
            control = radio.control()

            # 1. A burst: one question, and the later requests do not replace it.
            state = flood(control, 40)
            L.check(state.get("t") == "res" and bool(state.get("pub")), f"Mallory's request opens a pairing ({state.get('t')})")
            first = L.wait_for(lambda: questions(machine), 10) or []
            L.check(len(first) == 1, f"forty requests raise one question ({first})")
            shown = machine.dialog_code()
            again = flood(control, 40)
            L.check(L.holds_for(lambda: questions(machine) == first, 1.0), "another burst adds no question and replaces none")
            L.check(again.get("pub") == state.get("pub") and machine.dialog_code() == shown,
                    "the pairing and its code stay those of the first request")
            L.check(menu_answers(), "the program answers its menu while the question is open")

            # 2. Refused, Mallory asks again: at most three questions a minute.
            asked = 1
            for _ in range(4):
                if questions(machine):
                    machine.answer(questions(machine)[0], False)
                L.check(L.wait_for(lambda: not questions(machine), 5), "Vazgeç closes the question")
                state = flood(control, 20)
                L.check(menu_answers(), "the program answers its menu during the flood")
                L.check(state.get("t") in ("res", "no"), f"Mallory reads a new pairing or none ({state.get('t')})")
                if L.wait_for(lambda: questions(machine), 3):
                    asked += 1
                    L.check(len(questions(machine)) == 1, "again one question at a time")
            L.check(asked == 3, f"Mallory is asked three times within the minute ({asked})")
            L.check(L.holds_for(lambda: not questions(machine), 1.5), "and then no more")

            # 3. A different central asks while the flood goes on: it is asked, and pairs.
            flood(control, 20)
            own = P.key("0e" * 31 + "0f")
            pub = request(control, DELTA, "dddddddddddd", "Delta", own)
            flood(control, 20)
            asked_delta = L.wait_for(lambda: questions(machine), 10) or []
            L.check(len(asked_delta) == 1, f"Delta's request raises a question ({asked_delta})")
            reply = json.loads(bytes(control.InjectRead(B.PAIR_CHAR, DELTA)))
            theirs = base64.b64decode(reply.get("pub", ""))
            _, pair_key, code = P.schedule(own, theirs, pub, theirs, B.CODE_LABEL.encode())
            L.check(machine.dialog_code() == code, "the question shows the code Delta computed, not one of Mallory's")
            L.check(json.loads(bytes(control.InjectRead(B.PAIR_CHAR, MALLORY))).get("t") == "no",
                    "Mallory reads nothing of Delta's pairing")
            from cryptography.hazmat.primitives.ciphers.aead import AESGCM
            nonce = os.urandom(12)
            box = nonce + AESGCM(pair_key).encrypt(nonce, KEY_D.encode(), None)
            control.InjectWrite(B.PAIR_CHAR, json.dumps({"t": "key", "box": base64.b64encode(box).decode()}).encode(), DELTA)
            flood(control, 20)
            if asked_delta:
                machine.answer(asked_delta[0], True)
            L.check(L.wait_for(lambda: machine.keyring_key() == KEY_D, 10), "Bravo adopts Delta's key once its user agrees")
            L.check(L.wait_for(lambda: machine.has_notice("Eşleşti: Delta", B.PAIRED_BODY), 10), "and says it is paired with Delta")
            L.check(L.holds_for(lambda: not questions(machine), 1.0), "no question is left on screen")
            print(f"slowest menu answer during the flood: {slowest_menu * 1000:.0f} ms", flush=True)
    finally:
        if machine:
            machine.desktop.close()
        if radio:
            radio.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
