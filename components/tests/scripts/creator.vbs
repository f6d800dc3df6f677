' Creator outside any object context: creation by ProgID and CLSID text, interfaces by
' IID text and by name (type information, then the names loaded from a type library).
Const S = "Kestrine.Creator.1"
Const IDispatchIid = "{00020400-0000-0000-C000-000000000046}"
Dim c, o, d, e, names, sh, dll, fso
Set sh = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
dll = "Z:" & Replace(sh.ExpandEnvironmentStrings("%KESTRINE_DLL%"), "/", "\")
Set c = CreateObject("Kestrine.Creator")
CheckEqual "QueryInstance starts False", c.QueryInstance, False

For Each o In Array("Kestrine.Dictionary", "{A392B27C-F1CF-11D2-A02C-0008C73B5D91}")
    Set d = c.CreateObject(o)
    CheckEqual "CreateObject " & o, TypeName(d), "IDictionary"
    d("k") = 1
    CheckEqual "the new object works", d.Count, 1
Next
CheckEqual "an empty interface name", TypeName(c.CreateObject("Kestrine.List", "")), "IList"
CheckEqual "by interface name", TypeName(c.CreateObject("Kestrine.List", "IList")), "IList"

Set d = c.CreateObject("Kestrine.Dictionary")
Check "IDispatch by IID text is the object", c.QueryInterface(d, IDispatchIid) Is d
Check "by IID text of its own interface", c.QueryInterface(d, "{A392B27B-F1CF-11D2-A02C-0008C73B5D91}") Is d
Check "by name through its type information", c.QueryInterface(d, "IDictionary") Is d

On Error Resume Next
Set o = c.QueryInterface(d, "IList")
CheckError "an interface the object lacks", &H80004002, S, "QueryInterface failed to intercept the specified interface!"
Set o = c.QueryInterface(d, "idictionary")
CheckError "a name in other letter case is not in the type library", &H80004002, S, _
    "Unable to find the specified interface!  Object doesn't implement it, or does not provide type information and the interface is not loaded specifically."
Set o = c.QueryInterface(d, "{not a guid}")
CheckError "a broken IID text", &H80070057, S, Empty
' Interfaces a script could only call through the wrong vtable are refused.
For Each e In Array("{00000000-0000-0000-C000-000000000046}", "{00000003-0000-0000-C000-000000000046}")
    Set o = c.QueryInterface(d, e)
    CheckError "a non-dispatch interface " & e, &H80004002, S, _
        "The specified interface is not dispatch-based, so a script cannot call it!"
    Set o = c.CreateObject("Kestrine.Dictionary", e)
    CheckError "CreateObject asking for a non-dispatch interface " & e, &H80004002, S, _
        "The specified interface is not dispatch-based, so a script cannot call it!"
Next
Set o = c.QueryInterface(Nothing, "IList")
CheckError "no object", &H80070006, S, "An object must be specified"
Set o = c.CreateObject("Kestrine.NoSuchClass")
Check "an unknown ProgID fails (the script engine words it)", Err.Number = &H1AD Or Err.Number = &H800401F3
Err.Clear
Set o = c.CreateInstance("Kestrine.List")
CheckError "CreateInstance outside an object context", &H80070006, S, "CreateInstance needs an MTS/COM+ object context"
c.LoadInterfaces "C:\no-such-type-library.tlb"
Check "a missing type library fails", Err.Number <> 0
Err.Clear
On Error GoTo 0
CheckEqual "the dictionary exists and is empty", c.InterfaceNames.Count, 0

' Names from Kestrine's own type library: registered names and dispinterfaces.
c.LoadInterfaces dll
Set names = c.InterfaceNames
CheckEqual "IDictionary loaded", names("IDictionary"), "{A392B27B-F1CF-11D2-A02C-0008C73B5D91}"
CheckEqual "IList loaded", names("IList"), "{A392B27D-F1CF-11D2-A02C-0008C73B5D91}"
Check "other letter case through the dictionary", c.QueryInterface(d, "idictionary") Is d
Check "QueryInstance off: the dictionary alone", c.QueryInterface(d, "IDICTIONARY") Is d
names("MyAlias") = "{A392B27B-F1CF-11D2-A02C-0008C73B5D91}"
Check "a name the script added", c.QueryInterface(d, "MyAlias") Is d
c.QueryInstance = True
CheckEqual "QueryInstance stored", c.QueryInstance, True
Check "QueryInstance on: type information first, dictionary after", c.QueryInterface(d, "myalias") Is d
Done
