// The XML form with characters outside ASCII (built with String.fromCharCode): every
// character is kept, with or without an encoding declaration.
function dictionary() { return new ActiveXObject("Kestrine.Dictionary"); }
function ch(code) { return String.fromCharCode(code); }

var word = "gr" + ch(0xFC) + ch(0xDF) + "e " + ch(0x20AC) + ch(0x4E2D) + ch(0x3B1);
var tag = "t" + ch(0xE9) + ch(0x4E2D);
var documents = [
    ["no declaration", "<r><a>" + word + "</a><" + tag + ">1</" + tag + "></r>"],
    ["UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>" + word + "</a><" + tag + ">1</" + tag + "></r>"],
    ["a byte encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a>" + word + "</a><" + tag + ">1</" + tag + "></r>"]
];
for (var i = 0; i < documents.length; i++) {
    var d = dictionary();
    d.XML = documents[i][1];
    checkEqual(documents[i][0] + ": the value keeps every character", d.Item("a"), word);
    checkEqual(documents[i][0] + ": a key outside ASCII", d.Exists(tag), true);
}

var d = dictionary();
d.Name = "n" + ch(0x4E2D);
d.Item(tag) = word;
d.Attributes.Item("k") = ch(0x20AC);
var xml = d.XML;
checkEqual("the writer keeps every character", xml,
    "<n" + ch(0x4E2D) + " k=\"" + ch(0x20AC) + "\">\r\n  <" + tag + ">" + word + "</" + tag + ">\r\n</n" + ch(0x4E2D) + ">\r\n");
var back = dictionary();
back.XML = xml;
checkEqual("and reads back", back.Item(tag) + "|" + back.Name + "|" + back.Attributes.Item("k"),
    word + "|n" + ch(0x4E2D) + "|" + ch(0x20AC));

// A failed load is an exception with the text.
checkThrows("a fatal parse error", function () { d.XML = "<r>" + word; }, 0x80004005, "Error parsing XML!");

// A surrogate that is not half of a pair is not a character: a document holding one is
// not well formed wherever it stands, and loads nothing.
var high = ch(0xD800), low = ch(0xDC00);
var lone = [
    "<r v='" + high + "'/>",
    "<r v=\"" + high + "\"/>",
    "<r v='a" + high + "' w='1'/>",
    "<r><a v='" + high + "'><b/></a></r>",
    "<r><a>1</a><b v='" + high + "'/></r>",
    "<r v='" + high + "b'/>",
    "<r v='" + low + "'/>",
    "<r><a>" + high + "</a></r>",
    "<r><a>x" + low + "</a></r>",
    "<!DOCTYPE r [<!ENTITY e 'x" + high + "'>]><r><a>&e;</a></r>",
    // The literal text of an entity ending in a high surrogate before a reference.
    "<!DOCTYPE r [<!ENTITY g 'y'><!ENTITY e 'x" + high + "&g;'>]><r><a>&e;</a></r>",
    "<!DOCTYPE r [<!ENTITY g 'y'><!ENTITY e 'x" + high + "&g;'>]><r><a><b>&e;</b></a></r>"
];
for (var i = 0; i < lone.length; i++) {
    var broken = dictionary();
    broken.Item("old") = 1;
    checkThrows("a lone surrogate in document " + i, function () { broken.XML = lone[i]; }, 0x80004005,
        "Error parsing XML!");
    checkEqual("loads nothing from document " + i, broken.Count, 0);
}
var pair = ch(0xD83D) + ch(0xDE00);
var paired = dictionary();
paired.XML = "<r v='" + pair + "'><a w='" + pair + "'><b/></a></r>";
checkEqual("a pair at the end of attribute values loads",
    paired.Attributes.Item("v") + paired.Item("a").Attributes.Item("w"), pair + pair);
done();
