#!/usr/bin/env python3
"""kxCard.ACT350 against a simulated ACT350 reader on a real serial line (socat pty pair
linked as COM5), driven by VBScript through Wine's cscript; the frames the reader got
and the Kestrine.Trace lines are checked after each script.

    act350_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import E_FAIL, NOT_SUPPORTED, UNKNOWN_DEBIT, frame, reader_script, traced  # noqa: E402
from device_cases import run_cases  # noqa: E402
from port_dump import dump  # noqa: E402
from reader_sim import Act350Reader, Corrupt, Cut, Delay, Gap, Raw, Short, Silent, Unheard, envelope  # noqa: E402

PROG_ID = "kxCard.ACT350"
STATUS_UNIT_1 = "02 00 01 01 03 00 07 04"  # as the reader's documentation gives it
E_ACCESSDENIED = "&H80070005"
RETRY_PAUSE = 0.5   # after a failed try of a value read
AFTER_WRITE = 1.0   # after the write of a debit


def discarded(lines):
    return [line for line in lines if line.startswith("Discarded: ")]


def pause_after(reader, command, index=0):
    """Seconds from the index-th `command` frame to the frame after it."""
    return [seconds for first, _, seconds in reader.pauses() if first == command][index]


def case_frames_per_unit_address(rig):
    """The unit address from UnitID: 1, 258 (0x01 0x02), and 1 for a missing UnitID or
    one beyond 16 bits (70000)."""
    for unit_id, unit in (("", 1), (";UnitID=1", 1), (";UnitID=258", 258), (";UnitID=70000", 1)):
        with rig.line() as line, Act350Reader(line.device_end, unit=unit) as reader:
            rig.vbs(reader_script(PROG_ID, "Port=COM5" + unit_id, 'CheckEqual "ready", r.IsReady, True'))
            rig.check(f"status frame for UnitID{unit_id or ' missing'}", reader.frame_hex(), [frame(unit, 0x01)])
    rig.check("unit 1 as documented", frame(1, 0x01), STATUS_UNIT_1.lower())
    rig.check("unit 258", frame(258, 0x01)[:8], "02 01 02")


def case_value_in_money_and_units(rig):
    """A money card counts thousandths (12345 reads as 12.34); a unit card counts units
    worth Units each (default 0.1)."""
    with rig.line() as line, Act350Reader(line.device_end, value=12345) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "money card", r.Value, 12.34'))
        rig.check("frames", reader.commands(), ["status", "read"])
        rig.check("read frame", reader.frame_hex("read"), [frame(1, 0x21)])
    rig.check("trace", rig.trace_lines(),
              ["PortName: COM5", "PortOpen"] + traced(reader.exchanges)[:2] + ["PortClose", "Units: ",
               "PortName: COM5", "PortOpen"] + traced(reader.exchanges)[2:] + ["PortClose"])
    with rig.line() as line, Act350Reader(line.device_end, value=25, unit_card=True):
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "unit card, 0.1 a unit", r.Value, 2.5
r.Parameters("Units") = 0.25
CheckEqual "unit card, 0.25 a unit", r.Value, 6.25
r.Parameters("Units") = -3
CheckEqual "a Units not above 0 counts as 0.1", r.Value, 2.5
"""))
    rig.check("Units traced as given", [t for t in rig.trace_lines() if t.startswith("Units")],
              ["Units: ", "Units: 0.25", "Units: -3"])


def case_has_value(rig):
    """HasValue: a card with more than 0.01 on it; exactly 0.01 is no value."""
    for thousandths, expected in ((10, "False"), (20, "True"), (0, "False")):
        with rig.line() as line, Act350Reader(line.device_end, value=thousandths) as reader:
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f'CheckEqual "has value at {thousandths}", r.HasValue, {expected}'))
            rig.check("frames", reader.commands(), ["status", "status", "read"])


def case_debit_writes_and_end_commits(rig):
    """Debit(0.29) on 1.00 writes 710 thousandths (00 02 C6) at once and answers 0.29 on
    status 0x16; EndTran(1) sends the commit. The trace shows every step."""
    with rig.line() as line, Act350Reader(line.device_end, value=1000) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;PortSettings=9600,N,8,1", """
