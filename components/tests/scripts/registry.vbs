' Registry on Wine's registry: roots, relative opens, values, listings, deletion,
' remote connection and registry scripts through the system's registrar.
Const S = "Kestrine.Registry.1"
Const TestKey = "Software\KestrineRegistryTest"
Dim r, r2, sh, e, keys, values, big, computer, d
Set sh = CreateObject("WScript.Shell")
Set r = CreateObject("Kestrine.Registry")
computer = Replace(sh.ExpandEnvironmentStrings("%COMPUTERNAME%"), Chr(0), "")  ' Wine adds a NUL
CheckEqual "ComputerName starts as this computer", UCase(r.ComputerName), UCase(computer)

' Start from a clean test key.
r.Open "HKCU", "Software"
On Error Resume Next
r.DeleteSubKey "KestrineRegistryTest"
Err.Clear
On Error GoTo 0

' Roots by number and by name; numbers outside the documented range are refused.
On Error Resume Next
For Each e In Array(Array(1, "CLSID"), Array(2, "Software"), Array(3, "Software"), Array(4, ".DEFAULT"), _
                    Array("HKCU", "Software"), Array("HKEY_CURRENT_USER", "Software"), _
                    Array("HKLM", "Software"), Array("HKEY_LOCAL_MACHINE", "Software"), _
                    Array("HKCR", "CLSID"), Array("HKEY_CLASSES_ROOT", "CLSID"))
    r.Open e(0), e(1)
    CheckNoError "open " & e(1) & " under hive " & e(0)
Next
For Each e In Array(8, -1, 100, CLng(&H7FFFFFFF), Null)
    r.Open e, "Software"
    CheckError "hive constant " & vlnShow(e), &H80070057, S, "Unrecognized hive constant"
Next
For Each e In Array("hklm", "HKEY_USERS", "Hkcu")
    r.Open e, "Software"
    CheckError "hive name " & e, &H80070057, S, "Unrecognized hive name"
Next
On Error GoTo 0

