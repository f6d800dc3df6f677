"""The Wine runner and prefix of the build under test (the runner from $VLN_WINE_RUN,
which ctest sets), with the script test runner's helpers."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from run_script_tests import run_script, windows_path, wine_run_path  # noqa: E402,F401


def wine_prefix():
    result = subprocess.run(["bash", "-c", 'source "$1" --env && printf %s "$WINEPREFIX"', "_", wine_run_path()],
                            capture_output=True, check=True)
    return result.stdout.decode()
