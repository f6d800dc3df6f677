// What the registry holds, read through the script host's own registry access (a wide
// reader that Kestrine plays no part in).
var registryShell = new ActiveXObject("WScript.Shell");

// Whether the value at `path` ("HKCU\...\Name", or a key's default value with a
// trailing backslash) is there.
function registryHolds(path) {
    try {
        registryShell.RegRead(path);
        return true;
    } catch (e) {
        return false;
    }
}
