#!/usr/bin/env python3
"""The web client as a process under Wine, driven from Linux: single instance, COM
registration, the command line, COM-only mode with a script client, a C++ COM client,
and the notification road end to end (window checked with xdotool, screenshot saved).

Run by ctest through run_with_peers.py --ztr; the stand-in browser control stands in
for the WebBrowser control (the WebBrowser class is pointed at it with TreatAs).

    shell_process_test.py --wine-run W --client EXE --probe EXE --browser DLL
                          --popup-client EXE --script JS --artefacts DIR [unittest args]
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../testing/win"))
from winedriver import Wine, ZtrPeer, windows_path  # noqa: E402

ARGS = None
WINE = None

TITLE = "Velmora WebClient"
CLSID = "{FB39E658-0F06-474F-B76F-6C48745CC2F9}"
LIBID = "{7E27C2C9-9B56-4E2D-AF3A-F9A00867FE4A}"
WEB_BROWSER_TREAT_AS = r"HKCR\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}\TreatAs"
STAND_IN = "{4C3B9F52-6A1E-4D7B-9E0F-2B8D5A7C1E36}"
SETTINGS = r"HKCU\SOFTWARE\Velmora"
ID_OPEN, ID_EXIT = 0xE101, 0xE141
WM_RBUTTONUP, WM_KEYDOWN, VK_RETURN, VK_UP = 0x205, 0x100, 0x0D, 0x26
ANOTHER_INSTANCE = 255


def type_library_platform(program):
    """The platform key a program registers its type library under: "win32" for a 32-bit
    program, "win64" for a 64-bit one, read from the machine field of its PE header."""
    with open(program, "rb") as f:
        header = f.read(4096)
    pe = int.from_bytes(header[0x3C:0x40], "little")
    assert header[pe:pe + 4] == b"PE\0\0", f"{program} is no Windows program"
    machine = int.from_bytes(header[pe + 4:pe + 6], "little")
    return {0x14C: "win32", 0x8664: "win64"}[machine]


class Browser:
    """The stand-in browser control's records and page commands."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vln-browser-")
        self.env = {"VLN_BROWSER_DIR": windows_path(self.folder)}

    def records(self, prefix=""):
        path = os.path.join(self.folder, "browser.log")
        if not os.path.exists(path):
            return []
        with open(path, encoding="latin-1") as f:
            lines = [line.rstrip("\r\n") for line in f]
        return [line[len(prefix):] for line in lines if line.startswith(prefix)]

    def page(self, *commands):
        finished = os.path.join(self.folder, "commands.tmp")
        with open(finished, "w") as f:
            f.writelines(c + "\n" for c in commands)
        os.replace(finished, os.path.join(self.folder, "commands.txt"))

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class ClientCase(unittest.TestCase):
    """Starts and ends web clients; every test leaves no client running."""

    def setUp(self):
        self.started = []
        self.browser = Browser()
        WINE.reg_delete(SETTINGS)
        WINE.reg_delete(r"HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run", "vlpopup")
        log = WINE.profile_file(".vlwebclient.log")
        if os.path.exists(log):
            os.remove(log)

    def tearDown(self):
        # A client that a failed test left running quits the normal way where it can:
        # a killed one would leave its class object registered with COM's service.
        hwnd = WINE.find_window(TITLE, 0)
        if hwnd and any(p.poll() is None for p in self.started):
            WINE.probe("command", hwnd, ID_EXIT)
        for process in self.started:
            try:
                process.wait(timeout=30)
            except Exception:
                process.kill()
                process.wait()
        WINE.reg_delete(SETTINGS)
        self.browser.remove()

    def start(self, *args, debug=True):
        env = dict(self.browser.env, VLWEBCLIENT_DEBUG="1" if debug else "0")
        process = WINE.start(ARGS.client, *args, env=env)
        self.started.append(process)
        return process

    def main_window(self):
        hwnd = WINE.find_window(TITLE)
        self.assertIsNotNone(hwnd, "the main window exists")
        return hwnd

    def quit_and_wait(self, process, hwnd):
        """Quit as the tray menu's command does; answers the seconds until the process ended."""
        quit_at = time.monotonic()
        self.assertEqual(0, WINE.probe("command", hwnd, ID_EXIT)[0])
        code = process.wait(timeout=60)
        self.assertEqual(0, code)
        return time.monotonic() - quit_at

    def log(self):
        path = WINE.profile_file(".vlwebclient.log")
        with open(path, encoding="latin-1") as f:
            return f.read()


