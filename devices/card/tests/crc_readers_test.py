#!/usr/bin/env python3
"""kxCard.Debitek and kxCard.JPC against simulated readers on a real serial line (socat
pty pair linked as COM5), driven by VBScript through Wine's cscript; the frames the
reader got and the Kestrine.Trace lines are checked after each script.

    crc_readers_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import leave_charges_unsettled, reader_script, traced, unsettled_charges  # noqa: E402
from crc_readers import DebitekReader, JpcReader, crc_frame  # noqa: E402
from device_cases import run_cases  # noqa: E402
from port_dump import dump, read_line  # noqa: E402
from reader_sim import Corrupt, Cut, Delay, Raw, Short, Silent, Unheard  # noqa: E402

E_INVALIDARG = "&H80070057"
FAMILIES = ((DebitekReader, "kxCard.Debitek"), (JpcReader, "kxCard.JPC"))


def hexes(frames):
    return [f.hex(" ") for f in frames]


def case_status_frames_and_readiness(rig):
    """The status frame exactly, CRC and brackets included; which status characters mean
    a card: "0" and "3" for both, "4" for JPC only."""
    for status, debitek, jpc in (("3", "True", "True"), ("0", "True", "True"), ("4", "False", "True"),
                                 ("1", "False", "False")):
        for cls, prog_id, expected in ((DebitekReader, "kxCard.Debitek", debitek), (JpcReader, "kxCard.JPC", jpc)):
            with rig.line() as line, cls(line.device_end) as reader:
                reader.status = status
                rig.vbs(reader_script(prog_id, "Port=COM5", f'CheckEqual "ready at {status}", r.IsReady, {expected}'))
                frame = "01 30 41 02 03 31 34 44 37"
                rig.check(f"{prog_id} status frame", reader.frame_hex(),
                          [("5b " + frame + " 5d") if cls is JpcReader else frame])
    rig.trace_lines()
    # Each exchange opens and closes the device.
    with rig.line() as line, DebitekReader(line.device_end) as reader:
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", 'CheckEqual "ready", r.IsReady, True'))
        exchanges = reader.exchanges
    rig.check("trace", rig.trace_lines(), ["PortName: COM5", "PortOpen", *traced(exchanges), "PortClose"])


def case_debitek_call_order(rig):
    """Value and Debit answer only after a HasValue that found value; IsReady clears it.
    A debit of 1.50 on a standard card sends 001500 and 000000."""
    with rig.line() as line, DebitekReader(line.device_end, thousandths=12345) as reader:
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", """
CheckEqual "debit before HasValue", r.Debit(1), 0
CheckEqual "value before HasValue", r.Value, 0
CheckEqual "has value", r.HasValue, True
CheckEqual "value", r.Value, 12.345
CheckEqual "ready", r.IsReady, True
CheckEqual "value after IsReady", r.Value, 0
CheckEqual "has value again", r.HasValue, True
CheckEqual "debited", r.Debit(1.5), 1.5
CheckEqual "balance after", r.Value, 10.845
"""))
        rig.check("commands", reader.commands(),
                  ["status", "balance", "status", "status", "balance", "debit", "balance"])
        rig.check("debit frame", reader.frame_hex("debit"), [crc_frame("E", b"001500000000").hex(" ")])
        rig.check("the card's balance", reader.thousandths, 10845)


def case_has_value_by_status(rig):
    """JPC HasValue answers true for "3" and "4" and never ejects; Debitek for "3" only."""
    for status, debitek, jpc in (("3", "True", "True"), ("4", "False", "True"), ("0", "False", "False")):
        for cls, prog_id, expected in ((DebitekReader, "kxCard.Debitek", debitek), (JpcReader, "kxCard.JPC", jpc)):
            with rig.line() as line, cls(line.device_end) as reader:
                reader.status = status
                rig.vbs(reader_script(prog_id, "Port=COM5", f'CheckEqual "value at {status}", r.HasValue, {expected}'))
                rig.check(f"{prog_id} at {status}: status only", reader.commands(), ["status"])


def case_debitek_credit_and_long_debit_reply(rig):
    """Debitek's credit frame; a debit reply is read up to 150 bytes, so a reply of 111
    bytes is read whole in one read."""
    long_reply = crc_frame("E", b"00" + b" " * 100)
    with rig.line() as line, DebitekReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("debit", Raw(long_reply))
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", """
CheckEqual "credited", r.Credit(0.25), 0.25
CheckEqual "has value", r.HasValue, True
CheckEqual "debited", r.Debit(1.5), 1.5
"""))
        rig.check("credit frame", reader.frame_hex("credit"), [crc_frame("D", b"000250000000").hex(" ")])
        rig.check("the card's balance", reader.thousandths, 3750)
    rig.check_true("the long reply in one read", read_line(long_reply) in rig.trace_lines(), f"{len(long_reply)} bytes")


def case_cut_and_refused_balances_debit_nothing(rig):
    """A balance reply cut after its first digit, or long enough but with a result code
    other than "00", is no balance: Debitek sends no debit. A status reply cut after its
    status character tells no value and keeps the card. Judged by the card."""
    refused = crc_frame("C", b"01" + b"0000" + b"012345")
    with rig.line() as line, DebitekReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("status", None, Cut(DebitekReader.AFTER_STATUS))
        reader.misbehave("balance", Cut(DebitekReader.AFTER_FIRST_DIGIT), Raw(refused))
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", """
CheckEqual "has value", r.HasValue, True
CheckEqual "balance cut", r.Debit(1), 0
Pause 500
CheckEqual "status cut", r.HasValue, False
Pause 500
CheckEqual "has value again", r.HasValue, True
CheckEqual "balance refused", r.Debit(1), 0
CheckEqual "balance refused, once more", r.Value, 5
"""))
        rig.check("no debit, no eject", [c for c in reader.commands() if c in ("debit", "eject")], [])
        rig.check("the card's balance", reader.thousandths, 5000)
    with rig.line() as line, JpcReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("balance", Cut(JpcReader.AFTER_FIRST_DIGIT))
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", """
CheckEqual "balance cut", r.Value, 0
Pause 500
CheckEqual "balance whole", r.Value, 5
"""))


def case_jpc_debit_credit_value(rig):
    """JPC: no call order, the bracketed debit and credit frames, the balance at offsets
    10 to 15 without a result-code test."""
    with rig.line() as line, JpcReader(line.device_end, thousandths=5000) as reader:
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", """
CheckEqual "value", r.Value, 5
CheckEqual "has value", r.HasValue, True
CheckEqual "debited", r.Debit(1.5), 1.5
CheckEqual "credited", r.Credit(0.25), 0.25
CheckEqual "value after", r.Value, 3.75
"""))
        rig.check("debit frame", reader.frame_hex("debit"), ["5b " + crc_frame("E", b"001500000000").hex(" ") + " 5d"])
        rig.check("credit frame", reader.frame_hex("credit"), ["5b " + crc_frame("D", b"000250000000").hex(" ") + " 5d"])


def case_card_without_value_ejected(rig):
    """Debitek HasValue with "3" at offset 4 and "1" at offset 9 gives the card back; a
    status reply that stops before offset 9 tells nothing and keeps the card."""
    with rig.line() as line, DebitekReader(line.device_end) as reader:
        reader.value_flag = "1"
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", 'CheckEqual "no value", r.HasValue, False'))
        rig.check("ejected", reader.commands(), ["status", "eject"])
        rig.check("eject frame", reader.frame_hex("eject"), [crc_frame("H").hex(" ")])
    with rig.line() as line, DebitekReader(line.device_end) as reader:
        reader.value_flag = "1"
        reader.misbehave("status", Short(9))
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", 'CheckEqual "too short to tell", r.HasValue, False'))
        rig.check("kept", reader.commands(), ["status"])


def case_smart_card(rig):
    """A smart card (SmartCard beginning with "Y") reads 4 integer digits and 2 decimals
    from offset 7; its debit fields are 7 bytes, the digits and a zero byte."""
    with rig.line() as line, DebitekReader(line.device_end, thousandths=12340, smart=True) as reader:
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5;SmartCard=Yes", """
CheckEqual "has value", r.HasValue, True
CheckEqual "smart value", r.Value, 12.34
CheckEqual "debited", r.Debit(2), 2
CheckEqual "smart value after", r.Value, 10.34
r.Parameters("SmartCard") = "yes"
CheckEqual "lower-case y is no smart card: offsets 10 to 15", r.Value, 34
"""))
        rig.check("smart debit frame", reader.frame_hex("debit"),
                  [crc_frame("E", b"002000\x00000000\x00").hex(" ")])
        rig.check("the card's balance", reader.thousandths, 10340)


def case_display_messages(rig):
    """Debitek fills a message to 49 bytes (an empty one clears the display), JPC sends it
    as it is; a message longer than the frame can carry is refused with no frame."""
    with rig.line() as line, DebitekReader(line.device_end) as debitek:
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", f"""
On Error Resume Next
r.DisplayMessage "Hello"
r.DisplayMessage
r.DisplayMessage String(48, "x")
r.DisplayMessage String(245, "y")
CheckNoError "messages that fit"
r.DisplayMessage String(246, "z")
CheckError "too long", {E_INVALIDARG}, "kxCard.Debitek.1", Empty
"""))
        rig.check("Debitek display data", [m.decode() for m in debitek.messages],
                  ["Hello" + " " * 44, " " * 49, "x" * 48 + " ", "y" * 245])
    with rig.line() as line, JpcReader(line.device_end) as jpc:
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", f"""
On Error Resume Next
r.DisplayMessage "Hello"
r.DisplayMessage String(244, "y")
CheckNoError "messages that fit"
r.DisplayMessage String(245, "z")
CheckError "too long", {E_INVALIDARG}, "kxCard.JPC.1", Empty
"""))
        rig.check("JPC display data", [m.decode() for m in jpc.messages], ["Hello", "y" * 244])


def case_amounts_refused_before_any_frame(rig):
    """Negative, zero, below half a cent, or more than the 3-digit field holds: result 0
    and no frame at all."""
    body = """
