"""The Wine runner and prefix of the build under test (the runner from $VLN_WINE_RUN,
which ctest sets), with the script test runner's helpers; whether a prefix's wineserver
runs; copies of the build's prefix for tests that need one of their own.

A test that changes what the whole prefix shares (its COM ports, the default trace
mailslot, its registrations, its regional settings) runs in a copy of the build's
prefix with its own wineserver, so that it can run beside the other tests:

    with own_prefix("kxcard_act350") as prefix:   # $VLN_WINE_PREFIX set meanwhile
        ...
"""
import contextlib
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from run_script_tests import run_script, windows_path  # noqa: E402,F401
from rig import build_prefix, prefix_processes, rig, server_running, served, wine_prefix, wine_run_path  # noqa: E402,F401

# Program files, which nobody rewrites in place, are shared with the build's prefix as
# hard links; every other file is copied.
SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".acm", ".ocx", ".cpl", ".tlb", ".ttf", ".nls", ".fon")


def copy_prefix(source, target):
    """A copy of a prefix without its rig's state (display, holder, server folder), without
    the serial lines that tests linked into it and without platform DLLs that a test put
    aside for a while (with_system_dll.py). The prefix may be in use: what goes away while
    it is copied is left out."""
    def left_out(folder, name):
        if folder == source:
            return name.startswith(".vln-") and name != ".vln-ready" or name == "wineserver"
        if os.path.basename(folder) == "dosdevices":
            return name.lower().startswith(("com", "lpt"))
        return name.endswith(".vln-saved")

    for folder, folders, files in os.walk(source):
        into = os.path.join(target, os.path.relpath(folder, source))
        try:
            os.makedirs(into, exist_ok=True)
            shutil.copystat(folder, into)
        except FileNotFoundError:
            continue
        folders[:] = [name for name in folders if not left_out(folder, name)
                      and not os.path.islink(os.path.join(folder, name))]
        names = [name for name in files if not left_out(folder, name)]
        names += [name for name in os.listdir(folder) if os.path.islink(os.path.join(folder, name))
                  and os.path.isdir(os.path.join(folder, name)) and not left_out(folder, name)] \
            if os.path.isdir(folder) else []
        for name in names:
            src, dst = os.path.join(folder, name), os.path.join(into, name)
            try:
                if os.path.islink(src):
                    os.symlink(os.readlink(src), dst)
                elif name.lower().endswith(SHARED_SUFFIXES):
                    os.link(src, dst)
                else:
                    shutil.copy2(src, dst)
            except FileNotFoundError:
                pass


def add_machine_strings(prefix, values):
    """String values (KEY under HKEY_LOCAL_MACHINE, NAME, VALUE) written into a prefix's
    machine hive while no wineserver serves it, for programs that read them only when they
    start (the service manager's settings). A copy's system.reg is its own file."""
    def quoted(text):
        return text.replace("\\", "\\\\").replace('"', '\\"')
    with open(os.path.join(prefix, "system.reg"), "a", encoding="ascii") as hive:
        for key, name, value in values:
            hive.write(f'\n[{quoted(key)}]\n"{quoted(name)}"="{quoted(value)}"\n')


@contextlib.contextmanager
def own_prefix(name, serve=True, machine_strings=()):
    """A fresh copy of the build's prefix under <prefix>.own/NAME, in $VLN_WINE_PREFIX
    for the block, with `machine_strings` written into it (see add_machine_strings); with
    serve, its own persistent wineserver and desktop (sharing the build's display) for the
    block."""
    os.environ.pop("VLN_WINE_PREFIX", None)
    source = wine_prefix()
    target = os.path.join(source + ".own", name)
    os.environ["VLN_WINE_PREFIX"] = target
    if os.path.isdir(target):
        if server_running(target):
            rig("stop")
        shutil.rmtree(target)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    copy_prefix(source, target)
    add_machine_strings(target, machine_strings)
    try:
        if serve:
            rig("serve")
        yield target
    finally:
        if server_running(target):
            rig("stop")
        os.environ.pop("VLN_WINE_PREFIX", None)
