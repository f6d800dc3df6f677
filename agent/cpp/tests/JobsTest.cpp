// Win32Spooler natives on jobs, through the exported functions, against the stand-in
// spooler. Runs with TZ=UTC, so submission times read as stored.
#include "LabRecords.h"
#include "SpoolerFixture.h"

using namespace agent_test;

namespace {

class Jobs : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        // The printer has to exist before it can be opened by name.
        AddStandInPrinter({"Lab Laser 1"});
        handle = Open("Lab Laser 1");
    }

    // Both lookups are off by default, so these tests do not depend on name resolution. A null
    // result becomes "(null)", which lets a test compare a missing job like any other text.
    std::string JobXml(jint jobId, bool lookupHostName = false, bool lookupAddress = false) {
        jstring xml = env.Call(natives.GetJob, env.CallerClass(), handle, jobId,
                               static_cast<jboolean>(lookupHostName), static_cast<jboolean>(lookupAddress));
        return env.Ascii(xml).value_or("(null)");
    }

    // Gives the job ids in list order, each followed by a space, so three jobs read "5 6 7 ". An
    // empty queue or a null result gives an empty string.
    std::string Order() {
        std::string order;
        const std::string xml = env.Ascii(env.Call(natives.EnumJobs, env.CallerClass(), handle)).value_or("");
        // The search text does not match the closing tag, so each job is met once, and the step of
        // one past the last match keeps the loop moving.
        for (size_t at = xml.find("<JobID>"); at != std::string::npos; at = xml.find("<JobID>", at + 1)) {
            // 7 is the length of "<JobID>". In "<JobID>42</JobID>" found at 0, the next "<" is at
            // 9, so 9 - 0 - 7 = 2 characters are taken from position 7.
            order += xml.substr(at + 7, xml.find('<', at + 7) - at - 7) + " ";
        }
        return order;
    }

    jint handle = 0;
};

// Returns the text after the first "open" up to the next "close". An absent element gives
// "(missing)" and an empty one gives "", so the two cannot be confused. If "close" does not
// follow, the rest of the text is returned. Passing "<" as "close" works because the natives
// escape that character inside values.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return "(missing)";
    const size_t from = start + open.size();
    return text.substr(from, text.find(close, from) - from);
}

}  // namespace

// Status and description are independent: job 8 has a status but no text and still gets an empty
// element, while job 9 has text with status 0. The markup characters in job 9's text must come out
// escaped.
TEST_F(Jobs, EnumJobsGivesTheSummaryList) {
    AddStandInJob("Lab Laser 1", {7, "\\\\PC1", "a", "one", JOB_STATUS_PRINTING, "Printing"});
    AddStandInJob("Lab Laser 1", {8, "\\\\PC2", "b", "two", JOB_STATUS_PAUSED, nullptr});
    AddStandInJob("Lab Laser 1", {9, "\\\\PC3", "c", "three", 0, "Error: <paper out> & more"});

    jstring xml = env.Call(natives.EnumJobs, env.CallerClass(), handle);
    EXPECT_EQ(env.Ascii(xml),
              "<PrintJobs><PrintJob><JobID>7</JobID><Status>16</Status><StatusDesc>Printing</StatusDesc></PrintJob>"
              "<PrintJob><JobID>8</JobID><Status>1</Status><StatusDesc></StatusDesc></PrintJob>"
              "<PrintJob><JobID>9</JobID><Status>0</Status>"
              "<StatusDesc>Error: &lt;paper out&gt; &amp; more</StatusDesc></PrintJob></PrintJobs>");
    const auto enums = CallsTo("EnumJobsW");
    // The usual spooler pattern: a first call asks for the buffer size and a second fetches the
    // data. Index 1 is therefore the call whose arguments matter.
    ASSERT_EQ(enums.size(), 2u);
    EXPECT_EQ(enums[1].value, 0u) << "from the first job";
    EXPECT_EQ(enums[1].count, 3u) << "as many jobs as the printer counts";
    EXPECT_EQ(enums[1].level, 2u);
    // The printer record is read in the same two steps, and its job count bounds the enumeration
    // above.
    EXPECT_EQ(CallsTo("GetPrinterW").size(), 2u);
}

