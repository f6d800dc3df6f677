#!/usr/bin/env python3
"""Start.exe driven as a user runs it: from a node folder whose wrapper.exe is the tests'
stand-in (it records how it was started and exits or sleeps as told), with Start.exe
itself in another folder that holds a decoy wrapper.exe. Each message box is found on
the rig's display, its text read and its OK button pressed."""
import argparse
import os
import shutil
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "testing", "win"))
from winedriver import Wine  # noqa: E402

ARGS = None
WINE = None

INSTALL_FAILURE = (
    "The VL-4 install service operation did not complete as expected.\n\n"
    "This indicates one of the following:\n"
    "1. You are not logged in as a user with administrator privileges, and therefore\n"
    "    cannot control services.\n\n"
    "2. The Windows service database is locked, perhaps because you have the Services\n"
    "    Control Panel window open.\n\n"
    "3. The .conf file does not have a valid Java program path. The default\n"
    "    location is ..\\jre. Use any text editor to input the path, or re-install\n"
    "    from the original installer to recover the ..\\jre directory.\n\n"
    "4. Or, your installation simply failed, and you should reinstall.\n\n"
    "Please contact your support representative for assistance.\n"
    "Win32 error code is {}.")
START_FAILURE = (
    "The VL-4 start service operation did not complete as expected.\n\n"
    "This indicates one of the following:\n"
    "1. The VL-4 service may already be running, or network ports that it\n"
    "    requires (TCP 7767-7773) may be in use by another application.\n\n"
    "2. You are not logged in as a user with administrator privileges, and therefore\n"
    "    cannot control services.\n\n"
    "3. '.\\Start --install' has not been run to install the VL-4 service.\n"
    "    Run '.\\Start --install' to install the Windows service, or use '.\\Start --console' to\n"
    "    run VL-4 in a console window.\n\n"
    "4. The .conf file does not have a valid Java program path. The default\n"
    "    location is ..\\jre. Use any text editor to input the path, or re-install\n"
    "    from the original installer to recover the ..\\jre directory.\n\n"
    "5. Or, your installation simply failed, and you should reinstall.\n\n"
    "Please contact your support representative for assistance.\n"
    "Win32 error code is {}.")
USAGE = (
    ".\\Start [--start] [.conf_filename]\tStarts the VL-4 service (default action).\n"
    ".\\Start --install [.conf_filename]\tInstalls the VL-4 service.\n"
    ".\\Start --console [.conf_filename]\tRuns the VL-4 service in a console window.\n"
    + " " * 32 + "\tPress Ctrl+C to kill the process.\n\n"
    "Specify a filename after the operation to use a specific configuration file.\n"
    "The default if not given is:  ztr-agent.conf\n"
    "The .conf extension is optional.\n\n"
    "An error will occur if --start is used and the service is not already installed.\n"
    "However, '--install --start' may be used together to install and automatically start\n"
    "the service after successful installation.")
NO_SERVICE = "The requested VL-4 service is not installed.\nUse '--install' to install the service first."

EXIT_FAILED, EXIT_USAGE = 255, 254  # -1 and -2 as the process's exit code reaches Linux


class NodeFolder:
    """A node folder with the stand-in wrapper (unless left out) and its script."""

    def __init__(self, name, script, with_wrapper=True):
        self.path = os.path.join(ARGS.work, name)
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        if with_wrapper:
            shutil.copy(ARGS.wrapper, os.path.join(self.path, "wrapper.exe"))
        with open(os.path.join(self.path, "wrapper-script.txt"), "w") as f:
            f.writelines(line + "\n" for line in script)

    def records(self):
        try:
            with open(os.path.join(self.path, "wrapper-calls.txt"), encoding="utf-8") as f:
                return [line.rstrip("\n").split("\t") for line in f]
        except FileNotFoundError:
            return []

    def runs(self):
        """(module path, command line, console title) of every wrapper run."""
        return [tuple(r[1:]) for r in self.records() if r[0] == "run"]

    def command_lines(self):
        return [run[1] for run in self.runs()]


def run_start(folder, args, box=None, env=None):
    """Runs Start.exe in the folder; answers (exit code, box text or None, seconds)."""
    started = time.monotonic()
    process = WINE.start(ARGS.app_start, *args, cwd=folder.path, env=env)
    text = None
    if box:
        hwnd = WINE.find_window(box, 120000)
        if hwnd is not None:
            text = WINE.message_text(hwnd)
            WINE.probe("press", hwnd, 1)
    code = process.wait(timeout=180)
    return code, text, time.monotonic() - started


