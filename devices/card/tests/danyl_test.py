#!/usr/bin/env python3
"""kxCard.Danyl against a simulated Danyl reader on a real serial line (socat pty pair
linked as COM5), driven by VBScript through Wine's cscript; the frames the reader got
and the Kestrine.Trace lines are checked after each script.

    danyl_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import E_FAIL, UNKNOWN_DEBIT, reader_script, traced  # noqa: E402
from danyl_reader import DanylReader, danyl_frame  # noqa: E402
from device_cases import run_cases  # noqa: E402
from reader_sim import Corrupt, Cut, Gap, Raw, Short, Silent  # noqa: E402

PROG_ID = "kxCard.Danyl"
ACK = "06"


def case_frames_with_and_without_a_leading_ack(rig):
    """The status and balance frames exactly; replies found after a leading ACK (status at
    offset 3) and without one (offset 2); every reply acknowledged with a lone ACK."""
    for leading in (False, True):
        with rig.line() as line, DanylReader(line.device_end, cents=1434, leading_ack=leading) as reader:
            rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "has value", r.HasValue, True
CheckEqual "value", r.Value, 14.34
"""))
            # The release gives the card with value back.
            rig.check(f"frames (leading ACK {leading})", reader.frame_hex(),
                      ["02 51 03 52", ACK, "02 52 03 51", ACK, "02 45 03 46"])


def case_status_without_value(rig):
    """Status 0 or 2: a card, but no value; HasValue asks again and answers false."""
    for status in (0x00, 0x02):
        with rig.line() as line, DanylReader(line.device_end, cents=500) as reader:
            reader.status = status
            rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "has value", r.HasValue, False
CheckEqual "value", r.Value, 0
"""))
            rig.check(f"no balance read at status {status}", reader.commands(),
                      ["status", "ack", "status", "ack", "status", "ack"])


def case_no_card_answered(rig):
    """A "*" reply is no card: IsReady false, and the reply is acknowledged."""
    with rig.line() as line, DanylReader(line.device_end) as reader:
        reader.card_in = False
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "no card", r.IsReady, False'))
        rig.check("status and its acknowledgement", reader.frame_hex(), ["02 51 03 52", ACK])
        rig.check("the answer", [answer.hex(" ") for _, _, answer in reader.exchanges][:1],
                  [danyl_frame("*").hex(" ")])


def case_debit_rewrites_the_balance(rig):
    """Debit(2.00) on 14.34 sends the new balance 12.34 (check byte 0x62); afterwards the
    object answers from the balance it keeps, and each Debit reads the card again."""
    with rig.line() as line, DanylReader(line.device_end, cents=1434) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited", r.Debit(2), 2
CheckEqual "kept balance", r.Value, 12.34
CheckEqual "more than is left", r.Debit(12.35), 0
CheckEqual "ready without I/O", r.IsReady, True
"""))
        rig.check("update frame", reader.frame_hex("update"), ["02 55 30 31 32 33 34 03 62"])
        rig.check("commands", reader.commands(),
                  ["status", "ack", "balance", "ack", "update", "ack", "balance", "ack", "eject"])
        rig.check("the card", reader.cents, 1234)


def case_debit_answers_the_cents_charged(rig):
    """The balance counts cents: Debit(0.304) takes 0.30 and answers 0.30."""
    with rig.line() as line, DanylReader(line.device_end, cents=1000) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "debited", r.Debit(0.304), 0.3'))
        rig.check("update", reader.updates, ["00970"])
        rig.check("the card", reader.cents, 970)


