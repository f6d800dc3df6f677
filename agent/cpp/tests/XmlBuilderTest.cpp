// The printer and job XML: escape rule, number form, golden records, device-mode
// letters, the derivation of machine, address and user, and local submission times.
// Runs with TZ=Europe/Paris (one hour ahead of UTC in winter, two in summer).
#include "JobOrigin.h"
#include "LabRecords.h"
#include "PrintJobXMLBuilder.h"
#include "PrinterXMLBuilder.h"
#include "XmlWellFormed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using agent::DeriveJobOrigin;
using agent::JobOrigin;
using agent::PrinterXMLBuilder;
using agent::PrintJobXMLBuilder;
using agent::XMLBuilder;
using agent_test::FullDeviceMode;
using agent_test::LabJob;
using agent_test::LabPrinter;
using agent_test::Ansi;
using agent_test::Text;
using agent_test::XmlProblems;

namespace {

// The result is copied into a std::string before the builder goes out of scope, so the caller does
// not depend on the builder's lifetime. Null becomes "(null)", which keeps it apart from an empty
// text.
std::string Escaped(const char* text) {
    XMLBuilder xml;
    const char* escaped = xml.EscapeText(text);
    return escaped ? escaped : "(null)";
}

std::string JobXml(const JOB_INFO_2W& job) {
    PrintJobXMLBuilder xml;
    // Both flags are false, as in the JobOrigin tests, so that the origin is derived without
    // lookups.
    xml.AppendJob(job, false, false);
    return xml.GetXML();
}

// Takes the text between the first open tag and the next close tag after it. A missing open tag
// gives a readable marker, so a failing comparison names what is absent; a missing close tag gives
// the rest of the text, because substr clips the length.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return "(missing " + open + ")";
    const size_t from = start + open.size();
    return text.substr(from, text.find(close, from) - from);
}

}  // namespace

TEST(EscapeText, TableOfCases) {
    // Narrow text is judged byte by byte: "é" as 0xE9 gives one ".", as the UTF-8 pair 0xC3 0xA9
    // it gives two. "z" is the last character kept, so "{", "|", "}" and "~" become "." although
    // they are printable ASCII.
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"A&B <x> \"q\"", "A&amp;B &lt;x&gt; &quot;q&quot;"},
        {"it's", "it's"},
        {"line\r\n", "line.."},
        {"{a|b}~", ".a.b.."},
        {"\x7F", "."},
        {"caf\xE9 \xC3\xA9", "caf. .."},
        {"\x01\x1F ", ".. "},
        {"z{", "z."},
        {"\\\\server\\share", "\\\\server\\share"},
        {"100% [ok] @home ^_^ `q`", "100% [ok] @home ^_^ `q`"},
    };
    for (const auto& c : cases) EXPECT_EQ(Escaped(c.input), c.expected) << c.input;
}

TEST(EscapeText, EveryByteFollowsTheRule) {
    // Starts at 1 because a zero byte would end the C string.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[2] = {static_cast<char>(byte), 0};
        std::string expected;
        switch (byte) {
        case '&': expected = "&amp;"; break;
        case '<': expected = "&lt;"; break;
        case '>': expected = "&gt;"; break;
        case '"': expected = "&quot;"; break;
        // The four characters with entities lie inside this range too; their own cases above keep
        // them from being expected unescaped.
        default: expected = (byte >= 0x20 && byte <= 0x7A) ? std::string(1, static_cast<char>(byte)) : ".";
        }
        EXPECT_EQ(Escaped(text), expected) << "byte " << byte;
    }
}