class StartFlow(unittest.TestCase):
    def check(self, name, args, script, box, box_text, code, command_lines, with_wrapper=True):
        folder = NodeFolder(name, script, with_wrapper)
        got_code, got_text, _ = run_start(folder, args, box)
        self.assertEqual(code, got_code, name)
        if box:
            self.assertEqual(box_text, got_text, name)
        self.assertEqual(command_lines, folder.command_lines(), name)
        for module, _, title in folder.runs():
            self.assertEqual(os.path.join(folder.path, "wrapper.exe").lower(),
                             module.replace("\\", "/").lower().removeprefix("z:"), "the node folder's wrapper")
            self.assertEqual("VL-4 Node", title)
        return folder

    def test_flows(self):
        q = "wrapper.exe --querysilent "
        cases = [
            # name, arguments, wrapper script, box caption, box text, exit code, wrapper command lines
            ("default", [], ["--querysilent exit 1", "--start exit 0"], None, None, 0,
             [q + "ztr-agent.conf", "wrapper.exe --start ztr-agent.conf"]),
            ("not-installed", [], ["--querysilent exit 0"], "No VL-4 Service", NO_SERVICE, EXIT_FAILED,
             [q + "ztr-agent.conf"]),
            ("install-start", ["--install", "--start"], ["--querysilent exit 0"], None, None, 0,
             [q + "ztr-agent.conf", "wrapper.exe --install ztr-agent.conf", "wrapper.exe --start ztr-agent.conf"]),
            ("install-capitals", ["--INSTALL"], ["--querysilent exit 0"], None, None, 0,
             [q + "ztr-agent.conf", "wrapper.exe --install ztr-agent.conf"]),
            ("already-installed", ["--install"], ["--querysilent exit 1"], None, None, 0, [q + "ztr-agent.conf"]),
            ("install-fails", ["--install", "node"], ["--querysilent exit 0", "--install exit 7"],
             "VL-4 Failed to Install", INSTALL_FAILURE.format(7), EXIT_FAILED,
             [q + "node.conf", "wrapper.exe --install node.conf"]),
            ("start-fails", ["a.conf.old", "--start"], ["--querysilent exit 5", "--start exit 3"],
             "VL-4 Failed to Start", START_FAILURE.format(3), EXIT_FAILED,
             [q + "a.conf.old", "wrapper.exe --start a.conf.old"]),
            ("start-wins", ["--console", "--start", "x"], ["--querysilent exit 1"], None, None, 0,
             [q + "x.conf", "wrapper.exe --start x.conf"]),
            ("help", ["--start", "-H"], [], "VL-4 Start Syntax", USAGE, EXIT_USAGE, []),
            ("long-help", ["--help"], [], "VL-4 Start Syntax", USAGE, EXIT_USAGE, []),
            # No wrapper in the node folder: the decoy beside Start.exe must not run.
            ("no-wrapper", [], [], "VL-4 Failed to Install", INSTALL_FAILURE.format(2), EXIT_FAILED, [], False),
        ]
        for name, args, script, box, text, code, lines, *rest in cases:
            with self.subTest(name):
                self.check(name, args, script, box, text, code, lines, *rest)

    def test_names_beyond_the_code_page(self):
        """The node folder is found as it is named, never as a look-alike folder beside it
        with a wrapper of its own; a command line that the code page cannot hold exactly
        is refused, never run as a look-alike configuration name."""
        q = "wrapper.exe --querysilent "
        # The decoy's runs would be recorded in the current folder too, under its own path.
        NodeFolder("node-Lukasz", [])
        self.check("node-\u0141ukasz", [], ["--querysilent exit 1", "--start exit 0"], None, None, 0,
                   [q + "ztr-agent.conf", "wrapper.exe --start ztr-agent.conf"])
        self.check("refused", ["\u0141odz"], ["--querysilent exit 1", "--start exit 0"], "VL-4 Start",
                   "The command line holds a character that the system code page cannot represent.", EXIT_FAILED, [])

    def test_console_is_not_waited_for(self):
        folder = NodeFolder("console", ["--querysilent exit 0", "--console sleep 20000"])
        code, _, _ = run_start(folder, ["--console", "x"])
        self.assertEqual(0, code)
        ended = folder.records()
        # The console run starts on its own time; it was started before Start ended.
        self.assertTrue(WINE.wait_until(lambda: len(folder.command_lines()) == 2, 30))
        self.assertEqual(["wrapper.exe --querysilent x.conf", "wrapper.exe --console x.conf"], folder.command_lines())
        self.assertNotIn(["ended --console"], ended, "Start ended while the console run went on")

    def test_without_a_display_the_boxes_do_not_wait(self):
        # A display that cannot be opened: nobody presses OK, and Start still ends.
        for name, args, script, code in (("headless-usage", ["--help"], [], EXIT_USAGE),
                                         ("headless-no-service", [], ["--querysilent exit 0"], EXIT_FAILED)):
            with self.subTest(name):
                folder = NodeFolder(name, script)
                self.assertEqual(code, run_start(folder, args, env={"DISPLAY": ":9999"})[0])

    def test_time_outs(self):
        # Each wait is measured from Start's start to its box; they run side by side.
        cases = [
            ("query-time-out", [], ["--querysilent sleep 35000 exit 1"], "No VL-4 Service", 30),
            ("install-time-out", ["--install"], ["--querysilent exit 0", "--install sleep 50000"],
             "Timeout on install", 45),
            ("start-time-out", [], ["--querysilent exit 1", "--start sleep 35000"], "Timeout on start", 30),
        ]
        results = {}

        def one(name, args, script, box):
            folder = NodeFolder(name, script)
            results[name] = run_start(folder, args, box)

        threads = [threading.Thread(target=one, args=case[:4]) for case in cases]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        texts = {"No VL-4 Service": NO_SERVICE,
                 "Timeout on install": "The VL-4 install service operation did not complete as expected.",
                 "Timeout on start": "The VL-4 start service operation did not complete as expected."}
        for name, _, _, box, floor in cases:
            code, text, seconds = results[name]
            with self.subTest(name):
                self.assertEqual(EXIT_FAILED, code)
                self.assertEqual(texts[box], text)
                self.assertGreaterEqual(seconds, floor)


def main():
    global ARGS, WINE
    parser = argparse.ArgumentParser()
    for name in ("wine-run", "start", "wrapper", "probe", "work"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    WINE = Wine(ARGS.wine_run, ARGS.probe)
    # Start.exe in a folder of its own with a decoy wrapper.exe beside it.
    app = os.path.join(ARGS.work, "app")
    shutil.rmtree(ARGS.work, ignore_errors=True)
    os.makedirs(app)
    ARGS.app_start = os.path.join(app, "Start.exe")
    shutil.copy(ARGS.start, ARGS.app_start)
    shutil.copy(ARGS.wrapper, os.path.join(app, "wrapper.exe"))
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
