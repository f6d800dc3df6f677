' The registry entries of kxComm and kxCard once registered, as a script host reads them.
Dim shell
Set shell = CreateObject("WScript.Shell")

Function Key(path)
    On Error Resume Next
    Key = shell.RegRead("HKCR\" & path)
    If Err.Number <> 0 Then Key = "<missing>"
    Err.Clear
End Function

Sub CheckClass(progId, clsid, description, model, libid, dll)
    CheckEqual progId & ".1", Key(progId & ".1\"), description
    CheckEqual progId & ".1 CLSID", Key(progId & ".1\CLSID\"), clsid
    CheckEqual progId, Key(progId & "\"), description
    CheckEqual progId & " CLSID", Key(progId & "\CLSID\"), clsid
    CheckEqual progId & " CurVer", Key(progId & "\CurVer\"), progId & ".1"
    CheckEqual clsid, Key("CLSID\" & clsid & "\"), description
    CheckEqual clsid & " ProgID", Key("CLSID\" & clsid & "\ProgID\"), progId & ".1"
    CheckEqual clsid & " VersionIndependentProgID", Key("CLSID\" & clsid & "\VersionIndependentProgID\"), progId
    CheckEqual clsid & " ThreadingModel", Key("CLSID\" & clsid & "\InprocServer32\ThreadingModel"), model
    CheckEqual clsid & " TypeLib", Key("CLSID\" & clsid & "\TypeLib\"), libid
    Dim server
    server = Key("CLSID\" & clsid & "\InprocServer32\")
    CheckEqual clsid & " server file", LCase(Mid(server, InStrRev(server, "\") + 1)), LCase(dll)
End Sub

Const COMM_LIB = "{E93CAC2C-F830-11D3-9954-0050040825E0}"
Const CARD_LIB = "{6766048F-F8D1-11D3-9953-0050040825E0}"
CheckClass "kxComm.Serial", "{E93CAC3B-F830-11D3-9954-0050040825E0}", "Serial Class", "Both", COMM_LIB, "kxComm.dll"
CheckClass "kxCard.JPC", "{676604A0-F8D1-11D3-9953-0050040825E0}", "JPC Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.Debitek", "{29BA2ABE-331F-11D4-996A-0050040825E0}", "Debitek Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.Danyl", "{75C66E46-3373-11D4-996A-0050040825E0}", "Danyl Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.XCP", "{A5F47058-35FE-11D4-9971-0050040825E0}", "XCP Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.UCI", "{A5F4705A-35FE-11D4-9971-0050040825E0}", "UCI Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.ACT350", "{7EB3C052-F342-11D4-99CA-0050040825E0}", "ACT350 Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "KxCard.ZEL1", "{C245E0F6-1BCA-4C77-81B9-C8BB27F92786}", "ZEL1 Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.QI", "{CEE716B3-4288-4B3B-9F9C-91738DB3B8D5}", "QI Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckClass "kxCard.Loopback", "{EA64ABA5-4AFF-400D-B212-E9B2E00B6DFE}", "Loopback Class", "Apartment", CARD_LIB, "kxCard.dll"
CheckEqual "kxComm type library", Key("TypeLib\" & COMM_LIB & "\1.0\"), "kxComm 1.0 Type Library"
CheckEqual "kxCard type library", Key("TypeLib\" & CARD_LIB & "\1.0\"), "kxCard 1.0 Type Library"

Done
