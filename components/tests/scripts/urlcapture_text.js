// URLCapture sends every text exactly as the script wrote it, or refuses before anything
// reaches a server or a file: a character that code page 1252 lacks (best fit writes an
// A with a macron as "A"), a full-width look-alike (U+FF0F as "/", U+FF1A as ":", U+FF3C
// as "\") and a NUL (which would cut the text). Judged by the stand-in server's request
// log and by the files in the temporary folder.
var E_INVALIDARG = 0x80070057;
var outside = " holds a character that the system code page cannot represent";
var withNul = " holds a NUL character";
var base = "http://127.0.0.1:" + peer("http");

// Connect: each case asks for a path of its own under /exact/, which the server must
// never see; where it sets Headers, the refusal leaves them as they were (a POST's form
// content type is added only to a request that is sent).
var cases = [
    ["a URL with a full-width solidus", function (c) { c.URL = base + "/exact\uFF0F1"; }, "The URL" + outside],
    ["a URL with a NUL", function (c) { c.URL = base + "/exact/2\u0000x"; }, "The URL" + withNul],
    ["a URL outside the code page", function (c) { c.URL = base + "/exact/\u0100"; }, "The URL" + outside],
    ["a proxy host with a full-width colon", function (c) {
        c.URL = "http://kx-proxied.test/exact/4";
        c.ProxyHost = "127.0.0.1\uFF1A" + peer("http");
    }, "The ProxyHost" + outside],
    ["a user name outside the code page", function (c) { c.URL = base + "/exact/5"; c.UserName = "\u0100nn"; },
     "The UserName" + outside],
    ["a password with a NUL", function (c) {
        c.URL = base + "/exact/6";
        c.UserName = "ann";
        c.Password = "se\u0000cret";
    }, "The Password" + withNul],
    ["a header outside the code page", function (c) { c.URL = base + "/exact/7"; c.Headers = "X-Extra: \u0100\r\n"; },
     "The Headers" + outside, "X-Extra: \u0100\r\n"],
    ["a POST's header outside the code page", function (c) {
        c.URL = base + "/exact/10";
        c.Method = "POST";
        c.Headers = "X-Extra: \u0100\r\n";
    }, "The Headers" + outside, "X-Extra: \u0100\r\n"],
    ["a body outside the code page", function (c) {
        c.URL = base + "/exact/8";
        c.Method = "POST";
        c.Headers = "X-Extra: 1\r\n";
        c.PostData = "name=\u0141ukasz";
    }, "The PostData" + outside, "X-Extra: 1\r\n"],
    ["an agent name outside the code page", function (c) { c.URL = base + "/exact/9"; c.AgentName = "Agent \u0100"; },
     "The AgentName" + outside]
];
for (var i = 0; i < cases.length; i++) {
    var c = new ActiveXObject("Kestrine.URLCapture");
    cases[i][1](c);
    checkThrows("Connect with " + cases[i][0], function () { c.Connect(); }, E_INVALIDARG, cases[i][2]);
    checkEqual("not connected after " + cases[i][0], c.EOF, true);
    if (cases[i].length > 3) checkEqual("Headers after " + cases[i][0], c.Headers, cases[i][3]);
}

// WriteToFile: the path exactly or no file.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var folder = fso.GetSpecialFolder(2).Path + "\\kx-url-" + fso.GetBaseName(fso.GetTempName());
fso.CreateFolder(folder);
fso.CreateFolder(folder + "\\sub");
var other = fso.CreateTextFile(folder + "\\Afile.txt", true, false);
other.Write("keep");
other.Close();
function readFile(path) {
    var file = fso.OpenTextFile(path, 1);
    var text = file.AtEndOfStream ? "" : file.ReadAll();
    file.Close();
    return text;
}
var c = new ActiveXObject("Kestrine.URLCapture");
c.URL = base + "/page/lines";
checkEqual("connected for the file cases", c.Connect(), true);
var paths = [
    ["a look-alike of another file", folder + "\\\u0100file.txt", "The path" + outside],
    ["full-width separators", folder + "\\sub\uFF3C..\uFF3Cx.txt", "The path" + outside],
    ["a NUL before a harmless extension", folder + "\\x.asp\u0000.txt", "The path" + withNul]
];
for (var i = 0; i < paths.length; i++) {
    var path = paths[i][1];
    checkThrows("WriteToFile with " + paths[i][0], function () { c.WriteToFile(path); }, E_INVALIDARG, paths[i][2]);
}
checkEqual("the other file is untouched", readFile(folder + "\\Afile.txt"), "keep");
checkEqual("nothing written beside the folder", fso.FileExists(folder + "\\x.txt"), false);
checkEqual("no file cut at the NUL", fso.FileExists(folder + "\\x.asp"), false);
checkEqual("still connected after the refusals", c.EOF, false);
var exact = folder + "\\caf\u00E9.txt";
c.WriteToFile(exact);
checkEqual("an exact path is written", readFile(exact), "a\r\nb");

// What the server saw: no request for any refused case.
var log = fso.OpenTextFile(peer("http_requests"), 1);
var seen = [];
while (!log.AtEndOfStream) {
    var fields = log.ReadLine().split("\t");
    if (fields.length > 1 && fields[1].indexOf("/exact") >= 0) seen.push(fields[1]);
}
log.Close();
checkEqual("requests of refused cases", seen.join(" "), "");
fso.DeleteFolder(folder);
done();