// An empty queue is an ordinary answer: the element without children, neither null nor an
// exception.
TEST_F(Jobs, EnumJobsOnAnEmptyQueueGivesTheEmptyElement) {
    jstring xml = env.Call(natives.EnumJobs, env.CallerClass(), handle);
    EXPECT_EQ(env.Ascii(xml), "<PrintJobs></PrintJobs>");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(Jobs, GetJobGivesTheFullRecord) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // A device mode member counts only if its flag is set here. Paper size, colour and collation
    // are not flagged, so the record gives 0, 0, N and N for them, while the four flagged members
    // come out as L, 3, M and V.
    mode.dmFields = DM_ORIENTATION | DM_COPIES | DM_PRINTQUALITY | DM_DUPLEX;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    mode.dmCopies = 3;
    mode.dmPrintQuality = 300;
    mode.dmDuplex = DMDUP_VERTICAL;
    JOB_INFO_2W job = LabJob();
    // Braces are replaced as well: "{draft}." becomes ".draft..", where the last dot is the one
    // that was already in the name.
    job.pDocument = Text("Q1 {draft}.docx");
    job.pDatatype = Text("NT EMF 1.008");
    job.Status = JOB_STATUS_SPOOLING;
    job.Time = 17;
    job.pDevMode = &mode;
    // Another job goes in first, which puts the job under test second in the queue, as its
    // expected position says.
    AddStandInJob("Lab Laser 1", {});
    StandInAddJob(L"Lab Laser 1", &job);

    EXPECT_EQ(JobXml(42),
              "<PrintJob><JobID>42</JobID><PrinterName>Lab Laser 1</PrinterName><MachineName>PC7</MachineName>"
              "<MachineIP>10.1.2.3</MachineIP><UserName>user1</UserName><Document>Q1 .draft..docx</Document>"
              "<NotifyName>user1</NotifyName><DataType>NT EMF 1.008</DataType><PrintProcessor>winprint</PrintProcessor>"
              "<Parameters></Parameters><DriverName>HP Universal Printing PCL 6</DriverName><Status>8</Status>"
              "<StatusDesc></StatusDesc><Priority>1</Priority><Position>2</Position><StartTime>0</StartTime>"
              "<UntilTime>0</UntilTime><TotalPages>12</TotalPages><Size>123456</Size>"
              "<Submitted>2024-03-05 08:07:09</Submitted><ElapsedTimed>17</ElapsedTimed><PagesPrinted>3</PagesPrinted>"
              "<Orientation>L</Orientation><PaperLength>0</PaperLength><PaperWidth>0</PaperWidth><Copies>3</Copies>"
              "<PrintQuality>M</PrintQuality><Color>N</Color><Duplex>V</Duplex><Collate>N</Collate></PrintJob>");
    const auto gets = CallsTo("GetJobW");
    // One call for the size and one for the record. The level checked below is that of the second.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].jobId, 42u);
    EXPECT_EQ(gets[1].level, 2u);
}