CheckEqual "debited", r.Debit(0.29), 0.29
CheckEqual "card after the write", r.Value, 0.71
r.EndTran 1
CheckNoError "commit"
"""))
        rig.check("commands", reader.commands(), ["status", "read", "write", "status", "read", "commit"])
        rig.check("write frame", reader.frame_hex("write"),
                  [frame(1, 0x22, 0, 0, 0, 0, 0, 0x00, 0x02, 0xC6, 0x01)])
        rig.check("the card's value", reader.value, 710)
        exchanges = traced(reader.exchanges)
    rig.check("trace of the debit and the commit", rig.trace_lines(), [
        "PortName: COM5", "Settings: 9600,N,8,1", "PortOpen",
        *exchanges[0:2], "Units: ", *exchanges[2:4], "1", *exchanges[4:6],
        "PortClose",
        "PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", *exchanges[6:8], "PortClose",
        "Units: ", "PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", *exchanges[8:10], "PortClose",
        "PortName: COM5", "Settings: 9600,N,8,1", "PortOpen", *exchanges[10:12], "PortClose"])


def case_debit_answers_what_the_card_was_charged(rig):
    """Debit answers the difference between the count read and the count written, in the
    card's terms: a unit card gives whole units (1.50 at 0.25 a unit less 0.40 leaves 1.10,
    written as 4 units: 2 units, 0.50, were taken); a money card pays the cents asked from
    its own count of thousandths and keeps the odd ones (12.345 reads as 12.34, less 0.29
    is written as 12.055: 0.29 taken; 1.000 less 0.304 is written as 0.700: 0.30 taken)."""
    for value, unit_card, units, amount, written, answer in ((6, True, 0.25, 0.4, 4, 0.5),
                                                             (12345, False, 0.1, 0.29, 12055, 0.29),
                                                             (1000, False, 0.1, 0.304, 700, 0.3)):
        name = f"{'unit' if unit_card else 'money'} card of {value}, Debit({amount})"
        with rig.line() as line, Act350Reader(line.device_end, value=value, unit_card=unit_card) as reader:
            rig.vbs(reader_script(PROG_ID, f"Port=COM5;Units={units}", f'CheckEqual "{name}", r.Debit({amount}), {answer}'))
            rig.check(f"{name}: written", reader.writes, [written])
            rig.check(f"{name}: the card", reader.value, written)


def case_debit_refused_by_the_reader(rig):
    """A write the reader refuses in a whole reply debits nothing, and nothing more is
    asked; one it does not answer is settled by one value read (here the card kept its
    balance: nothing debited either)."""
    with rig.line() as line, Act350Reader(line.device_end, value=5000) as reader:
        reader.write_status = 0x17
        reader.misbehave("write", Silent())
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "no answer", r.Debit(1), 0
CheckEqual "refused", r.Debit(1), 0
CheckEqual "balance unchanged", r.Value, 5
CheckEqual "more than the balance", r.Debit(5.01), 0
"""))
        rig.check("two writes, none for more than the balance", len(reader.writes), 2)
        rig.check("frames", reader.commands(), ["status", "read", "write", "read", "status", "read", "write",
                                                "status", "read", "status", "read"])
        rig.check("the card", reader.value, 5000)


def case_amounts_refused_before_any_frame(rig):
    """Negative, zero, below half a cent or absurdly large amounts: result 0, no frame."""
    with rig.line() as line, Act350Reader(line.device_end, value=5000) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
