#!/usr/bin/env python3
"""kxCard.UCI against a simulated UCI reader on a real serial line (socat pty pair linked
as COM5), driven by VBScript through Wine's cscript.

    uci_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import E_FAIL, reader_script, traced  # noqa: E402
from device_cases import run_cases  # noqa: E402
from reader_sim import Delay, Raw, Silent, Unheard  # noqa: E402
from uci_reader import UciReader  # noqa: E402

PROG_ID = "kxCard.UCI"
E_INVALIDARG = "&H80070057"
NONE_CONFIRMED = ("The debit's outcome is unknown: the reader confirmed 0 units (0.00), then gave no clear answer for "
                  "the next one.")
ONE_CONFIRMED = ("The debit's outcome is unknown: the reader confirmed 1 unit (0.10), then gave no clear answer for "
                 "the next one.")


def case_ready_asks_x_then_q(rig):
    """IsReady sends "X" and "Q" (the device opened once for both) and answers as
    HasValue: "E" means a card with units."""
    for units, expected in ((5, "True"), (0, "False")):
        with rig.line() as line, UciReader(line.device_end, units=units) as reader:
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "ready", r.IsReady, {expected}
CheckEqual "has value", r.HasValue, {expected}
"""))
            rig.check("letters", bytes(reader.received), b"XQQ")
            exchanges = reader.exchanges
        rig.check("trace", rig.trace_lines(),
                  ["PortName: COM5", "PortOpen", *traced(exchanges[:2]), "PortClose",
                   "PortName: COM5", "PortOpen", *traced(exchanges[2:]), "PortClose"])


def case_debit_buys_whole_units(rig):
    """Units of 0.10: Debit(0.25) buys 3 units (0.30); a reader with 2 units left takes 2
    of the 3 and the result is 0.20."""
    with rig.line() as line, UciReader(line.device_end, units=10) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "rounded up", r.Debit(0.25), 0.3'))
        rig.check("letters", bytes(reader.received), b"BBB")
        exchanges = reader.exchanges
    rig.check("one open for all the units", rig.trace_lines(), ["PortName: COM5", "PortOpen", *traced(exchanges), "PortClose"])
    with rig.line() as line, UciReader(line.device_end, units=2) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.1", 'CheckEqual "two taken", r.Debit(0.3), 0.2'))
        rig.check("three asked", bytes(reader.received), b"BBB")
    with rig.line() as line, UciReader(line.device_end, units=10) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.25", 'CheckEqual "units of 0.25", r.Debit(0.5), 0.5'))
        rig.check("two units", reader.taken, 2)


def case_units_and_amounts_refused(rig):
    """Units below half a cent cannot be counted; no amount below a cent or not above 0 is
    charged: result 0 and nothing on the line. Units that are no number count as 0.1."""
    with rig.line() as line, UciReader(line.device_end, units=10) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.004", """
CheckEqual "units of 0.004", r.Debit(1), 0
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
"""))
        rig.check("nothing sent", bytes(reader.received), b"")
    with rig.line() as line, UciReader(line.device_end, units=10) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=many", 'CheckEqual "default units", r.Debit(0.2), 0.2'))
        rig.check("two units", reader.taken, 2)


def case_debit_of_more_than_1000_units_refused(rig):
    """Every unit is an exchange of its own: a debit of more than 1,000 units (100000.00
    in units of 0.01 would be ten million) is refused with an error before any byte;
    1,000 units are bought."""
    with rig.line() as line, UciReader(line.device_end, units=2000) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.01", f"""
On Error Resume Next
x = r.Debit(100000)
CheckError "ten million units", {E_INVALIDARG}, "kxCard.UCI.1", "A debit buys at most 1,000 units"
x = r.Debit(10.01)
CheckError "1,001 units", {E_INVALIDARG}, "kxCard.UCI.1", "A debit buys at most 1,000 units"
CheckEqual "1,000 units", r.Debit(10), 10
CheckNoError "1,000 units"
"""))
        rig.check("units asked for", len(reader.received), 1000)
        rig.check("letters", set(bytes(reader.received)), {ord("B")})
        rig.check("the reader's units", reader.units, 1000)


def case_silent_reader_waits_for_the_read_time_out(rig):
    """A reader that does not answer a "B" may have taken the unit: after the port's whole
    read time-out (20 ms per byte asked for, plus 500 ms) the debit ends with an error,
    and no further unit is asked for."""
    with rig.line() as line, UciReader(line.device_end, units=10) as reader:
        reader.misbehave("buy", Silent())
        started = time.monotonic()
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(0.3)
CheckError "no answer", {E_FAIL}, "kxCard.UCI.1", "{NONE_CONFIRMED}"
"""))
        took = time.monotonic() - started
        rig.check_true("one read time-out", took >= 0.52, f"took {took:.2f} s")
        rig.check("one asked", bytes(reader.received), b"B")
        rig.check("the reader took it", reader.taken, 1)


def case_unit_without_a_clear_answer_ends_the_debit(rig):
    """A "B" answered by neither "Y" nor "N" (no answer, whether the reader took the unit
    or never got the letter, or another letter) ends the debit with an error naming the
    units confirmed before it."""
    cases = (  # name, the second B's fault, units the reader took
        ("taken, no answer", Silent(), 2),
        ("never got there", Unheard(), 1),
        ("another letter", Raw(b"?"), 2),
    )
    for name, fault, taken in cases:
        with rig.line() as line, UciReader(line.device_end, units=10) as reader:
            reader.misbehave("buy", None, fault)
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(0.3)
CheckError "{name}", {E_FAIL}, "kxCard.UCI.1", "{ONE_CONFIRMED}"
"""))
            rig.check(f"{name}: asked", bytes(reader.received), b"BB")
            rig.check(f"{name}: taken", reader.taken, taken)


def case_stray_bytes_are_no_units(rig):
    """A reader that chatters "Y" on the line (every 50 ms for 2 s, from before the debit)
    and answers each "B" 150 ms after it: the chatter is dropped before a "B" goes out, so
    only the reader's own answers count: of 5 units asked, the 2 it had (0.20)."""
    with rig.line() as line, UciReader(line.device_end, units=2) as reader:
        reader.misbehave("buy", *[Delay(150)] * 5)
        chatter = []
        reader.after("query", lambda: chatter.append(reader.chatter(b"Y", 40, 50)))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
Pause 300
CheckEqual "the units the reader gave", r.Debit(0.5), 0.2
"""))
        for thread in chatter:
            thread.join()
        rig.check("units given", reader.taken, 2)
        rig.check("five asked", reader.commands().count("buy"), 5)


def case_members(rig):
    rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value", r.Value, 0
CheckEqual "credit", r.Credit(1), 0
r.Eject
r.DisplayMessage "x"
r.StartTran 1
r.EndTran 1
"""))


if __name__ == "__main__":
    sys.exit(run_cases([case_ready_asks_x_then_q, case_debit_buys_whole_units, case_units_and_amounts_refused,
                        case_debit_of_more_than_1000_units_refused, case_silent_reader_waits_for_the_read_time_out,
                        case_unit_without_a_clear_answer_ends_the_debit, case_stray_bytes_are_no_units,
                        case_members]))
