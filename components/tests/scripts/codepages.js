// The dictionary text form under the ANSI code page that the test runs with
// (KESTRINE_CODE_PAGE, set by codepages_test.py): items split at the delimiter and
// nest at braces and brackets on every code page, also where a character's bytes
// include those of a delimiter or a bracket (the trail byte of a double-byte
// character), and where the system refuses to report replaced characters (UTF-8).
// (Wine's ExpandEnvironmentStrings counts the terminating zero in the string.)
var codePage = String(parseInt(new ActiveXObject("WScript.Shell").ExpandEnvironmentStrings("%KESTRINE_CODE_PAGE%"), 10));
function ch(code) { return String.fromCharCode(code); }

// The entries of a collection, nested ones in braces or brackets.
function dump(c) {
    var parts = [], i;
    if (c.Keys === undefined) {
        for (i = 1; i <= c.Count; i++) parts.push(show(c.Item(i)));
        return "[" + parts.join(",") + "]";
    }
    var keys = c.Keys, items = c.Items;
    for (i = 1; i <= c.Count; i++) parts.push(keys.Item(i) + "=" + show(items.Item(i)));
    return "{" + parts.join(",") + "}";
}
function show(value) { return typeof value === "object" ? dump(value) : String(value); }
// Characters outside ASCII as \uXXXX, so that a failure prints on any console.
function escaped(text) {
    return text.replace(/[^\x20-\x7e]/g, function (c) { return "\\u" + ("000" + c.charCodeAt(0).toString(16)).slice(-4); });
}

function loaded(delimiter, text) {
    var d = new ActiveXObject("Kestrine.Dictionary");
    d.Delimiter = delimiter;
    d.AsString = text;
    return d;
}

// (delimiter, text, entries) on every code page.
var everywhere = [
    [";", "a=1;b=2", "{a=1,b=2}"],
    [";", " a = 1 ;b=2 ", "{a = 1 ,b=2}"],
    [";", "x={p=1;q=2};y=[1;2]", "{x={p=1,q=2},y=[1,2]}"],
    ["|", "a=1|b=2|", "{a=1,b=2}"],
    [", ", "a=1, b=2, ", "{a=1,b=2}"]
];
// Only on one code page: characters that it carries.
var onCodePage = {
    "65001": [
        [";", "caf" + ch(0xE9) + "=" + ch(0x4E2D) + ch(0x6587) + ";" + ch(0x3B1) + "=" + ch(0x3B2),
         "{caf" + ch(0xE9) + "=" + ch(0x4E2D) + ch(0x6587) + "," + ch(0x3B1) + "=" + ch(0x3B2) + "}"],
        [ch(0xA7), "a=1" + ch(0xA7) + "b=2", "{a=1,b=2}"],
        [ch(0xD83D) + ch(0xDE00), "a=1" + ch(0xD83D) + ch(0xDE00) + "b=2", "{a=1,b=2}"],
        [";", "k=[" + ch(0x4E2D) + ";" + ch(0x6587) + "]", "{k=[" + ch(0x4E2D) + "," + ch(0x6587) + "]}"]
    ],
    // Shift-JIS: the second byte of U+30DD is "|", of U+30DE "}", of U+30BE "]", of
    // U+30BC "[", of U+30DC "{".
    "932": [
        ["|", "k=" + ch(0x30DD) + "|x=1", "{k=" + ch(0x30DD) + ",x=1}"],
        [";", "x={a=" + ch(0x30DE) + ";b=2};y=1", "{x={a=" + ch(0x30DE) + ",b=2},y=1}"],
        [";", "x=[" + ch(0x30BE) + ";" + ch(0x30BC) + "];y=1", "{x=[" + ch(0x30BE) + "," + ch(0x30BC) + "],y=1}"],
        [";", "x=" + ch(0x30DC) + "a;y=1", "{x=" + ch(0x30DC) + "a,y=1}"],
        [ch(0x30DD), "a=1" + ch(0x30DD) + "b=|", "{a=1,b=|}"]
    ],
    // A full-width semicolon is not a semicolon: it becomes the default character.
    "1252": [
        [";", "a=1" + ch(0xFF1B) + "b=2", "{a=1?b=2}"],
        [";", "caf" + ch(0xE9) + "=1", "{caf" + ch(0xE9) + "=1}"]
    ]
};

var cases = everywhere.concat(onCodePage[codePage] || []);
check("the code page " + codePage + " has cases", onCodePage[codePage] !== undefined);
for (var i = 0; i < cases.length; i++) {
    var c = cases[i];
    var d = loaded(c[0], c[1]);
    checkEqual("code page " + codePage + ", case " + i, escaped(dump(d)), escaped(c[2]));
    // What the writer makes of it reads back the same.
    var again = loaded(c[0], d.AsString);
    checkEqual("code page " + codePage + ", case " + i + " read back", escaped(dump(again)), escaped(c[2]));
}
done();
