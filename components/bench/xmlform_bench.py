#!/usr/bin/env python3
"""Reading Kestrine's Dictionary XML form at about 1 MB and 10 MB, with one or two builds
of Kestrine.dll side by side in one run:

    xmlform_bench.py --wine-run BUILD/wine-run --dll NEW.dll [--baseline OLD.dll]
                     [--parse-bench BUILD/components/bench/xml-parse-bench.exe]

The documents are written once by NEW.dll (xmlform.vbs write). Then, round after round,
each DLL is registered in turn and xmlform.vbs reads each document in a process of its
own: XML put (parse and load), the release of what was loaded (teardown) and the text
form's parse of the same collection (AsString put). The best time of the rounds counts;
memory is that of the first round.

Memory is read from the Wine process's /proc status: its peak resident size is reset
just before XML put and read again right after it, so "peak" is the most the process
held during the put above what it held before, "kept" what the loaded collection still
holds after it, and "transient" (peak - kept) what the parser held only while reading.

With --parse-bench, the same documents read in-process by NEW.dll's code, without the
script host: parse (Xerces' SAX2 scan alone, nothing loaded), load (XML put less that
scan), teardown (releasing what XML put loaded), the text form's parse; and, for
comparison with OLD.dll's reader, the Xerces DOM build and teardown of the document.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
REGISTER = os.path.join(ROOT, "testing", "scripts", "run_script_tests.py")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def register(wine_run, dll):
    subprocess.run([sys.executable, REGISTER, "--wine-run", wine_run, "--register", dll], check=True,
                   stdout=subprocess.DEVNULL)


def script(wine_run, *args):
    return [wine_run, "cscript", "//nologo", windows_path(os.path.join(HERE, "xmlform.vbs"))] + list(args)


def process_of(marker):
    """The pid of the Wine process whose command line holds `marker`, or None."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                line = f.read().decode(errors="replace")
        except OSError:
            continue
        # The script host itself, not the start.exe that Wine runs it through.
        if marker in line and "cscript.exe" in line.lower() and "start.exe" not in line.lower():
            return int(name)
    return None


def status(pid):
    """VmRSS and VmHWM of the process, in bytes."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) * 1024
    return values["VmRSS"], values["VmHWM"]


def run_marked(command, marker, ack):
    """Runs a script that prints "mark start" and "mark loaded" and waits after each until
    the file ACK.start or ACK.loaded exists: at the first the process's resident size is
    read ("before") and its peak reset, at the second both are read ("after", "peak").
    Returns those figures and the script's other lines, split into words."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    figures = {}
    lines = []
    pid = None
    for line in proc.stdout:
        words = line.split()
        if words[:2] == ["mark", "start"]:
            pid = process_of(marker)
            if pid is None:
                raise RuntimeError("the script's process was not found")
            figures["before"], _ = status(pid)
            with open(f"/proc/{pid}/clear_refs", "w") as f:
                f.write("5")  # resets the peak resident size
            open(ack + ".start", "w").close()
        elif words[:2] == ["mark", "loaded"]:
            figures["after"], figures["peak"] = status(pid)
            open(ack + ".loaded", "w").close()
        else:
            lines.append(words)
    for name in ("start", "loaded"):
        if os.path.exists(f"{ack}.{name}"):
            os.remove(f"{ack}.{name}")
    if proc.wait() != 0:
        raise RuntimeError(f"{' '.join(command)} failed (exit code {proc.returncode})")
    return figures, lines


def read_once(wine_run, xml_path, text_path):
    """One read of one document in its own process: times and memory."""
    ack = xml_path + ".ack"
    result, lines = run_marked(script(wine_run, "read", windows_path(xml_path), windows_path(text_path),
                                      windows_path(ack)), os.path.basename(xml_path), ack)
    for words in lines:
        if words[:1] == ["read"]:
            result["put"], result["teardown"], result["text"] = (float(w) for w in words[1:4])
            result["count"] = int(words[4])
        else:
            print(" ".join(words), file=sys.stderr)
    if "put" not in result:
        raise RuntimeError("xmlform.vbs read printed no result")
    return result


