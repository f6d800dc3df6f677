#!/usr/bin/env python3
"""Benchmark: full debit transactions of a kxCard driver against its simulated reader on a
serial line that runs at 9600 baud (the simulator lets every byte take its wire time,
10 bits each), or for QI against the QI service stand-in on its named pipe, compared with
the floor that the line and the waits the driver must make allow.

    benchmarks/paystation_debit.py [--reader act350|debitek|jpc|danyl|xcp|uci|zel1|qi|all]
                                   [--build build/x64] [--count 5] [--trace]

A transaction is what a pay station of that family does (ACT350: IsReady, Value,
StartTran(1), Debit(0.29), EndTran(1); the others in the table below), timed by a small
C++ COM client (benchmarks/paystation_debit_client.cpp). Its floor is the wire time of
every byte sent and received, the simulator's own delays (none), the waits the driver
must make (ACT350: the 1,000 ms that Debit sleeps after its write; QI: the listener's
and Debit's 500 ms rounds, which put the confirmation of a price 1,000 ms after it was
queued), and the 100 ms pause after a reply's last byte by which a read learns that the
reply is over when it is shorter than the length the driver asks for (the port's read
interval time-out). With --trace a mailslot reader takes the trace lines, as when
someone watches them.
"""
import argparse
import contextlib
import os
import statistics
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "testing", "devices"))

from build_rig import prepared_build  # noqa: E402
from crc_readers import DebitekReader, JpcReader  # noqa: E402
from danyl_reader import DanylReader  # noqa: E402
from qi_service import QiService  # noqa: E402
from reader_sim import Act350Reader, Zel1Reader  # noqa: E402
from serial_line import SerialLine  # noqa: E402
from trace_capture import TraceCapture  # noqa: E402
from uci_reader import UciReader  # noqa: E402
from wine_prefix import wine_run_path  # noqa: E402
from xcp_reader import XcpReader  # noqa: E402

BAUD = 9600
READ_GAP_MS = 100
LINE = "Port=COM5;PortSettings=9600,N,8,1"


def zel1(end):
    reader = Zel1Reader(end, cents=99999, baud=BAUD)
    reader.busy_after_write = 0  # done at the first poll after the write: no poll pause
    return reader


def danyl(end):
    reader = DanylReader(end, cents=99999, baud=BAUD)
    reader.after("eject", *[lambda: setattr(reader, "card_in", True)] * 1000)  # the next card
    return reader


# family: ProgID, parameters, steps, exchanges per transaction, the reply length each
# command asks for, the driver's own waits per transaction (ms), the reader.
FAMILIES = {
    "act350": ("kxCard.ACT350", LINE + ";UnitID=1;Units=0.1", "ready,value,start,debit,end", 7,
               {}, 1000, lambda end: Act350Reader(end, value=100000, baud=BAUD)),
    "debitek": ("kxCard.Debitek", LINE, "ready,hasvalue,value,debit", 5,
                {"debit": 150, "credit": 150}, 0, lambda end: DebitekReader(end, thousandths=999000, baud=BAUD)),
    "jpc": ("kxCard.JPC", LINE, "ready,value,debit", 4, {}, 0,
            lambda end: JpcReader(end, thousandths=999000, baud=BAUD)),
    "danyl": ("kxCard.Danyl", LINE, "ready,value,debit,end", 9,
              {"status": 500, "balance": 1000, "update": 1000, "eject": 250, "ack": 0}, 0, danyl),
    "xcp": ("kxCard.XCP", LINE, "ready,value,start,debit,end", 10, {}, 0,
            lambda end: XcpReader(end, balance=99999, baud=BAUD)),
    "uci": ("kxCard.UCI", LINE + ";Units=0.1", "ready,debit", 5, {"reset": 64, "query": 1, "buy": 1}, 0,
            lambda end: UciReader(end, units=100000, baud=BAUD)),
    # ZEL1: EndTran(1) reads the card again, writes its new balance and polls once.
    "zel1": ("KxCard.ZEL1", LINE, "ready,value,debit,end", 7, {}, 0, zel1),
    "qi": ("kxCard.QI", "", "await,ready,value,debit", 0, {}, 1000, None),
}
DEFAULT_REPLY = {"act350": 64, "debitek": 64, "jpc": 64, "xcp": 64, "zel1": 64}  # when a command is not in the table


