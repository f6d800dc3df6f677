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
from card_cases import reader_script, traced  # noqa: E402
from device_cases import run_cases  # noqa: E402
from reader_sim import Cut, Raw, Short, Silent  # noqa: E402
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
    """A number field is read for at most 7 characters, its stated length and the reply's
    end, whichever comes first."""
    with rig.line() as line, XcpReader(line.device_end, balance=555) as reader:
        reader.misbehave("unit", Raw(XcpReader.reply(0xE2, b"1234567890")), None)
        reader.misbehave("balance", None, Short(5))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "a 10-digit unit value on a money card", r.Value, 5.55
CheckEqual "a balance cut after its first digit is no balance", r.Value, 0
"""))
    with rig.line() as line, XcpReader(line.device_end, balance=2, mode="3") as reader:
        reader.misbehave("unit", Raw(XcpReader.reply(0xE2, b"10000000999")))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "2 units of 10000.00", r.Value, 20000'))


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
        rig.check("commands", reader.commands(),
                  ["unit", "unit", "mode", "balance", "debit", "unit", "mode", "balance", "debit"])
        # The simulated reader took the first debit although its answer was replaced by
        # a refusal: the driver counts only what it was told.
        rig.check("the card", reader.balance, 300)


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
                        case_silent_reader_waits_for_the_read_time_out, case_amounts_refused_before_any_frame]))
