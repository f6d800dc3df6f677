// One load of a Dictionary text form, for textform_memory.py, which reads the process's
// memory around it:
//   textform_memory.js KIND CHARS ACK
// KIND is the text's shape, about CHARS characters long:
//   flat     entries of 15 characters with keys of their own
//   value    one entry whose value is the whole text
//   nested   one value 98 dictionaries deep (with the top level, 99 of them)
//   equals   "=" signs: items without a key, each one level deeper, until the nesting
//            limit ends the load
// The script builds the text, prints "mark start" and waits for the file ACK.start, loads
// the text with AsString, prints "mark loaded" and waits for ACK.loaded, then prints
// "result LENGTH ERROR COUNT SECONDS" (ERROR: the load's error number, 0 when none).
var args = WScript.Arguments;
var kind = args(0), chars = parseInt(args(1), 10), ack = args(2);
var fso = new ActiveXObject("Scripting.FileSystemObject");

function repeat(part, times) {
    var parts = [];
    for (var i = 0; i < times; i++) parts.push(part);
    return parts.join("");
}

function text() {
    switch (kind) {
    case "flat":
        var entries = [], n = Math.floor(chars / 15);
        for (var i = 0; i < n; i++) entries.push("k" + (1000000 + i) + "=value;");  // 15 characters
        return entries.join("");
    case "value":
        return "a=" + repeat("x", chars - 2);
    case "nested":
        return repeat("a={", 98) + "v=" + repeat("x", chars - 2 - 4 * 98) + repeat("}", 98);
    case "equals":
        return repeat("=", chars);
    }
    throw new Error("unknown kind " + kind);
}

// Wine's WScript.Sleep returns at once: wait for the driver's file.
function mark(name) {
    WScript.Echo("mark " + name);
    while (!fso.FileExists(ack + "." + name)) {}
}

var loaded = new ActiveXObject("Kestrine.Dictionary");
loaded.AsString = "warm=up";  // the class's one-time set-up does not count
loaded = new ActiveXObject("Kestrine.Dictionary");
var t = text();
mark("start");
var error = 0, started = new Date().getTime();
try {
    loaded.AsString = t;
} catch (e) {
    error = e.number;
}
var seconds = (new Date().getTime() - started) / 1000;
mark("loaded");
WScript.Echo("result " + t.length + " " + error + " " + loaded.Count + " " + seconds);
