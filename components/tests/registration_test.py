#!/usr/bin/env python3
"""The registry entries of Kestrine.dll after registration and unregistration, read back
with the prefix's own regedit (one export of HKEY_CLASSES_ROOT after each change).

    registration_test.py KESTRINE_DLL

Runs in a prefix of its own (it unregisters the DLL for a moment) and leaves the DLL
registered.
"""
import ntpath
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "scripts"))
from registry_export import MISSING, RegistryExport  # noqa: E402
from run_script_tests import register, wine_run_path, windows_path  # noqa: E402

LIBID = "{DE6DDCDB-50FA-11D4-997F-0050040825E0}"
CLASSES = [  # class, CLSID, threading model
    ("Dictionary", "{A392B27C-F1CF-11D2-A02C-0008C73B5D91}", "Both"),
    ("List", "{A392B27E-F1CF-11D2-A02C-0008C73B5D91}", "Both"),
    ("Formatter", "{512E9192-F1FD-11D2-A02C-0008C73B5D91}", "Both"),
    ("Database", "{2764AD17-4D7B-11D4-997E-0050040825E0}", "Both"),
    ("Trace", "{A392B272-F1CF-11D2-A02C-0008C73B5D91}", "Both"),
    # Encoders, encryption, memory-mapped files and the stopwatch.
    ("Crypto", "{A392B276-F1CF-11D2-A02C-0008C73B5D91}", "Both"),
    ("Base64Encode", "{62417BA1-F1D3-11D2-A02C-0008C73B5D91}", "Both"),
    ("QPEncode", "{62417BA3-F1D3-11D2-A02C-0008C73B5D91}", "Both"),
    ("MSCrypto", "{42A1773A-47DB-11D4-997C-0050040825E0}", "Apartment"),
    ("MemFile", "{62417B9E-F1D3-11D2-A02C-0008C73B5D91}", "Both"),
    ("Stopwatch", "{62417B94-F1D3-11D2-A02C-0008C73B5D91}", "Both"),
    ("WebUI", "{8685C142-5104-11D4-997F-0050040825E0}", "Apartment"),
    ("WebForm", "{8685C144-5104-11D4-997F-0050040825E0}", "Apartment"),
    # System classes
    ("Registry", "{A392B274-F1CF-11D2-A02C-0008C73B5D91}", "Apartment"),
    ("EventLog", "{62417B96-F1D3-11D2-A02C-0008C73B5D91}", "Both"),
    ("Creator", "{A392B27A-F1CF-11D2-A02C-0008C73B5D91}", "Both"),
    ("NTUser", "{A392B278-F1CF-11D2-A02C-0008C73B5D91}", "Apartment"),
    ("NTGroup", "{1E2A7202-4CA5-11D4-997D-0050040825E0}", "Apartment"),
    # end of system classes
    ("SMTPMailer", "{E6AE85B8-D887-11D4-99C6-0050040825E0}", "Both"),
    ("URLCapture", "{62417B9C-F1D3-11D2-A02C-0008C73B5D91}", "Apartment"),
    ("Scripter", "{41A041E0-2B37-11d3-9165-204C4F4F5020}", "Both"),  # its registry spelling
]

failures = []


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}: expected {expected!r}, got {actual!r}")


def reg(*args):
    global _classes
    _classes = None  # the registry changes: export it again when next read
    result = subprocess.run([WINE_RUN, "reg", *args], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode("utf-8", errors="replace")


def reregister(dll, unregister=False):
    global _classes
    _classes = None
    return register(WINE_RUN, dll, unregister=unregister)


_classes = None


def classes():
    """HKEY_CLASSES_ROOT as it is now, exported once per change."""
    global _classes
    if _classes is None:
        _classes = RegistryExport(WINE_RUN, "HKEY_CLASSES_ROOT")
    return _classes


def value(key, name=None):
    """A REG_SZ value (the default value without a name), or MISSING."""
    return classes().value(key, name)


def exists(key):
    return classes().exists(key)


def subkeys(key):
    return classes().subkeys(key)


def check_registered(dll_path):
    for name, clsid, model in CLASSES:
        description = f"{name} Class"
        versioned = f"Kestrine.{name}.1"
        independent = f"Kestrine.{name}"
        check(f"{versioned} default", value(versioned), description)
        check(f"{versioned}\\CLSID", value(versioned + "\\CLSID"), clsid)
        check(f"{independent} default", value(independent), description)
        check(f"{independent}\\CLSID", value(independent + "\\CLSID"), clsid)
        check(f"{independent}\\CurVer", value(independent + "\\CurVer"), versioned)
        key = "CLSID\\" + clsid
        check(f"{key} default", value(key), description)
        check(f"{key} subkeys", subkeys(key),
              ["InprocServer32", "ProgID", "Programmable", "TypeLib", "VersionIndependentProgID"])
        check(f"{key}\\ProgID", value(key + "\\ProgID"), versioned)
        check(f"{key}\\VersionIndependentProgID", value(key + "\\VersionIndependentProgID"), independent)
        check(f"{key}\\InprocServer32", value(key + "\\InprocServer32"), dll_path)
        check(f"{key}\\InprocServer32 ThreadingModel", value(key + "\\InprocServer32", "ThreadingModel"), model)
        check(f"{key}\\TypeLib", value(key + "\\TypeLib"), LIBID)
    check_type_library(dll_path)


def check_type_library(dll_path):
    key = f"TypeLib\\{LIBID}\\1.0"
    check("type library", value(key), "Kestrine Enterprise Components 2.0 Type Library")
    check("type library help folder", value(key + "\\HELPDIR"), ntpath.dirname(dll_path))


def main():
    global WINE_RUN
    dll = sys.argv[1]
    WINE_RUN = wine_run_path()
    dll_path = windows_path(dll)

    if not reregister(dll):
        return 1
    check_registered(dll_path)

    # Registration writes CLSID\<clsid> anew: nothing stale survives it.
    stale_key = "CLSID\\" + CLASSES[0][1]
    reg("add", "HKCR\\" + stale_key + "\\Stale", "/f")
    reg("add", "HKCR\\" + stale_key + "\\InprocServer32", "/v", "Stray", "/d", "x", "/f")
    reregister(dll)
    check("stale subkey after registration", exists(stale_key + "\\Stale"), False)
    check("stray value after registration", value(stale_key + "\\InprocServer32", "Stray"), MISSING)

    # Unregistration: the class keys go, a ProgID key stays while something else is under
    # it, the type library stays registered.
    reg("add", "HKCR\\Kestrine.List\\Other", "/f")
    reregister(dll, unregister=True)
    for name, clsid, _ in CLASSES:
        check(f"CLSID of {name} after unregistration", exists("CLSID\\" + clsid), False)
        check(f"Kestrine.{name}.1 after unregistration", exists(f"Kestrine.{name}.1"), False)
    check("Kestrine.Dictionary after unregistration", exists("Kestrine.Dictionary"), False)
    check("Kestrine.Trace after unregistration", exists("Kestrine.Trace"), False)
    check("Kestrine.List with another subkey", subkeys("Kestrine.List"), ["Other"])
    check("the CLSID key itself", exists("CLSID"), True)
    check_type_library(dll_path)
    reg("delete", "HKCR\\Kestrine.List", "/f")

    # And registered again, as the other tests expect.
    reregister(dll)
    check_registered(dll_path)

    for failure in failures:
        print("FAIL:", failure)
    print(f"registration: {'FAILED' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
