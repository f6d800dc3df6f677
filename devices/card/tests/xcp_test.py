#!/usr/bin/env python3
"""kxCard.XCP against a simulated XCP reader on a real serial line (socat pty pair linked
as COM5), driven by VBScript through Wine's cscript.

    xcp_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import leave_charges_unsettled, reader_script, traced, unsettled_charges  # noqa: E402
from device_cases import run_cases  # noqa: E402
from port_dump import dump, read_line  # noqa: E402
from reader_sim import Cut, Delay, Raw, Short, Silent, Unheard  # noqa: E402
from xcp_reader import XcpReader, xcp_frame  # noqa: E402

PROG_ID = "kxCard.XCP"


def case_frames_and_check_bytes(rig):
    """Status, transaction start and eject frames exactly, each with its XOR byte."""
    with rig.line() as line, XcpReader(line.device_end) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
r.StartTran 1
r.StartTran 0
r.Eject
CheckEqual "ejected", r.IsReady, False
"""))
        rig.check("frames", reader.frame_hex(), ["02 00 af 00 03 ae", "02 00 a2 01 30 03 92", "02 00 a6 01 30 03 96",
                                                 "02 00 a1 00 03 a0", "02 00 ac 00 03 ad", "02 00 af 00 03 ae"])


def case_money_card(rig):
    """A money card counts cents: 5.00 reads as 5, a debit of 1.50 sends the digits 150."""
    with rig.line() as line, XcpReader(line.device_end, balance=500, mode="1") as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value", r.Value, 5
CheckEqual "has value", r.HasValue, True
CheckEqual "debited", r.Debit(1.5), 1.5
CheckEqual "credited", r.Credit(0.5), 0.5
CheckEqual "value after", r.Value, 4
CheckEqual "more than the balance", r.Debit(4.01), 0
"""))
        rig.check("debit frame", reader.frame_hex("debit"), ["02 00 83 03 31 35 30 03 b5"])
        rig.check("charges", reader.charges, [("debit", "150"), ("credit", "50")])
        exchanges = reader.exchanges[:3]
    # One open around the three exchanges of Value.
    rig.check("trace of Value", rig.trace_lines()[:9], ["PortName: COM5", "PortOpen", *traced(exchanges), "PortClose"])


def case_unit_card(rig):
    """A unit card of 0.10 a unit: 20 units read as 2.00; Debit(0.30) sends 3 units; less
    than one unit, or a reader that tells a unit value of 0, sends no debit."""
    with rig.line() as line, XcpReader(line.device_end, balance=20, mode="3", unit_cents=10) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value", r.Value, 2
CheckEqual "debited", r.Debit(0.3), 0.3
CheckEqual "less than a unit", r.Debit(0.05), 0
CheckEqual "value after, in cents", CLng(r.Value * 100), 170
"""))
        rig.check("charges", reader.charges, [("debit", "3")])
    with rig.line() as line, XcpReader(line.device_end, balance=20, mode="3", unit_cents=0) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value of units worth 0", r.Value, 0
CheckEqual "debit", r.Debit(0.1), 0
CheckEqual "credit", r.Credit(0.1), 0
"""))
        rig.check("no charge", reader.charges, [])


def case_credit_refused_for_mode_0(rig):
    """A card of mode "0" takes no credit: no credit frame."""
    with rig.line() as line, XcpReader(line.device_end, balance=100, mode="0") as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "credit", r.Credit(1), 0'))
        rig.check("commands", reader.commands(), ["unit", "mode"])


def case_number_fields_within_the_reply(rig):
    """A number field is read whole, up to its stated length and the reply's end; a field
    longer than the driver holds (15 characters) is no answer. Judged by the card: a unit
    value of 00000010 is 0.10 (Debit(0.30) takes 3 units), and 2 units of 10000000999
    cents hold 200000019.98."""
    with rig.line() as line, XcpReader(line.device_end, balance=555) as reader:
        reader.misbehave("unit", Raw(XcpReader.reply(0xE2, b"1234567890")), None)
        reader.misbehave("balance", None, Short(5))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "a 10-digit unit value on a money card", r.Value, 5.55
CheckEqual "a balance cut after its first digit is no balance", r.Value, 0
"""))
    with rig.line() as line, XcpReader(line.device_end, balance=2, mode="3") as reader:
        reader.misbehave("unit", Raw(XcpReader.reply(0xE2, b"10000000999")))
        rig.vbs(reader_script(PROG_ID, "Port=COM5",
                              'CheckEqual "2 units of 100000009.99", CCur(r.Value), CCur("200000019.98")'))
    with rig.line() as line, XcpReader(line.device_end, balance=20, mode="3", unit_cents=10, field_width=8) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "20 units of 00000010", r.Value, 2
