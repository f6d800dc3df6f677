' NTGroup on Wine's own network management functions (no domain here).
Const S = "Kestrine.NTGroup.1"
Dim g, name
Set g = CreateObject("Kestrine.NTGroup")
CheckEqual "ComputerName", g.ComputerName, "\\" & Replace(CreateObject("WScript.Shell").ExpandEnvironmentStrings("%COMPUTERNAME%"), Chr(0), "")
On Error Resume Next
name = g.PDCName
CheckError "PDCName outside any domain", &H80004005, S, "Invalid name or domain controller is not found!"
' A NUL in a domain or server name is refused as what it is (characters the code page
' cannot hold exactly: names.js, as this script host has no ChrW).
name = g.Groups("KX" & Chr(0) & "DOMAIN")
CheckError "a NUL in a domain name", &H80070057, S, "The domain or computer name holds a NUL character!"
name = g.Users("\\KX" & Chr(0) & "SERVER", "Staff")
CheckError "a NUL in a server name", &H80070057, S, "The domain or computer name holds a NUL character!"
On Error GoTo 0
Done
