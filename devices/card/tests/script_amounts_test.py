#!/usr/bin/env python3
"""A pay-station script compares what Debit and Value answer with the prices it writes,
with VBScript's "=": kxCard.Loopback, and the ACT350, XCP and UCI drivers against their
simulated readers on a real serial line (socat pty pair linked as COM5). Every price
here is one whose cents times 0.01 is not the double of its text (35 cents give
0.35000000000000003); every balance after them is worked out by hand from the card.

    script_amounts_test.py --mailslot-reader EXE [CASE...]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# card_cases also puts the rig (testing/devices) on the path.
from card_cases import reader_script  # noqa: E402
from device_cases import run_cases  # noqa: E402
from reader_sim import Act350Reader  # noqa: E402
from uci_reader import UciReader  # noqa: E402
from xcp_reader import XcpReader  # noqa: E402

# A dozen prices, 9.00 in all, and a card's balance after each of them from 20.29.
PRICES = ("0.35", "0.41", "0.47", "0.57", "0.69", "0.7", "0.82", "0.83", "0.94", "0.95", "1.13", "1.14")
AFTER = ("19.94", "19.53", "19.06", "18.49", "17.8", "17.1", "16.28", "15.45", "14.51", "13.56", "12.43", "11.29")

# Same(name, actual, expected): "=" as a pay-station script writes it; a failure shows
# how far apart the two are (VBScript prints 15 digits, which hide the last place).
SAME = """
Sub Same(name, actual, expected)
    If actual = expected Then
        Check name, True
    Else
        Check name & ": " & actual & " is " & (actual - expected) & " off " & expected, False
    End If
End Sub
"""


def debits(prices, values=None):
    """Script lines: Debit(p) = p for each price, and Value = v after it where given."""
    lines = []
    for i, price in enumerate(prices):
        lines.append(f'Same "Debit({price})", r.Debit({price}), {price}')
        if values:
            lines.append(f'Same "Value after Debit({price})", r.Value, {values[i]}')
    return "\n".join(lines)


def case_loopback(rig):
    """The Loopback card of 20.29 pays the dozen prices, each answered as written, and
    holds 11.29 after them."""
    rig.vbs(SAME + reader_script("kxCard.Loopback", "Value=20.29", f"""
Same "ready", r.IsReady, True
{debits(PRICES)}
Same "Value after them", r.Value, 11.29
"""))


def case_xcp_money_card(rig):
    """An XCP money card of 2029 cents: each price answered as written and sent as its
    cents, Value after each as written; the card ends with 1129 cents."""
    with rig.line() as line, XcpReader(line.device_end, balance=2029, mode="1") as reader:
        rig.vbs(SAME + reader_script("kxCard.XCP", "Port=COM5", f"""
Same "Value before", r.Value, 20.29
{debits(PRICES, AFTER)}
"""))
        rig.check("charges", [digits for _, digits in reader.charges],
                  ["35", "41", "47", "57", "69", "70", "82", "83", "94", "95", "113", "114"])
        rig.check("the card", reader.balance, 1129)


def case_xcp_unit_card(rig):
    """An XCP unit card of 5 cents a unit holding 494 units reads 24.70; Debit(0.35) takes
    7 units (487 left: 24.35), Debit(0.7) 14 (473: 23.65), Debit(0.95) 19 (454: 22.70)."""
    with rig.line() as line, XcpReader(line.device_end, balance=494, mode="3", unit_cents=5) as reader:
        rig.vbs(SAME + reader_script("kxCard.XCP", "Port=COM5", f"""
Same "Value before", r.Value, 24.7
{debits(("0.35", "0.7", "0.95"), ("24.35", "23.65", "22.7"))}
"""))
        rig.check("units charged", [digits for _, digits in reader.charges], ["7", "14", "19"])
        rig.check("the card", reader.balance, 454)


def case_act350_money_card(rig):
    """An ACT350 money card holding 20.295 (thousandths) reads 20.29; each price is
    answered as written and taken as its cents from the card's own count, so the card
    keeps its odd 5 thousandths: Value after each is the hand-worked balance, and the
    card ends at 11.295."""
    with rig.line() as line, Act350Reader(line.device_end, value=20295) as reader:
        rig.vbs(SAME + reader_script("kxCard.ACT350", "Port=COM5", f"""
Same "Value before", r.Value, 20.29
{debits(PRICES, AFTER)}
"""))
        # Each write: the balance after that price, in thousandths, with the odd 5.
        rig.check("written", reader.writes, [round(float(after) * 100) * 10 + 5 for after in AFTER])
        rig.check("the card", reader.value, 11295)


def case_act350_unit_card(rig):
    """An ACT350 unit card of 179 units at 0.1 reads 17.9; Debit(0.3) takes 3 units (176
    left: 17.6), 0.7 7 (169: 16.9), 1.2 12 (157: 15.7), 1.4 14 (143: 14.3), 1.7 17 (126:
    12.6), 1.9 19 (107: 10.7)."""
    prices = ("0.3", "0.7", "1.2", "1.4", "1.7", "1.9")
    with rig.line() as line, Act350Reader(line.device_end, value=179, unit_card=True) as reader:
        rig.vbs(SAME + reader_script("kxCard.ACT350", "Port=COM5;Units=0.1", f"""
Same "Value before", r.Value, 17.9
{debits(prices, ("17.6", "16.9", "15.7", "14.3", "12.6", "10.7"))}
"""))
        rig.check("written", reader.writes, [176, 169, 157, 143, 126, 107])
        rig.check("the card", reader.value, 107)


def case_uci_units_of_five_cents(rig):
    """UCI units of 0.05: Debit(0.35) buys 7 units, 0.7 14, 0.95 19, each answered as
    written; the reader gave 40 units."""
    with rig.line() as line, UciReader(line.device_end, units=100) as reader:
        rig.vbs(SAME + reader_script("kxCard.UCI", "Port=COM5;Units=0.05", debits(("0.35", "0.7", "0.95"))))
        rig.check("units given", reader.taken, 40)


if __name__ == "__main__":
    sys.exit(run_cases([case_loopback, case_xcp_money_card, case_xcp_unit_card, case_act350_money_card,
                        case_act350_unit_card, case_uci_units_of_five_cents]))
