' A charge at a UCI pay station: the reader sells whole units (here 0.10 each), one at a
' time; the amount charged is rounded up to whole units. The reader tells no balance.
'   cscript //nologo paystation_uci.vbs [PORT [AMOUNT]]     (defaults: COM5, 0.29)
Option Explicit
Dim port, amount, reader, debited
port = "COM5"
amount = 0.29
If WScript.Arguments.Count > 0 Then port = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then amount = CDbl(WScript.Arguments(1))

Set reader = CreateObject("kxCard.UCI")
reader.Parameters("Port") = port
reader.Parameters("PortSettings") = "9600,N,8,1"
reader.Parameters("Units") = 0.1

If Not reader.IsReady Then
    WScript.Echo "No card with units in the reader on " & port
    WScript.Quit 1
End If
debited = reader.Debit(amount)
WScript.Echo "Debited: " & FormatNumber(debited, 2)
