// Names and paths with a character that the ANSI code page (1252 in the test prefix)
// has no exact counterpart for are refused, never handed on as a look-alike: with best
// fit a full-width backslash becomes "\" and a full-width full stop ".", naming another
// key, server or file. (VBScript under Wine has no ChrW, hence JScript.)
var E_INVALIDARG = 0x80070057;
var fullWidthBackslash = String.fromCharCode(0xFF3C);
var fullWidthFullStop = String.fromCharCode(0xFF0E);
var key = "Software\\KestrineNamesTest";

// Registry: every member that takes a key or value name.
var outside = " holds a character that the system code page cannot represent";
var withNul = " holds a NUL character";
var registryText = "The name" + outside;
var r = new ActiveXObject("Kestrine.Registry");
r.Create("HKCU", key + "\\Child");
r.Open("HKCU", key);
var names = ["Child" + fullWidthBackslash + "x", fullWidthFullStop, "Child" + fullWidthFullStop];
for (var i = 0; i < names.length; i++) {
    var name = names[i];
    var shown = "name " + i;
    checkThrows("DeleteSubKey, " + shown, function () { r.DeleteSubKey(name); }, E_INVALIDARG, registryText);
    checkThrows("DeleteValue, " + shown, function () { r.DeleteValue(name); }, E_INVALIDARG, registryText);
    checkThrows("Value, " + shown, function () { return r.Value(name); }, E_INVALIDARG, registryText);
    checkThrows("Create under the open key, " + shown, function () { r.Create(0, name); }, E_INVALIDARG,
                registryText);
    checkThrows("Open under the open key, " + shown, function () { r.Open(0, name); }, E_INVALIDARG, registryText);
}
checkThrows("Create under a root", function () { r.Create("HKCU", key + fullWidthBackslash + "Sub"); },
            E_INVALIDARG, registryText);
checkEqual("the open key and its subkey are still there", r.Keys.Count, 1);
checkEqual("the subkey", r.Keys.Item(1), "Child");
var other = new ActiveXObject("Kestrine.Registry");
checkThrows("no key was created through the look-alike", function () { other.Open("HKCU", key + "\\Sub"); },
            0x80070002);
// A computer name that names another computer, or one cut short by a NUL.
var computerNames = [["KX" + fullWidthFullStop + "HOST", outside], ["KX\u0000HOST", withNul]];
for (var i = 0; i < computerNames.length; i++) {
    other.ComputerName = computerNames[i][0];
    checkThrows("computer name " + i, function () { other.Open("HKCU", "Software"); }, E_INVALIDARG,
                "The computer name" + computerNames[i][1]);
}
r.Open("HKCU", "Software");
checkEqual("clean up", r.DeleteSubKey("KestrineNamesTest"), -1);

// EventLog: server, source and backup file names, each refused before the system is
// asked; the backup file name of a log that is open.
var log = new ActiveXObject("Kestrine.EventLog");
var logNames = [
    ["an event source", function () { log.Open("", "Src" + fullWidthBackslash + "x", false); },
     "The event source name" + outside + "."],
    ["an event source cut by a NUL", function () { log.Open("", "Src\u0000x", false); },
     "The event source name" + withNul + "."],
    ["a server", function () { log.Report("\\\\KX" + fullWidthFullStop + "HOST", "Src"); },
     "The server name" + outside + "."],
    ["a server cut by a NUL", function () { log.Report("\\\\KX\u0000HOST", "Src"); }, "The server name" + withNul + "."]
];
for (var i = 0; i < logNames.length; i++) checkThrows(logNames[i][0], logNames[i][1], E_INVALIDARG, logNames[i][2]);
checkEqual("an event log opens", log.Open("", "Application", true), -1);
var backupNames = [["C:\\kx-backup" + fullWidthFullStop + "evt", outside], ["C:\\kx-backup.evt\u0000.txt", withNul]];
for (var i = 0; i < backupNames.length; i++) {
    checkThrows("a backup file name " + i, function () { log.Clear(backupNames[i][0]); }, E_INVALIDARG,
                "The backup file name" + backupNames[i][1] + ".");
}
checkEqual("the log is still open after the refusals", log.Close(), -1);

// NTUser: the path to probe.
var user = new ActiveXObject("Kestrine.NTUser");
checkEqual("the file itself", user.HasAccess("C:\\windows\\win.ini"), true);
checkThrows("a path", function () { user.HasAccess("C:\\windows\\win" + fullWidthFullStop + "ini"); }, E_INVALIDARG,
            "The path holds a character that the system code page cannot represent");

// NTGroup: the domain or server name.
var group = new ActiveXObject("Kestrine.NTGroup");
checkThrows("a server name", function () { group.Users("\\\\KX" + fullWidthBackslash + "SERVER", "Staff"); },
            E_INVALIDARG,
            "The domain or computer name holds a character that the system code page cannot represent!");
checkThrows("a domain name", function () { group.Groups("KX" + fullWidthFullStop + "DOMAIN"); }, E_INVALIDARG,
            "The domain or computer name holds a character that the system code page cannot represent!");
checkThrows("a group name", function () { group.Users("\\\\KXSERVER", "Staff" + fullWidthFullStop + "x"); },
            E_INVALIDARG, "The group name holds a character that the system code page cannot represent!");
done();
