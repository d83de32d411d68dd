#!/usr/bin/env python3
"""Interoperability of libcry with an independent AES-GCM implementation.

Python's cryptography package decrypts what libcry encrypted, given only
the key file and the form described in docs/crypto.md, and libcry decrypts
what Python encrypted in that form.

usage: interop.py CRY_FILTER CRYKEYGEN
"""
import base64
import hashlib
import hmac
import os
import re
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

FORM = re.compile(r"CRY1:([0-9a-f]{16}):([A-Za-z0-9+/]*={0,2})\Z")
TAMPERED = 9
WRONG_KEY = 8

TEXTS = [
    b"",
    b"p",
    b"s3cr3t passw0rd",
    "Gr\u00fc\u00dfe \u6771\u4eac \U0001f510".encode("utf-8"),
    bytes(range(256)),
    b"L" * 100000,
]


def key_check(key):
    return hmac.new(key, b"CRY1 key check", hashlib.sha256).digest()[:8].hex()


def python_encrypt(key, plain):
    header = "CRY1:" + key_check(key) + ":"
    nonce = os.urandom(12)
    sealed = AESGCM(key).encrypt(nonce, plain, header.encode("ascii"))
    return (header + base64.b64encode(nonce + sealed).decode("ascii")).encode("ascii")


def python_decrypt(key, text):
    match = FORM.match(text.decode("ascii"))
    assert match, "not in the documented form: %r" % text[:60]
    assert match.group(1) == key_check(key), "key check differs"
    payload = base64.b64decode(match.group(2), validate=True)
    header = text[: text.index(b":", 5) + 1]
    return AESGCM(key).decrypt(payload[:12], payload[12:], header)


def run_filter(cry_filter, mode, data, env):
    done = subprocess.run([cry_filter, mode], input=data, capture_output=True, env=env,
                          timeout=60)
    return done.returncode, done.stdout


def main():
    cry_filter, crykeygen = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        key_path = os.path.join(directory, "cry.key")
        subprocess.run([crykeygen, key_path], check=True, capture_output=True, timeout=60)
        with open(key_path, "r", encoding="ascii") as key_file:
            key = bytes.fromhex(key_file.read().strip())
        assert len(key) == 32
        env = dict(os.environ, CRY_KEY_FILE=key_path)

        for plain in TEXTS:
            code, text = run_filter(cry_filter, "encrypt", plain, env)
            if code != 0:
                failures.append("libcry could not encrypt %d bytes: %d" % (len(plain), code))
                continue
            if python_decrypt(key, text) != plain:
                failures.append("python read back other bytes for %d bytes" % len(plain))

            code, back = run_filter(cry_filter, "decrypt", python_encrypt(key, plain), env)
            if code != 0 or back != plain:
                failures.append("libcry could not read python's text of %d bytes: %d"
                                % (len(plain), code))

        # Python's texts fail in libcry the same way its own do.
        text = bytearray(python_encrypt(key, b"tamper with me"))
        text[30] = ord("A") if text[30] != ord("A") else ord("B")
        code, _ = run_filter(cry_filter, "decrypt", bytes(text), env)
        if code != TAMPERED:
            failures.append("altered python text gave %d, not %d" % (code, TAMPERED))
        code, _ = run_filter(cry_filter, "decrypt", python_encrypt(os.urandom(32), b"x"), env)
        if code != WRONG_KEY:
            failures.append("python text of another key gave %d, not %d" % (code, WRONG_KEY))

    for failure in failures:
        print("FAIL:", failure)
    print("%d interoperability failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
