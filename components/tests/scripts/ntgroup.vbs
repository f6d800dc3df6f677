' NTGroup against the project's stand-in network management functions (fixture in
' testing/win/StandInNetapi.cpp), with the calls it made read back from their log, and
' after each call the stand-in's count of buffers not given back with NetApiBufferFree.
Const S = "Kestrine.NTGroup.1"
Dim g, sh, fso, computer, logPath, buffersPath, e, list
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
computer = Replace(sh.ExpandEnvironmentStrings("%COMPUTERNAME%"), Chr(0), "")  ' Wine adds a NUL
logPath = sh.ExpandEnvironmentStrings("%KX_NET_LOG%")
If fso.FileExists(logPath) Then fso.DeleteFile logPath
buffersPath = sh.ExpandEnvironmentStrings("%KX_NET_BUFFERS%")
If fso.FileExists(buffersPath) Then fso.DeleteFile buffersPath
Set g = CreateObject("Kestrine.NTGroup")

Function TakeLog()
    TakeLog = ""
    If fso.FileExists(logPath) Then
        TakeLog = fso.OpenTextFile(logPath).ReadAll
        fso.DeleteFile logPath
    End If
End Function

' Every buffer the stand-in handed out is back, each freed once. The file appears with
' the first buffer handed out; a missing one fails too.
Sub CheckFreed(name)
    Dim text
    On Error Resume Next
    text = fso.OpenTextFile(buffersPath).ReadAll
    If Err.Number <> 0 Then text = "no count: " & Err.Description
    Err.Clear
    CheckEqual name & ": buffers freed", text, "outstanding 0, bad frees 0"
End Sub

' Local members first (unresolvable SIDs left out, names without their domain), then
' the global group's users.
CheckEqual "Users of a group that is local and global", Joined(g.Users("\\" & computer, "Staff")), "Everyone,Users,alice,bob"
CheckEqual "asked the named server directly", TakeLog(), _
    "NetGroupGetUsers \\" & computer & " Staff 0" & vbCrLf & "NetLocalGroupGetMembers \\" & computer & " Staff 0" & vbCrLf
CheckFreed "Users of a group that is local and global"
CheckEqual "a local group only", Joined(g.Users("\\" & computer, "Printers")), "Users"
CheckFreed "a local group only"
CheckEqual "a global group only", Joined(g.Users("\\" & computer, "Domain Staff")), "carol"
CheckFreed "a global group only"
Set list = g.Users("\\" & computer, "Empty")
CheckEqual "an existing group without members is an empty List", list.Count, 0
CheckFreed "an existing group without members"
TakeLog
Set list = g.Users("KXDOMAIN", "Domain Staff")
CheckEqual "a domain's group", Joined(list), "carol"
CheckEqual "a domain name asks for its controller first", TakeLog(), _
    "NetGetDCName <null> KXDOMAIN" & vbCrLf & "NetGroupGetUsers \\KXDC Domain Staff 0" & vbCrLf & _
    "NetLocalGroupGetMembers \\KXDC Domain Staff 0" & vbCrLf
CheckFreed "a domain's group"
CheckEqual "Groups: local groups first", Joined(g.Groups("\\KXSERVER")), "Administrators,Users,Domain Users,Domain Admins"
CheckFreed "Groups"
CheckEqual "PDCName", g.PDCName, "\\KXPDC"
CheckFreed "PDCName"
CheckEqual "ComputerName", g.ComputerName, "\\" & computer

On Error Resume Next
For Each e In Array( _
        Array("\\KXSERVER", "Missing", &H80070560, "The group name was not found!"), _
        Array("\\KXSERVER", "Denied", &H80070005, "Access denied!"), _
        Array("\\KXSERVER", "Weird", &H800704D2, "An invalid domain or group was specified!"), _
        Array("\\BADHOST", "Staff", &H80070057, "The domain specified for the group was invalid!"), _
        Array("\\KXSERVER", "", &H80070057, "A valid group name must be specified!"), _
        Array("", "Staff", &H80070057, "A valid domain name must be specified!"), _
        Array("NODOMAIN", "Staff", &H80004005, "Could not locate the domain controller!"), _
        Array("ODDDOMAIN", "Staff", &H80004005, "Could not locate the domain controller!"), _
        Array("LONGDC", "Staff", &H80004005, "Could not locate the domain controller!"), _
        Array(String(64, "D"), "Staff", &H80070057, "The domain or computer name specified was invalid!"))
    Set list = g.Users(e(0), e(1))
    CheckError "Users " & Left(e(0), 12) & " " & e(1), e(2), S, e(3)
    CheckFreed "Users " & Left(e(0), 12) & " " & e(1)
Next
For Each e In Array( _
        Array("\\BADHOST", &H80070057, "The domain or computer name specified was invalid!"), _
        Array("\\DENIED", &H80070005, "Access denied!"), _
        Array("", &H80070057, "A valid domain name must be specified!"))
    Set list = g.Groups(e(0))
    CheckError "Groups " & e(0), e(1), S, e(2)
    CheckFreed "Groups " & e(0)
Next
Set list = g.Groups
CheckError "Groups without an argument", &H80070057, S, "A valid domain name must be specified!"
' A NUL would end the group name where the system reads it, and list the members of the
' group named by the text before it.
For Each e In Array("Staff" & Chr(0) & "x", "Staff" & Chr(0), Chr(0) & "Staff")
    TakeLog
    Set list = g.Users("\\" & computer, e)
    CheckError "Users of a group name with a NUL at " & InStr(e, Chr(0)), &H80070057, S, _
        "The group name holds a NUL character!"
    CheckEqual "no group asked for with a NUL at " & InStr(e, Chr(0)), TakeLog(), ""
Next
On Error GoTo 0
Done
