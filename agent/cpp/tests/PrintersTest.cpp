// Win32Spooler natives on printers, through the exported functions, against the
// stand-in spooler.
#include "LabRecords.h"
#include "SpoolerFixture.h"

#include <functional>

using namespace agent_test;

namespace {

// Stores a complete lab record, so that a test can compare the native's whole output with
// LabPrinterXml for the same name and attributes.
void AddLabPrinter(const char* name, DWORD attributes) {
    const PRINTER_INFO_2W info = LabPrinter(name, attributes);
    StandInAddPrinter(&info);
}

class Printers : public AgentTest {};

}  // namespace

// Comparing the whole text proves three things at once: Back Office is left out, the two shared
// printers keep the order in which they were added, and a network printer is listed as long as it
// carries the shared bit.
TEST_F(Printers, EnumPrintersListsSharedPrintersOnly) {
    AddLabPrinter("Lab Laser 1", kSharedLocal);
    AddLabPrinter("Back Office", PRINTER_ATTRIBUTE_LOCAL);
    AddLabPrinter("Lab Laser 2", PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK);
    // One job on the second shared printer makes the two job counts differ (0 and 1), so a count
    // taken from the wrong printer shows.
    AddStandInJob("Lab Laser 2", {});

    jstring xml = env.Call(natives.EnumPrinters, env.CallerClass(), nullptr);

    EXPECT_EQ(env.Ascii(xml).value_or("(null)"),
              "<Printers>" + LabPrinterXml("Lab Laser 1", kSharedLocal, 0) +
                  LabPrinterXml("Lab Laser 2", PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK, 1) +
                  "</Printers>");
    EXPECT_FALSE(env.Pending());
    const auto calls = CallsTo("EnumPrintersW");
    ASSERT_EQ(calls.size(), 2u);  // size probe, then the fill
    for (const StandInCall& call : calls) {
        EXPECT_EQ(call.value, PRINTER_ENUM_NAME | PRINTER_ENUM_SHARED);
        EXPECT_EQ(call.level, 2u);
        // Bit 0 of nullMask stands for the first argument of the recorded call.
        EXPECT_EQ(call.nullMask & 1, 1u) << "no server name for the local machine";
    }
}

TEST_F(Printers, EnumPrintersAsksTheNamedServer) {
    StandInSetServer("\\\\PRINTSRV");
    AddStandInPrinter({"Lab Laser 1"});
    jstring xml = env.Call(natives.EnumPrinters, env.CallerClass(), env.String("\\\\PRINTSRV"));
    EXPECT_NE(env.Ascii(xml).value_or("").find("<PrinterName>Lab Laser 1</PrinterName>"), std::string::npos);
    EXPECT_STREQ(CallsTo("EnumPrintersW").at(0).text1, "\\\\PRINTSRV");
}

