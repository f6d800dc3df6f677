// Velmora.Popup from a script host, created by ProgID and served by a running web
// client. Ends with the line "N passed, M failed"; a missing line is a failure.
var passed = 0, failed = 0;
function check(name, condition) {
    if (condition) {
        passed++;
    } else {
        failed++;
        WScript.Echo("FAIL " + name);
    }
}

try {
    var popup = new ActiveXObject("Velmora.Popup");
    check("HWND starts at 0", popup.HWND === 0);
    popup.HWND = 123456;
    check("HWND returns what was put", popup.HWND === 123456);
    popup.HWND = -42;
    check("a negative HWND is kept", popup.HWND === -42);

    check("DoEvent(2) returns nothing", popup.DoEvent(2) === undefined);
    popup.HWND = 0;
    check("DoEvent(1) without a window returns nothing", popup.DoEvent(1) === undefined);
    popup.HWND = 0x7FFFFFF0;
    check("DoEvent(1) with a window of no process is harmless", popup.DoEvent(1) === undefined);

    var other = new ActiveXObject("Velmora.Popup.1");
    check("each object keeps its own HWND", other.HWND === 0 && popup.HWND === 0x7FFFFFF0);

    var caught = false;
    try {
        popup.NoSuchMember();
    } catch (e) {
        caught = true;
    }
    check("an unknown member is an error", caught);
    other = null;
    popup = null;
    CollectGarbage();
} catch (e) {
    failed++;
    WScript.Echo("FAIL unexpected error: " + e.message);
}
WScript.Echo(passed + " passed, " + failed + " failed");
