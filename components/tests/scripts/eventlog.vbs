' EventLog through Wine's own event-log functions, which accept events and keep none.
Const S = "Kestrine.EventLog.1"
Dim log
Set log = CreateObject("Kestrine.EventLog")
Check "Report registers the source and writes answers True", log.Report("", "KestrineTest", 4, 0, 1, "", "hello", True) = True
Check "a second Report answers True", log.Report("", "Other", 10) = True
Check "Close answers True", log.Close = True
On Error Resume Next
log.Close
CheckError "Close without a handle", &H80070006, S, "No event source is currently open."
log.Open "", ""
CheckError "Open without a source", &H80070057, S, "An event source must be specified to log events."
On Error GoTo 0
Check "Open with its defaults answers True", log.Open = True
Check "Count of the open log", log.Count >= 0
Check "Close the log answers True", log.Close = True
Done
