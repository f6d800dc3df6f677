' Creator inside an object context (the project's stand-in MTS executive, with an ASP
' Server object): creation joins the context, type library paths go through MapPath.
Const S = "Kestrine.Creator.1"
Dim c, o, sh, fso, logPath, logText
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
logPath = sh.ExpandEnvironmentStrings("%KX_MTX_LOG%")
If fso.FileExists(logPath) Then fso.DeleteFile logPath
Set c = CreateObject("Kestrine.Creator")

Set o = c.CreateInstance("Kestrine.List")
CheckEqual "CreateInstance gives the object", TypeName(o), "IList"
Set o = c.CreateInstance("{A392B27C-F1CF-11D2-A02C-0008C73B5D91}", "IDictionary")
CheckEqual "CreateInstance with an interface name", TypeName(o), "IDictionary"
c.LoadInterfaces "Kestrine.dll"
CheckEqual "the mapped type library was loaded", c.InterfaceNames("IList"), "{A392B27D-F1CF-11D2-A02C-0008C73B5D91}"

logText = fso.OpenTextFile(logPath).ReadAll
CheckEqual "what the context was asked", logText, _
    "CreateInstance {A392B27E-F1CF-11D2-A02C-0008C73B5D91} {00020400-0000-0000-C000-000000000046}" & vbCrLf & _
    "CreateInstance {A392B27C-F1CF-11D2-A02C-0008C73B5D91} {00020400-0000-0000-C000-000000000046}" & vbCrLf & _
    "MapPath Kestrine.dll" & vbCrLf
Done
