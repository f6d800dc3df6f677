// Base64Encode and QPEncode from a script: the RFC 4648 vectors, the 72-character
// lines, what the decoders tolerate, every byte value, and the quoted-printable rules.
var b64 = new ActiveXObject("Kestrine.Base64Encode");
var qp = new ActiveXObject("Kestrine.QPEncode");
var CRLF = "\r\n", LF = "\n";

function repeat(text, count) {
    var out = "";
    for (var i = 0; i < count; i++) out += text;
    return out;
}

// RFC 4648 section 10, both ways.
var vectors = [["", ""], ["f", "Zg=="], ["fo", "Zm8="], ["foo", "Zm9v"], ["foob", "Zm9vYg=="],
               ["fooba", "Zm9vYmE="], ["foobar", "Zm9vYmFy"]];
for (var i = 0; i < vectors.length; i++) {
    checkEqual("encode " + vectors[i][0], b64.Encode(vectors[i][0]), vectors[i][1]);
    checkEqual("decode " + vectors[i][1], b64.Decode(vectors[i][1]), vectors[i][0]);
}

// Lines of 72 characters: a line end as soon as a line is full, none after a padded group.
var lineCases = [  // input bytes, expected shape
    [53, repeat("YWFh", 17) + "YWE="],
    [54, repeat("YWFh", 18) + CRLF],
    [55, repeat("YWFh", 18) + CRLF + "YQ=="],
    [57, repeat("YWFh", 18) + CRLF + "YWFh"],
    [108, repeat("YWFh", 18) + CRLF + repeat("YWFh", 18) + CRLF],
    [110, repeat("YWFh", 18) + CRLF + repeat("YWFh", 18) + CRLF + "YWE="]
];
for (var i = 0; i < lineCases.length; i++) {
    var plain = repeat("a", lineCases[i][0]);
    var encoded = b64.Encode(plain);
    checkEqual(lineCases[i][0] + " bytes encode", encoded, lineCases[i][1]);
    checkEqual(lineCases[i][0] + " bytes decode", b64.Decode(encoded), plain);
}

// What the decoder tolerates: foreign bytes and line ends are skipped, data after
// padding is a new group, an unfinished group is dropped.
var tolerated = [
    ["YW Jj", "abc"], ["YW" + CRLF + "Jj", "abc"], ["YW" + LF + "J" + "\r" + "j", "abc"], ["Y*W!J-j", "abc"],
    ["YWI=YWJj", "ababc"], ["YQ==YQ==", "aa"], ["YWJ", ""], ["=YWJ", ""], ["Y=WJ", ""], ["YW=j", "a"],
    ["YWJjY", "abc"], ["====", ""], ["!!!!", ""]
];
for (var i = 0; i < tolerated.length; i++)
    checkEqual("decode " + tolerated[i][0], b64.Decode(tolerated[i][0]), tolerated[i][1]);

// Every byte value, as the ANSI code page's characters.
var allBytesBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";
var expectedLines = [];
for (var i = 0; i < allBytesBase64.length; i += 72) expectedLines.push(allBytesBase64.substr(i, 72));
var expectedAll = expectedLines.join(CRLF);
var allBytes = b64.Decode(expectedAll);
checkEqual("256 bytes decode to 256 characters", allBytes.length, 256);
checkEqual("256 bytes encode back", b64.Encode(allBytes), expectedAll);
checkEqual("256 bytes through the code page", b64.Decode(b64.Encode(allBytes)), allBytes);
checkEqual("the decoder accepts its lines with bare LF", b64.Decode(expectedLines.join(LF)), allBytes);

// Quoted-printable.
var qpCases = [
    ["a=b", "a=3Db=" + LF], [".x", "=2Ex=" + LF], ["a" + LF + ".x", "a" + LF + "=2Ex=" + LF],
    ["x.y", "x.y=" + LF], ["a " + LF + "b", "a =" + LF + LF + "b=" + LF], ["a\t" + LF, "a\t=" + LF + LF],
    [CRLF, "=0D" + LF], ["abc", "abc=" + LF], ["a" + LF, "a" + LF], ["\t~ ", "\t~ =" + LF],
    [String.fromCharCode(233) + String.fromCharCode(127), "=E9=7F=" + LF],
    [repeat("x", 80), repeat("x", 73) + "=" + LF + repeat("x", 7) + "=" + LF],
    [repeat("x", 72), repeat("x", 72) + "=" + LF],
    [repeat("x", 71) + "=", repeat("x", 71) + "=3D=" + LF]
];
for (var i = 0; i < qpCases.length; i++) checkEqual("QP encode " + i, qp.Encode(qpCases[i][0]), qpCases[i][1]);
var qpDecodes = [
    ["=41=0D=0A", "A" + LF], ["a=" + CRLF + "b", "ab"], ["a=" + LF + "b", "ab"], ["=4", ""], ["=", ""],
    ["a=3d", "a="], ["plain text" + CRLF, "plain text" + CRLF], ["=4" + LF + "x", "x"],
    ["=ZZ", String.fromCharCode(255)], ["=0d", ""]
];
for (var i = 0; i < qpDecodes.length; i++) checkEqual("QP decode " + qpDecodes[i][0], qp.Decode(qpDecodes[i][0]), qpDecodes[i][1]);

// Every byte value: lines stay within 75 characters and their soft break, and all
// comes back but CR, which the decoder drops.
var qpAll = qp.Encode(allBytes);
var qpLines = qpAll.split(LF), longest = 0;
for (var i = 0; i < qpLines.length; i++) longest = Math.max(longest, qpLines[i].length);
check("QP lines at most 76 characters with the soft break", longest <= 76);
var qpBack = qp.Decode(qpAll), withoutCr = "", firstDifference = -1;
for (var i = 0; i < allBytes.length; i++) if (allBytes.charAt(i) !== "\r") withoutCr += allBytes.charAt(i);
for (var i = 0; i < withoutCr.length && firstDifference < 0; i++)
    if (qpBack.charCodeAt(i) !== withoutCr.charCodeAt(i)) firstDifference = i;
checkEqual("QP of every byte comes back without CR: length", qpBack.length, 255);
checkEqual("QP of every byte comes back without CR: first difference", firstDifference, -1);
checkEqual("QP of every byte uses no CR", qpAll.indexOf("\r"), -1);

// Texts longer than the pieces the members code them in (8,192 characters): 9,000 "a"
// are 3,000 groups "YWFh", 166 lines of 18 and 12 groups on the last, where "\u00E9"
// (0xE9 in code page 1252, the only character beyond ASCII) ends the text as "6Q==".
var longPlain = repeat("a", 9000) + "\u00E9";
var longEncoded = repeat(repeat("YWFh", 18) + CRLF, 166) + repeat("YWFh", 12) + "6Q==";
checkEqual("a long text with a code page letter at its end: encode", b64.Encode(longPlain), longEncoded);
checkEqual("a long text with a code page letter at its end: decode", b64.Decode(longEncoded), longPlain);
var longQp = qp.Encode(longPlain);
checkEqual("the same through QP: its last line", longQp.substr(longQp.length - 15), repeat("a", 10) + "=E9=" + LF);
checkEqual("the same through QP: decode", qp.Decode(longQp), longPlain);

checkEqual("empty Base64", b64.Encode(""), "");
checkEqual("empty QP", qp.Decode(""), "");
done();
