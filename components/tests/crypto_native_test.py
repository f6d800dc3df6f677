#!/usr/bin/env python3
"""Kestrine.Crypto's texts against Debian's native Crypto++ pass-phrase classes: a text
encrypted by the script decrypts natively, and a text encrypted natively decrypts in
the script, for a table of texts and keys (ANSI code page 1252 bytes).

    crypto_native_test.py PEER_SOURCE PEER_BINARY

The native peer is compiled here (host compiler, libcrypto++-dev) when the binary is
missing or older than its source.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "scripts"))
from run_script_tests import wine_run_path, windows_path  # noqa: E402

SCRIPT = os.path.join(HERE, "scripts", "crypto_file.js")
CASES = [  # plain text, key
    ("hello", "k"),
    ("".join(chr(32 + (i * 7) % 95) for i in range(200)), "pass phrase with spaces"),
    ("caf\u00e9 cr\u00e8me \u20ac 100", "cl\u00e9"),
    ("x" * 54, "54"),
    ("line one\r\nline two\r\n", "GENERATED-LIKE-KEY-0123456789+/=="),
]


def build_peer(source, binary):
    if os.path.exists(binary) and os.path.getmtime(binary) >= os.path.getmtime(source):
        return
    os.makedirs(os.path.dirname(binary), exist_ok=True)
    subprocess.run(["c++", "-std=c++17", "-O1", "-o", binary, source, "-lcrypto++"], check=True)


def run_script(wine_run, mode, key_file, in_file, out_file):
    result = subprocess.run([wine_run, "cscript", "//nologo", windows_path(SCRIPT), mode, windows_path(key_file),
                             windows_path(in_file), windows_path(out_file)],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return result.stdout.decode("cp1252", errors="replace").strip()


def run_peer(binary, mode, key_file, data):
    result = subprocess.run([binary, mode, key_file], input=data, capture_output=True, timeout=60)
    return result.returncode, result.stdout


def main():
    source, binary = sys.argv[1], sys.argv[2]
    build_peer(source, binary)
    wine_run = wine_run_path()
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}: expected {expected!r}, got {actual!r}")

    with tempfile.TemporaryDirectory(prefix="vln-crypto-") as scratch:
        def path(name):
            return os.path.join(scratch, name)

        for number, (plain, key) in enumerate(CASES):
            plain_bytes, key_bytes = plain.encode("cp1252"), key.encode("cp1252")
            with open(path("key"), "wb") as f:
                f.write(key_bytes)
            with open(path("plain"), "wb") as f:
                f.write(plain_bytes)

            # Encrypted here, decrypted natively.
            check(f"case {number}: script encrypts", run_script(wine_run, "encrypt", path("key"), path("plain"),
                                                                  path("ours")), "ok")
            with open(path("ours"), "rb") as f:
                ours = f.read()
            check(f"case {number}: native decrypts", run_peer(binary, "decrypt", path("key"), ours), (0, plain_bytes))
            with open(path("key"), "wb") as f:
                f.write(key_bytes + b"!")
            check(f"case {number}: native refuses another key",
                  run_peer(binary, "decrypt", path("key"), ours)[0], 1)
            with open(path("key"), "wb") as f:
                f.write(key_bytes)

            # Encrypted natively, decrypted here.
            code, theirs = run_peer(binary, "encrypt", path("key"), plain_bytes)
            check(f"case {number}: native encrypts", code, 0)
            with open(path("theirs"), "wb") as f:
                f.write(theirs)
            check(f"case {number}: script decrypts", run_script(wine_run, "decrypt", path("key"), path("theirs"),
                                                                  path("back")), "ok")
            with open(path("back"), "rb") as f:
                check(f"case {number}: the text", f.read(), plain_bytes)

    for failure in failures:
        print("FAIL:", failure)
    print(f"crypto against native Crypto++: {'FAILED' if failures else 'passed'} ({len(CASES)} cases)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
