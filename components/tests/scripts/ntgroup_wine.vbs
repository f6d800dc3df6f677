' NTGroup on Wine's own network management functions (no domain here).
Const S = "Kestrine.NTGroup.1"
Dim g, name
Set g = CreateObject("Kestrine.NTGroup")
CheckEqual "ComputerName", g.ComputerName, "\\" & Replace(CreateObject("WScript.Shell").ExpandEnvironmentStrings("%COMPUTERNAME%"), Chr(0), "")
On Error Resume Next
name = g.PDCName
CheckError "PDCName outside any domain", &H80004005, S, "Invalid name or domain controller is not found!"
On Error GoTo 0
Done
