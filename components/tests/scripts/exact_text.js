// Caller text that keys, names or becomes bytes is taken exactly as the script wrote it
// or refused, one table per class: a character that code page 1252 lacks, a full-width
// look-alike (best fit writes U+FF50 as "p", U+FF0E as ".", U+FF3C as "\") and a NUL
// (which would cut the text short). Each refused case is also one that the best-fit or
// cut-off text would have let through.
var E_INVALIDARG = 0x80070057;
var outside = " holds a character that the system code page cannot represent";
var withNul = " holds a NUL character";
var textRefusal = "The text" + outside;

// Crypto: a Cyrillic or CJK pass phrase would become as many "?" as it has letters,
// so that every pass phrase of one length decrypts every other's texts.
var c = new ActiveXObject("Kestrine.Crypto");
var cipher = c.Encrypt("secret", "pass");
checkEqual("Crypto: an ASCII pass phrase round trip", c.Decrypt(cipher, "pass"), "secret");
var cryptoKeys = [
    ["a Cyrillic pass phrase", "\u0430\u0431\u0432\u0433\u0434\u0435", outside],
    ["a CJK pass phrase", "\u5BC6\u7801\u5BC6\u7801", outside],
    ["a full-width pass phrase", "\uFF50\uFF41\uFF53\uFF53", outside],
    ["a pass phrase cut by a NUL", "pass\u0000x", withNul]
];
for (var i = 0; i < cryptoKeys.length; i++) {
    var key = cryptoKeys[i][1];
    checkThrows("Crypto.Encrypt with " + cryptoKeys[i][0], function () { c.Encrypt("secret", key); },
                E_INVALIDARG, "The key" + cryptoKeys[i][2]);
    checkThrows("Crypto.Decrypt with " + cryptoKeys[i][0], function () { c.Decrypt(cipher, key); },
                E_INVALIDARG, "The key" + cryptoKeys[i][2]);
}
checkThrows("Crypto.Encrypt of a text outside the code page", function () { c.Encrypt("\u0100lice", "pass"); },
            E_INVALIDARG, textRefusal);
checkEqual("Crypto: a text of the code page round trip", c.Decrypt(c.Encrypt("caf\u00E9", "p\u00E4ss"), "p\u00E4ss"),
           "caf\u00E9");

// MSCrypto: the same pass phrases, for strings and files alike, and cipher text that
// holds a character standing for no byte of the code page.
var m = new ActiveXObject("Kestrine.MSCrypto");
m.Initialize(1, 1);
var rc4 = m.Encrypt("secret", "pass");
checkEqual("MSCrypto: an ASCII pass phrase round trip", m.Decrypt(rc4, "pass"), "secret");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var plainFile = fso.GetSpecialFolder(2).Path + "\\kx-exact-text-plain.txt";
var cipherFile = fso.GetSpecialFolder(2).Path + "\\kx-exact-text-cipher.bin";
var f = fso.CreateTextFile(plainFile, true, false);
f.Write("secret");
f.Close();
if (fso.FileExists(cipherFile)) fso.DeleteFile(cipherFile);
for (var i = 0; i < cryptoKeys.length; i++) {
    var key = cryptoKeys[i][1];
    var refusal = "The key" + cryptoKeys[i][2];
    checkThrows("MSCrypto.Encrypt with " + cryptoKeys[i][0], function () { m.Encrypt("secret", key); },
                E_INVALIDARG, refusal);
    checkThrows("MSCrypto.Decrypt with " + cryptoKeys[i][0], function () { m.Decrypt(rc4, key); },
                E_INVALIDARG, refusal);
    checkThrows("MSCrypto.EncryptFile with " + cryptoKeys[i][0], function () {
        m.EncryptFile(plainFile, cipherFile, key);
    }, E_INVALIDARG, refusal);
}
checkEqual("MSCrypto.EncryptFile wrote no file", fso.FileExists(cipherFile), false);
checkThrows("MSCrypto.Encrypt of a text outside the code page", function () { m.Encrypt("\u0100lice", "pass"); },
            E_INVALIDARG, textRefusal);
