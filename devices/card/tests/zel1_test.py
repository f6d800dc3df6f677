#!/usr/bin/env python3
"""KxCard.ZEL1 against a simulated ZEL1 reader on a real serial line (socat pty pair
linked as COM5), driven by VBScript through Wine's cscript; the frames the reader got
and the Kestrine.Trace lines are checked after each script.

    zel1_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import E_FAIL, NOT_SUPPORTED, UNKNOWN_DEBIT, frame, reader_script, traced  # noqa: E402
from device_cases import run_cases  # noqa: E402
from port_dump import dump  # noqa: E402
from reader_sim import Corrupt, Cut, Delay, Gap, Raw, Short, Silent, Unheard, Zel1Reader, be24, envelope  # noqa: E402

PROG_ID = "KxCard.ZEL1"
SOURCE = "KxCard.ZEL1.1"
POLL_PAUSE = 0.2  # after each status poll that finds the reader not done
E_ACCESSDENIED = "&H80070005"
E_INVALIDARG = "&H80070057"
NOT_WRITTEN = "Failed to write value to the card!"


def write_frame(unit, cents):
    return frame(unit, 0x04, 0x22, *be24(cents))


def case_frames_per_unit_address(rig):
    for unit_id, unit in (("", 1), (";UnitID=258", 258), (";UnitID=70000", 1)):
        with rig.line() as line, Zel1Reader(line.device_end, unit=unit) as reader:
            rig.vbs(reader_script(PROG_ID, "Port=COM5" + unit_id, 'CheckEqual "ready", r.IsReady, True'))
            rig.check(f"status frame for UnitID{unit_id or ' missing'}", reader.frame_hex(), [frame(unit, 0x01, 0x01)])
    rig.check("unit 1 status frame", frame(1, 0x01, 0x01), "02 00 01 01 01 03 00 08 0a")


def case_value_selects_once(rig):
    """The first Value selects the card and reads it; later ones only read."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value", r.Value, 5
CheckEqual "again", r.Value, 5
CheckEqual "has value", r.HasValue, True
"""))
        rig.check("frames", reader.frame_hex(),
                  [frame(1, 0x01, 0x20), frame(1, 0x01, 0x21), frame(1, 0x01, 0x21), frame(1, 0x01, 0x21)])
        exchanges = reader.exchanges
    rig.check("trace of the first Value", rig.trace_lines()[:7],
              ["PortName: COM5", "PortOpen", *traced(exchanges[:2]), "PortClose"])


def case_debit_held_until_end_tran(rig):
    """Debit keeps the new balance in the object; EndTran(1) writes it and polls until the
    reader is done (here busy for two polls)."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(2.5), 2.5
CheckEqual "pending balance", r.Value, 2.5
r.EndTran 0
CheckEqual "still pending after EndTran(0)", r.Value, 2.5
"""))
        rig.check("no write yet", reader.commands(), ["select", "read"])
        rig.check("the card keeps its balance", reader.cents, 500)
    rig.trace_lines()  # the first script's lines
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(2.5), 2.5
r.EndTran 1
CheckNoError "EndTran"
CheckEqual "a new cycle reads the card", r.Value, 2.5
"""))
        rig.check("frames", reader.commands(),
                  ["select", "read", "read", "write", "status", "status", "status", "select", "read"])
        rig.check("write frame", reader.frame_hex("write"), [write_frame(1, 250)])
        rig.check("the card's balance", reader.cents, 250)
        exchanges = reader.exchanges
    lines = rig.trace_lines()
    end = lines.index("PortClose", lines.index("PortClose") + 1)
    rig.check("trace of EndTran(1)", lines[lines.index("PortClose") + 1:end + 1],
              ["PortName: COM5", "PortOpen", *traced(exchanges[2:7]), "PortClose"])