CheckEqual "3 units", r.Debit(0.3), 0.3
"""))
        rig.check("the debit", reader.charges, [("debit", "3")])
        rig.check("the card, in units", reader.balance, 17)
    with rig.line() as line, XcpReader(line.device_end, balance=20, mode="3", unit_cents=10, field_width=16) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "16 characters: no unit value", r.Value, 0
CheckEqual "no debit without it", r.Debit(0.3), 0
"""))
        rig.check("no charge", reader.charges, [])
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        reader.misbehave("balance", Raw(XcpReader.reply(0x80, b"0" * 13 + b"500")))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "a balance of 16 characters", r.Value, 0'))


def case_cut_replies_move_no_money(rig):
    """A reply counts only when all the data its length byte announces arrived: a unit
    value of 10 cut after its "1" (read, it would price a unit at 0.01 and make
    Debit(0.30) send 30 units), whether its rest never comes or comes after a pause, or
    a card mode cut after its length byte, sends no debit; a balance cut short is no
    balance, so the reader decides. Judged by the card."""
    with rig.line() as line, XcpReader(line.device_end, balance=50, mode="3", unit_cents=10) as reader:
        reader.misbehave("unit", Short(XcpReader.AFTER_FIRST_DIGIT), Cut(XcpReader.AFTER_FIRST_DIGIT))
        reader.misbehave("mode", None, Cut(XcpReader.AFTER_LENGTH))
        # Its rest never comes: a rest still on its way would run into the debit's reply.
        reader.misbehave("balance", None, Short(XcpReader.AFTER_FIRST_DIGIT))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "unit value cut short", r.Debit(0.3), 0
CheckEqual "unit value cut by a pause", r.Debit(0.3), 0
Pause 500
CheckEqual "whole replies", r.Debit(0.3), 0.3
CheckEqual "card mode cut", r.Debit(0.3), 0
Pause 500
CheckEqual "balance cut: the reader decides", r.Debit(0.3), 0.3
"""))
        rig.check("debits the card got", reader.charges, [("debit", "3"), ("debit", "3")])
        rig.check("the card, in units", reader.balance, 44)


def case_unit_card_answers_what_it_gave(rig):
    """A unit card gives whole units: Debit(0.25) at 0.10 a unit takes 2 units and
    answers 0.20, Credit(0.25) likewise; without the card's mode no debit is sent."""
    with rig.line() as line, XcpReader(line.device_end, balance=20, mode="3", unit_cents=10) as reader:
        reader.misbehave("mode", None, None, Raw(XcpReader.reply(0xAD, accepted=False)))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debit of two units", r.Debit(0.25), 0.2
CheckEqual "credit of two units", r.Credit(0.25), 0.2
CheckEqual "mode refused", r.Debit(0.3), 0
"""))
        rig.check("charges", reader.charges, [("debit", "2"), ("credit", "2")])
        rig.check("no debit without the mode", reader.commands()[-2:], ["unit", "mode"])
        rig.check("the card, in units", reader.balance, 20)


def case_replies_that_do_not_answer(rig):
    """A refused or short answer is no answer: no value; a debit whose balance request is
    refused is still tried (the reader decides) and counts only when accepted."""
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        reader.misbehave("unit", Short(3), None)
        reader.misbehave("balance", Raw(XcpReader.reply(0x80, accepted=False)))
        reader.misbehave("debit", Raw(XcpReader.reply(0x83, accepted=False)))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "unit value cut short", r.Value, 0
CheckEqual "debit refused", r.Debit(1), 0
CheckEqual "debit accepted", r.Debit(1), 1
"""))
        # The refused balance request is asked again on a drained line before the debit.
        rig.check("commands", reader.commands(),
                  ["unit", "unit", "mode", "balance", "balance", "debit", "unit", "mode", "balance", "debit"])
        # The simulated reader took the first debit although its answer was replaced by
        # a refusal: the driver counts only what it was told.
        rig.check("the card", reader.balance, 300)