class Registration(ClientCase):
    def register(self, *args):
        return WINE.run(ARGS.client, "/RegServer", *args)[0]

    def class_keys(self):
        return WINE.reg("query", rf"HKCR\CLSID\{CLSID}", "/s")[1]

    def test_regserver_writes_the_class_entries_and_unregserver_removes_them(self):
        self.assertEqual(0, self.register())
        expected = {
            (r"HKCR\Velmora.Popup", None): "Popup Class",
            (r"HKCR\Velmora.Popup\CLSID", None): CLSID,
            (r"HKCR\Velmora.Popup\CurVer", None): "Velmora.Popup.1",
            (r"HKCR\Velmora.Popup.1", None): "Popup Class",
            (r"HKCR\Velmora.Popup.1\CLSID", None): CLSID,
            (rf"HKCR\CLSID\{CLSID}", None): "Popup Class",
            (rf"HKCR\CLSID\{CLSID}", "AppID"): "{F9E0AA7D-0F44-4F14-BB35-6422D96CC352}",
            (rf"HKCR\CLSID\{CLSID}\ProgID", None): "Velmora.Popup.1",
            (rf"HKCR\CLSID\{CLSID}\VersionIndependentProgID", None): "Velmora.Popup",
            (rf"HKCR\CLSID\{CLSID}\LocalServer32", None): windows_path(ARGS.client),
            (rf"HKCR\CLSID\{CLSID}\TypeLib", None): LIBID,
            (rf"HKCR\TypeLib\{LIBID}\1.0", None): "Velmora Client Popup 1.0 Type Library",
        }
        for (key, name), value in expected.items():
            self.assertEqual(value, WINE.reg_value(key, name), f"{key} {name or '(Default)'}")
        self.assertTrue(WINE.reg_key_exists(rf"HKCR\CLSID\{CLSID}\Programmable"))
        platform = type_library_platform(ARGS.client)
        other = {"win32": "win64", "win64": "win32"}[platform]
        self.assertEqual(windows_path(ARGS.client), WINE.reg_value(rf"HKCR\TypeLib\{LIBID}\1.0\409\{platform}"))
        self.assertEqual(windows_path(ARGS.client), WINE.reg_value(rf"HKCR\TypeLib\{LIBID}\1.0\0\{platform}"),
                         "found for the neutral locale too")
        for lcid in ("409", "0"):
            self.assertFalse(WINE.reg_key_exists(rf"HKCR\TypeLib\{LIBID}\1.0\{lcid}\{other}"),
                             f"nothing under {other} from a {platform} program")
        first = self.class_keys()

        self.assertEqual(0, self.register(), "registering twice")
        self.assertEqual(first, self.class_keys(), "gives the same keys")

        self.assertEqual(0, WINE.run(ARGS.client, "/UnregServer")[0])
        for key in (r"HKCR\Velmora.Popup", r"HKCR\Velmora.Popup.1", rf"HKCR\CLSID\{CLSID}", rf"HKCR\TypeLib\{LIBID}"):
            self.assertFalse(WINE.reg_key_exists(key), key)
        self.assertTrue(WINE.reg_key_exists(r"HKCR\CLSID"), "the CLSID key itself stays")

        self.assertEqual(0, self.register("/NoTrayIcon"), "a later switch does not hide RegServer")
        self.assertEqual("Popup Class", WINE.reg_value(r"HKCR\Velmora.Popup"))


