' EventLog through Wine's own event-log functions, which accept events and keep none.
Const S = "Kestrine.EventLog.1"
Dim log
Set log = CreateObject("Kestrine.EventLog")
CheckEqual "Report registers the source and writes", log.Report("", "KestrineTest", 4, 0, 1, "", "hello", True), 1
CheckEqual "a second Report", log.Report("", "Other", 10), 1
CheckEqual "Close", log.Close, 1
On Error Resume Next
log.Close
CheckError "Close without a handle", &H80070006, S, "No event source is currently open."
log.Open "", ""
CheckError "Open without a source", &H80070057, S, "An event source must be specified to log events."
On Error GoTo 0
CheckEqual "Open with its defaults", log.Open, 1
Check "Count of the open log", log.Count >= 0
CheckEqual "Close the log", log.Close, 1
Done
