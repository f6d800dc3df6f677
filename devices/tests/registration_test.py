#!/usr/bin/env python3
"""kxComm's and kxCard's registry entries: registered (registered.vbs reads them as a
script host does), replaced whole by a new registration, and gone after unregistration,
type libraries included. Leaves both DLLs registered.

    registration_test.py KXCOMM_DLL KXCARD_DLL
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testing", "scripts"))
from registry_export import RegistryExport  # noqa: E402
from run_script_tests import register as register_once, run_script, wine_run_path  # noqa: E402


def register(wine_run, dll, unregister=False):
    changed()
    return register_once(wine_run, dll, unregister=unregister)

CLASSES = {  # ProgID -> CLSID
    "kxComm.Serial": "{E93CAC3B-F830-11D3-9954-0050040825E0}",
    "kxCard.JPC": "{676604A0-F8D1-11D3-9953-0050040825E0}",
    "kxCard.Debitek": "{29BA2ABE-331F-11D4-996A-0050040825E0}",
    "kxCard.Danyl": "{75C66E46-3373-11D4-996A-0050040825E0}",
    "kxCard.XCP": "{A5F47058-35FE-11D4-9971-0050040825E0}",
    "kxCard.UCI": "{A5F4705A-35FE-11D4-9971-0050040825E0}",
    "kxCard.ACT350": "{7EB3C052-F342-11D4-99CA-0050040825E0}",
    "KxCard.ZEL1": "{C245E0F6-1BCA-4C77-81B9-C8BB27F92786}",
    "kxCard.QI": "{CEE716B3-4288-4B3B-9F9C-91738DB3B8D5}",
    "kxCard.Loopback": "{EA64ABA5-4AFF-400D-B212-E9B2E00B6DFE}",
}
LIBRARIES = ["{E93CAC2C-F830-11D3-9954-0050040825E0}", "{6766048F-F8D1-11D3-9953-0050040825E0}"]


_classes = None


def exists(key):
    """Whether the key is in HKEY_CLASSES_ROOT, from one export of it per change."""
    global _classes
    if _classes is None:
        _classes = RegistryExport(wine_run_path(), "HKEY_CLASSES_ROOT")
    return _classes.exists(key)


def changed():
    global _classes
    _classes = None


def reg(*args):
    changed()
    subprocess.run([wine_run_path(), "reg", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def main():
    dlls = sys.argv[1:3]
    wine_run = wine_run_path()
    failures = []

    def check(name, actual, expected):
        if actual != expected:
            failures.append(f"{name}: expected {expected!r}, got {actual!r}")

    for dll in dlls:
        if not register(wine_run, dll):
            return 1
    for prog_id, clsid in CLASSES.items():
        check(f"{clsid}\\Programmable", exists(f"CLSID\\{clsid}\\Programmable"), True)

    stale = f"CLSID\\{CLASSES['kxCard.ACT350']}\\Stale"
    reg("add", "HKCR\\" + stale, "/f")
    register(wine_run, dlls[1])
    check("a stale subkey after registration", exists(stale), False)

    for dll in dlls:
        register(wine_run, dll, unregister=True)
    for prog_id, clsid in CLASSES.items():
        check(f"{clsid} after unregistration", exists("CLSID\\" + clsid), False)
        check(f"{prog_id} after unregistration", exists(prog_id), False)
        check(f"{prog_id}.1 after unregistration", exists(prog_id + ".1"), False)
    for library in LIBRARIES:
        check(f"type library {library} after unregistration", exists("TypeLib\\" + library), False)

    for dll in dlls:
        if not register(wine_run, dll):
            return 1
    passed, output = run_script(wine_run, os.path.join(HERE, "scripts", "registered.vbs"))
    print(output, end="")
    if not passed:
        failures.append("registered.vbs after registering again")

    for failure in failures:
        print("FAIL:", failure)
    print(f"registration: {'FAILED' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