def case_second_debit_and_card_type(rig):
    """A second Debit debits the pending balance again; a card that is not of the first
    type waits for the reader's done bit (0x04)."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=1000) as reader:
        reader.card_type = 0x01
        reader.ready_status = 0x04
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "first", r.Debit(2), 2
CheckEqual "second", r.Debit(3), 3
CheckEqual "more than the pending balance", r.Debit(6), 0
r.EndTran 1
"""))
        rig.check("one write of 5.00", reader.writes, [500])
        rig.check("polls until done", reader.commands()[-3:], ["status"] * 3)


def case_reader_never_done(rig):
    """A reader that never clears its busy bit: 20 polls, then EndTran returns anyway."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.busy_after_write = 1000
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(1), 1
r.EndTran 1
CheckNoError "EndTran"
"""))
        rig.check("20 polls", reader.commands().count("status"), 20)


def case_write_refused(rig):
    """A write the reader refuses (a whole reply with 0x17), or one that cannot go out (no
    port), fails EndTran(1) with the library's error, and nothing is polled; the cycle
    ends, and a new one reads the balance the card kept."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.write_status = 0x17
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "debited", r.Debit(1), 1
On Error Resume Next
r.EndTran 1
CheckError "refused", {E_ACCESSDENIED}, "{SOURCE}", "{NOT_WRITTEN}"
x = r.Value
CheckEqual "a new cycle reads what the card kept", x, 5
x = r.Debit(2)
CheckEqual "debited again", x, 2
r.Parameters("Port") = ""
r.EndTran 1
CheckError "no port", {E_INVALIDARG}, "{SOURCE}", "{NOT_WRITTEN}"
r.EndTran 1
CheckNoError "the cycle ended"
"""))
        rig.check("no polls", reader.commands(), ["select", "read", "read", "write", "select", "read", "read"])
        rig.check("the card keeps its balance", reader.cents, 500)


def case_unclear_write_replies_settled_by_the_card(rig):
    """A write whose reply is missing, cut, short, garbled or from another unit is settled
    by one read of the card after the line fell quiet: the balance written, EndTran(1)
    answers S_OK and waits for the reader; the old one, the write counts as refused. A
    balance written back without a debit whose reply was lost is S_OK when the card still
    holds it. Never a second write."""
    cases = (  # name, fault of the write reply, whether the reader got the write
        ("no answer", Silent(), True),
        ("the write lost on its way", Unheard(), False),
        ("answer cut", Cut(5), True),
        ("answer cut short", Short(6), True),
        ("a refusal garbled on the line", Corrupt({4: 0x17}), True),
        ("an answer from another unit", Raw(envelope(2, [0x22, 0x00])), True),
    )
    body = ["On Error Resume Next"]
    for name, _, took in cases:
        body.append(f'x = r.Debit(1)\nCheckEqual "{name}: debited", x, 1\nr.EndTran 1')
        body.append(f'CheckNoError "{name}"' if took else
                    f'CheckError "{name}", {E_ACCESSDENIED}, "{SOURCE}", "{NOT_WRITTEN}"')
    body.append('x = r.Value\nr.EndTran 1\nCheckNoError "written back, no answer"')
    taken = sum(1 for _, _, took in cases if took)
    body.append(f'x = r.Value\nCheckEqual "a new cycle", x, {10 - taken}')
    with rig.line() as line, Zel1Reader(line.device_end, cents=1000) as reader:
        reader.busy_after_write = 0
        reader.misbehave("write", *(fault for _, fault, _ in cases), Silent())
        rig.vbs(reader_script(PROG_ID, "Port=COM5", "\n".join(body)))
        cycles = [["select", "read", "read", "write", "read"] + (["status"] if took else []) for _, _, took in cases]
        rig.check("frames", reader.commands(),
                  sum(cycles, []) + ["select", "read", "read", "write", "read", "status", "select", "read"])
        rig.check("the card", reader.cents, 1000 - 100 * taken)


