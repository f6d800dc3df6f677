// The stand-in peers that run_with_peers.py started for this script: peer(name) is the
// value of "name", which run_with_peers.py hands over in the environment variable
// VLN_PEER_<name> ("" when absent). Scripts that run side by side read no shared file:
// Wine's text stream opens a file for reading with no sharing.
function peer(name) {
    var reference = "%VLN_PEER_" + name + "%";
    var value = new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings(reference).replace(/\0/g, "");
    return value === reference ? "" : value;
}
