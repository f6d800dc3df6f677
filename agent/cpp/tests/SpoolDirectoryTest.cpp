// Spool directories and the spooler service: GetSpoolDirectory reads the real registry
// of the test prefix, GetDefaultSpoolDirectory asks the stand-in's print server, and
// IsLocalSpoolerRunning asks Wine's service control manager.
#include "SpoolerFixture.h"
#include "SpoolerRegistryState.h"

using namespace agent_test;

namespace {

class SpoolDirectories : public AgentTest {
protected:
    // Sends a name through GetSpoolDirectory and keeps null apart from an empty text: "(null)"
    // stands for a printer without a key, "" for a lookup that found no directory, not even a
    // default. Neither is an error, so no exception may be pending.
    std::string SpoolDirectory(jstring printerName) {
        jstring directory = env.Call(natives.GetSpoolDirectory, env.CallerClass(), printerName);
        EXPECT_FALSE(env.Pending()) << PendingText(env);
        return env.Ascii(directory).value_or("(null)");
    }

    SpoolerRegistryState registry;
};

}  // namespace

// The lookup has two steps: the printer's own value, then the default when that value is empty or
// missing. A printer without a key gets no directory at all, while a null name goes straight to
// the default.
TEST_F(SpoolDirectories, PrinterDirectoryOrTheDefault) {
    registry.SetText(kPrintersKeyPath, "DefaultSpoolDirectory", "C:\\spool\\default");
    registry.SetText(registry.PrinterKey("VlnTest Own"), "SpoolDirectory", "D:\\spool\\own");
    registry.SetText(registry.PrinterKey("VlnTest Empty"), "SpoolDirectory", "");
    // Called only for its effect: the key exists afterwards, but without a SpoolDirectory value.
    registry.PrinterKey("VlnTest None");

    EXPECT_EQ(SpoolDirectory(env.String("VlnTest Own")), "D:\\spool\\own");
    EXPECT_EQ(SpoolDirectory(env.String("VlnTest Empty")), "C:\\spool\\default");
    EXPECT_EQ(SpoolDirectory(env.String("VlnTest None")), "C:\\spool\\default");
    EXPECT_EQ(SpoolDirectory(env.String("VlnTest No Such Printer")), "(null)");
    EXPECT_EQ(SpoolDirectory(nullptr), "C:\\spool\\default");
}

TEST_F(SpoolDirectories, NamesBeyondAsciiFindTheirKey) {
    registry.SetText(registry.PrinterKey("VlnTest B\xFCro"), "SpoolDirectory", "D:\\spool\\b\xFCro");
    // Two conversions are at work: the UTF-16 name from Java must find the key written with byte
    // 0xFC, and the directory must come back as UTF-16 with its "ü" intact.
    jstring directory = env.Call(natives.GetSpoolDirectory, env.CallerClass(), env.String(u"VlnTest B\u00FCro"));
    EXPECT_EQ(env.Text(directory).value_or(u"(null)"), u"D:\\spool\\b\u00FCro");
}

// Directories read as the registry holds them: an ANSI read would hand over a look-alike
// ("\u0100cme" as "Acme", a full-width backslash as a separator), another folder.
TEST_F(SpoolDirectories, DirectoriesBeyondTheCodePageAreReadExactly) {
    registry.SetWideText(kPrintersKeyPath, L"DefaultSpoolDirectory", L"C:\\spool\\\u0100cme");
    registry.SetWideText(registry.PrinterKey("VlnTest Own"), L"SpoolDirectory", L"D:\\spool\\Jo\uFF3Cdoe");
    registry.PrinterKey("VlnTest None");

    const auto directory = [&](jstring printerName) {
        jstring text = env.Call(natives.GetSpoolDirectory, env.CallerClass(), printerName);
        EXPECT_FALSE(env.Pending()) << PendingText(env);
        return env.Text(text).value_or(u"(null)");
    };
    EXPECT_EQ(directory(env.String("VlnTest Own")), u"D:\\spool\\Jo\uFF3Cdoe");
    EXPECT_EQ(directory(env.String("VlnTest None")), u"C:\\spool\\\u0100cme");
    EXPECT_EQ(directory(nullptr), u"C:\\spool\\\u0100cme");

    // The same rule for a print server, whose directory comes from the spooler's data instead of
    // the registry.
    StandInSetServer("\\\\PRINTSRV");
    const wchar_t serverDirectory[] = L"E:\\\u0100cme\\spool";
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, serverDirectory, sizeof serverDirectory);
    jstring text = env.Call(natives.GetDefaultSpoolDirectory, env.CallerClass(), env.String("\\\\PRINTSRV"));
    EXPECT_EQ(env.Text(text).value_or(u"(null)"), u"E:\\\u0100cme\\spool");
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}

