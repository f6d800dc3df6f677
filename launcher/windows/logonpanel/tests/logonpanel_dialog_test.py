#!/usr/bin/env python3
"""logonpanel.exe on the rig's display, driven from Linux: what the dialog shows for the
Winlogon values (read and written with reg.exe in the 64-bit view, which Windows reads),
a screenshot, and what OK and Cancel leave in the registry."""
import argparse
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testing", "win"))
from winedriver import Wine, windows_path  # noqa: E402

ARGS = None
WINE = None
KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Winlogon"
TITLE = "Logon Panel"


def reg_get(name):
    code, out = WINE.reg("query", KEY, "/v", name, "/reg:64")
    if code != 0:
        return None
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1] == "REG_SZ":
            return parts[2] if len(parts) == 3 else ""
    return None


def reg_set(name, value):
    if value is None:
        WINE.reg("delete", KEY, "/v", name, "/f", "/reg:64")
    else:
        assert WINE.reg("add", KEY, "/v", name, "/d", value, "/f", "/reg:64")[0] == 0, name


def reg_get_whole(*names):
    """The REG_SZ values as stored (None when absent), read from one export of the key
    (UTF-16), so that characters beyond the console's code page come back as they are:
    one value, or a tuple for several names."""
    exported = os.path.join(ARGS.artefacts, "winlogon-values.reg")
    os.makedirs(ARGS.artefacts, exist_ok=True)
    if os.path.exists(exported):
        os.remove(exported)
    assert WINE.reg("export", KEY, windows_path(exported), "/reg:64", "/y")[0] == 0
    with open(exported, "rb") as f:
        text = f.read().decode("utf-16")
    values = []
    for name in names:
        prefix = '"%s"="' % name
        found = [line[len(prefix):-1].replace('\\"', '"').replace("\\\\", "\\")
                 for line in text.splitlines() if line.startswith(prefix) and line.endswith('"')]
        values.append(found[0] if found else None)
    return values[0] if len(names) == 1 else tuple(values)


def wide_text(hwnd, control):
    code, out = WINE.probe("wtext", hwnd, control)
    assert code == 0, control
    return bytes.fromhex(out).decode("utf-8")


def set_wide_text(hwnd, control, text):
    assert WINE.probe("wsettext", hwnd, control, text.encode("utf-8").hex())[0] == 0, control


def type_wide_text(hwnd, control, text):
    """Puts the text into the box as typing or pasting does (the box's limit applies)."""
    assert WINE.probe("wtype", hwnd, control, text.encode("utf-8").hex())[0] == 0, control


def controls(hwnd):
    """id -> (class, enabled, checked, text) of the dialog's controls."""
    return {c[0]: c[1:] for c in WINE.controls(hwnd)}