// Job 5 is queued, so the printer and handle are good and only the id is unknown. The native
// answers null and leaves no exception pending.
TEST_F(Jobs, GetJobOfAFinishedJobIsNullWithoutError) {
    AddStandInJob("Lab Laser 1", {5});
    EXPECT_EQ(JobXml(6), "(null)");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

// Job records are read wide: a user, document or status text with a character that the
// code page lacks is written with "." in its place, never with the look-alike the ANSI
// call hands over ("\u0100lice" as "Alice", another user; a full-width backslash as a
// separator). SetJobAttributes hands the spooler back every other text as it holds it.
TEST_F(Jobs, JobTextsAreNeverALookAlike) {
    // Each full-width backslash turns into one dot beside the two real ones, so the document is
    // expected with four dots in a row.
    StandInJobRecord job{9, "\\\\PC7", L"\u0100lice", L"Q1\uFF3C..\uFF3Creport", 0, L"Held for \u0100lice"};
    job.notifyName = L"\u0100lice";
    AddStandInJob("Lab Laser 1", job);

    const std::string record = JobXml(9);
    EXPECT_EQ(Between(record, "<UserName>", "<"), ".lice");
    EXPECT_EQ(Between(record, "<MachineName>", "<"), "PC7");
    EXPECT_EQ(Between(record, "<Document>", "<"), "Q1....report");
    EXPECT_EQ(Between(record, "<NotifyName>", "<"), ".lice");
    EXPECT_EQ(Between(record, "<StatusDesc>", "<"), "Held for .lice");
    const std::string list = env.Ascii(env.Call(natives.EnumJobs, env.CallerClass(), handle)).value_or("(null)");
    EXPECT_EQ(list, "<PrintJobs><PrintJob><JobID>9</JobID><Status>0</Status><StatusDesc>Held for .lice</StatusDesc>"
                    "</PrintJob></PrintJobs>");

    // The notify name is not among the arguments, so it has to survive the round trip from the
    // spooler's own record, including the character the code page lacks.
    env.Call(natives.SetJobAttributes, env.CallerClass(), handle, 9, env.String("\\\\PC9"), env.String("bob"),
             env.String("memo"), 2);
    EXPECT_FALSE(env.Pending()) << PendingText(env);
    std::vector<StandInCall> sets = CallsTo("SetJobW");
    for (const StandInCall& ansi : CallsTo("SetJobA")) sets.push_back(ansi);  // none: SetJob is called wide
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(sets[0].othersUnchanged) << "the notify name and the rest go back as the spooler holds them";
    EXPECT_EQ(Between(JobXml(9), "<NotifyName>", "<"), ".lice");
    // The counts are unsigned, so a sum of zero means that none of the three ANSI functions was
    // called.
    EXPECT_EQ(CallsTo("GetJobA").size() + CallsTo("EnumJobsA").size() + CallsTo("SetJobA").size(), 0u);
}

// The spool file's path as the spooler holds it: the Java side writes the job into it.
TEST_F(Jobs, AddJobGivesTheSpoolPathExactly) {
    // The directory is set before the job is added because the returned path is built from it. The
    // result is compared as UTF-16, since a comparison in ASCII could not tell the special letter
    // from its replacement.
    StandInSetSpoolDirectory(L"C:\\spool\\\u0100cme");
    jstring added = env.Call(natives.AddJob, env.CallerClass(), handle);
    EXPECT_EQ(env.Text(added).value_or(u"(null)"), u"1:C:\\spool\\\u0100cme\\00001.SPL");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(Jobs, JobControlReachesTheSpooler) {
    AddStandInJob("Lab Laser 1", {5});
    // This id does not fit a positive Java int: cast to jint it is 3000000000 - 4294967296 =
    // -1294967296, and the native has to turn it back.
    const DWORD bigId = AddStandInJob("Lab Laser 1", {3000000000u});
    // The natives are given a Java-side number. The log holds the spooler's own handle, so the
    // expected value is taken from the open call.
    const unsigned long long spoolerHandle = CallsTo("OpenPrinterA").at(0).handle;

    env.Call(natives.PauseJob, env.CallerClass(), handle, 5);
    EXPECT_EQ(Between(JobXml(5), "<Status>", "<"), std::to_string(JOB_STATUS_PAUSED));
    env.Call(natives.ResumeJob, env.CallerClass(), handle, 5);
    EXPECT_EQ(Between(JobXml(5), "<Status>", "<"), "0");
    // Job ids are unsigned: a Java int below zero is a job id above 2^31.
    env.Call(natives.PauseJob, env.CallerClass(), handle, static_cast<jint>(bigId));
    EXPECT_EQ(Between(JobXml(static_cast<jint>(bigId)), "<Status>", "<"), std::to_string(JOB_STATUS_PAUSED));
    env.Call(natives.CancelJob, env.CallerClass(), handle, 5);
    // Cancelling removes the job, so reading it gives null where pausing and resuming only changed
    // its status.
    EXPECT_EQ(JobXml(5), "(null)");

    const auto sets = CallsTo("SetJobW");
    // One call for each control command, in the order made above. The reads in between add none.
    ASSERT_EQ(sets.size(), 4u);
    const struct {
        DWORD jobId, command;
    } expected[] = {{5, JOB_CONTROL_PAUSE}, {5, JOB_CONTROL_RESUME}, {3000000000u, JOB_CONTROL_PAUSE}, {5, JOB_CONTROL_CANCEL}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sets[i].handle, spoolerHandle);
        EXPECT_EQ(sets[i].jobId, expected[i].jobId);
        // Level 0 carries no job record, only the command.
        EXPECT_EQ(sets[i].level, 0u);
        EXPECT_EQ(sets[i].command, expected[i].command);
    }
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(Jobs, SetJobAttributesOverwritesFourMembersOnly) {
    AddStandInJob("Lab Laser 1", {5, "\\\\PC1", "kiosk", "untitled", JOB_STATUS_PAUSED, "Paused", 1});
    env.Call(natives.SetJobAttributes, env.CallerClass(), handle, 5, env.String("\\\\PC9"), env.String("bob"),
             env.String(u"Bericht f\u00FCr M\u00E4rz"), 14);
    EXPECT_FALSE(env.Pending()) << PendingText(env);

    const auto sets = CallsTo("SetJobW");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].level, 2u);
    // The change travels in the level 2 record, so no control command goes with it.
    EXPECT_EQ(sets[0].command, 0u);
    EXPECT_STREQ(sets[0].text1, "\\\\PC9");
    EXPECT_STREQ(sets[0].text2, "bob");
    EXPECT_STREQ(sets[0].text3, "Bericht f\xC3\xBCr M\xC3\xA4rz");  // the W call's text, logged in UTF-8
    EXPECT_EQ(sets[0].value, 14u);
    EXPECT_TRUE(sets[0].othersUnchanged) << "every other member as GetJob gave it";
    // The current record is read first at the same level, which is how the members that are not
    // arguments keep their values.
    EXPECT_EQ(CallsTo("GetJobW").at(0).level, 2u);

    const std::string xml = JobXml(5);
    // The leading backslashes reach the spooler but are dropped in the record given to Java.
    EXPECT_EQ(Between(xml, "<MachineName>", "<"), "PC9");
    EXPECT_EQ(Between(xml, "<UserName>", "<"), "bob");
    // The spooler received both umlauts intact, as the logged text shows. Only the record read
    // back has dots for them.
    EXPECT_EQ(Between(xml, "<Document>", "<"), "Bericht f.r M.rz");
    EXPECT_EQ(Between(xml, "<TotalPages>", "<"), "14");
    EXPECT_EQ(Between(xml, "<StatusDesc>", "<"), "Paused");
}

