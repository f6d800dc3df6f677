// Assertion helper placed in front of every JScript test by run_script_tests.py.
// Each check prints a line only when it fails; done() prints the closing line that the
// runner requires.
var vlnPassed = 0, vlnFailed = 0;

function vlnShow(value) {
    if (value === undefined) return "undefined";
    if (value === null) return "null";
    if (typeof value === "string") return "\"" + value + "\"";
    if (typeof value === "object" || typeof value === "unknown") return "<object>";
    return String(value);
}

function vlnResult(name, ok, detail) {
    if (ok) {
        vlnPassed++;
    } else {
        vlnFailed++;
        WScript.Echo("FAIL: " + name + ": " + detail);
    }
}

function check(name, condition) {
    vlnResult(name, !!condition, "condition is false");
}

// Strict equality: 1 and "1" differ, undefined (Empty) and null differ.
function checkEqual(name, actual, expected) {
    vlnResult(name, actual === expected, "expected " + vlnShow(expected) + ", got " + vlnShow(actual));
}

// Runs fn and checks that it throws the COM error `number` (an HRESULT such as
// 0x8002000B) with this description (not compared when undefined).
function checkThrows(name, fn, number, description) {
    try {
        fn();
    } catch (e) {
        var detail = "";
        if (e.number !== (number | 0)) detail = "number " + (number | 0) + " expected, got " + e.number + " (" + e.description + ")";
        if (!detail && description !== undefined && e.description !== description)
            detail = "description \"" + description + "\" expected, got \"" + e.description + "\"";
        vlnResult(name, !detail, detail);
        return;
    }
    vlnResult(name, false, "no error thrown");
}

function done() {
    WScript.Echo(vlnPassed + " passed, " + vlnFailed + " failed");
}
