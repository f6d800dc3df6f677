// The computer's name as the system holds it, with an A with a macron that code page
// 1252 lacks (best fit would narrow it to "A", another computer's name). It is set for
// this prefix copy alone: the account classes name the computer's own groups after it,
// and IsInGroup compares those names as they are, so that a group of the computer
// "KXAHOST" is not taken for one of this computer's.
var shell = new ActiveXObject("WScript.Shell");
var active = "HKLM\\System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName\\ComputerName";
var computer = "KX" + String.fromCharCode(0x100) + "HOST";
var lookAlike = "KXAHOST";
shell.RegWrite(active, computer, "REG_SZ");

var user = new ActiveXObject("Kestrine.NTUser");
checkEqual("NTUser.Domain", escape(user.Domain), escape(computer));
var groups = user.Groups;
var found = false;
for (var i = 1; i <= groups.Count; i++)
    if (groups.Item(i) == computer + "\\None") found = true;
checkEqual("the computer's own group among NTUser.Groups", found, true);
checkEqual("IsInGroup of the computer's own group", user.IsInGroup(computer + "\\None"), true);
checkEqual("IsInGroup of the look-alike computer's group", user.IsInGroup(lookAlike + "\\None"), false);
checkEqual("NTGroup.ComputerName", escape(new ActiveXObject("Kestrine.NTGroup").ComputerName),
           escape("\\\\" + computer));
checkEqual("Trace's broadcast area, this computer", escape(new ActiveXObject("Kestrine.Trace").BroadcastArea),
           escape(computer));
var registry = new ActiveXObject("Kestrine.Registry");
checkEqual("Registry.ComputerName", escape(registry.ComputerName), escape(computer));
registry.Open("HKLM", "System\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName", 1);
checkEqual("the local registry, not a remote one", escape(registry.Value("ComputerName")), escape(computer));
done();