CheckEqual "below half a cent", r.Debit(0.004), 0
CheckEqual "beyond any card", r.Debit(1E+12), 0
"""))
        rig.check("nothing on the line", bytes(reader.received), b"")
    rig.check("no trace", rig.trace_lines(), [])


def case_values_the_field_cannot_hold(rig):
    """Units below half a cent cannot form a unit count, and a count beyond 24 bits would
    lose its high digits: both refused without a write."""
    with rig.line() as line, Act350Reader(line.device_end, value=100, unit_card=True) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.004", 'CheckEqual "Units 0.004", r.Debit(0.1), 0'))
        rig.check("no write", reader.commands(), ["status", "read"])
    with rig.line() as line, Act350Reader(line.device_end, value=0xFFFFFF, unit_card=True) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.014", 'CheckEqual "a count beyond 24 bits", r.Debit(1), 0'))
        rig.check("no write", reader.commands(), ["status", "read"])
    # 100 units at 0.124 read as 12.40; less 0.10 is 12.30, which at 12 cents a unit would
    # be written as 102 units: more than the card holds.
    with rig.line() as line, Act350Reader(line.device_end, value=100, unit_card=True) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;Units=0.124", 'CheckEqual "a count that goes up", r.Debit(0.1), 0'))
        rig.check("no write", reader.commands(), ["status", "read"])
        rig.check("the card", reader.value, 100)


def case_short_and_stale_replies(rig):
    """A reply counts only as far as it goes: after a full status reply, a short one is no
    card; a read reply that stops before the value is a failed try (two, with 500 ms
    pauses), never the value an earlier reply left behind."""
    with rig.line() as line, Act350Reader(line.device_end, value=12345) as reader:
        reader.misbehave("status", None, Short(3), None, None)
        reader.misbehave("read", None, Short(8), Short(10))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "a short status reply", r.IsReady, False
CheckEqual "value", r.Value, 12.34
CheckEqual "read replies without the value", r.Value, 0
"""))
        rig.check("commands", reader.commands(), ["status", "status", "status", "read", "status", "read", "read"])


def case_corrupt_and_slow_replies(rig):
    """A status byte 0x17 fails a try and the second try reads; a 50 ms pause inside a
    reply and a 300 ms delay before it change nothing; two failing tries answer 0."""
    with rig.line() as line, Act350Reader(line.device_end, value=12345) as reader:
        reader.misbehave("read", Corrupt({3: 0x17}), None, Gap(6, 50), Delay(300), Corrupt({3: 0x17}),
                         Corrupt({3: 0x05}))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "second try", r.Value, 12.34
CheckEqual "a pause inside the reply", r.Value, 12.34
CheckEqual "a slow reply", r.Value, 12.34
CheckEqual "both tries refused", r.Value, 0
"""))
        rig.check("reads", reader.commands().count("read"), 6)


def case_commit_refused(rig):
    """EndTran(1): a commit answered 0x17 or 0x01 fails with the library's error; no
    answer counts as done; EndTran with another value sends nothing."""
    with rig.line() as line, Act350Reader(line.device_end) as reader:
        reader.misbehave("commit", Corrupt({3: 0x17}), Corrupt({3: 0x01}), Silent(), None)
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
r.EndTran 1
CheckError "0x17", {E_ACCESSDENIED}, "kxCard.ACT350.1", "Failed to write value to the card!"
r.EndTran 1
CheckError "0x01", {E_ACCESSDENIED}, "kxCard.ACT350.1", "Failed to write value to the card!"
r.EndTran 1
CheckNoError "no answer"
r.EndTran 1
CheckNoError "committed"
r.EndTran 0
r.EndTran 2
CheckNoError "other values"
"""))
        rig.check("four commits", reader.commands(), ["commit"] * 4)


def case_unit_address_per_object(rig):
    """Two readers in one process talk to their own units: the commit of the object at
    unit 2 goes to unit 2 although an object at unit 1 was used in between."""
    with rig.line() as line, Act350Reader(line.device_end, unit=2, value=1000) as reader:
        rig.vbs("""
Dim one, two
Set one = CreateObject("kxCard.ACT350")
Set two = CreateObject("kxCard.ACT350")
one.AllParameters = "Port=COM5;UnitID=1"
two.AllParameters = "Port=COM5;UnitID=2"
CheckEqual "debit at unit 2", two.Debit(0.5), 0.5
CheckEqual "nothing at unit 1", one.IsReady, False
On Error Resume Next
two.EndTran 1
CheckNoError "commit"
Done
""")
        rig.check("commit frame for unit 2", reader.frame_hex("commit"), [frame(2, 0x23)])
        rig.check("the frame for unit 1 went unanswered", [f.hex(" ") for f in reader.rejected], [frame(1, 0x01)])