// Texts read wide are written as the ANSI code page (1252 in the test prefix) holds them,
// so the XML is what it was for every text the code page holds; a character it lacks is
// one ".", never a look-alike.
TEST(EscapeText, WideTextsAsTheCodePageHoldsThem) {
    // A character gives one "." however many UTF-16 units it takes: U+1F600 is a surrogate pair
    // and gives a single dot, as does the lone 0xD800. "ü" and the euro sign are in the code page
    // but beyond ASCII, so they become dots as well. The fifth text shows replacement and escaping
    // side by side.
    const struct {
        const wchar_t* text;
        const char* written;
    } cases[] = {
        {L"Acme", "Acme"},
        {L"\u0100cme", ".cme"},
        {L"Drucker B\u00FCro \u20AC", "Drucker B.ro ."},
        {L"Jo\uFF3Cdoe", "Jo.doe"},
        {L"a&\u0100<\"", "a&amp;.&lt;&quot;"},
        {L"\U0001F600x", ".x"},
        {L"\xD800x", ".x"},
        {L"", ""},
    };
    for (const auto& c : cases) {
        XMLBuilder xml;
        xml.TextElement("T", c.text);
        EXPECT_EQ(xml.GetXML(), std::string("<T>") + c.written + "</T>") << c.written;
    }
    XMLBuilder none;
    none.TextElement("T", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(none.GetXML(), "<T></T>");
}

TEST(EscapeText, NullAndEmptyComeBackAsTheyAre) {
    XMLBuilder xml;
    EXPECT_EQ(xml.EscapeText(nullptr), nullptr);
    const char* empty = "";
    // Compares addresses, not contents: an empty text has to come back as the very pointer that
    // was passed in.
    EXPECT_EQ(xml.EscapeText(empty), empty);
}

TEST(EscapeText, ReusedBufferKeepsNothingOfALongerText) {
    XMLBuilder xml;
    // Sixteen ampersands grow to 80 characters before a single letter follows, so anything left
    // over from the longer text would show behind the "a". The 5000 quotes, six characters each
    // once escaped, repeat the check with 30000 characters before the short "<b>".
    EXPECT_STREQ(xml.EscapeText("&&&&&&&&&&&&&&&&"), "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;");
    EXPECT_STREQ(xml.EscapeText("a"), "a");
    const std::string longer(5000, '"');
    EXPECT_EQ(std::strlen(xml.EscapeText(longer.c_str())), 5000u * 6);
    EXPECT_STREQ(xml.EscapeText("<b>"), "&lt;b&gt;");
}

TEST(XMLBuilder, ElementsNumbersAndText) {
    XMLBuilder xml;
    xml.StartElement("R");
    xml.NumberElement("Zero", 0);
    // The largest DWORD has to come out unsigned; a signed conversion would write -1.
    xml.NumberElement("Max", 0xFFFFFFFF);
    xml.NumberElement("N", 1234);
    xml.TextElement("Null", static_cast<const char*>(nullptr));
    xml.TextElement("Empty", "");
    xml.TextElement("T", "a<b");
    xml.EndElement("R");
    EXPECT_EQ(xml.GetXML(),
              "<R><Zero>0</Zero><Max>4294967295</Max><N>1234</N><Null></Null><Empty></Empty><T>a&lt;b</T></R>");
    EXPECT_EQ(XmlProblems(xml.GetXML()), "");
}

TEST(PrinterXMLBuilder, GoldenRecord) {
    PrinterXMLBuilder xml;
    xml.AppendPrinter(LabPrinter());
    // The comparison fixes the name, order and presence of each element, so a field with no text
    // must keep its empty element rather than be left out.
    const std::string expected =
        "<Printer><ServerName>\\\\PRINTSRV</ServerName><PrinterName>Lab Laser 1</PrinterName>"
        "<ShareName>LabLaser1</ShareName><PortName>IP_10.0.0.40</PortName>"
        "<DriverName>HP Universal Printing PCL 6</DriverName>"
        "<Comment>A&amp;B &lt;x&gt; &quot;q&quot; it's</Comment><Location>Room .2..</Location>"
        "<SepFile></SepFile><PrintProcessor>winprint</PrintProcessor><DataType>RAW</DataType>"
        "<Parameters></Parameters><Attributes>584</Attributes><Priority>1</Priority>"
        "<DefaultPriority>0</DefaultPriority><StartTime>60</StartTime><UntilTime>1380</UntilTime>"
        "<Status>1024</Status><JobCount>3</JobCount><AveragePPM>25</AveragePPM></Printer>";
    EXPECT_EQ(xml.GetXML(), expected);
    EXPECT_EQ(XmlProblems(xml.GetXML()), "");
}

TEST(PrinterXMLBuilder, HostileTextsStayWellFormed) {
    PRINTER_INFO_2W info = LabPrinter();
    // Collects what could break out of an element: a CDATA end, a comment start, a processing
    // instruction, a character reference, control bytes, bytes beyond ASCII and a closing tag for
    // the very element that holds the text.
    info.pComment = Text("]]><!-- <?xml?> &#0; \x01\x80\xFF\r\n</Comment>");
    info.pPrinterName = Text("\"'<>&");
    PrinterXMLBuilder xml;
    // Two records need one root element to be well formed. The ordinary printer after the hostile
    // one shows that the markup that follows stays intact too.
    xml.StartElement("Printers");
    xml.AppendPrinter(info);
    xml.AppendPrinter(LabPrinter());
    xml.EndElement("Printers");
    EXPECT_EQ(XmlProblems(xml.GetXML()), "");
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
    // the check.
    for (const unsigned char c : xml.GetXML()) ASSERT_LT(c, 0x80);
}

TEST(PrintJobXMLBuilder, GoldenRecord) {
    DEVMODEW mode = FullDeviceMode();
    JOB_INFO_2W job = LabJob();
    // The job only points at the device mode, so mode has to live until the last JobXml call.
    job.pDevMode = &mode;
    const std::string expected =
        "<PrintJob><JobID>42</JobID><PrinterName>Lab Laser 1</PrinterName><MachineName>PC7</MachineName>"
        "<MachineIP>10.1.2.3</MachineIP><UserName>user1</UserName><Document>Q1 report.pdf</Document>"
        "<NotifyName>user1</NotifyName><DataType>RAW</DataType><PrintProcessor>winprint</PrintProcessor>"
        "<Parameters></Parameters><DriverName>HP Universal Printing PCL 6</DriverName><Status>16</Status>"
        "<StatusDesc></StatusDesc><Priority>1</Priority><Position>2</Position><StartTime>0</StartTime>"
        "<UntilTime>0</UntilTime><TotalPages>12</TotalPages><Size>123456</Size>"
        "<Submitted>2024-03-05 09:07:09</Submitted><ElapsedTimed>0</ElapsedTimed><PagesPrinted>3</PagesPrinted>"
        "<Orientation>L</Orientation><PaperLength>2970</PaperLength><PaperWidth>2100</PaperWidth>"
        "<Copies>2</Copies><PrintQuality>H</PrintQuality><Color>Y</Color><Duplex>H</Duplex>"
        "<Collate>Y</Collate></PrintJob>";
    EXPECT_EQ(JobXml(job), expected);
    EXPECT_EQ(XmlProblems(JobXml(job)), "");
}

TEST(PrintJobXMLBuilder, UntitledDocuments) {
    JOB_INFO_2W job = LabJob();
    job.pDocument = nullptr;
    EXPECT_EQ(Between(JobXml(job), "<Document>", "</Document>"), "No Title");
    job.pDocument = Text("");
    EXPECT_EQ(Between(JobXml(job), "<Document>", "</Document>"), "No Title");
}

TEST(PrintJobXMLBuilder, SubmittedInLocalTime) {
    // SYSTEMTIME has the day of the week between month and day, so {2024, 3, 2, 5, ...} is
    // Tuesday, 5 March. The last case crosses into the new year and shows that 999 milliseconds
    // are dropped, not rounded up: the result is 00:59:59, not 01:00:00.
    const struct {
        SYSTEMTIME utc;
        const char* local;
    } cases[] = {
        {{2024, 3, 2, 5, 8, 7, 9, 0}, "2024-03-05 09:07:09"},    // winter: one hour ahead
        {{2024, 7, 1, 1, 22, 30, 0, 0}, "2024-07-02 00:30:00"},  // summer: two hours, next day
        {{2023, 12, 0, 31, 23, 59, 59, 999}, "2024-01-01 00:59:59"},
    };
    for (const auto& c : cases) {
        JOB_INFO_2W job = LabJob();
        job.Submitted = c.utc;
        EXPECT_EQ(Between(JobXml(job), "<Submitted>", "</Submitted>"), c.local);
    }
}

TEST(PrintJobXMLBuilder, DeviceModeTable) {
    // dmFields says which members of a device mode are valid, so a case gives the bits and the
    // values separately. set is a plain function pointer, so the lambdas passed here cannot
    // capture anything.
    const auto modeWith = [](DWORD fields, void (*set)(DEVMODEW&)) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = fields;
        set(mode);
        return mode;
    };
    const std::string defaults =
        "<Orientation>P</Orientation><PaperLength>0</PaperLength><PaperWidth>0</PaperWidth><Copies>0</Copies>"
        "<PrintQuality></PrintQuality><Color>N</Color><Duplex></Duplex><Collate>N</Collate>";
    const struct {
        const char* what;
        DEVMODEW mode;
        bool present;
        std::string expected;
    } cases[] = {
        {"no device mode", {}, false, defaults},
        {"values without field bits", modeWith(0, [](DEVMODEW& m) {
             // Each of these values would change the XML if its bit were set. With dmFields at 0
             // they have to be ignored, so the length 99, for example, still comes out as 0.
             m.dmOrientation = DMORIENT_LANDSCAPE;
             m.dmPaperLength = 99;
             m.dmCopies = 4;
             m.dmColor = DMCOLOR_COLOR;
             m.dmDuplex = DMDUP_VERTICAL;
             m.dmCollate = DMCOLLATE_TRUE;
         }), true, defaults},
        {"paper size code only", modeWith(DM_PAPERSIZE, [](DEVMODEW& m) { m.dmPaperSize = DMPAPER_A4; }), true,
         defaults},
        {"all set", FullDeviceMode(), true,
         "<Orientation>L</Orientation><PaperLength>2970</PaperLength><PaperWidth>2100</PaperWidth>"
         "<Copies>2</Copies><PrintQuality>H</PrintQuality><Color>Y</Color><Duplex>H</Duplex><Collate>Y</Collate>"},
        {"portrait, signed sizes, simplex, monochrome, no collate",
         modeWith(DM_ORIENTATION | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_COLLATE,
                  [](DEVMODEW& m) {
                      m.dmOrientation = DMORIENT_PORTRAIT;
                      // Lengths, widths and copies are signed 16-bit members, so -5 and -1 must
                      // keep their sign and not come out as 65531 and 65535.
                      m.dmPaperLength = -5;
                      m.dmPaperWidth = 32767;
                      m.dmCopies = -1;
                      m.dmColor = DMCOLOR_MONOCHROME;
                      m.dmDuplex = DMDUP_SIMPLEX;
                      m.dmCollate = DMCOLLATE_FALSE;
                  }),
         true,
         "<Orientation>P</Orientation><PaperLength>-5</PaperLength><PaperWidth>32767</PaperWidth>"
         "<Copies>-1</Copies><PrintQuality></PrintQuality><Color>N</Color><Duplex>S</Duplex><Collate>N</Collate>"},
        {"orientation 0, duplex 4, collate 2",
         modeWith(DM_ORIENTATION | DM_DUPLEX | DM_COLLATE,
                  [](DEVMODEW& m) {
                      // Values outside the defined ones do not act like missing ones throughout:
                      // orientation 0 with its bit set gives "L", while an orientation without its
                      // bit gives "P". Duplex 4 and collate 2 do end up at the defaults, an empty
                      // element and "N".
                      m.dmOrientation = 0;
                      m.dmDuplex = 4;
                      m.dmCollate = 2;
                  }),
         true,
         "<Orientation>L</Orientation><PaperLength>0</PaperLength><PaperWidth>0</PaperWidth><Copies>0</Copies>"
         "<PrintQuality></PrintQuality><Color>N</Color><Duplex></Duplex><Collate>N</Collate>"},
    };
    for (const auto& c : cases) {
        JOB_INFO_2W job = LabJob();
        DEVMODEW mode = c.mode;
        job.pDevMode = c.present ? &mode : nullptr;
        const std::string xml = JobXml(job);
        // The device-mode elements close the record, so the part from Orientation up to the end
        // tag holds them all.
        EXPECT_EQ(xml.substr(xml.find("<Orientation>"), xml.find("</PrintJob>") - xml.find("<Orientation>")),
                  c.expected)
            << c.what;
    }
}

