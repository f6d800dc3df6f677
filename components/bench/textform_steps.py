#!/usr/bin/env python3
"""The steps of a Dictionary text form load at two sizes, timed apart, with one or two
builds of Kestrine.dll side by side:

    textform_steps.py --wine-run BUILD/wine-run --dll NEW.dll [--baseline OLD.dll]
                      [--entries SMALL BIG] [--rounds N]

For a flat and a nested text (textform_steps.js, about 1 MB and 10 MB by default) it
times the script's building of the text, the load into fresh memory, the write, the
release of what was loaded, and a second load and release. Each run is a process of its
own; with a baseline the two builds alternate run by run, so that both meet the same
load of the machine. "x" is how much longer the big text took than the small one: linear
work takes as much longer as the text is (about 10 times).
"""
import argparse
import subprocess
import sys

from xmlform_bench import HERE, register, windows_path

STEPS = ["build", "load", "write", "release", "load2", "release2"]
# Entries of about 31 (nested) and 24 (flat) characters: about 1 MB and 10 MB of text.
DEFAULT_ENTRIES = {"flat": (41000, 410000), "nested": (32000, 320000)}


def run_once(wine_run, entries, kind):
    script = windows_path(f"{HERE}/textform_steps.js")
    out = subprocess.run([wine_run, "cscript", "//nologo", script, str(entries), kind], capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        words = line.split()
        if words[:1] == ["result"]:
            return int(words[1]), dict(zip(STEPS, (float(w) for w in words[2:])))
        print(line, file=sys.stderr)
    raise RuntimeError(f"textform_steps.js {entries} {kind} printed no result: {out}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--entries", type=int, nargs=2, help="entries of the small and the big text")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    builds = ([("before", args.baseline)] if args.baseline else []) + [("after", args.dll)]

    print(f"{'kind':<7} {'build':<7} {'round':<6} {'chars':<9} " + " ".join(f"{s:>9}" for s in STEPS) +
          f" {'chars':>9} " + " ".join(f"{s:>9}" for s in STEPS) + "  load x  load2 x  release x")
    try:
        for kind in ("flat", "nested"):
            small, big = args.entries or DEFAULT_ENTRIES[kind]
            for round in range(1, args.rounds + 1):
                for label, dll in builds:
                    register(args.wine_run, dll)
                    small_chars, s = run_once(args.wine_run, small, kind)
                    big_chars, b = run_once(args.wine_run, big, kind)
                    ratio = lambda step: b[step] / s[step] if s[step] > 0 else float("inf")
                    print(f"{kind:<7} {label:<7} {round:<6} {small_chars:<9} " +
                          " ".join(f"{s[step]:>9.3f}" for step in STEPS) + f" {big_chars:>9} " +
                          " ".join(f"{b[step]:>9.3f}" for step in STEPS) +
                          f"  {ratio('load'):>6.1f}  {ratio('load2'):>7.1f}  {ratio('release'):>9.1f}", flush=True)
    finally:
        if args.baseline:
            register(args.wine_run, args.dll)


if __name__ == "__main__":
    main()