checkThrows("MSCrypto.Decrypt of a character that is no byte", function () { m.Decrypt("ab\u0100", "pass"); },
            E_INVALIDARG, "The encrypted string holds a character that stands for no byte");
fso.DeleteFile(plainFile);

// The codecs encode the bytes of exactly the caller's characters.
var codecs = [["Base64Encode", new ActiveXObject("Kestrine.Base64Encode")],
              ["QPEncode", new ActiveXObject("Kestrine.QPEncode")], ["MSCrypto", m]];
// (The members take a text in pieces of 8,192 characters: the last case is refused after
// its first piece was coded.)
var longAscii = "";
while (longAscii.length < 9000) longAscii += "YWFh";
var codecTexts = [["an A with a macron", "\u0100"], ["a full-width full stop", "\uFF0E"],
                  ["a CJK character", "\u4E00"], ["an A with a macron after 9,000 characters", longAscii + "\u0100"]];
for (var i = 0; i < codecs.length; i++) {
    for (var j = 0; j < codecTexts.length; j++) {
        var codec = codecs[i][1], text = codecTexts[j][1];
        checkThrows(codecs[i][0] + ".Encode of " + codecTexts[j][0], function () { codec.Encode(text); },
                    E_INVALIDARG, textRefusal);
        checkThrows(codecs[i][0] + ".Decode of " + codecTexts[j][0], function () { codec.Decode(text); },
                    E_INVALIDARG, textRefusal);
    }
}
checkEqual("Base64Encode of a code page letter", codecs[0][1].Encode("\u00E9\u0000"), "6QA=");

// Creator: the class and the interface are named exactly or refused.
var creator = new ActiveXObject("Kestrine.Creator");
var classNames = [
    ["a full-width full stop", "Kestrine\uFF0EDictionary", outside],
    ["full-width braces", "\uFF5BA392B27C-F1CF-11D2-A02C-0008C73B5D91\uFF5D", outside],
    ["a NUL", "Kestrine.Dictionary\u0000x", withNul]
];
for (var i = 0; i < classNames.length; i++) {
    var name = classNames[i][1];
    checkThrows("Creator.CreateObject with " + classNames[i][0], function () { creator.CreateObject(name); },
                E_INVALIDARG, "The ProgID or CLSID" + classNames[i][2]);
}
var dictionary = creator.CreateObject("Kestrine.Dictionary");
checkEqual("Creator: the exact name creates", dictionary.Count, 0);
var interfaceNames = [["a full-width letter", "\uFF29Dictionary", outside], ["a NUL", "IDictionary\u0000x", withNul]];
for (var i = 0; i < interfaceNames.length; i++) {
    var name = interfaceNames[i][1];
    checkThrows("Creator.QueryInterface with " + interfaceNames[i][0], function () {
        creator.QueryInterface(dictionary, name);
    }, E_INVALIDARG, "The interface name" + interfaceNames[i][2]);
}
checkEqual("Creator: the exact interface name", creator.QueryInterface(dictionary, "IDictionary").Count, 0);

// Stopwatch: the parts of a file name.
var s = new ActiveXObject("Kestrine.Stopwatch");
checkThrows("Stopwatch prefix with full-width separators", function () {
    s.GetTimeStampedFilename("C:\\logs\uFF3C..\uFF3C", ".txt");
}, E_INVALIDARG, "The prefix" + outside);
checkThrows("Stopwatch suffix cut by a NUL", function () { s.GetTimeStampedFilename("log", ".txt\u0000.asp"); },
            E_INVALIDARG, "The suffix" + withNul);
checkThrows("Stopwatch suffix outside the code page", function () { s.GetTimeStampedFilename("log", ".\u0100"); },
            E_INVALIDARG, "The suffix" + outside);
var stamped = s.GetTimeStampedFilename("caf\u00E9-", ".txt");
check("Stopwatch: a name of the code page", /^caf\u00E9-\d{17}\.txt$/.test(stamped));
done();