TEST(PrintJobXMLBuilder, PrintQualityLetters) {
    // Values on either side of each border fix the scale: "H" from 600, "M" from 300 to 599, "L"
    // from 180 to 299, "D" below that. The negative values are the DMRES codes: -1 draft, -2 low,
    // -3 medium, -4 high. -5 is no such code and gives "D".
    const struct {
        short quality;
        const char* letter;
    } cases[] = {{600, "H"}, {1200, "H"}, {599, "M"}, {300, "M"}, {299, "L"}, {200, "L"}, {180, "L"}, {179, "D"},
                 {150, "D"}, {1, "D"},    {0, "D"},   {-1, "D"},  {-2, "L"},  {-3, "M"},  {-4, "H"},  {-5, "D"}};
    for (const auto& c : cases) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmFields = DM_PRINTQUALITY;
        mode.dmPrintQuality = c.quality;
        JOB_INFO_2W job = LabJob();
        job.pDevMode = &mode;
        EXPECT_EQ(Between(JobXml(job), "<PrintQuality>", "</PrintQuality>"), c.letter) << c.quality;
    }
}

TEST(JobOrigin, DerivationWithoutLookups) {
    const std::string eighty(80, 'u');
    // The address stands beyond character 80. The expected result, 80 letters and no address,
    // shows that the text is cut before it is searched for brackets.
    const std::string longUser = eighty + "tail (10.0.0.1)";
    const struct {
        const char* machine;
        const char* user;
        std::string machineName, ip, userName;
    } cases[] = {
        {"\\\\PC7", "user1 (10.1.2.3)", "PC7", "10.1.2.3", "user1"},
        {"\\\\PC7", "(user2)", "PC7", "", "user2"},
        {"\\\\PC7", "ab(10.1.2.3)", "PC7", "", "10.1.2.3"},
        {nullptr, "user3", "user3", "", "user3"},
        {nullptr, "user1 (10.1.2.3)", "user1", "10.1.2.3", "user1"},
        {nullptr, nullptr, "", "", ""},
        {"PC9", nullptr, "PC9", "", ""},
        {"10.0.0.5", "bob", "10.0.0.5", "10.0.0.5", "bob"},
        {"\\\\10.1.1.9", "bob", "10.1.1.9", "10.1.1.9", "bob"},
        {"1.2.3.host", "bob", "1.2.3.host", "1.2.3.host", "bob"},
        {"pc-1.2.3.4", "bob", "pc-1.2.3.4", "", "bob"},
        {"1.2.3", "bob", "1.2.3", "", "bob"},
        {"PC8", "x (10.9.9.9", "PC8", "", "10.9.9.9"},
        {"PC8", "alice ()", "PC8", "", "alice"},
        {"PC8", "()", "PC8", "", "()"},
        {"PC8", "carol (10.2.2.2))", "PC8", "10.2.2.2)", "carol"},
        {"\\\\PC7", longUser.c_str(), "PC7", "", eighty},
    };
    for (const auto& c : cases) {
        const JobOrigin origin = DeriveJobOrigin(Text(c.machine), Text(c.user), false, false);
        EXPECT_EQ(Ansi(origin.machineName), c.machineName) << (c.machine ? c.machine : "(null)") << " / " << (c.user ? c.user : "(null)");
        EXPECT_EQ(Ansi(origin.machineIP), c.ip) << (c.user ? c.user : "(null)");
        EXPECT_EQ(Ansi(origin.userName), c.userName) << (c.user ? c.user : "(null)");
    }
}

TEST(JobOrigin, LongTextsAreCutToEightyCharacters) {
    // The 102 characters are cut to 80 first and lose their two backslashes afterwards, which
    // leaves 78. Stripping first would leave 80.
    const std::string machine = "\\\\" + std::string(100, 'M');
    const JobOrigin origin = DeriveJobOrigin(Text(machine.c_str()), Text(std::string(120, 'u').c_str()), false, false);
    EXPECT_EQ(origin.machineName, std::wstring(78, L'M'));
    EXPECT_EQ(origin.userName, std::wstring(80, L'u'));
}