// Two situations lead to an empty list: no printer at all, and a printer that is there but not
// shared. Both must give the empty element, not null and not an exception.
TEST_F(Printers, EnumPrintersWithNothingSharedGivesTheEmptyElement) {
    jstring none = env.Call(natives.EnumPrinters, env.CallerClass(), nullptr);
    EXPECT_EQ(env.Ascii(none), "<Printers></Printers>");
    EXPECT_FALSE(env.Pending()) << PendingText(env);

    AddStandInPrinter({"Back Office", PRINTER_ATTRIBUTE_LOCAL});
    jstring unshared = env.Call(natives.EnumPrinters, env.CallerClass(), nullptr);
    EXPECT_EQ(env.Ascii(unshared), "<Printers></Printers>");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

// An unshared printer is missing from the enumeration but can still be opened and read by name.
// The two jobs must show up as job count 2 in its record.
TEST_F(Printers, GetPrinterGivesTheRecordOfAnUnsharedPrinter) {
    AddLabPrinter("Back Office", PRINTER_ATTRIBUTE_LOCAL);
    AddStandInJob("Back Office", {});
    AddStandInJob("Back Office", {});
    const jint handle = Open("Back Office");
    jstring xml = env.Call(natives.GetPrinter, env.CallerClass(), handle);
    EXPECT_EQ(env.Ascii(xml), LabPrinterXml("Back Office", PRINTER_ATTRIBUTE_LOCAL, 2));
    EXPECT_EQ(CallsTo("GetPrinterW").size(), 2u);
}

// A jint holds 32 bits, so a 64-bit spooler handle cannot be cast into it without loss. The test
// proves that the natives give out small numbers instead and find the full handle again from each
// number.
TEST_F(Printers, HandlesAbove4GBTravelAsSmallNumbers) {
    AddStandInPrinter({"Lab Laser 1", kSharedLocal, 0, "first"});
    AddStandInPrinter({"Lab Laser 2", kSharedLocal, 0, "second"});
    const jint first = Open("Lab Laser 1");
    const jint second = Open("Lab Laser 2");
    EXPECT_NE(first, second);
    // Zero is what OpenPrinter returns on failure, so a valid number has to be above it.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);

    const auto opens = CallsTo("OpenPrinterA");
    ASSERT_EQ(opens.size(), 2u);
    for (const StandInCall& open : opens) {
        EXPECT_GT(open.handle, 0xFFFFFFFFull) << "the stand-in hands out handles above 4 GB";
        EXPECT_EQ(open.value, static_cast<DWORD>(PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE));
        EXPECT_EQ(open.count, 0u) << "no data type and no device mode";
    }
    // Both handles share their low 32 bits: only the full handle names the right printer.
    EXPECT_EQ(opens[0].handle & 0xFFFFFFFF, opens[1].handle & 0xFFFFFFFF);
    // The two printers differ in their comments, so the comment in the XML tells which printer a
    // number led to.
    EXPECT_NE(env.Ascii(env.Call(natives.GetPrinter, env.CallerClass(), first)).value_or("").find("<Comment>first<"),
              std::string::npos);
    EXPECT_NE(env.Ascii(env.Call(natives.GetPrinter, env.CallerClass(), second)).value_or("").find("<Comment>second<"),
              std::string::npos);
    const auto gets = CallsTo("GetPrinterW");
    // Each GetPrinter makes two spooler calls, so entries 0 and 1 belong to the first number and
    // entries 2 and 3 to the second.
    ASSERT_EQ(gets.size(), 4u);
    EXPECT_EQ(gets[0].handle, opens[0].handle);
    EXPECT_EQ(gets[2].handle, opens[1].handle);
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(Printers, OpenPrinterOfAnUnknownNameThrowsWithNameAndError) {
    const jint handle = env.Call(natives.OpenPrinter, env.CallerClass(), env.String("No Such Printer"));
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(PendingText(env), "java/lang/RuntimeException: Failed to open printer No Such Printer (Win32 error 1801)");
}

TEST_F(Printers, OpenPrinterMessageIsCutAtItsBuffer) {
    const std::string name(250, 'P');
    env.Call(natives.OpenPrinter, env.CallerClass(), env.String(name.c_str()));
    const auto pending = env.Pending();
    ASSERT_TRUE(pending);
    // The words before the name take 23 characters, so a message of 199 has room for 176 of the
    // 250 letters. The Win32 error text that normally follows the name falls off the end.
    EXPECT_EQ(pending->message.size(), 199u);
    EXPECT_EQ(jni_harness::Narrow(pending->message), "Failed to open printer " + name.substr(0, 199 - 23));
}

TEST_F(Printers, NamesBeyondAsciiCrossIntact) {
    // "Drucker Büro" in the ANSI code page of the test prefix (1252).
    AddStandInPrinter({"Drucker B\xFCro"});
    const jint handle = Open("Drucker B\xFCro");
    EXPECT_NE(handle, 0);
    EXPECT_STREQ(CallsTo("OpenPrinterA").at(0).text1, "Drucker B\xFCro");

    // The failure message keeps the characters: they reach Java as UTF-16, not garbled.
    env.Call(natives.OpenPrinter, env.CallerClass(), env.String(u"Bür\u00F6 \u00C6"));
    // No printer has this name, so the open fails and leaves a message to look at. Code page 1252
    // holds each of its characters, so the name is not refused before the spooler is asked.
    const auto pending = env.Pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->message, u"Failed to open printer Bür\u00F6 \u00C6 (Win32 error 1801)");
}

// Printers are read wide: a name that the code page holds is written as before, and a
// character that it lacks is written "." (as every byte beyond ASCII is), never as the
// look-alike that the spooler's ANSI call hands over ("\u0100cme" as "Acme", the name of
// another printer; a full-width backslash as a separator).
TEST_F(Printers, ListedNamesAreNeverALookAlike) {
    // The plain Acme is the trap: if the next printer were read through best fit, its record would
    // look like a second Acme.
    AddStandInPrinter({"Acme", kSharedLocal, 0, "plain"});
    AddStandInPrinter({L"\u0100cme", kSharedLocal, 0, L"Jo\uFF3Cdoe's"});
    // The code page holds both "ü" (0xFC) and the euro sign (0x80), yet each is expected as one
    // ".", because the XML lets nothing beyond ASCII through.
    AddStandInPrinter({"Drucker B\xFCro", kSharedLocal, 0, "B\xFCro \x80"});

    const std::string xml = env.Ascii(env.Call(natives.EnumPrinters, env.CallerClass(), nullptr)).value_or("(null)");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
    // Counts tell more than a plain search: a look-alike would raise "Acme" from 2 to 4, and a
    // full-width backslash turned into a real one would raise the backslash from 0.
    const struct {
        const char* element;
        size_t count;
    } expected[] = {
        {"<PrinterName>Acme</PrinterName><ShareName>Acme</ShareName>", 1},
        {"<PrinterName>.cme</PrinterName><ShareName>.cme</ShareName>", 1},
        {"<Comment>Jo.doe's</Comment>", 1},
        {"<PrinterName>Drucker B.ro</PrinterName>", 1},
        {"<Comment>B.ro .</Comment>", 1},
        {"Acme", 2},  // the plain printer's name and share name, and nothing else
        {"\\", 0},
    };
    for (const auto& e : expected) {
        size_t count = 0;
        for (size_t at = xml.find(e.element); at != std::string::npos; at = xml.find(e.element, at + 1)) ++count;
        EXPECT_EQ(count, e.count) << e.element << " in " << xml;
    }

    const jint handle = Open("Acme");
    EXPECT_NE(env.Ascii(env.Call(natives.GetPrinter, env.CallerClass(), handle)).value_or("").find("<Comment>plain<"),
              std::string::npos);
    EXPECT_EQ(CallsTo("EnumPrintersA").size() + CallsTo("GetPrinterA").size(), 0u) << "no record read through ANSI";
}

// A name the code page cannot carry exactly is refused before the spooler sees it: best
// fit would hand it a look-alike ("\u0100cme" as "Acme", another printer), and a NUL
// would cut it short. Only the job read that SetJobAttributes makes before its strings
// may reach the spooler.
TEST_F(Printers, NamesTheCodePageCannotCarryAreRefusedBeforeTheSpooler) {
    // Acme and \\PRINTSRV exist on purpose: a name that slipped through to the spooler as its
    // look-alike would find a real printer or server and succeed.
    StandInSetServer("\\\\PRINTSRV");
    const wchar_t directory[] = L"C:\\spool";
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, directory, sizeof directory);
    AddStandInPrinter({"Acme"});
    // Job 7 is the one that the SetJobAttributes cases name, so their first read finds a job and
    // the call gets as far as checking its strings.
    AddStandInJob("Acme", {7});
    const jint handle = Open("Acme");
    using Call = std::function<bool(Printers&, jstring)>;  // true: the native gave a result
    // Each case wraps one native behind the same signature, so one loop can check them all. The
    // name with the NUL is built with its length, 7, because a plain literal would end at the NUL
    // and pass as a valid "Acme".
    const struct {
        const char* name;
        Call call;
        std::u16string argument;
        const char* message;
    } cases[] = {
        {"OpenPrinter",
         [](Printers& t, jstring s) { return t.env.Call(t.natives.OpenPrinter, t.env.CallerClass(), s) != 0; },
         u"\u0100cme", "The printer name holds a character that the system code page cannot represent"},
        {"OpenPrinter with a NUL",
         [](Printers& t, jstring s) { return t.env.Call(t.natives.OpenPrinter, t.env.CallerClass(), s) != 0; },
         std::u16string(u"Acme\0 2", 7), "The printer name holds a NUL character"},
        {"EnumPrinters",
         [](Printers& t, jstring s) { return t.env.Call(t.natives.EnumPrinters, t.env.CallerClass(), s) != nullptr; },
         u"\\\\PRINTSRV\uff3cx", "The server name holds a character that the system code page cannot represent"},
        {"GetSpoolDirectory",
         [](Printers& t, jstring s) {
             return t.env.Call(t.natives.GetSpoolDirectory, t.env.CallerClass(), s) != nullptr;
         },
         u"\u0100cme", "The printer name holds a character that the system code page cannot represent"},
        {"GetDefaultSpoolDirectory",
         [](Printers& t, jstring s) {
             return t.env.Call(t.natives.GetDefaultSpoolDirectory, t.env.CallerClass(), s) != nullptr;
         },
         u"\\\\PR\u0130NTSRV", "The server name holds a character that the system code page cannot represent"},
        {"SetJobAttributes user",
         [handle](Printers& t, jstring s) {
             t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), handle, 7, t.env.String("\\\\PC1"), s,
                        t.env.String("d"), 1);
             // This native is checked by its exception alone: false is returned whatever it does,
             // so the common expectation on the result holds for it in any case.
             return false;
         },
         u"b\u014db", "The user name holds a character that the system code page cannot represent"},
        {"SetJobAttributes document",
         [handle](Printers& t, jstring s) {
             // Through best fit the full-width backslashes in this title would become real ones
             // and turn it into the path Q1\..\report.
             t.env.Call(t.natives.SetJobAttributes, t.env.CallerClass(), handle, 7, t.env.String("\\\\PC1"),
                        t.env.String("bob"), s, 1);
             return false;
         },
         u"Q1\uff3c..\uff3creport", "The document name holds a character that the system code page cannot represent"},
    };
    for (const auto& c : cases) {
        // The count is taken just before the native runs, so the loop below looks at the calls of
        // this case only, not at Open("Acme") or at earlier cases.
        const DWORD first = StandInCallCount();
        EXPECT_FALSE(c.call(*this, env.String(c.argument))) << c.name;
        EXPECT_EQ(PendingText(env), std::string("java/lang/RuntimeException: ") + c.message) << c.name;
        env.ClearPending();
        for (DWORD i = first; i < StandInCallCount(); ++i) {
            StandInCall call{};
            ASSERT_TRUE(StandInGetCall(i, &call));
            EXPECT_STREQ(call.function, "GetJobW") << c.name << " reached the spooler";
        }
    }
}