TEST_F(SpoolDirectories, WithoutADefaultTheTextIsEmpty) {
    registry.RemoveValue(kPrintersKeyPath, "DefaultSpoolDirectory");
    registry.PrinterKey("VlnTest None");
    // With the key present but no value anywhere, the answer is an empty text; null stays reserved
    // for a printer without a key.
    EXPECT_EQ(SpoolDirectory(env.String("VlnTest None")), "");
    EXPECT_EQ(SpoolDirectory(nullptr), "");
}

TEST_F(SpoolDirectories, AKeyPathThatDoesNotFitIsNeverCutToAnotherKey) {
    registry.SetText(kPrintersKeyPath, "DefaultSpoolDirectory", "C:\\spool\\default");
    // 79 characters is the longest name whose key path fits in 127 characters.
    const std::string longest(79, 'L');
    // A name of 79 leaves 48 of the 127 characters for the rest of the path, so a name of 80 would
    // need 128.
    registry.SetText(registry.PrinterKey(longest), "SpoolDirectory", "D:\\spool\\longest");
    EXPECT_EQ(SpoolDirectory(env.String(longest.c_str())), "D:\\spool\\longest");
    // One more character: a cut path would name the key above; the printer counts as
    // having no key.
    EXPECT_EQ(SpoolDirectory(env.String((longest + "X").c_str())), "(null)");
}

TEST_F(SpoolDirectories, ValuesThatDoNotFitCountAsAbsent) {
    registry.SetText(kPrintersKeyPath, "DefaultSpoolDirectory", "C:\\spool\\default");
    const std::string key = registry.PrinterKey("VlnTest Sizes");
    // The limit is 255 bytes including the closing zero, so at most 254 characters are accepted. A
    // value stored without its zero needs a free byte for one: 254 bytes pass, 255 do not. What
    // does not fit is not cut; the default takes its place.
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"254 characters and the zero: 255 bytes", std::string(254, 'a') + '\0', std::string(254, 'a')},
        {"255 characters and the zero", std::string(255, 'b') + '\0', "C:\\spool\\default"},
        {"255 characters without a zero", std::string(255, 'c'), "C:\\spool\\default"},
        {"300 characters", std::string(300, 'd') + '\0', "C:\\spool\\default"},
        {"stored without its zero", "D:\\x", "D:\\x"},
        {"254 characters without a zero", std::string(254, 'e'), std::string(254, 'e')},
    };
    for (const auto& c : cases) {
        // Writes the raw bytes, so a case can leave out the closing zero, and replaces the value
        // of the case before.
        registry.SetValue(key, "SpoolDirectory", REG_SZ, c.bytes);
        EXPECT_EQ(SpoolDirectory(env.String("VlnTest Sizes")), c.expected) << c.what;
    }
    // The same rule for the default.
    registry.SetValue(kPrintersKeyPath, "DefaultSpoolDirectory", REG_SZ, std::string(255, 'f'));
    // Nothing stands behind the default: one that is too long gives the empty text, just as a
    // removed one does.
    EXPECT_EQ(SpoolDirectory(nullptr), "");
}

TEST_F(SpoolDirectories, DefaultSpoolDirectoryOfAPrintServer) {
    StandInSetServer("\\\\PRINTSRV");
    const wchar_t directory[] = L"C:\\Windows\\System32\\spool\\PRINTERS";
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, directory, sizeof directory);

    jstring text = env.Call(natives.GetDefaultSpoolDirectory, env.CallerClass(), env.String("\\\\PRINTSRV"));
    EXPECT_EQ(env.Ascii(text), "C:\\Windows\\System32\\spool\\PRINTERS");
    EXPECT_FALSE(env.Pending()) << PendingText(env);

    const auto opens = CallsTo("OpenPrinterA");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_STREQ(opens[0].text1, "\\\\PRINTSRV");
    EXPECT_EQ(opens[0].value, static_cast<DWORD>(SERVER_ALL_ACCESS));
    const auto reads = CallsTo("GetPrinterDataExW");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_STREQ(reads[0].text2, "DefaultSpoolDirectory");
    EXPECT_EQ(reads[0].value, 520u) << "260 characters";
    EXPECT_EQ(reads[0].handle, opens[0].handle);
    EXPECT_EQ(StandInOpenHandleCount(), 0u) << "the server handle is closed";
}