def case_eject(rig):
    with rig.line() as line, Act350Reader(line.device_end) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
r.Eject
CheckEqual "card out", r.IsReady, False
"""))
        rig.check("eject frame", reader.frame_hex("eject"), [frame(1, 0x20)])


def case_port_parameters(rig):
    """Port must name a port: without it (or with a number) nothing is opened. PortSettings
    reach the line at the open, a later change at the next open."""
    with rig.line() as line, Act350Reader(line.device_end) as reader:
        rig.vbs(reader_script(PROG_ID, "UnitID=1", """
CheckEqual "no Port", r.IsReady, False
r.Parameters("Port") = 5
CheckEqual "a number is no port", r.IsReady, False
"""))
        rig.check("nothing sent", bytes(reader.received), b"")
    rig.check("nothing opened", rig.trace_lines(), [])
    with rig.line() as line, Act350Reader(line.device_end) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5;PortSettings=1200,E,7,1", 'CheckEqual "ready", r.IsReady, True'))
        rig.check("1200 baud at the first exchange", line.wine_settings(), (1200, 1))
        rig.vbs(reader_script(PROG_ID, "Port=COM5;PortSettings=4800,N,8,2", 'CheckEqual "ready", r.IsReady, True'))
        rig.check("4800 baud, 2 stop bits at the next open", line.wine_settings(), (4800, 2))


def case_failed_open(rig):
    """An exchange whose open fails leaves the count at 0: the next call runs the whole
    open again (here with the port name put in between)."""
    with rig.line("COM8"):
        pass  # leaves no COM8 behind
    with rig.line() as line, Act350Reader(line.device_end) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM8", """
CheckEqual "the open fails", r.IsReady, False
r.Parameters("Port") = "COM5"
CheckEqual "opened at the next call", r.IsReady, True
"""))
        rig.check("one frame", reader.commands(), ["status"])
    # The member's own open and its exchange's open both try, and both fail.
    rig.check("the failed opens, then the open that worked", rig.trace_lines()[:6],
              ["PortName: COM8", "PortOpen", "PortName: COM8", "PortOpen", "PortName: COM5", "PortOpen"])


def case_members_and_parameters(rig):
    """Keys ignore case, a key never put is Empty, the members that do nothing."""
    rig.vbs(reader_script(PROG_ID, "Port=COM3;UnitID=2", f"""
CheckEqual "lower-case key", r.Parameters("unitid"), "2"
CheckEqual "never put", r.Parameters("Nothing"), Empty
CheckEqual "all parameters", r.AllParameters, "Port=COM3;UnitID=2;"
CheckEqual "no key: all parameters", r.Parameters(), "Port=COM3;UnitID=2;"
On Error Resume Next
r.Value = 3
CheckEqual "Value put", Err.Number, {NOT_SUPPORTED}
Err.Clear
x = r.Credit(1)
CheckEqual "Credit", Err.Number, {NOT_SUPPORTED}
Err.Clear
r.DisplayMessage "hello"
r.DisplayMessage
r.StartTran 1
CheckNoError "members without I/O"
"""))


def case_has_value_needs_a_ready_card(rig):
    """HasValue: a card in (0x20) that is not ready (no 0x08) has no value, since Value asks
    IsReady first; ready without a card in (0x08 alone) is not even read."""
    for status, expected, commands in ((0x20, "False", ["status", "status"]), (0x08, "False", ["status"]),
                                       (0x28, "True", ["status", "status", "read"])):
        with rig.line() as line, Act350Reader(line.device_end, value=5000) as reader:
            reader.ready_status = status
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f'CheckEqual "status {status:#04x}", r.HasValue, {expected}'))
            rig.check(f"frames for status {status:#04x}", reader.commands(), commands)


def case_split_balance_read_of_a_debit(rig):
    """The balance read of a Debit answered in two pieces with a pause longer than a read
    waits: the first try fails on the short piece; the rest, waiting on the line when the
    second try writes its frame, is dropped (and traced), so the second try reads its own
    reply. Exactly 1.00 - 0.29 is written, and the script's result agrees with the card."""
    for split in (5, 9):
        with rig.line() as line, Act350Reader(line.device_end, value=1000) as reader:
            reader.misbehave("read", Gap(split, 300))
            rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(0.29), 0.29
