"""Linux-side helpers for tests that drive Windows programs in a build's Wine prefix:
running programs through wine-run, Windows paths, the registry through reg.exe, the
window probe (winprobe.exe), the X display (xdotool, screenshots) and the stand-in
ZTR server's files (from run_with_peers.py)."""
import os
import re
import subprocess
import time
import urllib.parse


def windows_path(path):
    """The Wine drive Z: maps the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, wine_run, probe_exe):
        self.wine_run, self.probe_exe = wine_run, probe_exe
        out = subprocess.run(["bash", "-c", 'source "$1" --env; printf "%s\\n%s\\n" "$WINEPREFIX" "$DISPLAY"',
                              "_", wine_run], capture_output=True, text=True, check=True).stdout.split("\n")
        self.prefix, self.display = out[0], out[1]

    def run(self, *args, env=None, timeout=120):
        """Runs a Windows program to its end; answers (exit code, stdout)."""
        done = subprocess.run([self.wine_run, *args], capture_output=True, text=True, timeout=timeout,
                              env=dict(os.environ, **(env or {})))
        return done.returncode, done.stdout

    def start(self, *args, env=None, cwd=None):
        return subprocess.Popen([self.wine_run, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=dict(os.environ, **(env or {})), cwd=cwd)

    # ----- registry (the 64-bit view, as the x64 build sees it) -----
    def reg(self, *args):
        return self.run("reg", *args)

    def reg_value(self, key, name=None):
        """The REG_SZ value (None for the default value), or None when absent."""
        code, out = self.reg("query", key, *(["/v", name] if name else ["/ve"]))
        if code != 0:
            return None
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def reg_key_exists(self, key):
        return self.reg("query", key)[0] == 0

    def reg_set(self, key, name, value):
        args = ["add", key, "/d", value, "/f"] + (["/v", name] if name else ["/ve"])
        assert self.reg(*args)[0] == 0, f"reg add {key} {name}"

    def reg_delete(self, key, name=None):
        self.reg("delete", key, *(["/v", name] if name else []), "/f")

    # ----- windows -----
    def probe(self, *args):
        """Runs winprobe.exe; answers (exit code, its output without the last line end)."""
        code, out = self.run(self.probe_exe, *[str(a) for a in args])
        return code, out.rstrip("\r\n")

    def controls(self, hwnd):
        """A dialog's controls as (id, class, enabled, checked, text) in child order; a
        text may span several lines (a message box's message does)."""
        records = []
        for line in self.probe("controls", hwnd)[1].replace("\r\n", "\n").split("\n"):
            if re.match(r"-?\d+\t[^\t]+\t[01]\t-?\d+\t", line):
                fields = line.split("\t", 4)
                records.append([int(fields[0]), fields[1], fields[2] == "1", int(fields[3]), fields[4]])
            elif records:
                records[-1][4] += "\n" + line
        return [tuple(record) for record in records]

    def message_text(self, hwnd):
        """The message of a message box: the text of its Static controls."""
        return "\n".join(c[4] for c in self.controls(hwnd) if c[1] == "Static" and c[4]) or None

    def find_window(self, title, wait_ms=15000):
        code, out = self.probe("find", title, wait_ms)
        return int(out) if code == 0 else None

    def window_state(self, hwnd):
        code, out = self.probe("state", hwnd)
        if code != 0:
            return None
        return {k: int(v) for k, v in (pair.split("=") for pair in out.split())}

    def wait_until(self, condition, seconds=20, step=0.2):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value or time.monotonic() >= deadline:
                return value
            time.sleep(step)

    def x(self, *args):
        """Runs an X client (xdotool, import) on the rig's display."""
        done = subprocess.run(list(args), capture_output=True, text=True, env=dict(os.environ, DISPLAY=self.display))
        return done.returncode, done.stdout.strip()

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return self.x("import", "-window", "root", path)[0] == 0

    def profile_file(self, name):
        user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        return os.path.join(self.prefix, "drive_c", "users", user, name)


class ZtrPeer:
    """One stand-in ZTR server (ztr_http or ztr_https) of run_with_peers.py --ztr."""

    def __init__(self, secure=True):
        values = {}
        with open(os.environ["VLN_PEERS_FILE"]) as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                values[name] = value
        prefix = "ztr_https" if secure else "ztr_http"
        self.url = f"{'https' if secure else 'http'}://localhost:{values[prefix]}"
        self.ca = values["ca"]  # a Windows path
        self.script_path = self._linux(values[prefix + "_script"])
        self.requests_path = self._linux(values[prefix + "_requests"])
        self.clear()

    @staticmethod
    def _linux(path):
        return "/" + path[2:].replace("\\", "/").lstrip("/") if path[1:2] == ":" else path

    def clear(self):
        for path in (self.script_path, self.requests_path):
            open(path, "w").close()

    def script(self, *modes):
        with open(self.script_path, "a") as f:
            f.writelines(mode + "\n" for mode in modes)

    def requests(self):
        """The received form bodies as dicts (values decoded), oldest first."""
        with open(self.requests_path, encoding="latin-1") as f:
            return [{k: v[0] for k, v in urllib.parse.parse_qs(line.split("\t")[0], keep_blank_values=True).items()}
                    | {"raw": line.split("\t")[0]} for line in f if line.strip()]

    def commands(self):
        return [r.get("command") for r in self.requests()]
