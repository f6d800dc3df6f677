' A debit at a pay station: the card reader's parameters, a look at the card, and a
' charge bracketed by StartTran and EndTran. Every step goes to the Kestrine.Trace mailslot.
'   cscript //nologo paystation.vbs [PORT [AMOUNT]]     (defaults: COM5, 0.29)
Option Explicit
Dim port, amount, reader, debited
port = "COM5"
amount = 0.29
If WScript.Arguments.Count > 0 Then port = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then amount = CDbl(WScript.Arguments(1))

Set reader = CreateObject("kxCard.ACT350")
reader.Parameters("Port") = port
reader.Parameters("PortSettings") = "9600,N,8,1"
reader.Parameters("UnitID") = 1
reader.Parameters("Units") = 0.1

If Not reader.IsReady Then
    WScript.Echo "No card in the reader on " & port
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)

reader.StartTran 1
debited = reader.Debit(amount)
On Error Resume Next
reader.EndTran 1
If Err.Number <> 0 Then
    WScript.Echo "The card refused the charge: " & Err.Description
    WScript.Quit 2
End If
On Error GoTo 0
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)