CheckEqual "negative", r.Debit(-1), 0
CheckEqual "zero", r.Debit(0), 0
CheckEqual "below half a cent", r.Debit(0.004), 0
CheckEqual "beyond the field", r.Debit(1000), 0
CheckEqual "credit beyond the field", r.Credit(1000), 0
CheckEqual "negative credit", r.Credit(-2), 0
"""
    for cls, prog_id, prepare in ((DebitekReader, "kxCard.Debitek", "CheckEqual \"has value\", r.HasValue, True"),
                                  (JpcReader, "kxCard.JPC", "")):
        with rig.line() as line, cls(line.device_end, thousandths=999999) as reader:
            rig.vbs(reader_script(prog_id, "Port=COM5", prepare + body))
            rig.check(f"{prog_id}: no debit or credit frame", [c for c in reader.commands() if c != "status"], [])


def case_replies_that_do_not_answer(rig):
    """A reply too short for its offsets counts as none; a debit refused in a whole reply
    (result code "01") answers 0 and the card keeps its balance."""
    with rig.line() as line, DebitekReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("balance", Short(15))
        reader.result = "01"
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", """
CheckEqual "has value", r.HasValue, True
CheckEqual "balance reply of 15 characters", r.Value, 0
CheckEqual "debit refused", r.Debit(1), 0
"""))
        rig.check("Debitek: the card", reader.thousandths, 5000)
    with rig.line() as line, JpcReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("balance", Short(15))
        reader.result = "01"
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", """
CheckEqual "balance reply of 15 characters", r.Value, 0
CheckEqual "debit refused", r.Debit(1), 0
"""))
        rig.check("JPC: the card", reader.thousandths, 5000)


def case_unanswered_charges_settled_by_the_card(rig):
    """A debit or credit without a clear answer (none, a cut one, one whose CRC does not
    match, one for another command) is settled by one balance read: the card's balance
    tells whether it took the money. One money frame only, whatever the answer."""
    cases = (  # name, command, fault, thousandths the card moved
        ("debit taken, no answer", "debit", Silent(), 2500),
        ("debit lost on its way", "debit", Unheard(), 0),
        ("debit taken, answer cut", "debit", Cut(DebitekReader.AFTER_STATUS), 2500),
        ("debit taken, answer cut short", "debit", Short(6), 2500),
        ("debit taken, CRC wrong", "debit", Corrupt({9: ord("X")}), 2500),
        ("debit taken, answer to another command", "debit", Raw(crc_frame("C", b"0000")), 2500),
        ("credit taken, no answer", "credit", Silent(), 2500),
        ("credit lost on its way", "credit", Unheard(), 0),
    )
    calls = "\n".join(f'CheckEqual "{name}", r.{command.capitalize()}(2.5), {moved / 1000}'
                      for name, command, _, moved in cases)
    left = 20000 + sum(moved if command == "credit" else -moved for _, command, _, moved in cases)
    for cls, prog_id in FAMILIES:
        with rig.line() as line, cls(line.device_end, thousandths=20000) as reader:
            for _, command, fault, _ in cases:
                reader.misbehave(command, fault)
            prepare = 'CheckEqual "has value", r.HasValue, True' if cls is DebitekReader else ""
            rig.vbs(reader_script(prog_id, "Port=COM5", prepare + "\n" + calls))
            money = [c for c in reader.commands() if c != "status"]
            rig.check(f"{prog_id}: frames", money,
                      [c for _, command, _, _ in cases for c in ("balance", command, "balance")])
            rig.check(f"{prog_id}: the card", reader.thousandths, left)


def case_unanswered_charge_the_card_does_not_settle(rig):
    """When the balance read after an unanswered debit or credit is neither the old one
    nor the old one changed by what was asked, or does not come, the call fails: the
    outcome is unknown, and the script must read the balance before it tries again."""
    for cls, prog_id in FAMILIES:
        with rig.line() as line, cls(line.device_end, thousandths=5000) as reader:
            leave_charges_unsettled(reader, "thousandths", 1234)
            prepare = 'CheckEqual "has value", r.HasValue, True' if cls is DebitekReader else ""
            rig.vbs(reader_script(prog_id, "Port=COM5", prepare + unsettled_charges(prog_id, 1, 2.234)))
            rig.check(f"{prog_id}: one money frame each",
                      [c for c in reader.commands() if c in ("debit", "credit")], ["debit", "credit"])
            rig.check(f"{prog_id}: the card", reader.thousandths, 2234)


def case_debit_answers_what_the_frame_asked(rig):
    """The amount field carries thousandths: Debit(0.3044) asks 000304, and the answer is
    what the card gave, 0.304."""
    with rig.line() as line, JpcReader(line.device_end, thousandths=5000) as reader:
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", 'CheckEqual "debited", r.Debit(0.3044), 0.304'))
        rig.check("the card", reader.thousandths, 4696)


def case_late_reply_never_answers_the_next_debit(rig):
    """A debit answered only after the read gave up is settled by the card (here it took
    the money); the late answer is dropped while the line falls quiet, so it never
    answers the next debit, which the reader refuses."""
    with rig.line() as line, JpcReader(line.device_end, thousandths=5000) as reader:
        reader.misbehave("debit", Delay(1900))
        reader.after("debit", lambda: setattr(reader, "result", "01"))
        rig.vbs(reader_script("kxCard.JPC", "Port=COM5", """