def case_lone_ack_read_twice(rig):
    """An update answered first by a lone ACK: the driver reads once more for the U; when
    something else follows the ACK, the card's balance tells whether it was rewritten
    (here it was: 9.00 less 1.00)."""
    with rig.line() as line, DanylReader(line.device_end, cents=1000, leading_ack=True) as reader:
        reader.misbehave("update", Gap(1, 300), Raw(b"\x06"))

        def something_else():  # after the second lone ACK: a frame that is no U
            time.sleep(0.3)
            reader._write(danyl_frame("X"))
        reader.after("update", None, something_else)
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "debited after the second read", r.Debit(1), 1
CheckEqual "a lone ACK, then no U: the card holds the new balance", r.Debit(1), 1
CheckEqual "kept balance", r.Value, 8
"""))
        rig.check("commands", reader.commands(),
                  ["status", "ack", "balance", "ack", "update", "ack", "balance", "ack", "update", "ack", "balance",
                   "ack", "eject"])
        rig.check("the card", reader.cents, 800)


def case_unconfirmed_update_settled_by_the_balance(rig):
    """An update without a confirming U (no reply, a cut one, another letter): the driver
    reads the balance once. The new balance means the debit happened, the old one that
    it did not; the card's own balance is the judge."""
    cases = (  # name, the update's answer, the card refuses the update, answered, the card's cents
        ("no reply, rewritten", Silent(), False, 1, 900),
        ("cut reply, not rewritten", Short(1), True, 0, 1000),
        ("cut reply whose rest comes later, rewritten", Cut(1), False, 1, 900),
        ("another letter, rewritten", Raw(danyl_frame("X")), False, 1, 900),
    )
    for name, answer, refuses, debited, cents in cases:
        with rig.line() as line, DanylReader(line.device_end, cents=1000) as reader:
            reader.misbehave("update", answer)
            reader.refuse_updates = 1 if refuses else 0
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "{name}", r.Debit(1), {debited}
CheckEqual "{name}: kept balance", r.Value, {cents / 100}
"""))
            acknowledged = [] if isinstance(answer, Silent) else ["ack"]
            rig.check(f"{name}: commands", reader.commands(),
                      ["status", "ack", "balance", "ack", "update", *acknowledged, "balance", "ack", "eject"])
            rig.check(f"{name}: the card", reader.cents, cents)


def case_unconfirmed_update_left_unsettled(rig):
    """When the balance read after an unconfirmed update settles nothing, Debit fails with
    an error and the stored balance is dropped: the next Value reads the card again. The
    read settles nothing when it is neither the old balance nor the new one, and when it
    arrives with digits damaged on the line (its XOR then wrong), here so that the card's
    9.00 (10.00 - 1.00) reads as the old 10.00: answering 0 then would deny a debit that
    happened."""
    cases = (  # name, the update's answer, faults of the balance replies, the card after the update, acknowledged
        ("neither", Raw(danyl_frame("X")), (), 700, ["ack"]),
        ("damaged", Silent(), (None, Corrupt({3: ord("1"), 4: ord("0")})), 900, []),  # 00900 as 01000
    )
    for name, answer, balance_faults, cents, acknowledged in cases:
        with rig.line() as line, DanylReader(line.device_end, cents=1000) as reader:
            reader.misbehave("update", answer)
            reader.misbehave("balance", *balance_faults)
            reader.after("update", lambda: setattr(reader, "cents", cents))
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
On Error Resume Next
x = r.Debit(1)
CheckError "{name}", {E_FAIL}, "kxCard.Danyl.1", "{UNKNOWN_DEBIT}"
CheckEqual "{name}: read again", r.Value, {cents / 100}
"""))
            rig.check(f"{name}: commands", reader.commands(),
                      ["status", "ack", "balance", "ack", "update", *acknowledged, "balance", "ack", "balance", "ack",
                       "eject"])
            rig.check(f"{name}: the card", reader.cents, cents)


def case_damaged_balance_read_writes_nothing(rig):
    """A balance reply with one digit damaged on the line (its XOR then wrong) is no
    balance to rewrite the card from: Debit answers 0 and sends no update (the card's
    14.34 read as 914.34 would have been rewritten as 912.34, read as 4.34 as 2.34).
    Nor is it kept for the card: the next call reads the card again, and a whole read
    debits as usual (14.34 - 2.00 = 12.34)."""
    cases = (  # name, the damaged byte of the balance reply (digits at offsets 2 to 6), leading ACK
        ("read higher", Corrupt({2: ord("9")}), False),
        ("read lower", Corrupt({3: ord("0")}), False),
        ("read lower after a leading ACK", Corrupt({4: ord("0")}), True),
    )
    for name, fault, leading in cases:
        with rig.line() as line, DanylReader(line.device_end, cents=1434, leading_ack=leading) as reader:
            reader.misbehave("balance", fault)
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "{name}", r.Debit(2), 0
CheckEqual "{name}: read again", r.Value, 14.34
CheckEqual "{name}: then debited", r.Debit(2), 2
"""))
            rig.check(f"{name}: no update from the damaged read", reader.commands(),
                      ["status", "ack", "balance", "ack", "balance", "ack", "balance", "ack", "update", "ack",
                       "eject"])
            rig.check(f"{name}: the card", reader.cents, 1234)


def case_card_swapped_between_value_and_debit(rig):
    """Value reads the first card, 10.00; that card is then taken out and another put in.
    Debit(1) reads the card in the reader and writes its balance less 1.00; the first
    card's 10.00 less 1.00 (00900) would hand the second card the first one's money."""
    cases = (  # name, the second card's cents, Debit(1) answers, the updates, the second card after
        ("7.00 in the second card", 700, 1, ["00600"], 600),
        ("0.50 in the second card, less than the charge", 50, 0, [], 50),
    )
    for name, second, debited, updates, cents in cases:
        with rig.line() as line, DanylReader(line.device_end, cents=1000) as reader:
            reader.after("balance", lambda second=second: setattr(reader, "cents", second))
            rig.vbs(reader_script(PROG_ID, "Port=COM5", f"""
