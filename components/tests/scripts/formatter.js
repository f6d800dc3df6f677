// Formatter with characters that VBScript cannot write here: only U+0027 is a quote.
var f = new ActiveXObject("Kestrine.Formatter");
var acute = String.fromCharCode(0xB4), fullWidth = String.fromCharCode(0xFF07);
var right = String.fromCharCode(0x2019);

checkEqual("acute accent is not a quote", f.SqlStr("a" + acute + "b"), "'a" + acute + "b'");
checkEqual("full-width apostrophe is not a quote", f.SqlParm("a" + fullWidth + "b"), "a" + fullWidth + "b");
checkEqual("right single quotation mark", f.SqlStr(right + "'"), "'" + right + "'''");
checkEqual("wide text kept", f.SqlStr("\u4E2D'"), "'\u4E2D'''");
checkEqual("ValueStr wide", f.ValueStr("\u00D8\"" + fullWidth), "\u00D8&quot;" + fullWidth);
checkEqual("StrReplace wide", f.StrReplace("x\u00E9y\u00E9", "\u00E9", "e"), "xeye");
checkEqual("SqlStr of a number", f.SqlStr(1.25), "'1.25'");
checkEqual("SqlParm of null", f.SqlParm(null), "null");
checkEqual("SqlStr of undefined", f.SqlStr(undefined, false), "''");

done();