CheckEqual "answered too late: settled by the card", r.Debit(1), 1
CheckEqual "refused", r.Debit(1), 0
"""))
        rig.check("frames", reader.commands(), ["balance", "debit", "balance", "balance", "debit"])
        rig.check("the card", reader.thousandths, 4000)
        late = reader.exchanges[1][2]
    rig.check("the late reply dropped", [line for line in rig.trace_lines() if line.startswith("Discarded: ")],
              ["Discarded: " + dump(late, False)])


def case_silent_reader_waits_for_the_read_time_out(rig):
    """A Debitek credit asks for a reply of up to 150 bytes: a reader that does not answer
    keeps it waiting the port's whole read time-out (20 ms a byte plus 500 ms); the card's
    balance then tells that the credit was made."""
    with rig.line() as line, DebitekReader(line.device_end) as reader:
        reader.misbehave("credit", Silent())
        started = time.monotonic()
        rig.vbs(reader_script("kxCard.Debitek", "Port=COM5", 'CheckEqual "no answer", r.Credit(1), 1'))
        took = time.monotonic() - started
        rig.check_true("the read time-out of 150 bytes", took >= 150 * 0.02 + 0.5, f"took {took:.2f} s")
        rig.check("one credit", reader.commands(), ["balance", "credit", "balance"])
        rig.check("the card", reader.thousandths, 1000)


def case_port_failures_reach_the_script(rig):
    """The members that return their exchange's result pass a failed open on; IsReady and
    Debit answer false and 0."""
    rig.vbs(reader_script("kxCard.Debitek", "SmartCard=N", f"""
