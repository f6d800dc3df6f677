// Dictionary and List from JScript: enumeration, errors as exceptions, and the
// folding of letters outside ASCII (built with String.fromCharCode).
function dictionary() { return new ActiveXObject("Kestrine.Dictionary"); }
function list() { return new ActiveXObject("Kestrine.List"); }
function ch(code) { return String.fromCharCode(code); }

// Only the ASCII letters fold: (stored key, looked-up key, found?).
var folding = [
    ["Color", "cOLOR", true],
    ["Stra" + ch(0xDF) + "e", "STRA" + ch(0xDF) + "E", true],
    [ch(0xE4) + "x", ch(0xC4) + "X", false],
    [ch(0xE9), ch(0xC9), false],
    ["i", ch(0x130), false],
    [ch(0x3B1), ch(0x391), false],
    ["k" + ch(0x20AC), "K" + ch(0x20AC), true]
];
for (var i = 0; i < folding.length; i++) {
    var d = dictionary();
    d.Add(folding[i][0], 1);
    checkEqual("folding case " + i, d.Exists(folding[i][1]), folding[i][2]);
    d.Item(folding[i][1]) = 2;
    checkEqual("count after assigning case " + i, d.Count, folding[i][2] ? 1 : 2);
}

// Enumeration of keys with Enumerator, and Items as a list.
var d = dictionary();
d.Item("one") = 1;
d.Item("two") = 2;
d.Item("three") = 3;
var seen = [];
for (var e = new Enumerator(d); !e.atEnd(); e.moveNext()) seen.push(e.item());
checkEqual("keys in insertion order", seen.join(","), "one,two,three");
seen = [];
for (var e = new Enumerator(d.Items); !e.atEnd(); e.moveNext()) seen.push(e.item());
checkEqual("items in order", seen.join(","), "1,2,3");
checkEqual("missing key reads as undefined (Empty)", d.Item("nothere"), undefined);
checkEqual("IndexOf", d.IndexOf("TWO"), 2);

// Errors arrive as exceptions with the HRESULT and the text.
checkThrows("Add an existing key", function () { d.Add("ONE", 5); }, 0x80070005, "Key already exists in the dictionary");
checkThrows("Remove a missing key", function () { d.Remove("x"); }, 0x8002000B, "Key does not exist in the dictionary");
checkThrows("Add to Keys", function () { d.Keys.Add("x"); }, 0x80070005, "The List object is in a locked state and cannot be updated");
var l = list();
checkThrows("read past the end", function () { return l.Item(1); }, 0x8002000B, "Index out of range 1 to object.Count");
checkThrows("self-containing list", function () { l.Add(l); return l.AsString; }, 0x800703E9, "Collections are nested more than 100 levels deep");
l.Clear();

// Text form with non-ASCII characters in the ANSI code page survives a round trip.
var text = "caf" + ch(0xE9) + "=cr" + ch(0xE8) + "me;";
d = dictionary();
d.AsString = text;
checkEqual("non-ASCII text round trip", d.AsString, text);
checkEqual("non-ASCII key", d.Item("CAF" + ch(0xE9)), "cr" + ch(0xE8) + "me");

// A JScript array cannot be stored as text, but numbers and booleans can.
l.Add(1.5);
l.Add(true);
l.Add("s");
checkEqual("list of mixed values", l.Count, 3);
checkEqual("number kept as number", typeof l.Item(1), "number");

done();
