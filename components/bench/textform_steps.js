// The steps of one Dictionary text form load, timed apart, for textform_steps.py:
//   textform_steps.js ENTRIES KIND
// KIND "flat": entries key=value; "nested": every entry a dictionary holding a number and a
// list ({a=N;b=[x;y;];}), the shape of textform.vbs. The script builds the text itself
// (joined from parts, so that building it costs no Kestrine call), then times: the load
// (AsString put) into fresh memory, the text's write (AsString get), the release of the
// loaded dictionary, a second load (into the memory the first released) and its release.
// Prints "result CHARACTERS BUILD LOAD WRITE RELEASE LOAD2 RELEASE2" in seconds.
var entries = parseInt(WScript.Arguments(0), 10), nested = WScript.Arguments(1) == "nested";

function seconds() { return new Date().getTime() / 1000; }

var started = seconds(), parts = [];
for (var i = 1; i <= entries; i++)
    parts.push(nested ? "key" + (1000000 + i) + "={a=" + i + ";b=[x;y;];};"
                      : "key" + (1000000 + i) + "=value" + (1000000 + i) + ";");
var text = parts.join("");
parts = null;
var build = seconds() - started;

function load() {
    var loaded = new ActiveXObject("Kestrine.Dictionary");
    var started = seconds();
    loaded.AsString = text;
    return { dictionary: loaded, seconds: seconds() - started };
}

function released(holder) {
    var started = seconds();
    holder.dictionary = null;
    CollectGarbage();  // the script engine lets go of the object here
    return seconds() - started;
}

var first = load();
if (first.dictionary.Count != entries) WScript.Echo("the load read " + first.dictionary.Count + " entries");
started = seconds();
var written = first.dictionary.AsString;
var write = seconds() - started;
if (written != text) WScript.Echo("the text did not read back");
written = null;
var release = released(first);
var second = load();
var release2 = released(second);
WScript.Echo(["result", text.length, build, first.seconds, write, release, second.seconds, release2].join(" "));
