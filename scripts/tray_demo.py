#!/usr/bin/env python3
"""The main job with the real tray client (run.sh --tray): starts vlwebclient.exe under
Wine on the rig's Xvfb display against the stand-in ZTR server (run_with_peers.py --ztr
with jobs waiting), waits until the window comes forward on the job-release page,
writes a screenshot, quits through the tray menu's command and shows what the server
received and the client's log.

Wine cannot render web pages here (no Gecko), so the WebBrowser class is pointed at the
stand-in browser control for the run (it shows the address it was sent to); the
pointer is removed at the end.

    tray_demo.py <wine-run> <build-folder> <screenshot.png>
"""
import os
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "testing", "win"))
from winedriver import Wine, ZtrPeer, windows_path  # noqa: E402

TITLE = "Velmora WebClient"
SETTINGS = r"HKCU\SOFTWARE\Velmora"
TREAT_AS = r"HKCR\CLSID\{8856F961-340A-11D0-A96B-00C04FD705A2}\TreatAs"
STAND_IN = "{4C3B9F52-6A1E-4D7B-9E0F-2B8D5A7C1E36}"
ID_EXIT = 0xE141


def main():
    wine_run, build, screenshot = sys.argv[1:4]
    client = os.path.join(build, "client/popup/windows/vlwebclient.exe")
    tests = os.path.join(build, "client/popup/windows/tests")
    wine = Wine(wine_run, os.path.join(tests, "winprobe.exe"))
    peer = ZtrPeer(secure=True)
    browser_dir = tempfile.mkdtemp(prefix="vln-demo-browser-")

    print(f"== settings: Server {peer.url}, LocationId Library, CAFile (the stand-in's test CA)")
    wine.reg_set(SETTINGS, "Server", peer.url)
    wine.reg_set(SETTINGS, "LocationId", "Library")
    wine.reg_set(SETTINGS, "CAFile", peer.ca)
    wine.run("regsvr32", "/s", windows_path(os.path.join(tests, "vlnbrowser.dll")))
    wine.reg_set(TREAT_AS, None, STAND_IN)
    status = 1
    process = None
    try:
        print("== vlwebclient.exe (tray client) on display", wine.display)
        process = wine.start(client, env={"VLWEBCLIENT_DEBUG": "1", "VLN_BROWSER_DIR": windows_path(browser_dir)})
        hwnd = wine.find_window(TITLE, 20000)
        forward = wine.wait_until(lambda: (lambda s: s if s and s["visible"] and s["foreground"] else None)(
            wine.window_state(hwnd) if hwnd else None), seconds=60)
        if not forward:
            print("the window did not come forward")
            return 1
        print(f"window forward: {forward['width']}x{forward['height']} at {forward['x']},{forward['y']}")
        with open(os.path.join(browser_dir, "browser.log")) as f:
            opened = [line.split(" ", 1)[1].strip() for line in f if line.startswith("navigate2 ")]
        print("page opened:", opened[-1] if opened else "(none)")
        time.sleep(1)
        if wine.screenshot(screenshot):
            print("screenshot:", screenshot)
        wine.probe("command", hwnd, ID_EXIT)  # the tray menu's "Quit"
        status = process.wait(timeout=60)
        print("== requests the server received")
        for request in peer.requests():
            print(request["raw"])
        print("== the client log (.vlwebclient.log in the Wine user profile)")
        with open(wine.profile_file(".vlwebclient.log"), encoding="latin-1") as f:
            print(f.read())
        return status
    finally:
        if process and process.poll() is None:
            process.kill()
        wine.reg_delete(TREAT_AS)
        wine.reg_delete(SETTINGS)


if __name__ == "__main__":
    sys.exit(main())
