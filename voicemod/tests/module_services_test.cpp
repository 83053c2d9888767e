/*
 * Checks the small services of the module: routing of trace lines, settings in the registry,
 * bounded string copies, the speaker state byte, the modem rate and the module's path. The trace
 * tests replace the debugger output with a capture and ask the trace file object about the rest.
 * The registry tests hold a RegistrySandbox for their whole length. The modem tests hand lines to
 * a scripted TAPI library or build a configuration block byte by byte.
 */
#include "module_services.h"

#include "registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "netkit/trace_file.h"
#include "tapi.h"

namespace {

std::vector<std::string> g_debugLines;
void CaptureDebug(const char* line) { g_debugLines.emplace_back(line); }

class TraceRouting : public testing::Test {
protected:
    void SetUp() override {
        g_debugLines.clear();
        SetTraceDebugOutput(CaptureDebug);
    }
    // Both settings outlive the test object and would otherwise reach later tests. At level -1 the
    // messages of level 0 and 20 in the table below go to the file.
    void TearDown() override {
        SetTraceDebugOutput(nullptr);
        SetTraceLevel(-1);
    }
    // Whether the line went to the trace file (the record count moved) or the debugger.
    bool ToFile(int level, const char* text) {
        // The count must rise by exactly one, so nothing else may trace during the call. The text
        // goes through "%s" and may hold percent signs.
        const DWORD before = g_orv_tracefile_MMP.GetRecordCount();
        FormatTraceMessage(level, "%s", text);
        return g_orv_tracefile_MMP.GetRecordCount() == before + 1;
    }
};

TEST_F(TraceRouting, RoutesByLevelAgainstTheModuleLevel) {
    struct Case {
        int moduleLevel;
        int messageLevel;
        bool toFile;
    };
    // A message goes to the file only when its level is above the module level: 20 against 5 does,
    // while 5 against 5 and 0 against 5 go to the debugger.
    const Case cases[] = {{-1, 0, true}, {-1, 20, true}, {5, 20, true}, {5, 0, false}, {5, 5, false},
                          {20, 20, false}};
    for (const Case& c : cases) {
        SetTraceLevel(c.moduleLevel);
        g_debugLines.clear();
        EXPECT_EQ(ToFile(c.messageLevel, "routed"), c.toFile) << c.moduleLevel << "/" << c.messageLevel;
        if (c.toFile) {
            EXPECT_TRUE(g_debugLines.empty());
            EXPECT_NE(g_orv_tracefile_MMP.GetLastLine().find("[VOIP]routed"), std::string::npos);
        } else {
            ASSERT_EQ(g_debugLines.size(), 1u);
            EXPECT_EQ(g_debugLines[0], "[VOIP]routed\n");
        }
    }
}

TEST_F(TraceRouting, CutsALongLineInsteadOfWritingPastIt) {
    SetTraceLevel(5);
    const std::string huge(10000, 'x');
    FormatTraceMessage(0, "%s", huge.c_str());
    ASSERT_EQ(g_debugLines.size(), 1u);
    // One place is kept for the terminator. The text is cut early enough for the line feed to stay
    // the last character.
    EXPECT_EQ(g_debugLines[0].size(), kMaxTraceLine - 1);
    EXPECT_EQ(g_debugLines[0].substr(0, 7), "[VOIP]x");
    EXPECT_EQ(g_debugLines[0].back(), '\n');
}

TEST(Registry, ReadsNumbersWithDefaultsAndDeviceSettingsAsText) {
    RegistrySandbox registry;
    EXPECT_EQ(ReadRegInt(kGroupAudio, kValueJitter, 5), 5);
    ASSERT_EQ(WriteRegString(kGroupAudio, kValueJitter, "12"), 0);
    EXPECT_EQ(ReadRegInt(kGroupAudio, kValueJitter, 5), 12);
    // Text that is no number gives the caller's default, not 0.
    ASSERT_EQ(WriteRegString(kGroupAudio, kValueJitter, "abc"), 0);
    EXPECT_EQ(ReadRegInt(kGroupAudio, kValueJitter, 5), 5);

    char text[kMaxDeviceSetting];
    EXPECT_EQ(ReadDeviceSetting(101, text), 0);
    ASSERT_EQ(WriteDeviceSetting(101, "abc Microphone"), 1);
    ASSERT_EQ(ReadDeviceSetting(101, text), 1);
    EXPECT_STREQ(text, "abc Microphone");
    // Readable-only and write-only ids, and unknown ids.
    EXPECT_EQ(WriteDeviceSetting(100, "x"), 0);
    EXPECT_EQ(WriteDeviceSetting(302, "   8 KHz (default)"), 1);
    EXPECT_EQ(ReadDeviceSetting(302, text), 0);
    EXPECT_EQ(ReadDeviceSetting(999, text), 0);
    EXPECT_EQ(WriteDeviceSetting(999, "x"), 0);
}

TEST(Registry, ADeviceNameOf259CharactersReadsBackWhole) {
    RegistrySandbox registry;
    // 259 characters and the terminator need 260 bytes, so kMaxDeviceSetting cannot go below that.
    const std::string name(259, 'n');
    ASSERT_EQ(WriteDeviceSetting(201, name.c_str()), 1);
    char text[kMaxDeviceSetting];
    ASSERT_EQ(ReadDeviceSetting(201, text), 1);
    EXPECT_EQ(std::string(text), name);
}

TEST(Registry, ADeviceNameLongerThanTheBufferIsRefusedWithoutWritingPastIt) {
    RegistrySandbox registry;
    const std::string name(1000, 'n');
    ASSERT_EQ(WriteDeviceSetting(201, name.c_str()), 1);
    // Eight spare bytes filled with '#' show a write past the size the read assumes. The long name
    // is stored without complaint; it is the read that refuses, and it leaves an empty text, not a
    // cut one.
    char text[kMaxDeviceSetting + 8];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(ReadDeviceSetting(201, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(text[kMaxDeviceSetting], '#');
}

TEST(StringHelpers, CopyAndAppendNeverPassTheBuffer) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // The answer is the length the whole text needs, so a result not below the size means it was
    // cut: 10 against 6 here, and 5 + 3 = 8 against 8 in the append. The terminator counts within
    // the size, which leaves five and seven characters.
    EXPECT_EQ(CopyStringBounded(buffer, "abcdefghij", 6), 10u);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], '#');
    EXPECT_EQ(AppendStringBounded(buffer, "xyz", 8), 8u);
    EXPECT_STREQ(buffer, "abcdexy");
    EXPECT_EQ(CopyStringBounded(nullptr, "abc", 0), 3u);
}