def case_unanswered_charges_settled_by_the_card(rig):
    """A debit or credit without a clear answer (none, or one cut with its rest still to
    come) is settled by one balance read: the card's balance tells whether it took the
    money. One money frame only, whatever the answer."""
    cases = (  # name, command, fault, amount, cents the card moved
        ("debit taken, no answer", "debit", Silent(), 1.5, 150),
        ("debit lost on its way", "debit", Unheard(), 1.5, 0),
        ("debit taken, answer cut", "debit", Cut(2), 1.5, 150),
        ("credit taken, no answer", "credit", Silent(), 0.5, 50),
        ("credit lost on its way", "credit", Unheard(), 0.5, 0),
    )
    with rig.line() as line, XcpReader(line.device_end, balance=2000) as reader:
        for _, command, fault, _, _ in cases:
            reader.misbehave(command, fault)
        rig.vbs(reader_script(PROG_ID, "Port=COM5", "\n".join(
            f'CheckEqual "{name}", r.{command.capitalize()}({amount}), {moved / 100}'
            for name, command, _, amount, moved in cases)))
        rig.check("frames", reader.commands(),
                  [c for _, command, _, _, _ in cases for c in ("unit", "mode", "balance", command, "balance")])
        rig.check("the card", reader.balance,
                  2000 + sum(moved if command == "credit" else -moved for _, command, _, _, moved in cases))


def case_unanswered_charge_the_card_does_not_settle(rig):
    """When the balance read after an unanswered debit or credit is neither the old one
    nor the old one changed by what was asked, or does not come, the call fails: the
    outcome is unknown, and the script must read the balance before it tries again."""
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        leave_charges_unsettled(reader, "balance", 123)
        rig.vbs(reader_script(PROG_ID, "Port=COM5", unsettled_charges(PROG_ID, 1.5, 2.23)))
        rig.check("one money frame each", [c for c in reader.commands() if c in ("debit", "credit")],
                  ["debit", "credit"])
        rig.check("the card", reader.balance, 223)


def case_cut_balance_reply_drained_before_the_debit(rig):
    """A balance reply cut by a pause, its rest still on its way, is no balance; the rest
    is dropped and the balance asked again before the debit goes out, so the debit's own
    answer confirms it (no balance read to settle it). Judged by the card."""
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        reader.misbehave("balance", Cut(XcpReader.AFTER_FIRST_DIGIT))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "debited", r.Debit(1.5), 1.5'))
        rig.check("frames", reader.commands(), ["unit", "mode", "balance", "balance", "debit"])
        rig.check("the card", reader.balance, 350)
        tail = XcpReader.reply(0x80, b"500")[XcpReader.AFTER_FIRST_DIGIT:]
    rig.check("the rest dropped", [line for line in rig.trace_lines() if line.startswith("Discarded: ")],
              ["Discarded: " + dump(tail, False)])


def case_charge_behind_an_unanswered_balance_request(rig):
    """A balance request that gets no whole, accepted reply within its read (the reply
    comes 2 s late, or is refused) may still have its reply on the line: an ACK read
    after it could be that reply. The line is drained and the balance asked again before
    the debit or credit goes out; the charge is then judged by its own answer, or by the
    card's balance when it has none. Judged by the card on 5.00."""
    # After the balance read's 1.78 s (64 bytes at 20 ms, plus 500 ms), well inside the
    # 500 ms without a byte that the drain then waits for.
    late = 2000
    refused = Raw(XcpReader.reply(0x80, accepted=False))
    cases = (  # name, command, amount, balance fault, charge fault, cents the card moved
        ("late balance, debit lost", "debit", 1.5, Delay(late), Unheard(), 0),
        ("late balance, debit taken", "debit", 1.5, Delay(late), None, 150),
        ("late balance, credit lost", "credit", 0.5, Delay(late), Unheard(), 0),
        ("late balance, credit taken", "credit", 0.5, Delay(late), None, 50),
        ("balance refused, debit lost", "debit", 1.5, refused, Unheard(), 0),
    )
    for name, command, amount, balance_fault, charge_fault, moved in cases:
        with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
            reader.misbehave("balance", balance_fault)
            reader.misbehave(command, charge_fault)
            rig.vbs(reader_script(PROG_ID, "Port=COM5",
                                  f'CheckEqual "{name}", r.{command.capitalize()}({amount}), {moved / 100}'))
            # A charge without an answer is settled by one more balance read.
            settle = ["balance"] if moved == 0 else []
            rig.check(f"{name}: frames", reader.commands(),
                      ["unit", "mode", "balance", "balance", command] + settle)
            rig.check(f"{name}: the card", reader.balance, 500 + (moved if command == "credit" else -moved))