TEST_F(Jobs, SetJobAttributesPassesNullStringsAsNull) {
    AddStandInJob("Lab Laser 1", {5});
    env.Call(natives.SetJobAttributes, env.CallerClass(), handle, 5, nullptr, env.String("bob"), nullptr, 2);
    const auto sets = CallsTo("SetJobW");
    ASSERT_EQ(sets.size(), 1u);
    // One bit for each text: bit 0 for the machine, bit 1 for the user and bit 2 for the document.
    // 1 + 4 = 5 leaves the user's bit clear.
    EXPECT_EQ(sets[0].nullMask, 0x5u) << "machine and document null, user not";
    EXPECT_TRUE(sets[0].othersUnchanged);
    // With no machine name the record names the user as the machine.
    EXPECT_EQ(Between(JobXml(5), "<MachineName>", "<"), "bob");
    // A null document is also replaced when read, by a fixed title.
    EXPECT_EQ(Between(JobXml(5), "<Document>", "<"), "No Title");
}

TEST_F(Jobs, PositionJobMovesTheJob) {
    AddStandInJob("Lab Laser 1", {5});
    AddStandInJob("Lab Laser 1", {6});
    AddStandInJob("Lab Laser 1", {7});
    EXPECT_EQ(Order(), "5 6 7 ");
    // Positions count from 1, and the other jobs keep their order: job 7 to 1 turns 5 6 7 into 7 5
    // 6, then job 5 to 3 gives 7 6 5.
    env.Call(natives.PositionJob, env.CallerClass(), handle, 7, 1);
    EXPECT_EQ(Order(), "7 5 6 ");
    env.Call(natives.PositionJob, env.CallerClass(), handle, 5, 3);
    EXPECT_EQ(Order(), "7 6 5 ");

    const auto sets = CallsTo("SetJobW");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].jobId, 7u);
    // Level 1 is enough for a move: the position goes in the record, the command stays 0, and the
    // rest comes from the level 1 read checked below.
    EXPECT_EQ(sets[0].level, 1u);
    EXPECT_EQ(sets[0].command, 0u);
    EXPECT_EQ(sets[0].value, 1u);
    EXPECT_EQ(sets[1].value, 3u);
    EXPECT_EQ(CallsTo("GetJobW").at(0).level, 1u);
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(Jobs, AddJobGivesNumberColonPathAndScheduleJobItsBool) {
    // The id of the job already queued gives the expected one: the next job gets the number after
    // it, and the spool file is named by that number padded to five digits.
    const DWORD existing = AddStandInJob("Lab Laser 1", {});
    jstring added = env.Call(natives.AddJob, env.CallerClass(), handle);
    const std::string expectedId = std::to_string(existing + 1);
    char path[64];
    std::snprintf(path, sizeof path, "C:\\windows\\system32\\spool\\PRINTERS\\%05lu.SPL",
                  static_cast<unsigned long>(existing + 1));
    EXPECT_EQ(env.Ascii(added), expectedId + ":" + path);
    const auto adds = CallsTo("AddJobW");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(adds[0].value, 0u) << "the first call only learns the size";
    // The buffer has to hold the path text behind the structure, so its size must exceed that of
    // the structure alone.
    EXPECT_GT(adds[1].value, sizeof(ADDJOB_INFO_1A));
    EXPECT_EQ(adds[1].level, 1u);

    EXPECT_EQ(env.Call(natives.ScheduleJob, env.CallerClass(), handle, static_cast<jint>(existing + 1)), JNI_TRUE);
    // Scheduling it again fails; the spooler's BOOL comes back and nothing is thrown.
    EXPECT_EQ(env.Call(natives.ScheduleJob, env.CallerClass(), handle, static_cast<jint>(existing + 1)), JNI_FALSE);
    EXPECT_FALSE(env.Pending()) << PendingText(env);
    const auto schedules = CallsTo("ScheduleJob");
    ASSERT_EQ(schedules.size(), 2u);
    EXPECT_EQ(schedules[0].jobId, existing + 1);
}
