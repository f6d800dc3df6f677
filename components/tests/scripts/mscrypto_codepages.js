// MSCrypto's encrypted strings on the ANSI code page that the test runs with
// (KESTRINE_CODE_PAGE, set by codepages_test.py): each byte of cipher text is one
// character, so what Encrypt gives, Decrypt reads back, under both ciphers and both key
// modes, on single-byte and multi-byte code pages alike.
var codePage = String(parseInt(new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings("%KESTRINE_CODE_PAGE%"), 10));
var multiByte = codePage === "932" || codePage === "65001";
function ch(code) { return String.fromCharCode(code); }

// Every byte value but 0 as plain text of ASCII and of the code page's own characters.
var plains = ["hello", "", "x"];
var printable = "";
for (var i = 0; i < 300; i++) printable += ch(32 + (i * 7) % 95);
plains.push(printable);
var own = {
    "65001": ch(0x4E2D) + ch(0x6587) + " caf" + ch(0xE9) + " " + ch(0x3B1),
    "932": ch(0x30DD) + ch(0x65E5) + ch(0x672C) + " abc " + ch(0xFF71),
    "1252": "caf" + ch(0xE9) + " cr" + ch(0xE8) + "me " + ch(0x20AC)
};
check("the code page " + codePage + " has a text of its own", own[codePage] !== undefined);
plains.push(own[codePage]);

// The characters of a cipher text: on a multi-byte code page U+0000 to U+00FF only.
function allBytes(text) {
    for (var i = 0; i < text.length; i++)
        if (text.charCodeAt(i) > 0xFF) return false;
    return true;
}

var m = new ActiveXObject("Kestrine.MSCrypto");
var algorithms = [1, 2], keys = ["pass phrase", ""];
for (var a = 0; a < algorithms.length; a++) {
    m.Initialize(1, algorithms[a]);
    for (var k = 0; k < keys.length; k++) {
        for (var p = 0; p < plains.length; p++) {
            var name = "code page " + codePage + ", cipher " + algorithms[a] + ", key '" + keys[k] + "', text " + p;
            var encrypted = m.Encrypt(plains[p], keys[k]);
            checkEqual(name + " round trip", m.Decrypt(encrypted, keys[k]), plains[p]);
            if (multiByte) check(name + ": one character per byte", allBytes(encrypted));
        }
    }
}
// RC4 under a pass phrase keeps the byte count: one character per byte of ASCII text.
m.Initialize(1, 1);
checkEqual("code page " + codePage + ": RC4 keeps the length", m.Encrypt(printable, "k").length, printable.length);
// Without a key: the length field, the key blob and the cipher text, a byte each.
var blob = m.GenerateKey();
if (multiByte) check("code page " + codePage + ": a generated key is bytes", allBytes(blob));
checkEqual("code page " + codePage + ": session-key layout", m.Encrypt("hello").length, 4 + blob.length + 5);
// On a multi-byte code page a character above U+00FF stands for no byte of cipher text.
if (multiByte) {
    checkThrows("code page " + codePage + ": a character that is no byte", function () {
        m.Decrypt("ab" + ch(0x4E2D), "k");
    }, 0x80070057, "The encrypted string holds a character that stands for no byte");
}
done();