class CommandLine(ClientCase):
    def run_and_quit(self, *args):
        process = self.start(*args)
        hwnd = self.main_window()
        self.quit_and_wait(process, hwnd)

    def test_server_switch_takes_the_rest_of_the_line(self):
        self.run_and_quit("/ZTR", "host", "/LocationID", "Lab")
        self.assertEqual("host /LocationID Lab", WINE.reg_value(SETTINGS, "Server"), "saved at exit")
        self.assertEqual("", WINE.reg_value(SETTINGS, "LocationId"))
        self.assertIn("ZTR: host /LocationID Lab", self.log())

    def test_location_before_server_sets_both(self):
        peer = ZtrPeer(secure=False)
        self.run_and_quit("/LocationID", "Lab", "/ZTR", peer.url)
        self.assertEqual(peer.url, WINE.reg_value(SETTINGS, "Server"))
        self.assertEqual("Lab", WINE.reg_value(SETTINGS, "LocationId"))
        self.assertEqual("register", peer.requests()[0]["command"])
        self.assertEqual("Lab", peer.requests()[0]["locationId"])
        self.assertEqual("unregister", peer.commands()[-1])

    def test_no_tray_icon_in_any_case(self):
        for args, present in ((["/nOtRaYiCoN"], "present=0"), ([], "present=1")):
            process = self.start(*args, "/ZTR", "host")
            hwnd = self.main_window()
            self.assertEqual(present, WINE.probe("trayicon", hwnd, 101)[1], args)
            self.quit_and_wait(process, hwnd)

    def test_help_shows_the_usage_box_and_the_program_goes_on(self):
        process = self.start("/?", "/ZTR", "host")
        box = WINE.find_window("Command-Line Help")
        self.assertIsNotNone(box)
        controls = WINE.probe("controls", box)[1]
        self.assertIn("To start program:", controls)
        self.assertIn("vlpopup [/NoTrayIcon] /ZTR <url> /LocationID <location>", controls)
        self.assertIsNone(WINE.find_window(TITLE, 0), "the program waits for the box")
        WINE.probe("press", box, 1)
        hwnd = self.main_window()
        self.quit_and_wait(process, hwnd)
        self.assertEqual("https://host:7773", WINE.reg_value(SETTINGS, "Server"), "the scan went on after the box")


class ComServer(ClientCase):
    @classmethod
    def setUpClass(cls):
        assert WINE.run(ARGS.client, "/RegServer")[0] == 0

    def script(self):
        code, out = WINE.run("cscript", "//nologo", windows_path(ARGS.script), timeout=120)
        return out

    def test_second_instance_exits_255_whatever_its_switches(self):
        first = self.start("/NoTrayIcon", "/ZTR", "host")
        hwnd = self.main_window()
        for args in ([], ["/RegServer"], ["/UnregServer"], ["/Automation"], ["/ZTR", "other", "/NoTrayIcon"],
                     ["-Embedding"]):
            self.assertEqual(ANOTHER_INSTANCE, WINE.run(ARGS.client, *args)[0], args)
        self.assertTrue(WINE.reg_key_exists(rf"HKCR\CLSID\{CLSID}"), "the second /UnregServer did nothing")
        self.assertIsNone(first.poll())
        self.quit_and_wait(first, hwnd)
        self.assertEqual("https://host:7773", WINE.reg_value(SETTINGS, "Server"), "only the first one's settings")

    def test_automation_serves_scripts_and_ends_after_the_last_object(self):
        process = self.start("/Automation")
        self.assertIsNone(WINE.find_window(TITLE, 3000), "no window in COM-only mode")
        time.sleep(6)
        self.assertIsNone(process.poll(), "runs on while no object was created and released")

        out = self.script()
        released_at = time.monotonic()
        self.assertRegex(out, r"\b\d+ passed, 0 failed\b", out)
        self.assertNotIn("FAIL", out)
        time.sleep(1)
        self.assertIsNone(process.poll(), "the shutdown time-out has not passed yet")
        self.assertEqual(0, process.wait(timeout=60))
        print(f"\n  /Automation ended {time.monotonic() - released_at:.1f} s after the last Popup was released",
              file=sys.stderr)
        self.assertEqual([], self.browser.records(), "no view")
        self.assertFalse(os.path.exists(WINE.profile_file(".vlwebclient.log")), "no controller, no log")

    def test_cpp_client_reaches_sinks_and_closes_only_the_clients_window(self):
        peer = ZtrPeer(secure=False)
        process = self.start("/NoTrayIcon", "/ZTR", peer.url)
        hwnd = self.main_window()
        WINE.probe("command", hwnd, ID_OPEN)
        self.assertTrue(WINE.wait_until(lambda: (WINE.window_state(hwnd) or {}).get("visible") == 1))
        code, out = WINE.run(ARGS.popup_client, env={"VLN_CLIENT_WINDOW": str(hwnd)})
        self.assertEqual(0, code, out)
        self.assertIn("[  PASSED  ] 2 tests", out)
        self.assertEqual(0, WINE.window_state(hwnd)["visible"], "hidden by DoEvent(1)")
        self.quit_and_wait(process, hwnd)


