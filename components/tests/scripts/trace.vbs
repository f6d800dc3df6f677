' Trace properties as a script sees them; without a reader every Write succeeds.
Dim t, computer
Set t = CreateObject("Kestrine.Trace")
computer = CreateObject("WScript.Shell").ExpandEnvironmentStrings("%COMPUTERNAME%")
CheckEqual "default area is this computer", UCase(t.BroadcastArea), UCase(computer)
CheckEqual "default name", t.BroadcastName, "Kestrine.Trace"
CheckEqual "no prefix", t.Prefix, ""
CheckEqual "time stamp on", t.AutoTimeStamp, True
CheckEqual "machine stamp off", t.AutoMachineStamp, False
t.Prefix = "ABC"
t.BroadcastArea = "."
t.BroadcastName = "kx-trace-script-nobody-reads"
t.AutoTimeStamp = False
t.AutoMachineStamp = True
CheckEqual "prefix", t.Prefix, "ABC"
CheckEqual "area", t.BroadcastArea, "."
CheckEqual "name", t.BroadcastName, "kx-trace-script-nobody-reads"
CheckEqual "time stamp off", t.AutoTimeStamp, False
CheckEqual "machine stamp on", t.AutoMachineStamp, True
On Error Resume Next
t.Write "nobody listens"
CheckNoError "Write without a reader"
t.Value = "by value"
CheckNoError "Value without a reader"
t.Write ""
CheckNoError "an empty message"
t.BroadcastArea = ".."
t.Write "refused path"
CheckNoError "a path outside the mailslots"
On Error GoTo 0
Done