CheckEqual "what the card holds", r.Value, 0.71
"""))
            rig.check(f"split after {split} bytes: one write, the right one", reader.writes, [710])
            rig.check(f"split after {split} bytes: the card", reader.value, 710)
            tail = reader.exchanges[1][2][split:]
        rig.check(f"split after {split} bytes: the rest dropped", discarded(rig.trace_lines()),
                  ["Discarded: " + dump(tail, False)])


def case_late_write_reply_settled_by_the_card(rig):
    """A write reply that comes after the read gave up: the card took the new balance, so
    the Debit settles by one value read and answers 0.29. The late reply is dropped before
    that read, and the commit then reports its own refusal."""
    with rig.line() as line, Act350Reader(line.device_end, value=1000) as reader:
        reader.commit_status = 0x17
        reader.misbehave("write", Delay(3200))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "the card took it", r.Debit(0.29), 0.29
On Error Resume Next
r.EndTran 1
CheckError "the commit's own reply", {E_ACCESSDENIED}, "kxCard.ACT350.1", "Failed to write value to the card!"
"""))
        rig.check("commands", reader.commands(), ["status", "read", "write", "read", "commit"])
        rig.check("the card", reader.value, 710)
        late = reader.exchanges[2][2]
    rig.check("the late reply dropped", discarded(rig.trace_lines()), ["Discarded: " + dump(late, False)])


def case_unclear_write_replies_settled_by_the_card(rig):
    """A write whose reply is missing, cut, short, garbled, from another unit or followed
    by more bytes is settled by one value read after the line fell quiet: the balance
    written, the Debit answers what was taken; the old one, 0. Never a second write, and
    the reader still gets its 1,000 ms after the write before the read."""
    not_mine = envelope(2, [0x16])
    cases = (  # name, fault of the write reply, whether the reader got the write
        ("no answer", Silent(), True),
        ("the write lost on its way", Unheard(), False),
        ("answer cut", Cut(4), True),
        ("answer cut short", Short(5), True),
        ("a refusal garbled on the line", Corrupt({3: 0x17}), True),
        ("an answer from another unit", Raw(not_mine), True),
        ("an answer with more after it", Raw(envelope(1, [0x16]) + b"\x00"), True),
    )
    calls = "\n".join(f'CheckEqual "{name}", r.Debit(0.29), {0.29 if took else 0}' for name, _, took in cases)
    with rig.line() as line, Act350Reader(line.device_end, value=5000) as reader:
        reader.misbehave("write", *(fault for _, fault, _ in cases))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", calls))
        rig.check("frames", reader.commands(), ["status", "read", "write", "read"] * len(cases))
        taken = sum(1 for _, _, took in cases if took)
        rig.check("the card", reader.value, 5000 - 290 * taken)
        waits = [seconds for first, _, seconds in reader.pauses() if first == "write"]
        rig.check_true(f"{AFTER_WRITE} s after each write", min(waits) >= AFTER_WRITE, f"{waits}")


def case_unsettled_write_fails(rig):
    """When the value read after an unclear write reply stops before the value, or gives
    neither the old nor the new balance, the Debit fails with the outcome unknown; Value then reads
    what the card holds."""
    with rig.line() as line, Act350Reader(line.device_end, value=5000) as reader:
        reader.misbehave("write", Short(2), Short(2))
        # The reads: before the first write, after it, before the second, after it.
        reader.misbehave("read", None, Short(8))
        reader.after("write", None, lambda: setattr(reader, "value", 3330))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(0.29)