On Error Resume Next
CheckEqual "ready", r.IsReady, False
CheckNoError "IsReady"
x = r.HasValue
CheckError "HasValue", {E_INVALIDARG}, "kxCard.Debitek.1", "The reader parameter Port names no serial port"
r.Eject
CheckError "Eject", {E_INVALIDARG}, "kxCard.Debitek.1", Empty
x = r.Credit(1)
CheckError "Credit", {E_INVALIDARG}, "kxCard.Debitek.1", Empty
x = r.Debit(1)
CheckNoError "Debit"
r.StartTran 1
r.EndTran 1
CheckNoError "no transaction bracket"
"""))


if __name__ == "__main__":
    sys.exit(run_cases([case_status_frames_and_readiness, case_debitek_call_order, case_has_value_by_status,
                        case_debitek_credit_and_long_debit_reply, case_cut_and_refused_balances_debit_nothing,
                        case_jpc_debit_credit_value,
                        case_card_without_value_ejected, case_smart_card, case_display_messages,
                        case_amounts_refused_before_any_frame, case_replies_that_do_not_answer,
                        case_unanswered_charges_settled_by_the_card, case_unanswered_charge_the_card_does_not_settle,
                        case_debit_answers_what_the_frame_asked,
                        case_late_reply_never_answers_the_next_debit, case_silent_reader_waits_for_the_read_time_out,
                        case_port_failures_reach_the_script]))