' A missing hive with no key open is HKEY_LOCAL_MACHINE; with a key open it is that key,
' and CURRENT_KEY (0) or "CURRENT" mean the same.
r.Close
r.Open , "Software"
Check "missing hive opens under HKEY_LOCAL_MACHINE", InList(r.Keys, "Microsoft")
r.Open 0, "Microsoft"
Check "CURRENT_KEY opens the child of the open key", InList(r.Keys, "Windows")
r.Close
' The missing hive really is HKEY_LOCAL_MACHINE: a key that exists only there.
r.Create "HKLM", "Software\KestrineMachineOnly"
r.Value("Marker") = "machine"
r.Close
Check "the marker key is not under HKEY_CURRENT_USER", Not KeyExists("HKCU\Software\KestrineMachineOnly\")
r.Open , "Software\KestrineMachineOnly"
CheckEqual "missing hive and no key open: HKEY_LOCAL_MACHINE", r("Marker"), "machine"
r.Open "HKLM", "Software"
Check "remove the marker key answers True", r.DeleteSubKey("KestrineMachineOnly") = True
r.Open "HKLM", "Software\Microsoft"
r.Open "CURRENT", "Windows"
Check "CURRENT opens the child of the open key", InList(r.Keys, "CurrentVersion")
On Error Resume Next
r.Open , "NoSuchKeyHere"
CheckError "a missing child", &H80070002, S, Empty
r.Value("x") = "y"
CheckError "a failed relative open consumes the key", &H80070006, S, "No key is open"
r.Create 0, "Anything"
CheckError "Create without a current key", &H80070057, S, "No current key"
r.Create "HKCU", ""
CheckError "Create without a name", &H8002000F, S, "KeyName must be specified"
For Each e In Array("Close", "Keys", "Values", "DeleteValue", "DeleteSubKey", "Value")
    Select Case e
        Case "Close": r.Close
        Case "Keys": Set keys = r.Keys
        Case "Values": Set values = r.Values
        Case "DeleteValue": r.DeleteValue "x"
        Case "DeleteSubKey": r.DeleteSubKey "x"
        Case "Value": big = r.Value("x")
    End Select
    CheckError e & " without a key", &H80070006, S, "No key is open"
Next
On Error GoTo 0

' Values of each type.
r.Create "HKCU", TestKey
r.Create 0, "Child"
r.Close
r.Create "HKCU", TestKey
r.Open "HKCU", TestKey, &H20019 + &H20006
r.Value("") = "default text"
r.Value("Text") = "hello"
r.Value("Number") = CLng(&H12345678)
r.Value("Negative") = CLng(-2)
sh.RegWrite "HKCU\" & TestKey & "\Binary", 1, "REG_BINARY"
sh.RegWrite "HKCU\" & TestKey & "\Expand", "%WINDIR%\x", "REG_EXPAND_SZ"
CheckEqual "unnamed value", r(""), "default text"
CheckEqual "string", r.Value("Text"), "hello"
CheckEqual "REG_DWORD", r.Value("Number"), 305419896
CheckEqual "negative REG_DWORD", r.Value("Negative"), -2
CheckEqual "REG_BINARY reads Empty", r.Value("Binary"), Empty
CheckEqual "REG_EXPAND_SZ expands", UCase(r.Value("Expand")), "C:\WINDOWS\X"
CheckEqual "written string is REG_SZ", sh.RegRead("HKCU\" & TestKey & "\Text"), "hello"
On Error Resume Next
r.Value("Small") = 5
CheckError "a VT_I2 number", &H80070057, S, "Could not set the value; data type is unsupported"
r.Value("Small") = 1.5
CheckError "a double", &H80070057, S, "Could not set the value; data type is unsupported"
r.Value("Small") = Empty
CheckError "Empty", &H80070006, S, "Unsupported value (missing, empty, or null)"
r.Value("Small") = Null
CheckError "Null", &H80070006, S, "Unsupported value (missing, empty, or null)"
big = r.Value("Missing")
CheckError "a missing value", &H80070002, S, "Could not retrieve the value due to security permissions, or because the value does not exist"
On Error GoTo 0

' Listings: subkeys as a List, values as a Dictionary with "(Default)"; a value too big
' for the buffer fails on read and ends the listing.
Set keys = r.Keys
CheckEqual "one subkey", keys.Count, 1
CheckEqual "subkey name", keys(1), "Child"
Set values = r.Values
CheckEqual "value count", values.Count, 6
CheckEqual "(Default)", values("(Default)"), "default text"
CheckEqual "listed number", values("Number"), 305419896
CheckEqual "listed binary is Empty", values("Binary"), Empty
r.Value("Huge") = String(3000, "b")
On Error Resume Next
big = r.Value("Huge")
CheckError "a value over the buffer", &H80070057, S, "Value too big for Kestrine.Registry object's internal buffer"
On Error GoTo 0
Set values = r.Values
' The registry lists values by name: (Default), Binary, Expand, Huge, Negative, ...
CheckEqual "the listing stops at the big value", Joined(values.Keys), "(Default),Binary,Expand"

' Names are refused, before any registry call, when the ANSI conversion would cut them
' at a NUL (names.js has the characters the code page lacks): nothing is deleted, created
' or written.
Const NulName = "A key or value name cannot hold a NUL character"
r.Open "HKCU", TestKey
On Error Resume Next
For Each e In Array(Chr(0), "Child" & Chr(0) & "x", "Text" & Chr(0))
    r.DeleteSubKey e
    CheckError "DeleteSubKey " & Escape(e), &H80070057, S, NulName
    r.DeleteValue e
    CheckError "DeleteValue " & Escape(e), &H80070057, S, NulName
    big = r.Value(e)
    CheckError "Value get " & Escape(e), &H80070057, S, NulName
    r.Value(e) = "x"
    CheckError "Value put " & Escape(e), &H80070057, S, NulName
    r.Create 0, e
    CheckError "Create " & Escape(e), &H80070057, S, NulName
    r.Open 0, e
    CheckError "Open " & Escape(e), &H80070057, S, NulName
Next
r.Create "HKCU", TestKey & Chr(0) & "\Sub"
CheckError "Create under a root", &H80070057, S, NulName
On Error GoTo 0
CheckEqual "the subkey survived, nothing was created", Joined(r.Keys), "Child"
CheckEqual "a refused relative Open keeps the open key", r.Value("Text"), "hello"
Check "no value named by the cut name", Not KeyExists("HKCU\" & TestKey & "\Child")

' Deleting values and subkeys, nested ones included.
Check "DeleteValue answers True", r.DeleteValue("Text") = True
On Error Resume Next
r.DeleteValue "Text"
CheckError "a deleted value", &H80070002, S, "Could not delete the value"
On Error GoTo 0
r.Open 0, "Child"
r.Create 0, "Grandchild"
r.Create 0, "GreatGrandchild"
r.Value("v") = "deep"
r.Open "HKCU", TestKey
Check "DeleteSubKey with nested keys answers True", r.DeleteSubKey("Child") = True
CheckEqual "no subkeys left", r.Keys.Count, 0
On Error Resume Next
r.DeleteSubKey "Child"
CheckError "a deleted subkey", &H80020009, S, "You cannot delete a subkey that is currently open or does not exist"
r.DeleteSubKey ""
CheckError "DeleteSubKey without a name", &H8002000F, S, "KeyName must be specified"
On Error GoTo 0

' The own computer's name (in another letter case) goes through the registry connection
' and reaches the same registry; another computer cannot be reached.
Set r2 = CreateObject("Kestrine.Registry")
r2.ComputerName = LCase(computer)
CheckEqual "ComputerName stored as given", r2.ComputerName, LCase(computer)
r2.Open "HKCU", TestKey
CheckEqual "remote open of the own computer", r2.Value("Number"), 305419896
r2.ComputerName = "KX-NO-SUCH-HOST"
On Error Resume Next
r2.Open "HKCU", TestKey
CheckError "another computer", &H80070035, S, "Unable to connect to remote registry!"
On Error GoTo 0
r2.ComputerName = ""
CheckEqual "empty ComputerName resets", UCase(r2.ComputerName), UCase(computer)

' Registry scripts through the registrar, with replacements from a Dictionary or text.
Const Script = "HKCU { NoRemove Software { NoRemove KestrineRegistryTest { ForceRemove Scripted = s '%TEXT%' { val Number = d '%NUMBER%' } } } }"
Set d = CreateObject("Kestrine.Dictionary")
d("TEXT") = "from a dictionary"
d("NUMBER") = 42
r.RegisterScript Script, d
r.Open "HKCU", TestKey & "\Scripted"
CheckEqual "registered without the flag", r(""), "from a dictionary"
CheckEqual "number replacement", r("Number"), 42
r.RegisterScript Script, d, 1
Check "1 unregisters", Not KeyExists("HKCU\" & TestKey & "\Scripted\")
r.RegisterScript Script, "TEXT=from text;NUMBER=7", -1
r.Open "HKCU", TestKey & "\Scripted"
CheckEqual "text replacements", r(""), "from text"
CheckEqual "text number replacement", r("Number"), 7
r.RegisterScript Script, "TEXT=x;NUMBER=1", 0
Check "0 unregisters", Not KeyExists("HKCU\" & TestKey & "\Scripted\")
On Error Resume Next
r.RegisterScript Script, 12
CheckError "replacements of another type", &H80070057, S, "Unsupported data type for ReplacementValues parameter!"
On Error GoTo 0

r.Open "HKCU", "Software"
Check "clean up answers True", r.DeleteSubKey("KestrineRegistryTest") = True
Done

Function InList(list, name)
    Dim i
    InList = False
    For i = 1 To list.Count
        If StrComp(list(i), name, vbTextCompare) = 0 Then InList = True
    Next
End Function

' A text with its NUL characters shown, for check names.
Function Escape(text)
    Escape = Replace(text, Chr(0), "<NUL>")
End Function

' Whether a key (path ending in "\") or a value (path ending in its name) can be read.
Function KeyExists(path)
    On Error Resume Next
    sh.RegRead path
    KeyExists = (Err.Number = 0)
    Err.Clear
End Function
