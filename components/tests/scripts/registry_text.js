// Registry string data is stored exactly as the script wrote it or refused: data is
// often a path, where a full-width backslash written as "\" (best fit) turns
// "C:\App<FW \>..<FW \>x" into "C:\App\..\x", a character that code page 1252 lacks
// would become a look-alike, and a NUL would be stored but read back cut. Judged by what
// the registry holds, read through the script host's own registry access.
var E_INVALIDARG = 0x80070057;
var fullWidthBackslash = String.fromCharCode(0xFF3C);
var keyName = "Software\\KestrineTextTest";
var shell = new ActiveXObject("WScript.Shell");
var stored = "HKCU\\" + keyName + "\\";

function registryHas(name) { return registryHolds(stored + name); }

var r = new ActiveXObject("Kestrine.Registry");
r.Create("HKCU", keyName);
var refused = [
    ["a full-width look-alike path", "C:\\App" + fullWidthBackslash + ".." + fullWidthBackslash + "x",
     "The value's text holds a character that the system code page cannot represent"],
    ["a character outside the code page", "C:\\" + String.fromCharCode(0x100) + "pp",
     "The value's text holds a character that the system code page cannot represent"],
    ["a NUL", "C:\\App" + String.fromCharCode(0) + "\\x", "The value's text holds a NUL character"]
];
for (var i = 0; i < refused.length; i++) {
    var name = "Refused" + i;
    var data = refused[i][1];
    checkThrows("Value put with " + refused[i][0], function () { r.Value(name) = data; }, E_INVALIDARG, refused[i][2]);
    checkEqual("nothing stored for " + refused[i][0], registryHas(name), false);
}

// Text the code page holds is stored and read back whole.
var exact = "C:\\Caf" + String.fromCharCode(0xE9) + "\\..\\x";
r.Value("Exact") = exact;
checkEqual("stored exactly", shell.RegRead(stored + "Exact"), exact);
checkEqual("read back exactly", r.Value("Exact"), exact);

r.Open("HKCU", "Software");
checkEqual("clean up", r.DeleteSubKey("KestrineTextTest"), -1);
done();