def gap_ms(family, command, answer):
    """The read's wait after the reply's last byte: none when the reply fills the length
    asked for (or nothing was asked for), else the interval time-out."""
    asked = FAMILIES[family][4].get(command, DEFAULT_REPLY.get(family, 64))
    return READ_GAP_MS if 0 < len(answer) < asked else 0


@contextlib.contextmanager
def peer(family, build):
    """The reader on COM5, or the QI service with a card; yields its exchange list."""
    make = FAMILIES[family][6]
    if make is None:
        with QiService(os.path.join(build.path, "testing", "qi-pipe-service.exe")) as service:
            service.send("INSERTED\nBALANCE=10000000\n")
            service.answer("PRICE=", "SUCCESS\n")
            yield []
        return
    with SerialLine("COM5") as line, make(line.device_end) as reader:
        yield reader.exchanges


def run(family, build, count, trace):
    prog_id, parameters, steps, per, _, waits, _ = FAMILIES[family]
    client = os.path.join(build.path, "benchmarks", "paystation-debit-client.exe")
    command = [wine_run_path(), client, prog_id, parameters, "0.29", str(count), steps]
    with peer(family, build) as exchanges, contextlib.ExitStack() as stack:
        if trace:
            stack.enter_context(TraceCapture(build.mailslot_reader))
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        exchanges = list(exchanges)
    if result.returncode != 0:
        sys.exit(f"{family}: the client failed: {result.stdout.decode()} {result.stderr.decode()}")
    walls = [float(line.split()[2]) for line in result.stdout.decode().splitlines() if line.startswith("transaction")]
    if len(exchanges) != per * len(walls):
        sys.exit(f"{family}: expected {per * len(walls)} exchanges, the reader saw {len(exchanges)}")
    rows = []
    for i, wall in enumerate(walls):
        part = exchanges[i * per:(i + 1) * per]
        wire_bytes = sum(len(frame) + len(answer) for _, frame, answer in part)
        wire_ms = wire_bytes * 10 * 1000.0 / BAUD
        gaps = sum(gap_ms(family, name, answer) for name, _, answer in part)
        rows.append((wall, wire_bytes, wire_ms, wire_ms + gaps + waits, gaps))
    return rows


def report(family, rows, trace):
    print(f"{family} debit transaction at {BAUD} baud, {'with' if trace else 'without'} a trace reader")
    print(f"{'#':>2} {'wall ms':>8} {'bytes':>6} {'wire ms':>8} {'floor ms':>9} {'over floor':>10}")
    for i, (wall, wire_bytes, wire_ms, floor, _) in enumerate(rows, 1):
        print(f"{i:>2} {wall:8.1f} {wire_bytes:6d} {wire_ms:8.1f} {floor:9.1f} {100 * (wall - floor) / floor:9.1f}%")
    median = statistics.median(r[0] for r in rows)
    floor = statistics.median(r[3] for r in rows)
    _, _, wire_ms, _, gaps = rows[0]
    print(f"median {median:.1f} ms against a floor of {floor:.1f} ms (wire {wire_ms:.1f} + read gaps {gaps} + "
          f"driver waits {FAMILIES[family][5]}): {100 * (median - floor) / floor:+.1f}%")
    return median, floor


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reader", choices=sorted(FAMILIES) + ["all"], default="act350")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "x64"))
    parser.add_argument("--count", type=int, default=5)
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()
    families = list(FAMILIES) if args.reader == "all" else [args.reader]
    summary = []
    with prepared_build(args.build) as build:
        for family in families:
            rows = run(family, build, args.count, args.trace)
            summary.append((family,) + report(family, rows, args.trace))
            print()
    if len(summary) > 1:
        print(f"{'reader':8} {'median ms':>10} {'floor ms':>9} {'over floor':>10}")
        for family, median, floor in summary:
            print(f"{family:8} {median:10.1f} {floor:9.1f} {100 * (median - floor) / floor:9.1f}%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
