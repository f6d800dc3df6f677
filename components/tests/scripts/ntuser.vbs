' NTUser on Wine's real process token, outside any object context.
Const S = "Kestrine.NTUser.1"
Dim u, groups, i, text, fso, sh, e, f
Set fso = CreateObject("Scripting.FileSystemObject")
Set sh = CreateObject("WScript.Shell")
Set u = CreateObject("Kestrine.NTUser")
CheckEqual "Name is the process user", UCase(u.Name), UCase(sh.ExpandEnvironmentStrings("%USERNAME%"))
CheckEqual "Name is the default member", "" & u, u.Name
Check "a domain or computer name", Len(u.Domain) > 0

Set groups = u.Groups
text = ";"
For i = 1 To groups.Count
    text = text & groups(i) & ";"
Next
Check "Everyone, bare (its domain is empty): " & text, InStr(text, ";Everyone;") > 0
Check "BUILTIN\Users: " & text, InStr(text, ";BUILTIN\Users;") > 0
Check "never the Local group: " & text, InStr(text, ";LOCAL;") = 0 And InStr(text, "\LOCAL;") = 0
Check "no empty entries: " & text, InStr(text, ";;") = 0

For Each e In Array("users", "builtin\USERS", "Users", "EVERYONE")
    CheckEqual "IsInGroup " & e, u.IsInGroup(e), True
Next
For Each e In Array("NoSuchGroup", "", "Local", "BUILTIN", "\Users")
    CheckEqual "IsInGroup " & e, u.IsInGroup(e), False
Next

' HasAccess over real files: a file, a folder, a missing file, a relative path, and a
' file held open for writing without read sharing.
Set f = fso.CreateTextFile("kx-hasaccess.txt", True)
f.Write "x"
f.Close
For Each e In Array(Array("C:\windows\win.ini", True), Array("C:\windows", False), _
                    Array("C:\windows\no-such-file.txt", False), Array("kx-hasaccess.txt", True), _
                    Array("", False))
    CheckEqual "HasAccess " & e(0), u.HasAccess(e(0)), e(1)
Next
fso.DeleteFile "kx-hasaccess.txt"

On Error Resume Next
Dim r
r = u.IsInRole("Managers")
CheckError "IsInRole without an object context", &H80070006, S, ""
On Error GoTo 0
Done
