// What the registry holds reaches the script as it is held: names and data that a wide
// writer (the script host's own registry access) stored with characters that code page
// 1252 lacks are read back exactly, never as the look-alikes they would narrow to (a
// full-width backslash as "\", a macron A as "A", an L with stroke as "L"). Replacement
// values of a registry script are stored exactly or refused, like every other write.
var E_INVALIDARG = 0x80070057;
var fullWidthBackslash = String.fromCharCode(0xFF3C);
var macronA = String.fromCharCode(0x100);
var strokeL = String.fromCharCode(0x141);
var keyName = "Software\\KestrineReadsTest";
var shell = new ActiveXObject("WScript.Shell");
var stored = "HKCU\\" + keyName + "\\";

function registryHas(name) { return registryHolds(stored + name); }

// A key that an earlier run left behind goes first.
var r = new ActiveXObject("Kestrine.Registry");
r.Open("HKCU", "Software");
try {
    r.DeleteSubKey("KestrineReadsTest");
} catch (e) {
}

var lookAlikePath = "C:\\App" + fullWidthBackslash + ".." + fullWidthBackslash + "x";
var userFolder = "C:\\Users\\" + strokeL + "ukasz";  // KX_READS_HOME, set by the test
shell.RegWrite(stored + "Path", lookAlikePath, "REG_SZ");
shell.RegWrite(stored + "Expanded", "%KX_READS_HOME%\\App", "REG_EXPAND_SZ");
shell.RegWrite(stored + "Acme", "plain", "REG_SZ");
shell.RegWrite(stored + macronA + "cme", "macron", "REG_SZ");
shell.RegWrite(stored + "Acme\\Kind", "plain", "REG_SZ");
shell.RegWrite(stored + macronA + "cme\\Kind", "macron", "REG_SZ");

r.Open("HKCU", keyName);
checkEqual("a string value", r.Value("Path"), lookAlikePath);
checkEqual("an expandable value, expanded", r.Value("Expanded"), userFolder + "\\App");

var values = r.Values;
checkEqual("the values, each under its own name", values.Count, 4);
checkEqual("the look-alike path listed", values("Path"), lookAlikePath);
checkEqual("the expanded value listed", values("Expanded"), userFolder + "\\App");
checkEqual("the plain name", values("Acme"), "plain");
checkEqual("the name with a macron", values(macronA + "cme"), "macron");

var keys = r.Keys;
var listed = [];
for (var i = 1; i <= keys.Count; i++) listed.push(keys.Item(i));
// In the order the registry lists them; escaped, so that a failure shows the characters.
var shown = escape(listed.join("|"));
checkEqual("two subkeys", listed.length, 2);
checkEqual("the plain name and the one with a macron, each once: " + shown,
           shown == escape("Acme|" + macronA + "cme") || shown == escape(macronA + "cme|Acme"), true);

// A listed name that the code page cannot hold is refused, never taken for the plain
// key: a loop that deletes what it lists leaves the other key alone.
var nameRefusal = "The name holds a character that the system code page cannot represent";
for (var k = 0; k < listed.length; k++) {
    var subkey = listed[k];
    if (subkey == "Acme") {
        r.DeleteSubKey(subkey);
    } else {
        checkThrows("DeleteSubKey of the listed " + macronA + "cme", function () { r.DeleteSubKey(subkey); },
                    E_INVALIDARG, nameRefusal);
        checkThrows("Open of the listed " + macronA + "cme", function () { r.Open(0, subkey); }, E_INVALIDARG,
                    nameRefusal);
        r.Open("HKCU", keyName);
    }
}
checkEqual("the plain key deleted", registryHas("Acme\\Kind"), false);
checkEqual("the key with a macron kept", shell.RegRead(stored + macronA + "cme\\Kind"), "macron");

// Replacement values of a registry script: given as text (which passes through the code
// page), a character the code page lacks is refused and nothing is registered; given as
// a Dictionary, the values reach the registrar as they are.
var script = "HKCU { NoRemove Software { NoRemove KestrineReadsTest { val Target = s '%TARGET%' } } }";
var target = userFolder + "\\App" + fullWidthBackslash + ".." + fullWidthBackslash + "x";
checkThrows("a replacement text that the code page cannot hold",
            function () { r.RegisterScript(script, "TARGET=" + target, true); }, E_INVALIDARG,
            "The replacement values hold a character that the system code page cannot represent");
checkEqual("nothing registered from the refused text", registryHas("Target"), false);
var inCodePage = "C:\\Users\\" + String.fromCharCode(0xC9) + "lise\\App";
r.RegisterScript(script, "TARGET=" + inCodePage, true);
checkEqual("a replacement text that the code page holds", shell.RegRead(stored + "Target"), inCodePage);
var d = new ActiveXObject("Kestrine.Dictionary");
d.Add("TARGET", target);
r.RegisterScript(script, d, true);
checkEqual("a replacement from a Dictionary, exactly", shell.RegRead(stored + "Target"), target);
checkEqual("read back exactly", r.Value("Target"), target);

r.Open("HKCU", "Software");
r.DeleteSubKey("KestrineReadsTest");
done();
