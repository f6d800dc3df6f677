#!/usr/bin/env python3
"""The memory that loading Kestrine's Dictionary text form takes, for texts of several
shapes and sizes, with one or two builds of Kestrine.dll side by side:

    textform_memory.py --wine-run BUILD/wine-run --dll NEW.dll [--baseline OLD.dll]
                       [--sizes CHARS...] [--kinds flat value nested equals]

Each load runs in a process of its own (textform_memory.js): the script builds the text,
then the driver reads the process's resident size, resets its peak, lets the script load
the text with AsString and reads the peak again. "peak" is the most the process held
during the load above what it held before, "kept" what the loaded dictionary still holds
after it, "transient" (peak - kept) what the parser held only while loading; each is also
given over the text's size (2 bytes a character).
"""
import argparse
import os
import sys
import tempfile

from xmlform_bench import HERE, mb, register, run_marked, windows_path

KINDS = ["flat", "value", "nested", "equals"]


def load_once(wine_run, kind, chars, work):
    ack = os.path.join(work, f"textform-{kind}-{chars}.ack")
    script = windows_path(os.path.join(HERE, "textform_memory.js"))
    result, lines = run_marked([wine_run, "cscript", "//nologo", script, kind, str(chars), windows_path(ack)],
                               os.path.basename(ack), ack)
    for words in lines:
        if words[:1] == ["result"]:
            result["chars"], result["error"], result["count"] = int(words[1]), int(words[2]), int(words[3])
            result["seconds"] = float(words[4])
        else:
            print(" ".join(words), file=sys.stderr)
    if "chars" not in result:
        raise RuntimeError(f"textform_memory.js {kind} {chars} printed no result")
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--dll", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000000, 6000000])
    parser.add_argument("--kinds", nargs="+", default=KINDS, choices=KINDS)
    args = parser.parse_args()
    builds = ([("before", args.baseline)] if args.baseline else []) + [("after", args.dll)]

    print("text form  build      kind     chars      error       count    load s   peak MB  kept MB  "
          "transient MB  peak/text  transient/text")
    with tempfile.TemporaryDirectory(prefix="textform-memory-", dir=os.path.dirname(os.path.abspath(args.dll))) as work:
        for label, dll in builds:
            register(args.wine_run, dll)
            for kind in args.kinds:
                for size in args.sizes:
                    f = load_once(args.wine_run, kind, size, work)
                    text = 2 * f["chars"]
                    peak = f["peak"] - f["before"]
                    kept = f["after"] - f["before"]
                    print(f"{'':<10} {label:<10} {kind:<8} {f['chars']:<10} {f['error'] & 0xFFFFFFFF:<#11x} "
                          f"{f['count']:<8} {f['seconds']:<8.3f} {mb(peak):<8} {mb(kept):<8} {mb(peak - kept):<13} "
                          f"{peak / text:<10.2f} {(peak - kept) / text:.2f}")
        register(args.wine_run, args.dll)


if __name__ == "__main__":
    main()