TEST_F(SpoolDirectories, ServerDataThatDoesNotFitIsAFailure) {
    StandInSetServer("\\\\PRINTSRV");
    const std::wstring fits(259, L'x');
    // 259 characters and the zero that c_str supplies make 260 wide characters, exactly the 520
    // bytes that the native offers.
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, fits.c_str(), 520);
    EXPECT_EQ(env.Ascii(env.Call(natives.GetDefaultSpoolDirectory, env.CallerClass(), env.String("\\\\PRINTSRV"))),
              std::string(259, 'x'));

    const std::wstring unterminated(260, L'y');
    // The same 520 bytes, but without a zero: the data fills the buffer and leaves no room for a
    // terminator. That has to be reported as error 234, ERROR_MORE_DATA, rather than returned as a
    // text.
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, unterminated.data(), 520);
    EXPECT_EQ(env.Call(natives.GetDefaultSpoolDirectory, env.CallerClass(), env.String("\\\\PRINTSRV")), nullptr);
    EXPECT_EQ(PendingText(env),
              "java/lang/RuntimeException: Failed to get default data for print server \\\\PRINTSRV (Win32 error 234)");
    env.ClearPending();

    const std::wstring tooLong(400, L'z');
    StandInSetServerData("DefaultSpoolDirectory", REG_SZ, tooLong.c_str(), 802);
    EXPECT_EQ(env.Call(natives.GetDefaultSpoolDirectory, env.CallerClass(), env.String("\\\\PRINTSRV")), nullptr);
    EXPECT_EQ(PendingText(env),
              "java/lang/RuntimeException: Failed to get default data for print server \\\\PRINTSRV (Win32 error 234)");
    // Two of the three calls failed, and they too must have closed their server handle.
    EXPECT_EQ(StandInOpenHandleCount(), 0u);
}

namespace {

// Drives the real Spooler service for one test and tries to put it back into the state it found.
// Starting and stopping wait for the new state, so that the native is not asked while the service
// is in between.
class SpoolerService {
public:
    // A failed open leaves null handles and throws nothing; Usable tells the test. The state can
    // only be read once the service is open, so it comes last.
    SpoolerService() {
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        service_ = manager_ ? OpenServiceA(manager_, "Spooler", SERVICE_ALL_ACCESS) : nullptr;
        wasRunning_ = State() == SERVICE_RUNNING;
    }
    ~SpoolerService() {
        // Restoring comes first because Start and Stop need the open handles. The destructor also
        // runs when an ASSERT leaves the test early.
        if (wasRunning_) Start(); else Stop();
        if (service_) CloseServiceHandle(service_);
        if (manager_) CloseServiceHandle(manager_);
    }
    bool Usable() const { return service_ != nullptr; }
    DWORD State() {
        SERVICE_STATUS status{};
        // The service states begin at 1, so the 0 of a failed query matches neither running nor
        // stopped.
        return service_ && QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
    }
    bool Start() {
        if (State() != SERVICE_RUNNING) StartServiceA(service_, 0, nullptr);
        // StartServiceA can return while the service is still starting, so the result comes from
        // polling the state and not from that call.
        return WaitFor(SERVICE_RUNNING);
    }
    bool Stop() {
        SERVICE_STATUS status{};
        if (State() != SERVICE_STOPPED) ControlService(service_, SERVICE_CONTROL_STOP, &status);
        return WaitFor(SERVICE_STOPPED);
    }

private:
    bool WaitFor(DWORD state) {
        // 300 tries with 100 ms between them give the service about 30 seconds.
        for (int i = 0; i < 300; ++i) {
            if (State() == state) return true;
            Sleep(100);
        }
        return false;
    }

    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
    bool wasRunning_ = false;
};

}  // namespace

TEST_F(SpoolDirectories, IsLocalSpoolerRunningFollowsTheService) {
    SpoolerService spooler;
    ASSERT_TRUE(spooler.Usable());
    ASSERT_TRUE(spooler.Start());
    // The native answers 0 for a running spooler and 1 for a stopped one, the reverse of what its
    // name suggests for a truth value.
    EXPECT_EQ(env.Call(natives.IsLocalSpoolerRunning, env.CallerClass()), 0);
    ASSERT_TRUE(spooler.Stop());
    EXPECT_EQ(env.Call(natives.IsLocalSpoolerRunning, env.CallerClass()), 1);
    EXPECT_FALSE(env.Pending()) << PendingText(env);
}
