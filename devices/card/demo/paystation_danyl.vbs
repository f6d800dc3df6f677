' A debit at a Danyl pay station: the driver holds the port while the object lives; the
' debit rewrites the card's balance, and EndTran gives the card back.
'   cscript //nologo paystation_danyl.vbs [PORT [AMOUNT]]     (defaults: COM5, 0.29)
Option Explicit
Dim port, amount, reader, debited
port = "COM5"
amount = 0.29
If WScript.Arguments.Count > 0 Then port = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then amount = CDbl(WScript.Arguments(1))

Set reader = CreateObject("kxCard.Danyl")
reader.Parameters("Port") = port
reader.Parameters("PortSettings") = "9600,N,8,1"

If Not reader.IsReady Then
    WScript.Echo "No card in the reader on " & port
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)
debited = reader.Debit(amount)
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)
reader.EndTran 1