def case_line_that_never_falls_quiet_gets_no_debit(rig):
    """After a balance reply cut short the reader, after a pause that ends the read, keeps
    sending: the debit is not sent, and Debit answers 0 once the driver gives up waiting
    for a quiet line (3 seconds)."""
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        def chatter():
            time.sleep(Cut.PAUSE_MS / 1000)
            for _ in range(90):
                reader._write(b"\x00")
                time.sleep(0.05)
        reader.misbehave("balance", Short(XcpReader.AFTER_FIRST_DIGIT))
        reader.after("balance", chatter)
        started = time.monotonic()
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "nothing sent", r.Debit(1.5), 0'))
        took = time.monotonic() - started
        rig.check("frames", reader.commands(), ["unit", "mode", "balance"])
        rig.check("the card", reader.balance, 500)
        rig.check_true("gave up after 3 seconds", took >= 3, f"took {took:.2f} s")
        cut = XcpReader.reply(0x80, b"500")[:XcpReader.AFTER_FIRST_DIGIT]
    lines = rig.trace_lines()
    rig.check_true("the balance read ended before the chatter", read_line(cut) in lines, str(lines))
    rig.check_true("the chatter dropped", any(line.startswith("Discarded: 00 00 ") for line in lines), str(lines))


def case_money_card_answers_the_cents_charged(rig):
    """A money card is charged whole cents: Debit(0.304) and Credit(0.304) send 30 and
    answer 0.30."""
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debit", r.Debit(0.304), 0.3
CheckEqual "credit", r.Credit(0.304), 0.3
"""))
        rig.check("charges", reader.charges, [("debit", "30"), ("credit", "30")])
        rig.check("the card", reader.balance, 500)


def case_silent_reader_waits_for_the_read_time_out(rig):
    """Every XCP exchange asks for up to 64 bytes: a reader that does not answer keeps
    IsReady waiting the port's whole read time-out (20 ms a byte plus 500 ms)."""
    with rig.line() as line, XcpReader(line.device_end) as reader:
        reader.misbehave("status", Silent())
        started = time.monotonic()
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "no answer", r.IsReady, False'))
        took = time.monotonic() - started
        rig.check_true("the read time-out of 64 bytes", took >= 64 * 0.02 + 0.5, f"took {took:.2f} s")


def case_amounts_refused_before_any_frame(rig):
    with rig.line() as line, XcpReader(line.device_end, balance=500) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
CheckEqual "below half a cent", r.Credit(0.004), 0
CheckEqual "beyond any card", r.Credit(1E+12), 0
r.DisplayMessage "x"
r.EndTran 1
"""))
        rig.check("nothing on the line", bytes(reader.received), b"")


if __name__ == "__main__":
    sys.exit(run_cases([case_frames_and_check_bytes, case_money_card, case_unit_card, case_credit_refused_for_mode_0,
                        case_number_fields_within_the_reply, case_cut_replies_move_no_money,
                        case_unit_card_answers_what_it_gave, case_replies_that_do_not_answer,
                        case_unanswered_charges_settled_by_the_card, case_unanswered_charge_the_card_does_not_settle,
                        case_cut_balance_reply_drained_before_the_debit,
                        case_charge_behind_an_unanswered_balance_request,
                        case_line_that_never_falls_quiet_gets_no_debit, case_money_card_answers_the_cents_charged,
                        case_silent_reader_waits_for_the_read_time_out, case_amounts_refused_before_any_frame]))
