// SMTPMailer sends every text exactly as the script wrote it or refuses the message
// before it connects: a character that code page 1252 lacks (an A with a macron), a
// full-width look-alike (best fit makes U+FF11 a "1" and U+FF20 an "@") and a NUL would
// otherwise deliver to another host or mailbox. Judged by every session the sink saw.
var E_INVALIDARG = 0x80070057;
var macronA = String.fromCharCode(0x100);
var fullWidthOne = String.fromCharCode(0xFF11);
var fullWidthAt = String.fromCharCode(0xFF20);
var nul = String.fromCharCode(0);
var outside = " holds a character that the system code page cannot represent";
var withNul = " holds a NUL character";
var host = peer("smtp_normal");

function mailer() {
    var m = new ActiveXObject("Kestrine.SMTPMailer");
    m.Host = host;
    m.From = "sender@example.test";
    m.To.Add("ann@example.test");
    m.Subject = "Subject";
    m.Body = "Body";
    return m;
}

var macronAlice = macronA + "lice@example.test";
var fullWidthAlice = "alice" + fullWidthAt + "example.test";
var cutAlice = "alice@example.test" + nul + "x";
var recipient = "The recipient address";
var cases = [
    ["Host outside the code page", function (m) { m.Host = "127.0.0." + macronA; }, "The SMTP host" + outside],
    ["Host with a full-width digit", function (m) { m.Host = fullWidthOne + host.substring(1); },
     "The SMTP host" + outside],
    ["Host with a NUL", function (m) { m.Host = host + nul + "x"; }, "The SMTP host" + withNul],
    ["From outside the code page", function (m) { m.From = macronAlice; }, "The sender" + outside],
    ["From with a full-width at", function (m) { m.From = fullWidthAlice; }, "The sender" + outside],
    ["From with a NUL", function (m) { m.From = cutAlice; }, "The sender" + withNul],
    ["To outside the code page", function (m) { m.To.Add(macronAlice); }, recipient + outside],
    ["To with a full-width at", function (m) { m.To.Add(fullWidthAlice); }, recipient + outside],
    ["To with a NUL", function (m) { m.To.Add(cutAlice); }, recipient + withNul],
    ["Cc outside the code page", function (m) { m.Cc.Add(macronAlice); }, recipient + outside],
    ["Cc with a NUL", function (m) { m.Cc.Add(cutAlice); }, recipient + withNul],
    ["Bcc outside the code page", function (m) { m.Bcc.Add(macronAlice); }, recipient + outside],
    ["Bcc with a full-width at", function (m) { m.Bcc.Add(fullWidthAlice); }, recipient + outside],
    ["Subject outside the code page", function (m) { m.Subject = "Hello " + macronA; }, "The subject" + outside],
    ["Body outside the code page", function (m) { m.Body = "Dear " + macronA + "lice"; }, "The body" + outside]
];
for (var i = 0; i < cases.length; i++) {
    var m = mailer();
    cases[i][1](m);
    checkThrows(cases[i][0], function () { m.Send(); }, E_INVALIDARG, cases[i][2]);
}
// The arguments of Send are held to the same rule.
checkThrows("Send's own To argument", function () { mailer().Send("", macronAlice); }, E_INVALIDARG,
            recipient + outside);

// The last message is whole and exact, and it is the only session the sink saw.
var m = new ActiveXObject("Kestrine.SMTPMailer");
m.Host = host;
m.Send("sender@example.test", "last@example.test", "Last", "caf" + String.fromCharCode(0xE9));

function sessions() {
    var path = peer("smtp_transcripts") + "\\normal.sessions";
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var deadline = new Date().getTime() + 5000;
    while (new Date().getTime() < deadline) {
        if (fso.FileExists(path)) {
            var file = fso.OpenTextFile(path, 1);
            var text = file.AtEndOfStream ? "" : file.ReadAll();
            file.Close();
            if (text.indexOf("QUIT\r\n") >= 0) return text;
        }
    }
    return "";
}
var text = sessions();
checkEqual("one session", text.split("HELO computer").length - 1, 1);
checkEqual("its envelope", text.substring(0, text.indexOf("DATA")),
           "HELO computer\r\nMAIL FROM: <sender@example.test>\r\nRCPT TO: <last@example.test>\r\n");
check("its body in code page 1252", text.indexOf("\r\n\r\ncaf" + String.fromCharCode(0xE9) + "\r\n.\r\n") > 0);
done();
