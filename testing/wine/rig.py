"""The Wine rig (rig.sh next to this file) from Python: a runner's prefix, whether a
wineserver serves it, rig.sh's actions, and the rig for the length of a block.

Whatever runs Windows programs outside ctest's rig (a demo, a script run by hand) takes
the rig first, so that no program of its own is the first in a fresh wineserver and
hands its pipes to Wine's background processes:

    with served():          # the runner from $VLN_WINE_RUN
        ...
"""
import contextlib
import os
import socket
import subprocess
import sys

RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rig.sh")
# rig.sh bounds each of its own waits (the prefix's creation, the end of a wineserver,
# the desktop's start); this bounds the whole action.
RIG_TIMEOUT = 900


def wine_run_path(explicit=None):
    path = explicit or os.environ.get("VLN_WINE_RUN")
    if not path:
        sys.exit("no Wine runner (set VLN_WINE_RUN or pass --wine-run)")
    return path


def runner_value(name, wine_run=None):
    """A variable of the runner's environment (it is sourced for it)."""
    result = subprocess.run(["bash", "-c", f'source "$1" --env && printf %s "${name}"', "_",
                             wine_run_path(wine_run)], capture_output=True, check=True, timeout=60)
    return result.stdout.decode()


def wine_prefix(wine_run=None):
    """The prefix that the runner uses (the build's, or a test's copy in VLN_WINE_PREFIX)."""
    return runner_value("WINEPREFIX", wine_run)


def build_prefix(wine_run=None):
    """The build's own prefix, which the tests' rig serves (also while a copy is in use)."""
    return runner_value("VLN_BUILD_PREFIX", wine_run)


def server_running(prefix=None):
    """Whether a wineserver serves the prefix: its socket accepts a connection. Debian's
    Wine names the server's folder in the prefix's file "wineserver"."""
    prefix = prefix or wine_prefix()
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            base = os.path.join("/tmp", f.read().strip())
        st = os.stat(prefix)
    except OSError:
        return False
    path = os.path.join(base, f"server-{st.st_dev:x}-{st.st_ino:x}", "socket")
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect(path)
            return True
        except OSError:
            return False


def rig(action, wine_run=None, check=True):
    """rig.sh ACTION (start, serve, stop) for the runner's prefix."""
    try:
        subprocess.run([RIG, action, wine_run_path(wine_run)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       check=check, timeout=RIG_TIMEOUT)
    except subprocess.TimeoutExpired:
        message = f"rig: '{action}' of {wine_prefix(wine_run)} did not end within {RIG_TIMEOUT} s"
        if check:
            sys.exit(message)
        print(message, file=sys.stderr)


@contextlib.contextmanager
def served(wine_run=None):
    """The rig for the block: started when no wineserver serves the runner's prefix (and
    stopped again after it), a running one used as it is."""
    started = not server_running(wine_prefix(wine_run))
    if started:
        rig("start", wine_run)
    try:
        yield
    finally:
        if started:
            rig("stop", wine_run, check=False)


def prefix_processes(prefix):
    """pid -> arguments (bytes, the program first) of the running processes whose
    environment names the prefix: its Windows programs and Wine's own for it."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                found[int(pid)] = f.read().rstrip(b"\0").split(b"\0")
        except OSError:
            continue
    return found
