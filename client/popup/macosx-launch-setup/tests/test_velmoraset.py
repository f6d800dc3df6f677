"""VelmoraSet against the stand-in frameworks: the guide, each step's lines with the
stand-ins failing on request, and the values and login item that land in their files."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "testing", "macos"))
from tool_run import run_tool  # noqa: E402

APP = "/Applications/VLWebClient.app"
SERVER = "https://print.example.edu:7773"
PREFS = "prefs/com.velmora.client/kCFPreferencesAnyUser/kCFPreferencesCurrentHost/"

ADDED = "Successfully added the application to the global users login items list."
NO_LIST = "Unable to retrieve the shared file list of global login items."
NOT_AUTHORIZED = "User not authorized to administer this computer."
NOT_ADDED = ["Unable to add the application to the global users login items list.",
             "Insure that the correct and full path to the application was submitted"]
SET_SERVER = "Set the Velmora Web Client application server system preference value."
SET_LOCATION = "Set the Velmora Web Client application location system preference value."
WROTE = "Successfully wrote the system preferences for the Velmora Web Client application."
NOT_WRITTEN = "Unable to write the system preferences for the Velmora Web Client application."
FINISHED = "Finished updating Velmora system settings."

GUIDE_START = [
    "Guide for using the VelmoraSet Command Line Tool.",
    "",
    "The VelmoraSet Command Line Tool is compatible with Mac OS X version 10.8 and later.",
    "",
    'Recommended Installation Directory is either "/usr/local/bin" or "/usr/bin"',
    "",
    "Requires user with administer this computer authorization.",
    "",
    "There are three command arguments.",
    '1. Full path of the installed Velmora Web Client application i.e. "/Applications/VLWebClient.app"',
]
EXAMPLE_URL = r'"https://[A-Za-z0-9.-]+:7773"'


class Guide(unittest.TestCase):
    def test_wrong_argument_counts_print_the_guide_and_end_with_minus_one(self):
        for arguments in ([], [APP], [APP, SERVER], [APP, SERVER, "Lab", "extra"]):
            with self.subTest(count=len(arguments)):
                run = run_tool("VelmoraSet", arguments)
                self.assertEqual(run.status, 255)
                self.assertEqual(run.stdout[:10], GUIDE_START)
                self.assertRegex(run.stdout[10], "^" + re.escape("2. URL for the Velmora server web client i.e. ") + EXAMPLE_URL + "$")
                url = run.stdout[10].split("i.e. ", 1)[1]
                self.assertEqual(run.stdout[11:], [
                    '3. Web Client profile (Location ID) to use. i.e. "RozeZed"',
                    "",
                    "Example:",
                    '/usr/local/bin/VelmoraSet "/Applications/VLWebClient.app" %s "RozeZed"' % url,
                ])
                self.assertEqual(run.calls, [], "nothing may be touched")
                self.assertFalse(os.path.exists(os.path.join(run.folder, "prefs")))


class Settings(unittest.TestCase):
    def test_a_full_run_adds_the_login_item_and_stores_both_values(self):
        run = run_tool("VelmoraSet", [APP, SERVER, "RozeZed"])
        self.assertEqual(run.status, 0)
        self.assertEqual(run.stdout, [ADDED, SET_SERVER, SET_LOCATION, WROTE, FINISHED])
        self.assertEqual(run.read("login-items"), APP + "\n")
        self.assertEqual(run.read(PREFS + "Server"), SERVER)
        self.assertEqual(run.read(PREFS + "LocationId"), "RozeZed")
        self.assertEqual(run.calls, [
            "LSSharedFileListCreate allocator=default type=com.apple.LSSharedFileList.GlobalLoginItems options=none",
            "CFURLCreateWithFileSystemPath allocator=default path=%s style=posix directory=no" % APP,
            "AuthorizationCreate rights=none environment=none flags=0",
            "LSSharedFileListSetAuthorization list=com.apple.LSSharedFileList.GlobalLoginItems authorization=some",
            "LSSharedFileListInsertItemURL list=com.apple.LSSharedFileList.GlobalLoginItems "
            "after=kLSSharedFileListItemLast name=none icon=none url=%s set=none clear=none" % APP,
            "CFRelease item %s" % APP,
            "AuthorizationFree flags=0",
            "CFRelease url %s" % APP,
            "CFRelease list com.apple.LSSharedFileList.GlobalLoginItems",
            "CFPreferencesSetValue key=Server value=%s application=com.velmora.client "
            "user=kCFPreferencesAnyUser host=kCFPreferencesCurrentHost" % SERVER,
            "CFPreferencesSetValue key=LocationId value=RozeZed application=com.velmora.client "
            "user=kCFPreferencesAnyUser host=kCFPreferencesCurrentHost",
            "CFPreferencesSynchronize application=com.velmora.client "
            "user=kCFPreferencesAnyUser host=kCFPreferencesCurrentHost",
        ])

    def test_each_failing_step_prints_its_lines_and_the_run_goes_on(self):
        cases = [
            ("LSSharedFileListCreate", [NO_LIST, SET_SERVER, SET_LOCATION, WROTE, FINISHED], False, True),
            ("AuthorizationCreate", [NOT_AUTHORIZED] + NOT_ADDED + [SET_SERVER, SET_LOCATION, WROTE, FINISHED], False, True),
            ("LSSharedFileListInsertItemURL", NOT_ADDED + [SET_SERVER, SET_LOCATION, WROTE, FINISHED], False, True),
            ("CFURLCreateWithFileSystemPath", NOT_ADDED + [SET_SERVER, SET_LOCATION, WROTE, FINISHED], False, True),
            ("CFPreferencesSynchronize", [ADDED, SET_SERVER, SET_LOCATION, NOT_WRITTEN, FINISHED], True, False),
            ("AuthorizationCreate,CFPreferencesSynchronize",
             [NOT_AUTHORIZED] + NOT_ADDED + [SET_SERVER, SET_LOCATION, NOT_WRITTEN, FINISHED], False, False),
        ]
        for failing, lines, item_added, stored in cases:
            with self.subTest(failing=failing):
                run = run_tool("VelmoraSet", [APP, SERVER, "Lab"], {"VLN_MACOS_FAIL": failing})
                self.assertEqual(run.status, 0)
                self.assertEqual(run.stdout, lines)
                self.assertEqual(run.read("login-items") is not None, item_added)
                self.assertEqual(run.read(PREFS + "LocationId"), "Lab" if stored else None)
                if failing != "LSSharedFileListCreate":
                    self.assertIn("CFRelease list com.apple.LSSharedFileList.GlobalLoginItems", run.calls)

    def test_values_are_stored_as_given(self):
        for server, location in [(SERVER, ""), ("", "Zürich Läb"), ("not a url", "  spaced  ")]:
            with self.subTest(server=server, location=location):
                run = run_tool("VelmoraSet", ["", server, location])
                self.assertEqual(run.status, 0)
                self.assertEqual(run.stdout, [ADDED, SET_SERVER, SET_LOCATION, WROTE, FINISHED])
                self.assertEqual(run.read(PREFS + "Server"), server)
                self.assertEqual(run.read(PREFS + "LocationId"), location)

    def test_an_argument_that_is_not_utf8_is_not_used(self):
        # (position of the bad argument, lines after the first, login item added, stored values)
        not_set_server = "Unable to set the Velmora Web Client application server system preference value."
        not_set_location = "Unable to set the Velmora Web Client application location system preference value."
        other = "https://other.example.edu:7773"
        cases = [
            (0, NOT_ADDED + [SET_SERVER, SET_LOCATION, WROTE, FINISHED], False, (other, "Lab")),
            (1, [not_set_server, SET_LOCATION, WROTE, FINISHED], True, (SERVER, "Lab")),
            (2, [SET_SERVER, not_set_location, WROTE, FINISHED], True, (other, "RozeZed")),
        ]
        for position, lines, added, (server, location) in cases:
            with self.subTest(position=position):
                first = run_tool("VelmoraSet", [APP, SERVER, "RozeZed"])
                os.remove(os.path.join(first.folder, "calls.log"))
                os.remove(os.path.join(first.folder, "login-items"))
                arguments = [APP, other, "Lab"]
                arguments[position] = b"/Applications/VL\xffWebClient.app" if position == 0 else b"Roz\xffZed"
                run = run_tool("VelmoraSet", arguments, folder=first.folder)
                self.assertEqual(run.status, 0)
                self.assertEqual(run.stdout[1 if position else 0:], lines)
                self.assertEqual(run.read("login-items") is not None, added)
                self.assertEqual(run.read(PREFS + "Server"), server)
                self.assertEqual(run.read(PREFS + "LocationId"), location)
                if position == 0:
                    # A path without text makes no URL; the list is still released.
                    self.assertFalse([c for c in run.calls if c.startswith("CFURLCreateWithFileSystemPath")])
                    self.assertFalse([c for c in run.calls if c.startswith("LSSharedFileListInsertItemURL")])
                    self.assertIn("CFRelease list com.apple.LSSharedFileList.GlobalLoginItems", run.calls)

if __name__ == "__main__":
    unittest.main()
