' The stand-in peers that run_with_peers.py started for this script: Peer(name) is the
' value of "name", which run_with_peers.py hands over in the environment variable
' VLN_PEER_<name> ("" when absent). Scripts that run side by side read no shared file:
' Wine's text stream opens a file for reading with no sharing.
Function Peer(name)
    Dim reference
    reference = "%VLN_PEER_" & name & "%"
    Peer = Replace(CreateObject("WScript.Shell").ExpandEnvironmentStrings(reference), Chr(0), "")
    If Peer = reference Then Peer = ""
End Function