def parse_once(wine_run, bench, xml_path, text_path):
    out = subprocess.run([wine_run, bench, windows_path(xml_path), windows_path(text_path)], check=True,
                         capture_output=True, text=True).stdout
    figures = dict(re.findall(r"(\w+) ([0-9.]+)", out))
    return {key: float(value) for key, value in figures.items()}


def mb(value):
    return f"{value / 1e6:.1f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--parse-bench")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000000, 10000000])
    args = parser.parse_args()
    builds = ([("before", args.baseline)] if args.baseline else []) + [("after", args.dll)]

    with tempfile.TemporaryDirectory(prefix="xmlform-bench-", dir=os.path.dirname(os.path.abspath(args.dll))) as work:
        register(args.wine_run, args.dll)
        documents = {}
        for size in args.sizes:
            xml_path = os.path.join(work, f"xmlform-{size}.xml")
            text_path = os.path.join(work, f"xmlform-{size}.txt")
            out = subprocess.run(script(args.wine_run, "write", str(size), windows_path(xml_path),
                                        windows_path(text_path)), check=True, capture_output=True, text=True).stdout
            words = out.split()
            documents[size] = (xml_path, text_path, int(words[1]))
            print(f"xml write: {words[1]} chars in {words[2]} s")

        best = {}
        for _ in range(args.rounds):
            for label, dll in builds:
                register(args.wine_run, dll)
                for size in args.sizes:
                    xml_path, text_path, _ = documents[size]
                    figures = read_once(args.wine_run, xml_path, text_path)
                    kept = best.setdefault((label, size), figures)
                    for key in ("put", "teardown", "text"):
                        kept[key] = min(kept[key], figures[key])
            if args.parse_bench:
                for size in args.sizes:
                    figures = parse_once(args.wine_run, args.parse_bench, documents[size][0], documents[size][1])
                    kept = best.setdefault(("parser", size), figures)
                    for key, value in figures.items():
                        kept[key] = min(kept[key], value)
        register(args.wine_run, args.dll)

    print("xml read   chars      XML put s  teardown s  text parse s  put/text  peak MB  kept MB  transient MB"
          "  peak/doc  transient/doc")
    for label, _ in builds:
        for size in args.sizes:
            chars = documents[size][2]
            f = best[(label, size)]
            peak = f["peak"] - f["before"]
            kept = f["after"] - f["before"]
            print(f"{label:<10} {chars:<10} {f['put']:<10.3f} {f['teardown']:<11.3f} {f['text']:<13.3f} "
                  f"{f['put'] / f['text']:<9.2f} {mb(peak):<8} {mb(kept):<8} {mb(peak - kept):<13} "
                  f"{peak / (2 * chars):<9.2f} {(peak - kept) / (2 * chars):.2f}")
        if len(args.sizes) == 2:
            small, big = (best[(label, s)] for s in args.sizes)
            ratio = {key: big[key] / max(small[key], 0.001) for key in ("put", "teardown", "text")}
            print(f"{label:<10} {'10x':<10} {ratio['put']:<10.1f} {ratio['teardown']:<11.1f} {ratio['text']:<13.1f}")
    if args.parse_bench:
        print("in-process (NEW.dll's code)  chars      parse s  load s  teardown s  XML put s  text parse s  "
              "put/text  | DOM build s  DOM teardown s")
        for size in args.sizes:
            f = best[("parser", size)]
            print(f"{'':<28} {documents[size][2]:<10} {f['sax']:<8.3f} {f['xmlput'] - f['sax']:<7.3f} "
                  f"{f['xmlfree']:<11.3f} {f['xmlput']:<10.3f} {f['textput']:<13.3f} {f['xmlput'] / f['textput']:<9.2f} "
                  f"| {f['dom']:<11.3f} {f['domfree']:.3f}")
    print("(peak/doc, transient/doc: over the document's size as UTF-16, 2 bytes a character)")


if __name__ == "__main__":
    main()
