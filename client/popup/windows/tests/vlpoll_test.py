#!/usr/bin/env python3
"""The console harness vlpoll under Wine against the stand-in ZTR server: what it
prints and its exit code when the server answers, refuses the registration, answers
no poll, cannot be reached, or the URL is refused, and when the command line is bad.

Run by ctest through run_with_peers.py --ztr:

    vlpoll_test.py --wine-run W --vlpoll EXE [unittest args]
"""
import argparse
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../testing/win"))
from winedriver import ZtrPeer  # noqa: E402

ARGS = None


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Vlpoll(unittest.TestCase):
    def setUp(self):
        self.peer = ZtrPeer(secure=True)

    def run_vlpoll(self, url, cycles=1):
        done = subprocess.run([ARGS.wine_run, ARGS.vlpoll, url, "/CAFile", self.peer.ca, "/Cycles", str(cycles)],
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout

    def test_answered_registration_and_polls_exit_0(self):
        self.peer.script("xclient:C-9")
        code, out = self.run_vlpoll(self.peer.url)
        self.assertEqual(0, code, out)
        self.assertIn("registered as client C-9;", out)
        self.assertIn("1 poll cycles, 1 answered by the server", out)
        self.assertIn("unregistered client C-9", out)
        self.assertEqual(["register", "take", "unregister"], self.peer.commands())

    def test_refused_registration_exits_1(self):
        self.peer.script("status:500")  # the take and the unregistration are answered
        code, out = self.run_vlpoll(self.peer.url)
        self.assertEqual(1, code, out)
        self.assertIn("registration failed", out)
        self.assertNotIn("registered as client", out)
        self.assertIn("1 poll cycles, 1 answered by the server", out)

    def test_every_poll_failing_exits_1(self):
        self.peer.script("ok", "status:500", "status:500", "status:500")
        code, out = self.run_vlpoll(self.peer.url)
        self.assertEqual(1, code, out)
        self.assertIn("registered as client", out)
        self.assertIn("1 poll cycles, 0 answered by the server", out)

    def test_unreachable_server_exits_1_and_says_so(self):
        code, out = self.run_vlpoll(f"https://127.0.0.1:{closed_port()}")
        self.assertEqual(1, code, out)
        self.assertIn("registration failed", out)
        self.assertIn("0 answered by the server", out)
        self.assertIn("unregistration of client", out)
        self.assertNotIn("unregistered client", out)

    def test_refused_url_sends_nothing_and_exits_1(self):
        code, out = self.run_vlpoll("ftp://print.example")
        self.assertEqual(1, code, out)
        self.assertIn("registration not sent", out)
        self.assertIn("unregistration not sent", out)
        self.assertEqual([], self.peer.commands())

    def test_bad_command_lines_exit_2_and_send_nothing(self):
        cases = [
            ["/Bogus", "x"],
            ["/Cycles", "abc"],
            ["/Cycles", "-1"],
            ["/Cycles", "3x"],
            ["/Cycles"],
            ["/LocationID"],
            ["https://other.example:7773"],  # a second server URL
        ]
        for extra in cases:
            with self.subTest(arguments=extra):
                done = subprocess.run([ARGS.wine_run, ARGS.vlpoll, self.peer.url, "/CAFile", self.peer.ca, *extra],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(2, done.returncode, done.stdout + done.stderr)
                self.assertIn("usage: vlpoll <server-url> [/LocationID <id>] [/CAFile <file>] [/Cycles <n>]",
                              done.stderr)
                self.assertEqual("", done.stdout)
                self.assertEqual([], self.peer.commands())


    def test_values_the_code_page_cannot_carry_exit_2_and_send_nothing(self):
        # Read wide: the look-alikes ("Lab" for U+0101, "\\" for the full-width reverse
        # solidus) would poll as another location or another server.
        cases = [
            ([self.peer.url, "/LocationID", "L\u0101b"], "the Location ID"),
            ([self.peer.url + "\uff3cx"], "the server URL"),
        ]
        for arguments, name in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([ARGS.wine_run, ARGS.vlpoll, *arguments, "/CAFile", self.peer.ca, "/Cycles", "1"],
                                      capture_output=True, text=True, encoding="utf-8", timeout=120)
                self.assertEqual(2, done.returncode, done.stdout + done.stderr)
                self.assertIn(f"vlpoll: {name} holds a character that the system code page cannot represent",
                              done.stderr)
                self.assertEqual("", done.stdout)
                self.assertEqual([], self.peer.commands())

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--vlpoll", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
