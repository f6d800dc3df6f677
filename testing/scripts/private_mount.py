"""Runs a command with a file of the test's own bind-mounted over a system file, in a
private mount namespace, so that only the command (a Windows program under Wine, which
reads the host's files) sees it. Where the machine allows no mount namespace, the test
is reported as skipped (exit 77)."""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def run_with_text_over(target, text, command, caller):
    """`command`'s exit code with a file holding `text` (readable by all) mounted over
    `target`, as run_with_file_over; the file is removed afterwards."""
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", prefix="vln-mounted-", delete=False) as replacement:
        replacement.write(text)
    os.chmod(replacement.name, 0o644)
    try:
        return run_with_file_over(target, replacement.name, command, caller)
    finally:
        os.unlink(replacement.name)


def run_with_file_over(target, replacement, command, caller):
    """`command`'s exit code with `replacement` mounted over `target`; SKIP (with a
    line from `caller` on standard error) where no private mount namespace can be made.
    Plain -m first; -r -m (a user namespace, the caller mapped to root) where only that
    is allowed."""
    unshare = shutil.which("unshare")
    if unshare is None:
        print(f"{caller}: unshare is missing; skipping", file=sys.stderr)
        return SKIP
    script = 'mount --bind "$0" "$1" && shift && exec "$@"'
    for flags in (["-m"], ["-r", "-m"]):
        probe = subprocess.run([unshare, *flags, "sh", "-c", script, replacement, target, "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return subprocess.run([unshare, *flags, "sh", "-c", script, replacement, target, *command]).returncode
    print(f"{caller}: no private mount namespace on this machine; skipping", file=sys.stderr)
    return SKIP
