// WebForm from JScript, whose strings carry any UTF-16 text: every text goes through the
// ANSI code page (1252 in the test prefix) on its way into the markup, so a character
// outside it is written as the code page's default character, and one inside it stays.
var f = new ActiveXObject("Kestrine.WebForm");
var han = String.fromCharCode(0x4E2D), eAcute = String.fromCharCode(0xE9), fullQuote = String.fromCharCode(0xFF02);

checkEqual("value", f.TextField("City", 0, han + eAcute),
           '<INPUT TYPE="TEXT" ID="City" NAME="City" VALUE="?' + eAcute + '">');
checkEqual("name", f.HiddenField("n" + han, "v"), '<INPUT TYPE="HIDDEN" ID="n?" NAME="n?" VALUE="v">');
// A full-width quote never turns into a quote that would end the attribute.
checkEqual("no look-alike quote", f.FormButton("b", "x" + fullQuote + " onclick=" + fullQuote + "y"),
           '<INPUT ID="b" NAME="b" TYPE="BUTTON" VALUE="x? onclick=?y">');
f.Fields.Add("Stored", han + "=" + eAcute);
checkEqual("value from Fields", f.MemoField("Stored", 1, 1), '<TEXTAREA NAME="Stored" ID="Stored" COLS="1" ROWS="1">?=' + eAcute + '</TEXTAREA>');
checkEqual("option key and text", f.SelectField("s", "k" + han + "=t" + han, 1, undefined, false),
           '<OPTION VALUE="k?">t?');
checkEqual("button text", f.Button(han), '<BUTTON TYPE="BUTTON">?</BUTTON>');
done();
