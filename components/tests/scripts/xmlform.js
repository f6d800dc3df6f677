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
done();
