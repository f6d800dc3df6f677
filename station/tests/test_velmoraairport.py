"""velmoraairport against GNUstep's Foundation and the stand-in Wi-Fi interface class:
arguments, interface discovery, power-on and its wait, and the two ways of creating
the network, checked through the NSLog messages and the stand-in's call log. The
stand-in class answers the older methods unless told otherwise; its library as current
systems have it (corewlan/current) lacks the key kCWIBSSKeySSID."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "testing", "macos"))
from tool_run import BIN, run_tool  # noqa: E402

INVALID = "Invalid arguments, velmoraair -create <network_name>"
NO_INTERFACE = "Unable to find the necessary AirPort Interface"
POWERED = "Successfully turned on AirPort"
ENABLE = "enableIBSSWithParameters:error:"
START = "startIBSSModeWithSSID:security:channel:password:error:"
ALL_METHODS = "supportedInterfaces,interfaceNames,power,powerOn,setPower:error:," + ENABLE + "," + START
# What a current system's interface class answers: no +supportedInterfaces, -power or
# -enableIBSSWithParameters:error:.
CURRENT_METHODS = "interfaceNames,powerOn,setPower:error:," + START
CURRENT_LIBRARY = os.path.join(BIN, "corewlan", "current")


def airport(arguments, answers=ALL_METHODS, supported="en0", names="en1", power="on", fail="", warn="",
            library=None):
    # The tool's waits are read from the stand-in's call log; the stand-in does not sleep.
    environment = {
        "VLN_CW_ANSWERS": answers, "VLN_CW_SUPPORTED": supported, "VLN_CW_NAMES": names,
        "VLN_CW_POWER": power, "VLN_MACOS_FAIL": fail, "VLN_CW_WARN": warn, "VLN_WAIT_SECONDS": "0"}
    if library:
        environment["LD_LIBRARY_PATH"] = library
    return run_tool("velmoraairport", arguments, environment)


def without(*methods):
    return ",".join(m for m in ALL_METHODS.split(",") if m not in methods)


def created(name):
    return "Successfully created ad-hoc network " + name


def start_call(ssid_hex):
    return "startIBSSModeWithSSID:%s security:0 channel:11 password:'' error:empty" % ssid_hex


class Arguments(unittest.TestCase):
    def test_only_the_create_option_with_one_name_is_accepted(self):
        for arguments in ([], ["-create"], ["Lab"], ["-create", "Lab", "more"], ["-make", "Lab"],
                          ["create", "Lab"], ["-created", "Lab"]):
            with self.subTest(arguments=arguments):
                run = airport(arguments)
                self.assertEqual(run.status, 255)
                self.assertEqual(run.messages, [INVALID])
                self.assertEqual(run.calls, [])

    def test_the_option_is_compared_without_regard_to_case(self):
        for option in ("-create", "-CREATE", "-Create"):
            with self.subTest(option=option):
                run = airport([option, "Lab"])
                self.assertEqual(run.status, 0)
                self.assertEqual(run.messages, [created("Lab")])


class Discovery(unittest.TestCase):
    def test_the_interface_name_comes_from_the_lists_the_class_answers(self):
        # (methods answered, supportedInterfaces, interfaceNames, interface used or None)
        cases = [
            (ALL_METHODS, "en0,en5", "en1,en2,en3", "en3"),
            (ALL_METHODS, "en0,en5", "", "en0"),
            (ALL_METHODS, "", "en4", "en4"),
            (without("interfaceNames"), "en0", "en1", "en0"),
            (without("supportedInterfaces"), "en0", "en1,en2", "en2"),
            (without("supportedInterfaces"), "en0", "", None),
            (without("supportedInterfaces", "interfaceNames"), "en0", "en1", None),
            (ALL_METHODS, "", "", None),
        ]
        for answers, supported, names, used in cases:
            with self.subTest(answers=answers, supported=supported, names=names):
                run = airport(["-create", "Lab"], answers, supported, names)
                asked = [c for c in ("supportedInterfaces", "interfaceNames") if c in answers.split(",")]
                if used is None:
                    self.assertEqual(run.status, 255)
                    self.assertEqual(run.messages, [NO_INTERFACE])
                    self.assertEqual(run.calls, asked)
                else:
                    self.assertEqual(run.status, 0)
                    self.assertEqual(run.calls[:len(asked) + 1], asked + ["interfaceWithName: " + used])


class Power(unittest.TestCase):
    def test_a_powered_interface_is_not_switched_and_there_is_no_wait(self):
        run = airport(["-create", "Lab"], power="on")
        self.assertEqual(run.calls, ["supportedInterfaces", "interfaceNames", "interfaceWithName: en1",
                                     "power", "powerOn", "enableIBSSWithParameters: IBSS_SSID=Lab error:empty"])
        self.assertEqual(run.messages, [created("Lab")])

    def test_an_interface_that_is_off_is_switched_on_then_given_ten_seconds(self):
        cases = [
            (ALL_METHODS, ["power", "setPower:YES error:", "sleepForTimeInterval: 10.0", "powerOn"]),
            (without("power"), ["powerOn", "setPower:YES error:", "sleepForTimeInterval: 10.0"]),
            (without("powerOn"), ["power", "setPower:YES error:", "sleepForTimeInterval: 10.0"]),
            (without("power", "powerOn"), []),
        ]
        for answers, power_calls in cases:
            with self.subTest(answers=answers):
                run = airport(["-create", "Lab"], answers, power="off")
                self.assertEqual(run.status, 0)
                self.assertEqual(run.calls[3:-1], power_calls)
                switched = [POWERED] if power_calls else []
                self.assertEqual(run.messages, switched + [created("Lab")])

    def test_a_failed_power_on_is_logged_and_the_network_is_still_created(self):
        run = airport(["-create", "Lab"], power="off", fail="setPower:error:")
        failed = "Failed to turned on AirPort: setPower:error: failed"
        self.assertEqual(run.status, 0)
        # Still off after the first attempt, so the second check switches and waits again.
        self.assertEqual(run.messages, [failed, failed, created("Lab")])
        self.assertEqual(run.calls.count("sleepForTimeInterval: 10.0"), 2)


class Creation(unittest.TestCase):
    def test_the_two_methods_are_tried_in_order(self):
        enable = "enableIBSSWithParameters: IBSS_SSID=Lab error:empty"
        start = start_call("4c6162")
        cases = [
            # (methods answered, failing, warning, creation calls, messages)
            (ALL_METHODS, "", "", [enable], [created("Lab")]),
            (ALL_METHODS, "", ENABLE, [enable], [created("Lab"), "Errors found %s warned" % ENABLE]),
            (ALL_METHODS, ENABLE, "", [enable, start], [created("Lab")]),
            (ALL_METHODS, ENABLE, START, [enable, start], [created("Lab"), "Errors found %s warned" % START]),
            (ALL_METHODS, ENABLE + "," + START, "", [enable, start],
             ["Failed to create ad-hoc network: %s failed" % START]),
            (without(ENABLE), "", "", [start], [created("Lab")]),
            (without(START), ENABLE, "", [enable], ["Failed to create ad-hoc network: %s failed" % ENABLE]),
        ]
        for answers, fail, warn, calls, messages in cases:
            with self.subTest(answers=answers, fail=fail, warn=warn):
                run = airport(["-create", "Lab"], answers, fail=fail, warn=warn)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.calls[5:], calls)
                self.assertEqual(run.messages, messages)

    def test_an_interface_that_answers_neither_method_gives_a_failure(self):
        run = airport(["-create", "Lab"], without(ENABLE, START))
        self.assertEqual(run.status, 0)
        self.assertEqual(run.calls[5:], [])
        self.assertEqual(len(run.messages), 1)
        self.assertTrue(run.messages[0].startswith("Failed to create ad-hoc network: "), run.messages)

    def test_a_name_outside_ascii_is_not_passed_on_as_nothing(self):
        run = airport(["-create", "Café"], fail=ENABLE)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.calls[5:], ["enableIBSSWithParameters: IBSS_SSID=Café error:empty"])
        self.assertEqual(run.messages, [
            'Failed to create ad-hoc network: The network name "Café" cannot be written in ASCII'])

    def test_a_name_outside_ascii_reaches_the_first_method_as_text(self):
        run = airport(["-create", "Café"])
        self.assertEqual(run.messages, [created("Café")])

    def test_without_the_ssid_key_the_first_method_is_not_called(self):
        start = start_call("4c6162")
        cases = [
            # (methods answered, creation calls, messages)
            (ALL_METHODS, [start], [created("Lab")]),
            (without(START), [], ["Failed to create ad-hoc network: The system has no kCWIBSSKeySSID for the "
                                  "network name"]),
        ]
        for answers, calls, messages in cases:
            with self.subTest(answers=answers):
                run = airport(["-create", "Lab"], answers, library=CURRENT_LIBRARY)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.calls[5:], calls)
                self.assertEqual(run.messages, messages)


class CurrentSystem(unittest.TestCase):
    def test_an_interface_that_is_off_is_switched_on_and_the_network_created(self):
        run = airport(["-create", "Lab"], CURRENT_METHODS, power="off", library=CURRENT_LIBRARY)
        self.assertEqual(run.status, 0)
        self.assertEqual(run.calls, ["interfaceNames", "interfaceWithName: en1", "powerOn", "setPower:YES error:",
                                     "sleepForTimeInterval: 10.0", start_call("4c6162")])
        self.assertEqual(run.messages, [POWERED, created("Lab")])


if __name__ == "__main__":
    unittest.main()