TEST_F(Printers, ClosePrinterClosesAndForgetsTheNumber) {
    AddStandInPrinter({"Lab Laser 1"});
    const jint handle = Open("Lab Laser 1");
    EXPECT_EQ(StandInOpenHandleCount(), 1u);
    EXPECT_EQ(env.Call(natives.ClosePrinter, env.CallerClass(), handle), JNI_TRUE);
    EXPECT_EQ(StandInOpenHandleCount(), 0u);
    EXPECT_EQ(CallsTo("ClosePrinter").at(0).handle, CallsTo("OpenPrinterA").at(0).handle);

    // A closed number stands for nothing: closing it again reports FALSE and nothing else,
    // using it reports the spooler's invalid-handle error.
    EXPECT_EQ(env.Call(natives.ClosePrinter, env.CallerClass(), handle), JNI_FALSE);
    EXPECT_FALSE(env.Pending());
    EXPECT_EQ(env.Call(natives.GetPrinter, env.CallerClass(), handle), nullptr);
    EXPECT_EQ(PendingText(env), "java/lang/RuntimeException: Failed to get printer info (Win32 error 6)");
}

TEST_F(Printers, PauseResumePurgeReachTheSpooler) {
    AddStandInPrinter({"Lab Laser 1"});
    AddStandInJob("Lab Laser 1", {});
    AddStandInJob("Lab Laser 1", {});
    const jint handle = Open("Lab Laser 1");
    // The spooler's own handle, kept to prove that each command goes to this printer; the number
    // in handle is a different value.
    const unsigned long long spoolerHandle = CallsTo("OpenPrinterA").at(0).handle;

    env.Call(natives.PausePrinter, env.CallerClass(), handle);
    // Status 1 is PRINTER_STATUS_PAUSED; resuming has to bring it back to 0.
    EXPECT_NE(env.Ascii(env.Call(natives.GetPrinter, env.CallerClass(), handle)).value_or("").find("<Status>1</Status>"),
              std::string::npos);
    env.Call(natives.ResumePrinter, env.CallerClass(), handle);
    EXPECT_NE(env.Ascii(env.Call(natives.GetPrinter, env.CallerClass(), handle)).value_or("").find("<Status>0</Status>"),
              std::string::npos);
    env.Call(natives.PurgePrinter, env.CallerClass(), handle);
    EXPECT_EQ(env.Ascii(env.Call(natives.EnumJobs, env.CallerClass(), handle)), "<PrintJobs></PrintJobs>");

    const auto sets = CallsTo("SetPrinterA");
    ASSERT_EQ(sets.size(), 3u);
    const DWORD commands[] = {PRINTER_CONTROL_PAUSE, PRINTER_CONTROL_RESUME, PRINTER_CONTROL_PURGE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sets[i].handle, spoolerHandle);
        // At level 0 SetPrinter changes no record but carries out the command it is given.
        EXPECT_EQ(sets[i].level, 0u);
        EXPECT_EQ(sets[i].command, commands[i]);
    }
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

// When the class cannot be found, the VM has already raised NoClassDefFoundError. The native has
// to leave that error pending and return 0 rather than raise another on top.
TEST_F(Printers, MissingRuntimeExceptionClassLeavesTheVmsOwnError) {
    env.MakeClassMissing("java/lang/RuntimeException");
    EXPECT_EQ(env.Call(natives.OpenPrinter, env.CallerClass(), env.String("No Such Printer")), 0);
    EXPECT_EQ(PendingText(env), "java/lang/NoClassDefFoundError: java/lang/RuntimeException");
}

// The failed read leaves its own OutOfMemoryError pending, so the native must return 0 without
// replacing that error and without calling the spooler for a name it never got.
TEST_F(Printers, FailingStringAccessEndsTheNativeQuietly) {
    AddStandInPrinter({"Lab Laser 1"});
    env.FailNextStringChars();
    EXPECT_EQ(env.Call(natives.OpenPrinter, env.CallerClass(), env.String("Lab Laser 1")), 0);
    EXPECT_EQ(PendingText(env), "java/lang/OutOfMemoryError: string characters");
    EXPECT_TRUE(CallsTo("OpenPrinterA").empty());
}
