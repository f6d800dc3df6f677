#!/usr/bin/env python3
"""The rig's background processes: after `rig.sh start` and after `rig.sh serve`, Wine's
desktop process runs with none of its standard handles on a pipe, and a Windows program
whose output a test reads through pipes ends with its pipes closed, while another
process keeps using the desktop beside it.

Wine starts the desktop process (explorer.exe) from the first program that needs it,
with that program's standard error, and the desktop process stays as long as any process
uses the desktop: a registration that happened to start it, beside the rig's holder,
waited for the end of its pipes until its time-out. The rig's holder starts late on a loaded
machine: the test stops it for a few seconds as soon as it exists, so that a desktop
started before it has ended by the time it runs. Then it registers a system DLL with
regsvr32 (a program with windows) with its output in pipes, and right beside it starts a
command interpreter that waits for input for the rest of the case.

    desktop_test.py      (in a prefix of its own: it restarts the rig there)
"""
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "devices"))
from wine_prefix import prefix_processes, rig, wine_prefix, wine_run_path  # noqa: E402

BOUND = 30  # seconds from the registration's start to the end of its pipes (about 1 s alone)
HOLDER_DELAY = 8  # seconds: longer than the rig's other first programs take, plus Wine's 1-second
# close of a desktop that nothing uses


def desktop_processes(prefix):
    """pid -> what the standard handles 0, 1 and 2 of each desktop process refer to."""
    found = {}
    for pid, arguments in prefix_processes(prefix).items():
        command = b" ".join(arguments).lower()
        if b"explorer.exe" not in command or b"/desktop" not in command:
            continue
        try:
            found[pid] = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in (0, 1, 2)]
        except OSError:
            continue
    return found


def delay_the_holder(prefix, stop):
    """Stops the rig's holder (the process that reads the prefix's FIFO) as soon as it
    exists, for HOLDER_DELAY seconds, then lets it go on; answers its pid, or None when
    `stop` was set before it appeared."""
    fifo = os.path.join(prefix, ".vln-hold")
    while not stop.is_set():
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink(f"/proc/{pid}/fd/0") != fifo:
                    continue
                os.kill(int(pid), signal.SIGSTOP)
            except OSError:
                continue
            time.sleep(HOLDER_DELAY)
            os.kill(int(pid), signal.SIGCONT)
            return int(pid)
        time.sleep(0.005)
    return None


def rig_with_a_late_holder(action, prefix):
    """rig.sh ACTION while delay_the_holder runs; answers a failure text or None."""
    stop = threading.Event()
    delayed = []
    watcher = threading.Thread(target=lambda: delayed.append(delay_the_holder(prefix, stop)))
    watcher.start()
    try:
        rig(action)
    finally:
        stop.set()
        watcher.join()
    return None if delayed[0] else "the holder was not seen to delay it"


def registration_beside_another_program(wine_run):
    """Answers a failure text, or None when the registration's pipes closed in time."""
    started = time.monotonic()
    run = subprocess.Popen([wine_run, "regsvr32", "/s", "jscript.dll"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.3)
    beside = subprocess.Popen([wine_run, "cmd"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run.communicate(timeout=BOUND)
        print(f"regsvr32 ended with {run.returncode}, its pipes closed after {time.monotonic() - started:.1f} s")
        return None if run.returncode == 0 else f"regsvr32 ended with {run.returncode}"
    except subprocess.TimeoutExpired:
        # Whoever holds the pipes keeps them: no reading to their end.
        run.kill()
        run.wait()
        run.stdout.close()
        run.stderr.close()
        return f"regsvr32's pipes were still open after {BOUND} s"
    finally:
        beside.stdin.close()
        try:
            beside.wait(timeout=30)
        except subprocess.TimeoutExpired:
            beside.kill()


def main():
    wine_run = wine_run_path()
    prefix = wine_prefix()
    failures = []
    for action in ("start", "serve"):
        rig("stop")
        failure = rig_with_a_late_holder(action, prefix)
        if failure:
            failures.append(f"{action}: {failure}")
        desktops = desktop_processes(prefix)
        print(f"after rig.sh {action}: desktop processes {desktops}")
        if not desktops:
            failures.append(f"{action}: no desktop process runs")
        for pid, handles in desktops.items():
            if any(handle.startswith("pipe:") for handle in handles):
                failures.append(f"{action}: the desktop process {pid} holds a pipe: {handles}")
        failure = registration_beside_another_program(wine_run)
        if failure:
            failures.append(f"{action}: {failure}")
    for failure in failures:
        print("FAIL:", failure)
    print("desktop:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
