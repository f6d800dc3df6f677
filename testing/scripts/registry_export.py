"""A branch of the prefix's registry read in one go: the prefix's own regedit exports it
to a file (one Windows process, where a `reg query` per value would start hundreds),
and the tests look keys and values up in that picture.

    classes = RegistryExport(wine_run, "HKEY_CLASSES_ROOT")
    classes.value("CLSID\\{...}\\InprocServer32", "ThreadingModel")   # or MISSING
    classes.exists("Kestrine.List"), classes.subkeys("CLSID\\{...}")

Key names are matched without regard to case, as Windows does; only REG_SZ values are
answered as text (other types as their exported form).
"""
import os
import re
import subprocess
import tempfile

from run_script_tests import windows_path

MISSING = object()
_VALUE = re.compile(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$')


def _unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


class RegistryExport:
    def __init__(self, wine_run, root):
        self.root = root
        with tempfile.TemporaryDirectory(prefix="vln-reg-") as scratch:
            path = os.path.join(scratch, "export.reg")
            result = subprocess.run([wine_run, "regedit", "/E", windows_path(path), root],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=120)
            if result.returncode != 0 or not os.path.exists(path):
                raise RuntimeError(f"regedit /E {root} failed with exit code {result.returncode}")
            with open(path, "rb") as f:
                text = f.read().decode("utf-16")
        self._names = {}  # upper case -> as written
        self._keys = self._parse(text)

    def _parse(self, text):
        keys = {}
        current = None
        pending = ""
        for line in text.splitlines():
            line = pending + line.strip() if pending else line
            pending = ""
            if line.endswith("\\") and not line.endswith('"'):
                pending = line[:-1]
                continue
            if line.startswith("[") and line.endswith("]"):
                self._names[line[1:-1].upper()] = line[1:-1]
                current = keys.setdefault(line[1:-1].upper(), {})
                continue
            match = _VALUE.match(line)
            if match and current is not None:
                name = "" if match.group(1) == "@" else _unescape(match.group(2)).lower()
                data = match.group(3)
                current[name] = _unescape(data[1:-1]) if data.startswith('"') and data.endswith('"') else data
        return keys

    def _full(self, key):
        return (self.root + "\\" + key).upper() if key else self.root.upper()

    def exists(self, key):
        return self._full(key) in self._keys

    def value(self, key, name=None):
        """The value NAME of the key (its default value without a name), or MISSING."""
        return self._keys.get(self._full(key), {}).get((name or "").lower(), MISSING)

    def subkeys(self, key):
        """The names of the key's direct subkeys, sorted, in the case they were written."""
        prefix = self._full(key) + "\\"
        return sorted(self._names[k][len(prefix):] for k in self._keys
                      if k.startswith(prefix) and "\\" not in k[len(prefix):])
