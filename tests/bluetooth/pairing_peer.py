#!/usr/bin/python3
"""An independent pairing key schedule with python3-cryptography, for the C++ tests to agree with.

Usage: pairing_peer.py INITIATOR_SCALAR_HEX RESPONDER_SCALAR_HEX LABEL [BOX_HEX]
Prints JSON: both public keys (X9.63 hex), the shared secret, pairKey and the code as each side
computes them, and, given a box sealed with pairKey, its opened text.
"""
import hashlib
import json
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

SALT = b"marlowe-link-id-q7"


def key(scalar_hex):
    return ec.derive_private_key(int(scalar_hex, 16), ec.SECP256R1())


def x963(private):
    return private.public_key().public_bytes(serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)


def schedule(own, theirs_pub, initiator_pub, responder_pub, label):
    shared = own.exchange(ec.ECDH(), ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), theirs_pub))
    pair_key = HKDF(algorithm=hashes.SHA256(), length=32, salt=SALT, info=initiator_pub + responder_pub).derive(shared)
    digest = hashlib.sha256(label + initiator_pub + responder_pub + shared).digest()
    code = "%06d" % (int.from_bytes(digest[:4], "big") % 1000000)
    return shared, pair_key, code


def main():
    a, b, label = key(sys.argv[1]), key(sys.argv[2]), sys.argv[3].encode()
    pa, pb = x963(a), x963(b)
    shared, pair_key, code = schedule(a, pb, pa, pb, label)
    _, pair_key_b, code_b = schedule(b, pa, pa, pb, label)
    _, swapped_key, swapped_code = schedule(a, pb, pb, pa, label)
    out = {"pubA": pa.hex(), "pubB": pb.hex(), "shared": shared.hex(), "pairKey": pair_key.hex(), "code": code,
           "pairKeyB": pair_key_b.hex(), "codeB": code_b, "swappedKey": swapped_key.hex(), "swappedCode": swapped_code}
    if len(sys.argv) > 4:
        box = bytes.fromhex(sys.argv[4])
        out["opened"] = AESGCM(pair_key).decrypt(box[:12], box[12:], None).decode()
        nonce = bytes(range(12))
        out["sealed"] = (nonce + AESGCM(pair_key).encrypt(nonce, b"PY-SEALED-KEY", None)).hex()
    print(json.dumps(out))


if __name__ == "__main__":
    main()