def case_unsettled_write_fails(rig):
    """When the read after an unclear write reply stops before the balance, or gives
    neither the old nor the new balance, EndTran(1) fails with the outcome unknown; the cycle ends, and Value
    then reads what the card holds."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.busy_after_write = 0
        reader.misbehave("write", Short(2), Short(2))
        # The reads: of the Debit, of EndTran, after the write; the same for the second.
        reader.misbehave("read", None, None, Short(9))
        reader.after("write", None, lambda: setattr(reader, "cents", 333))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(1)
r.EndTran 1
CheckError "no balance after the write", {E_FAIL}, "{SOURCE}", "{UNKNOWN_DEBIT}"
x = r.Debit(1)
r.EndTran 1
CheckError "a balance neither old nor new", {E_FAIL}, "{SOURCE}", "{UNKNOWN_DEBIT}"
x = r.Value
CheckNoError "Value"
CheckEqual "read again", x, 3.33
"""))
        rig.check("one write each", reader.commands(),
                  ["select", "read", "read", "write", "read"] * 2 + ["select", "read"])
        rig.check("the card", reader.cents, 333)


def case_previous_card_balance_never_written(rig):
    """After a cycle on one card, a new card whose read fails gets no balance written: the
    previous card's balance stays with that card."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        def swap_card():
            reader.cents = 900

        reader.busy_after_write = 0
        reader.after("write", swap_card)
        # The reads: of Value, of EndTran before its write, of the new card's Value.
        reader.misbehave("read", None, None, Short(6))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "first card", r.Value, 5
r.EndTran 1
CheckEqual "the new card's read fails", r.Value, 0
r.EndTran 1
CheckNoError "EndTran"
CheckEqual "the new card", r.Value, 9
"""))
        rig.check("the first card's balance written back once", reader.writes, [500])
        rig.check("the new card keeps its balance", reader.cents, 900)


def case_short_and_stale_replies(rig):
    """After a full status reply a short one is no card; a read reply that stops before the
    balance is no balance (and nothing is written at EndTran)."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.misbehave("status", None, Short(4))
        reader.misbehave("read", Short(11), Short(11))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "a short status reply", r.IsReady, False
CheckEqual "a read reply without the balance", r.Value, 0
CheckEqual "no debit from it", r.Debit(1), 0
r.EndTran 1
"""))
        rig.check("no write", reader.commands(), ["status", "status", "select", "read", "read"])
        rig.check("balance", reader.cents, 500)


def case_no_card(rig):
    """Without a card: not ready, no selection, nothing debited or written."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.card_in = False
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "not ready", r.IsReady, False
CheckEqual "no value", r.Value, 0
CheckEqual "no debit", r.Debit(1), 0
r.EndTran 1
CheckEqual "no value", r.HasValue, False
"""))
        rig.check("frames", reader.commands(), ["status", "select", "select", "select"])


def case_amounts_refused_before_any_frame(rig):
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "negative", r.Debit(-2), 0
CheckEqual "zero", r.Debit(0), 0
CheckEqual "beyond any card", r.Debit(1E+15), 0
On Error Resume Next
x = r.Credit(1)
CheckEqual "Credit", Err.Number, {NOT_SUPPORTED}
Err.Clear
r.Eject
r.StartTran 1
r.DisplayMessage "x"
CheckNoError "members without I/O"
"""))
        rig.check("nothing on the line", bytes(reader.received), b"")


def case_split_balance_read_of_a_debit(rig):
    """The balance read of a Debit answered in two pieces with a pause longer than a read
    waits: no balance, nothing debited, nothing written; a later Debit reads the card's own
    balance (not the rest of the earlier reply) and writes exactly that less the amount."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.busy_after_write = 0
        reader.misbehave("read", Gap(5, 300))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "a split balance read", r.Debit(1), 0
r.EndTran 1
Pause 500
CheckEqual "the next debit", r.Debit(1), 1
r.EndTran 1
CheckEqual "what the card holds", r.Value, 4
"""))
        rig.check("one write, the right one", reader.writes, [400])
        rig.check("the card", reader.cents, 400)
        tail = reader.exchanges[1][2][5:]
    rig.check("the rest dropped", [line for line in rig.trace_lines() if line.startswith("Discarded: ")],
              ["Discarded: " + dump(tail, False)])


def case_read_refused_after_select(rig):
    """A card selected, then its read refused (0x17): no balance, and EndTran(1) writes
    nothing (a zero balance would empty the card)."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.misbehave("read", Corrupt({4: 0x17}), Corrupt({4: 0x17}))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "refused read", r.Value, 0
