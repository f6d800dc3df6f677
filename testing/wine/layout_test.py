#!/usr/bin/env python3
"""The rig's Windows programs run without address randomization: a program started
through the runner, the rig's holder and the background processes Wine started from it
(the service manager, the desktop process), in a prefix that the rig serves (`serve`,
this test's own) and in the build's prefix, which the rig started (`start`).

Debian's Wine starts programs without its preloader, and the kernel puts the loader's
heap anywhere in the 1 GB above the loader (0x7d000000), where the page that every
Windows program maps lies (0x7ffe0000): about one start in 5,000 died before its
program ran. On a kernel that refuses a fixed layout the runner leaves randomization on:
the test reports itself skipped (exit code 77, ctest's SKIP_RETURN_CODE).

    layout_test.py      (in a prefix of its own, served by the rig, beside the build's rig)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "devices"))
from wine_prefix import build_prefix, prefix_processes, wine_prefix, wine_run_path  # noqa: E402

ADDR_NO_RANDOMIZE = 0x0040000
EXPECTED = {"cmd.exe", "services.exe", "explorer.exe"}
SKIPPED = 77


def windows_processes(prefix):
    """pid -> (program name, personality) of the prefix's Windows programs."""
    found = {}
    for pid, arguments in prefix_processes(prefix).items():
        name = arguments[0].decode(errors="replace").replace("\\", "/").rsplit("/", 1)[-1].lower()
        if not name.endswith(".exe"):
            continue
        try:
            with open(f"/proc/{pid}/personality") as f:
                found[pid] = (name, int(f.read(), 16))
        except (OSError, ValueError):
            continue
    return found


def layout_failures(label, found):
    """Prints the programs' personalities; answers what is wrong with them."""
    failures = []
    missing = EXPECTED - {name for name, _ in found.values()}
    if missing:
        failures.append(f"{label}: not seen running: {sorted(missing)}")
    for pid, (name, personality) in sorted(found.items()):
        fixed = bool(personality & ADDR_NO_RANDOMIZE)
        print(f"{label}: {pid} {name}: personality {personality:#x}{'' if fixed else ' (randomized)'}")
        if not fixed:
            failures.append(f"{label}: {name} (pid {pid}) runs with address randomization")
    return failures


def main():
    if subprocess.run(["setarch", os.uname().machine, "-R", "true"], capture_output=True).returncode != 0:
        print("SKIPPED: this kernel refuses a fixed address layout, so the runner leaves randomization on")
        return SKIPPED
    # The build's rig (rig.sh start) runs for the whole test run: its holder and the
    # background processes started from the rig's first programs.
    failures = layout_failures("build prefix", windows_processes(build_prefix()))
    prefix = wine_prefix()
    started = subprocess.Popen([wine_run_path(), "cmd", "/k"], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            found = windows_processes(prefix)
            names = {name for name, _ in found.values()}
            if (started.pid in found and EXPECTED <= names) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
    finally:
        started.stdin.close()
        started.wait(timeout=60)
    if started.pid not in found:
        failures.append("the program started through the runner was not seen running")
    failures += layout_failures("own prefix", found)
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
