// MemFile names from a script, with characters VBScript cannot write: a file or object
// name reaches the system character for character or is refused, so that a look-alike
// (a full-width full stop or backslash) never names another file or object.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2).Path;
var base = folder + "\\kx-memfile-" + fso.GetBaseName(fso.GetTempName());
var existing = base + "-fw.txt";  // what a best-fit "-fw\uFF0Etxt" would turn into
var f = fso.CreateTextFile(existing, true, false);
f.Write("untouched");
f.Close();

var E_INVALIDARG = 0x80070057;
var outside = " holds a character that the ANSI code page cannot represent";
var withNul = " holds a NUL character";
var badFile = "Filename" + outside;
var badObject = "SystemObjectName" + outside;
var m = new ActiveXObject("Kestrine.MemFile");
var cases = [  // file name, object name, expected text
    [base + "-fw\uFF0Etxt", "", badFile],
    [folder + "\uFF3C" + fso.GetFileName(existing), "", badFile],
    [base + "-\u4E00.txt", "", badFile],
    [existing + "\u0000.bak", "", "Filename" + withNul],
    [existing, "Local\\kx-memfile-\u4E00", badObject],
    [existing, "Local\\kx-memfile\uFF3Cname", badObject],
    [existing, "Local\\kx-memfile\u0000name", "SystemObjectName" + withNul]
];
for (var i = 0; i < cases.length; i++) {
    checkThrows("refused name " + i, function () { m.Open(cases[i][0], cases[i][1]); }, E_INVALIDARG, cases[i][2]);
    checkThrows("nothing opened by name " + i, function () { m.MapView(); }, 0x80070006, "No file is open");
}
// The same refusal for names set as properties.
m.Filename = base + "-fw\uFF0Etxt";
checkThrows("refused Filename property", function () { m.Open(); }, E_INVALIDARG, badFile);
var t = fso.OpenTextFile(existing, 1);
checkEqual("the look-alike's target is untouched", t.ReadAll(), "untouched");
t.Close();

// Characters the code page has are names like any other.
m.Open(existing, "Local\\kx-memfile-caf\u00E9");
m.MapView();
checkEqual("a name in the code page opens", m.Data(0, 9), "untouched");
m.Close();

// Text written in ANSI mode is the caller's characters exactly or refused: with a
// default character or a look-alike another process would read text nobody wrote.
m.Open(existing, "");
m.MapView();
var textRefusal = "The text holds a character that the system code page cannot represent";
var writes = [["an A with a macron", "\u0100bc"], ["a CJK character", "\u4E00bc"],
              ["a full-width full stop", "\uFF0Ebc"]];
for (var w = 0; w < writes.length; w++) {
    checkThrows("Data put with " + writes[w][0], function () { m.Data(0, 3) = writes[w][1]; }, E_INVALIDARG,
                textRefusal);
}
m.Data(3, 4) = "caf\u00E9";
m.Close();
t = fso.OpenTextFile(existing, 1);
checkEqual("the file holds only the exact write", t.ReadAll(), "untcaf\u00E9ed");
t.Close();

fso.DeleteFile(base + "-*");
done();