TEST(SpeakerState, MakesTheStateByte) {
    // Without the first flag the second is dropped; with it, the low bit stands for the first flag
    // and 0x10 for the second.
    EXPECT_EQ(MakeSpeakerState(FALSE, TRUE), 0);
    EXPECT_EQ(MakeSpeakerState(TRUE, FALSE), 0x01);
    EXPECT_EQ(MakeSpeakerState(TRUE, TRUE), 0x11);
    EXPECT_EQ(SpeakerStateHighBits(0x11), 0x10);
}

// The TAPI stand-in beside this program, scripted with lines.
void ScriptTapiLines(const std::vector<PdTapiLine>& lines) {
    // Loaded once, from the directory of the running program, so the working directory does not
    // matter.
    static HMODULE tapi = LoadLibraryA(
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "TAPI32.DLL").string().c_str());
    ASSERT_NE(tapi, nullptr);
    auto script = reinterpret_cast<PdTapiSetLinesFn>(reinterpret_cast<void (*)()>(GetProcAddress(tapi, "PdTapiSetLines")));
    ASSERT_NE(script, nullptr);
    script(lines.data(), static_cast<DWORD>(lines.size()));
}

TEST(Environment, TheModemRateIsTheFirstModemLinesNegotiatedRateElseItsPortRate) {
    // After the name come the port's rate and the negotiated rate, then three flags that make
    // version negotiation, capabilities or configuration fail.
    const PdTapiLine isdn{"ISDN adapter", 64000, 0, FALSE, FALSE, FALSE};
    const PdTapiLine modem{"Standard MODEM 56K", 115200, 28800, FALSE, FALSE, FALSE};
    const PdTapiLine portOnly{"usb modem", 57600, 0, FALSE, FALSE, FALSE};
    const PdTapiLine mixedCase{"Fax Modem", 9600, 4800, FALSE, FALSE, FALSE};
    const PdTapiLine noNegotiation{"modem A", 9600, 2400, TRUE, FALSE, FALSE};
    const PdTapiLine noCaps{"modem B", 9600, 2400, FALSE, TRUE, FALSE};
    const PdTapiLine noConfig{"modem C", 9600, 2400, FALSE, FALSE, TRUE};
    struct Case {
        const char* what;
        std::vector<PdTapiLine> lines;
        int result;
        DWORD rate;
    };
    const Case cases[] = {
        {"the machine's lines: none", {}, -1, 1234},
        {"no line is a modem", {isdn}, -1, 1234},
        {"the negotiated rate wins", {isdn, modem}, 0, 28800},
        {"without modem settings the port's rate", {portOnly, modem}, 0, 57600},
        {"only \"MODEM\" or \"modem\" names a modem", {mixedCase, modem}, 0, 28800},
        {"a line that negotiates no version is skipped", {noNegotiation, modem}, 0, 28800},
        {"a line without capabilities is skipped", {noCaps, portOnly}, 0, 57600},
        {"the chosen line's configuration is unreadable", {noConfig, modem}, -1, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptTapiLines(c.lines);
        // The odd start value shows that a failure leaves the rate alone. A line that fails to
        // negotiate or to give capabilities is passed over, but once a modem is chosen, an
        // unreadable configuration ends the search even with a good modem behind it.
        DWORD rate = 1234;
        EXPECT_EQ(DetectModemRate(&rate), c.result);
        EXPECT_EQ(rate, c.rate);
    }
    ScriptTapiLines({});
    FARPROC entry = nullptr;
    EXPECT_EQ(TapiGetProc("lineInitializeExA", &entry), 0);
    EXPECT_NE(entry, nullptr);
    // entry still holds the last address, so the null check proves that a failed lookup clears it.
    EXPECT_EQ(TapiGetProc("lineNoSuchEntry", &entry), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(entry, nullptr);
}

// The configuration's own offsets and sizes are checked: settings outside it are refused.
TEST(Environment, AModemConfigurationIsReadOnlyWithinItself) {
    // Lays out the header, 48 bytes of COMMCONFIG and 44 bytes of modem settings. The 48 end with
    // dwProviderSize and leave out the provider data member. Offsets count from the start of the
    // COMMCONFIG, so 48 is the first byte after it, and the rate sits at 48 + 40, the last four of
    // 92 bytes.
    const auto config = [](DWORD baud, DWORD providerOffset, DWORD providerSize, DWORD negotiated) {
        std::vector<BYTE> bytes(sizeof(UMDEVCFGHDR) + 48 + 44, 0);
        COMMCONFIG comm{};
        comm.dcb.BaudRate = baud;
        comm.dwProviderOffset = providerOffset;
        comm.dwProviderSize = providerSize;
        std::memcpy(bytes.data() + sizeof(UMDEVCFGHDR), &comm, 48);
        std::memcpy(bytes.data() + sizeof(UMDEVCFGHDR) + 48 + 40, &negotiated, 4);
        return bytes;
    };
    // The header and as much of a COMMCONFIG without modem settings as `size` holds.
    const auto cut = [&](DWORD baud, size_t size) {
        const std::vector<BYTE> whole = config(baud, 0, 0, 0);
        return std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    };
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        int result;
        DWORD rate;
    };
    // From the COMMCONFIG on there are 92 bytes: 48 + 44 = 92 fits, 49 + 44 = 93 does not.
    // 0xFFFFFFF0 + 44 wraps to 28 in 32 bits and would look valid, so a plain DWORD sum is not
    // enough as a check.
    const Case cases[] = {
        {"settings after the COMMCONFIG, the rate in the last four bytes", config(115200, 48, 44, 28800), 0, 28800},
        {"no settings: the port's rate", config(57600, 0, 0, 28800), 0, 57600},
        {"settings past the end", config(57600, 60, 44, 28800), -1, 7},
        {"the rate one byte past the end", config(57600, 49, 44, 28800), -1, 7},
        {"ending with the provider size, no settings", cut(57600, sizeof(UMDEVCFGHDR) + 48), 0, 57600},
        {"one byte short of the provider size", cut(57600, sizeof(UMDEVCFGHDR) + 47), -1, 7},
        {"an offset that wraps", config(57600, 0xFFFFFFF0u, 44, 28800), -1, 7},
        {"cut before the provider fields", std::vector<BYTE>(sizeof(UMDEVCFGHDR) + 40, 0), -1, 7},
        {"nothing", {}, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD rate = 7;
        EXPECT_EQ(ModemRateFromConfig(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<DWORD>(c.bytes.size()),
                                      &rate),
                  c.result);
        EXPECT_EQ(rate, c.rate);
    }
}

TEST(Environment, OnlyAModemWithoutALanIsAModemOnlyConnection) {
    struct Case {
        const char* setting;
        int modemOnly;
    };
    // The order of the names does not matter: a LAN anywhere gives 0, and so does no connection.
    const Case cases[] = {{"modem", 1}, {"lan", 0}, {"modem,lan", 0}, {"lan,modem", 0}, {"none", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("PD_INTERNET_CONNECTION", c.setting, 1);
        EXPECT_EQ(IsModemOnlyConnection(), c.modemOnly);
    }
    unsetenv("PD_INTERNET_CONNECTION");
}

TEST(Environment, ModulePathIsBesideThisModule) {
    char path[kMaxModulePath];
    EXPECT_EQ(GetModuleFilePath("mmlink", ".dll", path), 1);
    const std::string text(path);
    EXPECT_EQ(text.substr(text.size() - 11), "/mmlink.dll");
    char tiny[4];
    // A size of 4 holds three characters and the terminator, so the path is cut there.
    GetModuleFilePath("mmlink", ".dll", tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 3u);
}

}  // namespace
