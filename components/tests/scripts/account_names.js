// Account names as the system holds them. The test runs as an account named with an A
// with a macron (with_user_name.py), which code page 1252 lacks: best fit would narrow
// it to "Alice", another account's name. NTGroup lists the members of "Accounts" from
// the stand-in network management functions: the process's own account.
var name = String.fromCharCode(0x100) + "lice";
var user = new ActiveXObject("Kestrine.NTUser");
checkEqual("NTUser.Name", user.Name, name);
var group = new ActiveXObject("Kestrine.NTGroup");
var members = group.Users(group.ComputerName, "Accounts");
checkEqual("one member", members.Count, 1);
checkEqual("NTGroup.Users", members.Item(1), name);
done();
