"""A build folder made ready for running scripts against the device libraries outside
ctest: its Wine runner in $VLN_WINE_RUN; the rig (prefix, display, wineserver, desktop)
started when no wineserver serves the prefix, and then stopped again afterwards, a
running rig (the tests', another demo's) used as it is; Kestrine, kxComm and kxCard
registered in it.

    with prepared_build("build/x64") as build:
        ... build.mailslot_reader ...
"""
import contextlib
import os
from types import SimpleNamespace

from wine_prefix import served, wine_run_path
from run_script_tests import register

SERVERS = ("components/Kestrine.dll", "devices/serial/kxComm.dll", "devices/card/kxCard.dll")


@contextlib.contextmanager
def prepared_build(build):
    build = os.path.abspath(build)
    os.environ["VLN_WINE_RUN"] = os.path.join(build, "wine-run")
    # The prefix's ".vln-ready" only says that it was made; without the rig the first
    # Windows process of the demo would start Wine's background processes itself, with
    # its pipes.
    with served(wine_run_path()):
        for dll in SERVERS:
            if not register(wine_run_path(), os.path.join(build, dll)):
                raise RuntimeError(f"cannot register {dll}")
        yield SimpleNamespace(path=build, mailslot_reader=os.path.join(build, "testing", "mailslot-reader.exe"))
