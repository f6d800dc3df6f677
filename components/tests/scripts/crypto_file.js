// Encrypts or decrypts a file's text with Kestrine.Crypto under the text of a key file:
//   cscript crypto_file.js encrypt|decrypt KEY_FILE IN_FILE OUT_FILE
// Files are read and written in the ANSI code page. Prints "ok" or the error.
var args = WScript.Arguments;
var fso = new ActiveXObject("Scripting.FileSystemObject");
function read(path) {
    var file = fso.OpenTextFile(path, 1, false, 0);
    var text = file.AtEndOfStream ? "" : file.ReadAll();
    file.Close();
    return text;
}
try {
    var crypto = new ActiveXObject("Kestrine.Crypto");
    var key = read(args(1)), text = read(args(2));
    var result = args(0) === "encrypt" ? crypto.Encrypt(text, key) : crypto.Decrypt(text, key);
    var out = fso.CreateTextFile(args(3), true, false);
    out.Write(result);
    out.Close();
    WScript.Echo("ok");
} catch (e) {
    WScript.Echo("error " + (e.number >>> 0).toString(16) + ": " + e.description);
}