class Notification(ClientCase):
    @classmethod
    def setUpClass(cls):
        assert WINE.run("regsvr32", "/s", windows_path(ARGS.browser))[0] == 0
        WINE.reg_set(WEB_BROWSER_TREAT_AS, None, STAND_IN)

    @classmethod
    def tearDownClass(cls):
        WINE.reg_delete(WEB_BROWSER_TREAT_AS)

    def user_opens(self, address):
        self.browser.page("complete " + address)
        self.assertTrue(WINE.wait_until(lambda: "complete " + address in self.browser.records()))

    def test_new_jobs_bring_the_window_forward_on_the_servers_pages(self):
        peer = ZtrPeer(secure=True)
        WINE.reg_set(SETTINGS, "Server", peer.url)
        WINE.reg_set(SETTINGS, "LocationId", "Library")
        WINE.reg_set(SETTINGS, "CAFile", peer.ca)
        # An id with a blank, an ampersand and a hash must reach the pages as one value.
        peer.script("xclient:LAB 07&x#1", "ok", "jobs")
        popup_page = peer.url + "/action/user/UserPopupAction?locationId=Library&client=LAB+07%26x%231"

        decoy = WINE.start(ARGS.probe, "decoy", "Decoy window", "120")
        self.addCleanup(decoy.wait)
        self.addCleanup(decoy.kill)
        WINE.find_window("Decoy window")
        process = self.start()
        hwnd = self.main_window()

        self.assertTrue(WINE.wait_until(lambda: popup_page in self.browser.records("navigate2 "), seconds=40),
                        self.browser.records())
        state = WINE.wait_until(lambda: (lambda s: s if s and s["visible"] and s["foreground"] else None)(
            WINE.window_state(hwnd)))
        self.assertTrue(state, "visible and in front")
        self.assertEqual((955, 695), (state["width"], state["height"]))
        code, xid = WINE.x("xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$")
        self.assertEqual(0, code, "xdotool finds the window on the display")
        xid = xid.split()[0]
        self.assertIn("Geometry: 955x695", WINE.x("xdotool", "getwindowgeometry", xid)[1])
        self.assertEqual(xid, WINE.x("xdotool", "getwindowfocus")[1], "the X focus is the client's window")
        WINE.wait_until(lambda: any(r.startswith("complete " + popup_page) for r in self.browser.records()))
        time.sleep(0.5)
        self.assertTrue(WINE.screenshot(os.path.join(ARGS.artefacts, "notification.png")))

        # On the job selection page: that page again, without query.
        self.user_opens(peer.url + "/action/user/UserPrintJobSelectionAction?page=2")
        peer.script("jobs")
        job_page = peer.url + "/action/user/UserPrintJobSelectionAction"
        self.assertTrue(WINE.wait_until(lambda: self.browser.records("navigate2 ")[-1] == job_page))

        # On another page of the server: the page stays, the status bar tells.
        self.user_opens(peer.url + "/action/user/UserAccountAction")
        navigations = len(self.browser.records("navigate2 "))
        peer.script("jobs")
        self.assertTrue(WINE.wait_until(
            lambda: WINE.probe("statustext", hwnd)[1] == "You have new print jobs"))
        self.assertEqual(navigations, len(self.browser.records("navigate2 ")))
        self.assertTrue(WINE.screenshot(os.path.join(ARGS.artefacts, "status-text.png")))

        # Quit from the tray menu: the last item, chosen with the keyboard.
        self.assertEqual("present=1", WINE.probe("trayicon", hwnd, 101)[1])
        WINE.probe("tray", hwnd, 101, WM_RBUTTONUP)
        code, menu = WINE.probe("findclass", "#32768", 10000)
        self.assertEqual(0, code, "the tray menu opens")
        quit_at = time.monotonic()
        WINE.probe("post", menu, WM_KEYDOWN, VK_UP, 0)
        WINE.probe("post", menu, WM_KEYDOWN, VK_RETURN, 0)
        self.assertEqual(0, process.wait(timeout=60))
        print(f"\n  the client ended {time.monotonic() - quit_at:.1f} s after Quit", file=sys.stderr)
        requests = peer.requests()
        self.assertEqual("unregister", requests[-1]["command"])
        self.assertEqual("LAB 07&x#1", requests[-1]["client"], "the id the server gave")
        self.assertEqual("present=0", WINE.probe("trayicon", hwnd, 101)[1], "icon removed")
        self.assertEqual(peer.url, WINE.reg_value(SETTINGS, "Server"), "settings saved")
        self.assertIn("Refreshing view", self.log())


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "client", "probe", "browser", "popup-client", "script", "artefacts"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    if "VLN_PEERS_FILE" not in os.environ:
        sys.exit("run through testing/peers/run_with_peers.py --ztr")
    WINE = Wine(ARGS.wine_run, ARGS.probe)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
