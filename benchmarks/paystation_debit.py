#!/usr/bin/env python3
"""Benchmark: full debit transactions of kxCard.ACT350 against the simulated reader on a
serial line that runs at 9600 baud (the simulator lets every byte take its wire time,
10 bits each), compared with the floor that the line and the driver's specified waits
allow.

    benchmarks/paystation_debit.py [--build build/x64] [--count 5] [--trace]

A transaction is what a pay station does: IsReady, Value, StartTran(1), Debit(0.29),
EndTran(1), timed by a small C++ COM client (benchmarks/paystation_debit_client.cpp).
Its floor is the wire time of every byte sent and received, the simulator's own delays
(none), the 1,000 ms that Debit sleeps after its write, and the 100 ms pause after each
reply's last byte by which a read learns that the reply is over (the port's read
interval time-out: every reply is shorter than the length the driver asks for).
With --trace a mailslot reader takes the trace lines, as when someone watches them.
"""
import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "testing", "devices"))

from build_rig import prepared_build  # noqa: E402
from reader_sim import Act350Reader  # noqa: E402
from serial_line import SerialLine  # noqa: E402
from trace_capture import TraceCapture  # noqa: E402
from wine_prefix import wine_run_path  # noqa: E402

BAUD = 9600
DEBIT_SLEEP_MS = 1000
READ_GAP_MS = 100
EXCHANGES = 7  # IsReady 1, Value 2, Debit 3, EndTran 1


def run(build, count, trace):
    client = os.path.join(build.path, "benchmarks", "paystation-debit-client.exe")
    with SerialLine("COM5") as line, Act350Reader(line.device_end, value=100000, baud=BAUD) as reader:
        command = [wine_run_path(), client, "kxCard.ACT350", "Port=COM5;PortSettings=9600,N,8,1;UnitID=1;Units=0.1",
                   "0.29", str(count)]
        if trace:
            with TraceCapture(build.mailslot_reader) as capture:
                result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
                capture.collect()
        else:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        exchanges = list(reader.exchanges)
    if result.returncode != 0:
        sys.exit(f"the client failed: {result.stdout.decode()} {result.stderr.decode()}")
    walls = [float(line.split()[2]) for line in result.stdout.decode().splitlines() if line.startswith("transaction")]
    if len(exchanges) != EXCHANGES * count:
        sys.exit(f"expected {EXCHANGES * count} exchanges, the reader saw {len(exchanges)}")
    rows = []
    for i, wall in enumerate(walls):
        part = exchanges[i * EXCHANGES:(i + 1) * EXCHANGES]
        wire_bytes = sum(len(frame) + len(answer) for _, frame, answer in part)
        wire_ms = wire_bytes * 10 * 1000.0 / BAUD
        floor = wire_ms + DEBIT_SLEEP_MS + EXCHANGES * READ_GAP_MS
        rows.append((wall, wire_bytes, wire_ms, floor))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "x64"))
    parser.add_argument("--count", type=int, default=5)
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()
    with prepared_build(args.build) as build:
        rows = run(build, args.count, args.trace)
    print(f"ACT350 debit transaction at {BAUD} baud, {'with' if args.trace else 'without'} a trace reader")
    print(f"{'#':>2} {'wall ms':>8} {'bytes':>6} {'wire ms':>8} {'floor ms':>9} {'over floor':>10}")
    for i, (wall, wire_bytes, wire_ms, floor) in enumerate(rows, 1):
        print(f"{i:>2} {wall:8.1f} {wire_bytes:6d} {wire_ms:8.1f} {floor:9.1f} {100 * (wall - floor) / floor:9.1f}%")
    walls = [r[0] for r in rows]
    floor = rows[0][3]
    print(f"median {statistics.median(walls):.1f} ms against a floor of {floor:.1f} ms "
          f"(wire {rows[0][2]:.1f} + Debit's sleep {DEBIT_SLEEP_MS} + {EXCHANGES} x {READ_GAP_MS} read gap): "
          f"{100 * (statistics.median(walls) - floor) / floor:+.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