CheckEqual "nothing to debit", r.Debit(1), 0
r.EndTran 1
CheckNoError "EndTran"
"""))
        rig.check("no write", reader.commands(), ["select", "read", "read"])
        rig.check("the card keeps its balance", reader.cents, 500)


def case_damaged_balance_read_writes_nothing(rig):
    """A balance read with one byte damaged on the line (its sum and XOR then wrong) is no
    balance to write: the Debit answers 0 and EndTran(1) writes nothing, neither a debited
    balance (the card's 5.00 read as 10.12 would have been written as 9.12, read as 2.56
    as 1.56) nor the balance read written back. A whole read then debits as usual."""
    cases = (  # name, the damaged byte of the read reply (balance at offsets 9 to 11), the call
        ("read higher", Corrupt({10: 0x03}), 'CheckEqual "read higher", r.Debit(1), 0'),
        ("read lower", Corrupt({11: 0x00}), 'CheckEqual "read lower", r.Debit(1), 0'),
        ("written back", Corrupt({10: 0x00}), "x = r.Value"),
    )
    body = ["On Error Resume Next"]
    for name, _, call in cases:
        body.append(f'{call}\nr.EndTran 1\nCheckNoError "{name}: EndTran"')
    body.append('CheckEqual "a whole read", r.Debit(1), 1\nr.EndTran 1\nCheckNoError "written"')
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.busy_after_write = 0
        reader.misbehave("read", *(fault for _, fault, _ in cases))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", "\n".join(body)))
        rig.check("no write after a damaged read", reader.commands(),
                  ["select", "read"] * len(cases) + ["select", "read", "read", "write", "status"])
        rig.check("only the debit of the whole read written", reader.writes, [400])
        rig.check("the card", reader.cents, 400)


def case_write_answered_by_another_reply(rig):
    """Only a whole reply that echoes the write command answers the write. A status reply
    that comes 2 s late (after IsReady's read of 1.78 s gave up, well inside the 500 ms
    without a byte that the drain waits for) is dropped before EndTran(1) goes on,
    and a status reply in place of the write's answer tells nothing: either way the write
    is settled by the card's balance. Judged by the card on 5.00 and the writes it got."""
    status_reply = Raw(envelope(1, [0x01, 0x00]))
    cases = (  # name, status fault, write fault, write status, the card took the write
        ("a late status reply, the write lost", Delay(2000), Unheard(), 0x00, False),
        ("a status reply for the write, the write refused", None, status_reply, 0x17, False),
        ("a status reply for the write, the write taken", None, status_reply, 0x00, True),
    )
    for name, status_fault, write_fault, write_status, took in cases:
        with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
            reader.busy_after_write = 0
            reader.write_status = write_status
            reader.misbehave("status", status_fault)
            reader.misbehave("write", write_fault)
            outcome = (f'CheckNoError "{name}"' if took else
                       f'CheckError "{name}", {E_ACCESSDENIED}, "{SOURCE}", "{NOT_WRITTEN}"')
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(1)
CheckEqual "{name}: debited", x, 1
x = r.IsReady
r.EndTran 1
{outcome}
x = r.Value
CheckEqual "{name}: a new cycle", x, {4 if took else 5}
"""))
            rig.check(f"{name}: the card", reader.cents, 400 if took else 500)
            rig.check(f"{name}: one write, settled by a read", reader.commands()[3:6], ["read", "write", "read"])


def case_card_swapped_before_the_write(rig):
    """EndTran(1) writes a balance worked out from a read of the card; it reads the card
    again first and writes only while the card holds what that read gave. A card swapped
    between Value and Debit is debited from its own balance (Debit reads it); one swapped
    after the read that the balance came from (after Debit, or after Value with no Debit)
    gets nothing written, and EndTran(1) fails: the first card's balance never goes to the
    second. The first card holds 5.00, the second 9.00, swapped after the first read."""
    refused = f'CheckError "EndTran", {E_ACCESSDENIED}, "{SOURCE}", "{NOT_WRITTEN}"'
    cases = (  # name, script lines, writes, the second card's cents after them
        ("swapped between Value and Debit",
         ["x = r.Value", "x = r.Debit(1)", 'CheckEqual "debited", x, 1', "r.EndTran 1", 'CheckNoError "EndTran"'],
         [800], 800),
        ("swapped between Debit and EndTran", ["x = r.Debit(1)", "r.EndTran 1", refused], [], 900),
        ("swapped between Value and EndTran", ["x = r.Value", "r.EndTran 1", refused], [], 900),
        ("swapped between two Debits", ["x = r.Debit(1)", "x = r.Debit(1)", "r.EndTran 1", refused], [], 900),
    )
    for name, lines, writes, second in cases:
        with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
            reader.busy_after_write = 0
            reader.after("read", lambda: setattr(reader, "cents", 900))
            body = "\n".join(lines)
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
{body}
x = r.Value
CheckEqual "{name}: the card in the reader", x, {second / 100}
"""))
            rig.check(f"{name}: writes", reader.writes, writes)
            rig.check(f"{name}: the second card", reader.cents, second)


