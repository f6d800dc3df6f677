' Creator in a process that had no MTS executive when it first looked for one: once the
' library is there, the next CreateInstance finds it and joins the context.
Dim c, o, sh, fso, logPath
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
logPath = sh.ExpandEnvironmentStrings("%KX_MTX_LOG%")
If fso.FileExists(logPath) Then fso.DeleteFile logPath
Set c = CreateObject("Kestrine.Creator")

On Error Resume Next
Set o = c.CreateInstance("Kestrine.List")
CheckError "no MTS executive yet", &H80070006, "Kestrine.Creator.1", "CreateInstance needs an MTS/COM+ object context"
On Error GoTo 0

fso.CopyFile sh.ExpandEnvironmentStrings("%VLN_LATER_DLL%"), sh.ExpandEnvironmentStrings("%VLN_LATER_TARGET%")
On Error Resume Next
Set o = c.CreateInstance("Kestrine.List")
CheckNoError "CreateInstance once the MTS executive is there"
On Error GoTo 0
CheckEqual "the object comes from the context", TypeName(o), "IList"
CheckEqual "what the context was asked", fso.OpenTextFile(logPath).ReadAll, _
    "CreateInstance {A392B27E-F1CF-11D2-A02C-0008C73B5D91} {00020400-0000-0000-C000-000000000046}" & vbCrLf
Done
