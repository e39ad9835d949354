#!/usr/bin/python3
"""An independent implementation of the pairing-key cipher, used to cross-check Box.

Built only on python3-cryptography. Commands (key = pairing key text, normalised here):
  derive KEY              print the derived AES key as hex
  seal KEY                read a plaintext from stdin, print an envelope
  open KEY                read an envelope from stdin, print the plaintext
  seal-bytes KEY          read bytes from stdin, write a blob
  open-bytes KEY          read a blob from stdin, write the bytes
"""
import base64
import hashlib
import json
import os
import sys

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def derive(key: str) -> bytes:
    normalised = key.strip().upper().encode("utf-8")
    return hashlib.pbkdf2_hmac("sha256", normalised, b"morvelta-x7k2", 100_000, 32)


def main() -> int:
    command, key = sys.argv[1], sys.argv[2]
    aes_key = derive(key)
    data = sys.stdin.buffer.read() if command != "derive" else b""
    if command == "derive":
        print(aes_key.hex())
    elif command == "seal":
        nonce = os.urandom(12)
        sealed = AESGCM(aes_key).encrypt(nonce, data, None)
        envelope = {"iv": base64.b64encode(nonce).decode(),
                    "tag": base64.b64encode(sealed[-16:]).decode(),
                    "data": base64.b64encode(sealed[:-16]).decode()}
        sys.stdout.write(json.dumps(envelope))
    elif command == "open":
        envelope = json.loads(data)
        nonce = base64.b64decode(envelope["iv"], validate=True)
        tag = base64.b64decode(envelope["tag"], validate=True)
        cipher = base64.b64decode(envelope["data"], validate=True)
        sys.stdout.buffer.write(AESGCM(aes_key).decrypt(nonce, cipher + tag, None))
    elif command == "seal-bytes":
        nonce = os.urandom(12)
        sealed = AESGCM(aes_key).encrypt(nonce, data, None)
        sys.stdout.buffer.write(nonce + sealed[-16:] + sealed[:-16])
    elif command == "open-bytes":
        nonce, tag, cipher = data[:12], data[12:28], data[28:]
        sys.stdout.buffer.write(AESGCM(aes_key).decrypt(nonce, cipher + tag, None))
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
