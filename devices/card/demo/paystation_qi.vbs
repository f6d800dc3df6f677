' A charge through the QI service, which owns the reader: the driver learns of the card
' over the service's named pipe, hands it the price and waits for its confirmation.
'   cscript //nologo paystation_qi.vbs [AMOUNT]     (default: 0.29)
Option Explicit
Dim amount, reader, debited
amount = 0.29
If WScript.Arguments.Count > 0 Then amount = CDbl(WScript.Arguments(0))

' Waits `ms` milliseconds: WScript.Sleep, or the clock where the host lacks it (Wine's
' script host has no Sleep). Timer counts the seconds since midnight, so a wait that
' crosses midnight adds a day's seconds.
Sub Pause(ms)
    Dim started, elapsed
    started = Timer
    On Error Resume Next
    WScript.Sleep ms
    On Error GoTo 0
    Do
        elapsed = Timer - started
        If elapsed < 0 Then elapsed = elapsed + 86400
    Loop While elapsed < ms / 1000
End Sub

Set reader = CreateObject("kxCard.QI")
' The service tells of a card when one is inserted: look for it every 200 ms, for up
' to 10 seconds.
Dim tries
For tries = 1 To 50
    If reader.HasValue Then Exit For
    Pause 200
Next
If Not reader.HasValue Then
    WScript.Echo "No card with value at the QI service"
    WScript.Quit 1
End If
WScript.Echo "Card balance: " & FormatNumber(reader.Value, 2)
reader.StartTran 1
debited = reader.Debit(amount)
reader.EndTran 1
WScript.Echo "Debited: " & FormatNumber(debited, 2)
WScript.Echo "New balance: " & FormatNumber(reader.Value, 2)