def case_debit_answers_the_cents_charged(rig):
    """The card pays whole cents: Debit(0.304) charges 30 and answers 0.30; Debit(4.703)
    then charges the 470 left (4.703 rounds to 470 cents) and answers 4.70; EndTran(1)
    writes 500 - 30 - 470 = 0."""
    with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
        reader.busy_after_write = 0
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "first", r.Debit(0.304), 0.3
CheckEqual "the rest", r.Debit(4.703), 4.7
r.EndTran 1
CheckNoError "EndTran"
"""))
        rig.check("the write", reader.writes, [0])
        rig.check("the card", reader.cents, 0)


def case_card_type_and_the_wait_after_a_write(rig):
    """After the write, EndTran(1) polls until the reader is not busy and either the card
    type flag is set (read status 0x00) or the reader says done (0x04). With the flag clear
    (read status 0x01 or 0x02) and a ready status of 0, it polls 20 times, 200 ms apart."""
    for read_status, ready_status, polls in ((0x00, 0x00, 1), (0x01, 0x00, 20), (0x02, 0x00, 20), (0x01, 0x04, 1)):
        with rig.line() as line, Zel1Reader(line.device_end, cents=500) as reader:
            reader.card_type = read_status
            reader.ready_status = ready_status
            reader.busy_after_write = 0
            rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(1), 1
r.EndTran 1
CheckEqual "a new cycle", r.Value, 4
"""))
            name = f"read status {read_status:#04x}, ready status {ready_status:#04x}"
            rig.check(f"{name}: polls", reader.commands().count("status"), polls)
            if polls == 20:
                waits = [seconds for first, _, seconds in reader.pauses() if first == "status"]
                rig.check_true(f"{name}: {POLL_PAUSE} s after each poll, the 20th too",
                               len(waits) == 20 and min(waits) >= POLL_PAUSE, f"{waits}")
                print(f"   {name}: pauses after the polls {min(waits):.3f} to {max(waits):.3f} s", flush=True)


if __name__ == "__main__":
    sys.exit(run_cases([case_frames_per_unit_address, case_value_selects_once, case_debit_held_until_end_tran,
                        case_second_debit_and_card_type, case_reader_never_done, case_write_refused,
                        case_unclear_write_replies_settled_by_the_card, case_unsettled_write_fails,
                        case_previous_card_balance_never_written, case_short_and_stale_replies, case_no_card,
                        case_amounts_refused_before_any_frame, case_split_balance_read_of_a_debit,
                        case_read_refused_after_select, case_damaged_balance_read_writes_nothing,
                        case_card_type_and_the_wait_after_a_write, case_write_answered_by_another_reply,
                        case_card_swapped_before_the_write, case_debit_answers_the_cents_charged]))