CheckError "no value after the write", {E_FAIL}, "kxCard.ACT350.1", "{UNKNOWN_DEBIT}"
x = r.Debit(1)
CheckError "a value neither old nor new", {E_FAIL}, "kxCard.ACT350.1", "{UNKNOWN_DEBIT}"
x = r.Value
CheckNoError "Value"
CheckEqual "read again", x, 3.33
"""))
        rig.check("one write each", reader.commands(),
                  ["status", "read", "write", "read"] + ["status", "read", "write", "read"] + ["status", "read"])
        rig.check("the card", reader.value, 3330)


def case_damaged_balance_read_writes_nothing(rig):
    """A Debit whose balance read came with one value byte damaged on the line (its sum and
    XOR then wrong) writes nothing and answers 0: the card's 1.000 read as 5.096 would have
    been written as 4.800, read as 0.768 as 0.470. A whole read then debits as usual."""
    cases = (  # name, the damaged byte of the read reply (value at offsets 8 to 10)
        ("read higher", Corrupt({9: 0x13})),
        ("read lower", Corrupt({10: 0x00})),
    )
    calls = "\n".join(f'CheckEqual "{name}", r.Debit(0.29), 0' for name, _ in cases)
    with rig.line() as line, Act350Reader(line.device_end, value=1000) as reader:
        reader.misbehave("read", *(fault for _, fault in cases))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", calls + '\nCheckEqual "a whole read", r.Debit(0.29), 0.29'))
        rig.check("no write after a damaged read", reader.commands(),
                  ["status", "read"] * len(cases) + ["status", "read", "write"])
        rig.check("only the debit of the whole read written", reader.writes, [710])
        rig.check("the card", reader.value, 710)


def case_required_waits(rig):
    """The waits the reader needs, measured between the frames it got: 500 ms after each
    failed try of a value read (the second too), 1,000 ms after a debit's write."""
    with rig.line() as line, Act350Reader(line.device_end, value=1000) as reader:
        reader.misbehave("read", Corrupt({3: 0x17}), Corrupt({3: 0x17}))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "both tries refused", r.Value, 0
CheckEqual "debited", r.Debit(0.29), 0.29
CheckEqual "ready", r.IsReady, True
"""))
        rig.check("commands", reader.commands(), ["status", "read", "read", "status", "read", "write", "status"])
        waits = {"after the first failed try": pause_after(reader, "read", 0),
                 "after the second failed try": pause_after(reader, "read", 1),
                 "after the write": pause_after(reader, "write")}
    for name, least in (("after the first failed try", RETRY_PAUSE), ("after the second failed try", RETRY_PAUSE),
                        ("after the write", AFTER_WRITE)):
        rig.check_true(f"{name}: at least {least} s", waits[name] >= least, f"{waits[name]:.3f} s")
    print(f"   measured waits: " + ", ".join(f"{k} {v:.3f} s" for k, v in waits.items()), flush=True)


def case_success_leaves_no_error_info(rig):
    """A member that rode over a failure (IsReady without a port answers False) leaves no
    error info: the next failure without a text of its own is not shown with that one."""
    rig.vbs(reader_script(PROG_ID, "UnitID=1", f"""
CheckEqual "no port", r.IsReady, False
On Error Resume Next
x = r.Credit(1)
CheckEqual "Credit", Err.Number, {NOT_SUPPORTED}
Check "no stale text (" & Err.Description & ")", InStr(Err.Description, "Port") = 0
"""))


if __name__ == "__main__":
    sys.exit(run_cases([case_frames_per_unit_address, case_value_in_money_and_units, case_has_value,
                        case_debit_writes_and_end_commits, case_debit_answers_what_the_card_was_charged,
                        case_debit_refused_by_the_reader,
                        case_amounts_refused_before_any_frame, case_values_the_field_cannot_hold,
                        case_short_and_stale_replies, case_corrupt_and_slow_replies, case_commit_refused,
                        case_unit_address_per_object, case_eject, case_port_parameters, case_failed_open,
                        case_members_and_parameters, case_has_value_needs_a_ready_card,
                        case_split_balance_read_of_a_debit, case_late_write_reply_settled_by_the_card,
                        case_unclear_write_replies_settled_by_the_card, case_unsettled_write_fails,
                        case_damaged_balance_read_writes_nothing,
                        case_required_waits, case_success_leaves_no_error_info]))