CheckEqual "{name}: the first card", r.Value, 10
CheckEqual "{name}: debited", r.Debit(1), {debited}
"""))
            rig.check(f"{name}: updates", reader.updates, updates)
            rig.check(f"{name}: the second card", reader.cents, cents)


def case_card_gone_at_the_update(rig):
    """A no-card answer to the update: nothing debited, the card's kept balance forgotten,
    so the next call asks the reader again and no later card gets this card's balance."""
    with rig.line() as line, DanylReader(line.device_end, cents=1000) as reader:
        reader.misbehave("update", Raw(danyl_frame("*")))

        def another_card():  # inserted as soon as the reader gave the first back
            reader.card_in, reader.cents = True, 700
        reader.after("eject", another_card)
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "the card went", r.Debit(1), 0
CheckEqual "asked again", r.IsReady, True
CheckEqual "the other card read", r.Value, 7
"""))
        rig.check("commands", reader.commands(),
                  ["status", "ack", "balance", "ack", "update", "ack", "eject", "status", "ack", "balance", "ack",
                   "eject"])


def case_spent_card_ejected(rig):
    """A balance of 0.01 or less: the card is given back (eject with a reply length of 1)
    and HasValue answers false."""
    with rig.line() as line, DanylReader(line.device_end, cents=1) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", 'CheckEqual "spent", r.HasValue, False'))
        rig.check("commands", reader.commands(), ["status", "ack", "balance", "ack", "eject"])
        rig.check("eject frame", reader.frame_hex("eject"), ["02 45 03 46"])


def case_port_held_for_the_objects_life(rig):
    """The first IsReady opens the port, which stays open until the object is released;
    the release gives a card with value back first."""
    with rig.line() as line, DanylReader(line.device_end, cents=800) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "ready", r.IsReady, True
CheckEqual "ready", r.IsReady, True
Set r = Nothing
"""))
        exchanges = reader.exchanges
        rig.check("commands", reader.commands(), ["status", "ack", "status", "ack", "eject"])
    rig.check("one open, one close", rig.trace_lines(),
              ["PortName: COM5", "PortOpen", *traced(exchanges), "PortClose"])


def case_replies_that_do_not_answer(rig):
    """A balance reply without all five digits (cut short, or cut by a pause) is no
    balance and debits nothing; amounts no card can be charged send no update."""
    with rig.line() as line, DanylReader(line.device_end, cents=700) as reader:
        reader.misbehave("balance", Short(5), Cut(reader.after_letter() + 1))
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "three digits", r.Value, 0
CheckEqual "balance cut after its first digit", r.Debit(1), 0
Pause 500
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
CheckEqual "below half a cent", r.Debit(0.004), 0
CheckEqual "value", r.Value, 7
"""))
        rig.check("no update", reader.commands().count("update"), 0)
        rig.check("the card", reader.cents, 700)


def case_members(rig):
    """EndTran ejects whatever its argument; Credit is not supported."""
    with rig.line() as line, DanylReader(line.device_end, cents=800) as reader:
        rig.vbs(reader_script(PROG_ID, "Port=COM5", """
CheckEqual "value", r.Value, 8
r.EndTran 0
CheckEqual "after the eject", r.IsReady, False
On Error Resume Next
x = r.Credit(1)
CheckEqual "Credit", Err.Number, 445
Err.Clear
r.DisplayMessage "x"
r.StartTran 1
CheckNoError "members without I/O"
"""))
        rig.check("commands", reader.commands(), ["status", "ack", "balance", "ack", "eject", "status", "ack"])


if __name__ == "__main__":
    sys.exit(run_cases([case_frames_with_and_without_a_leading_ack, case_status_without_value,
                        case_no_card_answered, case_debit_rewrites_the_balance, case_debit_answers_the_cents_charged,
                        case_lone_ack_read_twice,
                        case_unconfirmed_update_settled_by_the_balance,
                        case_unconfirmed_update_left_unsettled,
                        case_damaged_balance_read_writes_nothing,
                        case_card_swapped_between_value_and_debit, case_card_gone_at_the_update,
                        case_spent_card_ejected, case_port_held_for_the_objects_life,
                        case_replies_that_do_not_answer, case_members]))