class Dialog(unittest.TestCase):
    # The whole key as it was before the run, put back after each case by one import
    # (each reg.exe run takes a while). The file goes when the run ends: one left by a run
    # that was ended half-way holds the key as it was before that run.
    @classmethod
    def setUpClass(cls):
        stale = WINE.find_window(TITLE, 0)  # a dialog left by a run that was ended half-way
        if stale:
            WINE.probe("press", stale, 2)
            assert WINE.probe("wait-gone", stale, 30000)[0] == 0
        os.makedirs(ARGS.artefacts, exist_ok=True)
        cls.saved = os.path.join(ARGS.artefacts, "winlogon-saved.reg")
        if os.path.exists(cls.saved):
            cls.put_back()
        else:
            assert WINE.reg("export", KEY, windows_path(cls.saved), "/reg:64", "/y")[0] == 0

    @classmethod
    def tearDownClass(cls):
        os.remove(cls.saved)

    @classmethod
    def put_back(cls):
        WINE.reg("delete", KEY, "/f", "/reg:64")
        assert WINE.reg("import", windows_path(cls.saved), "/reg:64")[0] == 0

    def tearDown(self):
        self.put_back()

    def open(self):
        process = WINE.start(ARGS.program)
        # A case that failed half-way leaves no dialog for the next one to find.
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        hwnd = WINE.find_window(TITLE, 60000)
        self.assertIsNotNone(hwnd, "the dialog came up")
        return process, hwnd

    def test_shows_the_values_and_ok_writes_them(self):
        for name, value in (("Shell", r"C:\other\shell.exe"), ("AutoAdminLogon", "0"), ("DefaultDomainName", "LAB"),
                            ("DefaultUserName", "kiosk"), ("DefaultPassword", "old-secret"),
                            ("DontDisplayLastUserName", "1"), ("LegalNoticeCaption", "Notice"),
                            ("LegalNoticeText", "Authorised use only")):
            reg_set(name, value)
        process, hwnd = self.open()
        shown = controls(hwnd)
        self.assertEqual(("Button", True, 1, "Use Quillon as Windows Desktop Shell"), shown[1005])
        self.assertEqual((0, "visible=0"), WINE.probe("visible", hwnd, 1005), "the shell box is not shown")
        self.assertEqual((0, "visible=1"), WINE.probe("visible", hwnd, 1001))
        self.assertEqual(("Button", True, 0, "Enable automatic logon"), shown[1001])
        self.assertEqual((True, "LAB"), (shown[1002][1], shown[1002][3]))
        self.assertEqual("kiosk", shown[1003][3])
        self.assertEqual("", shown[1004][3], "the stored password is never shown")
        self.assertEqual("OK", shown[1][3])
        self.assertEqual("Cancel", shown[2][3])
        self.assertTrue(WINE.screenshot(os.path.join(ARGS.artefacts, "logonpanel.png")))

        WINE.probe("click", hwnd, 1001)
        WINE.probe("settext", hwnd, 1003, "station7")
        WINE.probe("press", hwnd, 1)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual('"%s" station-start' % windows_path(ARGS.program), reg_get("Shell"))
        self.assertEqual("1", reg_get("AutoAdminLogon"))
        self.assertEqual("0", reg_get("DontDisplayLastUserName"))
        self.assertEqual("", reg_get("LegalNoticeCaption"))
        self.assertEqual("", reg_get("LegalNoticeText"))
        self.assertEqual("LAB", reg_get("DefaultDomainName"))
        self.assertEqual("station7", reg_get("DefaultUserName"))
        self.assertEqual("old-secret", reg_get("DefaultPassword"), "an empty box keeps the stored password")

    def test_names_beyond_the_code_page_are_shown_and_written_back_whole(self):
        domain, user, typed = "\u0141AB-\u03a9", "\u0141ukasz \u738b", "Zo\u00eb \u03a9mega \u738b"
        reg_set("DefaultDomainName", domain)
        reg_set("DefaultUserName", user)
        self.assertEqual(user, reg_get_whole("DefaultUserName"), "the value as the test stored it")
        process, hwnd = self.open()
        self.assertEqual(domain, wide_text(hwnd, 1002))
        self.assertEqual(user, wide_text(hwnd, 1003))
        set_wide_text(hwnd, 1003, typed)
        self.assertEqual(typed, wide_text(hwnd, 1003), "the box keeps what was typed")
        WINE.probe("press", hwnd, 1)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual(domain, reg_get_whole("DefaultDomainName"), "written back untouched")
        self.assertEqual(typed, reg_get_whole("DefaultUserName"))

    def test_boxes_take_no_more_than_is_stored(self):
        # 300 characters typed or pasted into each box: it keeps the first 255, which OK
        # stores whole. (The password cannot be stored under Wine: its box is only read.)
        long_text = {1002: "D\u0141" * 150, 1003: "u\u738b" * 150, 1004: "p\u03a9" * 150}
        reg_set("DefaultDomainName", "")
        reg_set("DefaultUserName", "")
        process, hwnd = self.open()
        for control, text in long_text.items():
            self.assertEqual(300, len(text))
            type_wide_text(hwnd, control, text)
            self.assertEqual(text[:255], wide_text(hwnd, control), control)
        set_wide_text(hwnd, 1004, "")
        WINE.probe("press", hwnd, 1)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual((long_text[1002][:255], long_text[1003][:255]),
                         reg_get_whole("DefaultDomainName", "DefaultUserName"))

    def test_longer_text_is_refused_with_a_message_not_stored_cut(self):
        # Text past the boxes' limit (longer values as stored, a program's WM_SETTEXT): OK
        # names the first box that holds too much, writes nothing and keeps the dialog.
        text = "\u0141" + "x" * 299
        reg_set("DefaultDomainName", text)
        reg_set("DefaultUserName", text)
        reg_set("DefaultPassword", None)
        process, hwnd = self.open()
        set_wide_text(hwnd, 1004, text)
        for control, name in ((1002, "domain"), (1003, "user name"), (1004, "password")):
            self.assertEqual(text, wide_text(hwnd, control), "%s shown whole" % name)
            WINE.probe("press", hwnd, 1)
            box = WINE.find_window("Error", 30000)
            self.assertIsNotNone(box, name)
            self.assertEqual("The %s is longer than 255 characters. Shorten it, then press OK again." % name,
                             WINE.message_text(box))
            WINE.probe("press", box, 1)
            self.assertEqual(0, WINE.probe("wait-gone", box, 30000)[0])
            self.assertIsNone(process.poll(), "the dialog stays open")
            set_wide_text(hwnd, control, "short")
        WINE.probe("press", hwnd, 2)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual((text, text), reg_get_whole("DefaultDomainName", "DefaultUserName"))
        self.assertIsNone(reg_get("DefaultPassword"))

    def test_explorer_in_any_case_is_explorer(self):
        reg_set("Shell", "EXPLORER.EXE")
        reg_set("AutoAdminLogon", "1")
        process, hwnd = self.open()
        shown = controls(hwnd)
        self.assertEqual(0, shown[1005][2])
        self.assertEqual(1, shown[1001][2])
        WINE.probe("press", hwnd, 1)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual("explorer.exe", reg_get("Shell"))

    def test_cancel_writes_nothing(self):
        reg_set("Shell", "explorer.exe")
        reg_set("DefaultUserName", "kiosk")
        process, hwnd = self.open()
        WINE.probe("settext", hwnd, 1003, "someone else")
        WINE.probe("click", hwnd, 1001)
        WINE.probe("press", hwnd, 2)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual("kiosk", reg_get("DefaultUserName"))
        self.assertEqual("explorer.exe", reg_get("Shell"))

    def test_a_password_the_system_does_not_keep_is_reported(self):
        # Wine keeps no LSA secrets: the password cannot be stored, which the dialog says,
        # and nothing is written (the dialog stays for another try or Cancel).
        reg_set("AutoAdminLogon", "0")
        reg_set("DefaultPassword", None)
        process, hwnd = self.open()
        WINE.probe("click", hwnd, 1001)
        WINE.probe("settext", hwnd, 1004, "s3cret")
        WINE.probe("press", hwnd, 1)
        box = WINE.find_window("Error", 30000)
        self.assertIsNotNone(box)
        self.assertEqual("Could not store the automatic logon password!", WINE.message_text(box))
        WINE.probe("press", box, 1)
        self.assertEqual(0, WINE.probe("wait-gone", box, 30000)[0])
        self.assertIsNone(process.poll(), "the dialog stays open")
        WINE.probe("press", hwnd, 2)
        self.assertEqual(0, process.wait(timeout=60))
        self.assertEqual("0", reg_get("AutoAdminLogon"))
        self.assertIsNone(reg_get("DefaultPassword"), "never written in clear")

    def test_without_the_key_the_program_says_so_and_ends(self):
        WINE.reg("delete", KEY, "/f", "/reg:64")  # tearDown puts it back
        process = WINE.start(ARGS.program)
        box = WINE.find_window("Error", 60000)
        self.assertIsNotNone(box)
        self.assertEqual("Could not access the Windows Logon settings!", WINE.message_text(box))
        WINE.probe("press", box, 1)
        self.assertEqual(0, process.wait(timeout=60))


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "program", "probe", "artefacts"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    WINE = Wine(ARGS.wine_run, ARGS.probe)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
