// The stand-in peers that run_with_peers.py started for this script: peer(name) is the
// value of "name" in the file named by %VLN_PEERS% ("" when absent).
function peer(name) {
    var shell = new ActiveXObject("WScript.Shell");
    var path = shell.ExpandEnvironmentStrings("%VLN_PEERS%").replace(/\0/g, "");
    var file = new ActiveXObject("Scripting.FileSystemObject").OpenTextFile(path, 1);
    var value = "";
    while (!file.AtEndOfStream) {
        var line = file.ReadLine();
        var at = line.indexOf("=");
        if (at > 0 && line.substring(0, at) === name) value = line.substring(at + 1);
    }
    file.Close();
    return value;
}
