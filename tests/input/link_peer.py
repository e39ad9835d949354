#!/usr/bin/python3
"""An independent implementation of the input-sharing link, built only on python3-cryptography,
used to cross-check the program's Link and to play a controlling machine (a Mac or a PC) in the
end-to-end test.

Frame: 4-byte big-endian length L (1...65536), then nonce(12) + tag(16) + AES-256-GCM ciphertext
of the compact JSON message, under PBKDF2-HMAC-SHA256(normalised key, "morvelta-x7k2", 100000).

Commands:
  link_peer.py dial HOST PORT KEY [OS]   handshake as the dialing side, send a ping, wait for the
                                         pong; prints "ok <their os>" or "fail <why>"
  link_peer.py serve PORT KEY            listen on 127.0.0.1:PORT, print "listening", handshake as
                                         the listening side with one dialer, answer one ping with a
                                         pong; prints "ok <their name>/<their os>" or "fail <why>"
  link_peer.py play HOST PORT KEY ID NAME OS
                                         dial and print {"ready": true, "os": ...} (or {"fail": why}),
                                         then follow JSON lines on stdin, one answer line each:
                                         {"send": message} -> {"ok": true}
                                         {"expect": type, "timeout": s} -> the message, or {"timeout": true}
                                         {"drain": s} -> {"got": [messages received in s seconds]}
"""
import base64
import hashlib
import json
import os
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def derive(key):
    return hashlib.pbkdf2_hmac("sha256", key.strip().upper().encode("utf-8"), b"morvelta-x7k2", 100_000, 32)


def b64(data):
    return base64.b64encode(data).decode()


class Closed(Exception):
    pass


class LinkPeer:
    """One end of a link over a connected socket."""

    def __init__(self, sock, key, name="Mac", device_id="cccccccccccc", os_word="mac"):
        self.sock = sock
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.aes = AESGCM(derive(key))
        self.name, self.device_id, self.os_word = name, device_id, os_word
        self.send_n = 0
        self.recv_n = -1
        self.challenge = os.urandom(16)
        self.peer = {}

    @classmethod
    def dial(cls, host, port, key, timeout=5, **kwargs):
        sock = socket.create_connection((host, port), timeout=timeout)
        peer = cls(sock, key, **kwargs)
        theirs = peer._exact(16)
        peer.send({"t": "hello", "c": b64(theirs), "cc": b64(peer.challenge), "from": peer.device_id,
                   "name": peer.name, "os": peer.os_word})
        welcome = peer.recv()
        if welcome.get("t") != "welcome" or welcome.get("c") != b64(peer.challenge):
            raise Closed("bad welcome")
        peer.peer = welcome
        return peer

    @classmethod
    def accept(cls, sock, key, **kwargs):
        peer = cls(sock, key, **kwargs)
        sock.sendall(peer.challenge)
        hello = peer.recv()
        if hello.get("t") != "hello" or hello.get("c") != b64(peer.challenge):
            raise Closed("bad hello")
        peer.peer = hello
        peer.send({"t": "welcome", "c": hello.get("cc", ""), "os": peer.os_word})
        return peer

    def _exact(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise Closed("closed")
            data += chunk
        return data

    def send(self, message):
        message = dict(message, n=self.send_n)
        self.send_n += 1
        nonce = os.urandom(12)
        sealed = self.aes.encrypt(nonce, json.dumps(message, separators=(",", ":")).encode(), None)
        block = nonce + sealed[-16:] + sealed[:-16]
        self.sock.sendall(struct.pack(">I", len(block)) + block)

    def recv(self, timeout=None):
        """The next message; None when nothing came within the timeout."""
        if timeout is not None:
            self.sock.settimeout(timeout)
        try:
            (length,) = struct.unpack(">I", self._exact(4))
        except socket.timeout:
            return None
        finally:
            if timeout is not None:
                self.sock.settimeout(None)
        if not 1 <= length <= 65536:
            raise Closed("bad length")
        block = self._exact(length)
        plain = self.aes.decrypt(block[:12], block[28:] + block[12:28], None)
        message = json.loads(plain)
        if not isinstance(message.get("n"), int) or message["n"] <= self.recv_n:
            raise Closed("bad sequence")
        self.recv_n = message["n"]
        return message

    def expect(self, kind, timeout=5):
        """Reads until a message of this type arrives (others are skipped); None on timeout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            message = self.recv(timeout=max(0.01, end - time.monotonic()))
            if message and message.get("t") == kind:
                return message
        return None

    def close(self):
        self.sock.close()


def main():
    command = sys.argv[1]
    try:
        if command == "dial":
            host, port, key = sys.argv[2], int(sys.argv[3]), sys.argv[4]
            peer = LinkPeer.dial(host, port, key, os_word=sys.argv[5] if len(sys.argv) > 5 else "mac")
            peer.send({"t": "ping"})
            pong = peer.expect("pong")
            print(f"ok {peer.peer.get('os')}" if pong else "fail no pong", flush=True)
        elif command == "serve":
            port, key = int(sys.argv[2]), sys.argv[3]
            server = socket.socket()
            server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            server.bind(("127.0.0.1", port))
            server.listen(1)
            print("listening", flush=True)
            sock, _ = server.accept()
            sock.settimeout(5)
            peer = LinkPeer.accept(sock, key)
            ping = peer.expect("ping")
            if ping:
                peer.send({"t": "pong"})
            print(f"ok {peer.peer.get('name')}/{peer.peer.get('os')}" if ping else "fail no ping", flush=True)
            time.sleep(0.5)
        elif command == "play":
            host, port, key, device_id, name, os_word = sys.argv[2:8]
            peer = LinkPeer.dial(host, int(port), key, device_id=device_id, name=name, os_word=os_word)
            print(json.dumps({"ready": True, "os": peer.peer.get("os")}), flush=True)
            for line in sys.stdin:
                command = json.loads(line)
                if "send" in command:
                    peer.send(command["send"])
                    answer = {"ok": True}
                elif "expect" in command:
                    answer = peer.expect(command["expect"], command.get("timeout", 5)) or {"timeout": True}
                elif "drain" in command:
                    got, end = [], time.monotonic() + command["drain"]
                    while time.monotonic() < end:
                        message = peer.recv(timeout=max(0.01, end - time.monotonic()))
                        if message:
                            got.append(message)
                    answer = {"got": got}
                else:
                    answer = {"unknown": command}
                print(json.dumps(answer), flush=True)
        else:
            return 2
    except Exception as error:  # noqa: BLE001 - any failure is the answer
        print(json.dumps({"fail": repr(error)}) if command == "play" else f"fail {error!r}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
