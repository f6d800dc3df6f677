' A debit at a Debitek or JPC pay station: the reader keeps the balance, so the script
' asks whether a card is in and has value, reads it and debits it; no transaction bracket.
'   cscript //nologo paystation_debitek.vbs [PORT [AMOUNT [PROGID]]]   (COM5, 0.29, kxCard.Debitek)
Option Explicit
Dim port, amount, progId, reader, debited
port = "COM5"
amount = 0.29
progId = "kxCard.Debitek"
If WScript.Arguments.Count > 0 Then port = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then amount = CDbl(WScript.Arguments(1))
If WScript.Arguments.Count > 2 Then progId = WScript.Arguments(2)

Set reader = CreateObject(progId)
reader.Parameters("Port") = port
reader.Parameters("PortSettings") = "9600,N,8,1"

If Not reader.IsReady Then
    WScript.Echo "No card in the reader on " & port
    WScript.Quit 1
End If
If Not reader.HasValue Then
    WScript.Echo "The card has no value"
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)
reader.DisplayMessage "Charging " & FormatNumber(amount, 2)
debited = reader.Debit(amount)
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)
reader.DisplayMessage
