#include "module_services.h"

#include "registry_sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netkit/trace_file.h"

namespace {

std::vector<std::string> g_debugLines;
void CaptureDebug(const char* line) { g_debugLines.emplace_back(line); }

class TraceRouting : public testing::Test {
protected:
    void SetUp() override {
        g_debugLines.clear();
        SetTraceDebugOutput(CaptureDebug);
    }
    void TearDown() override {
        SetTraceDebugOutput(nullptr);
        SetTraceLevel(-1);
    }
    // Whether the line went to the trace file (the record count moved) or the debugger.
    bool ToFile(int level, const char* text) {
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
    EXPECT_EQ(g_debugLines[0].size(), kMaxTraceLine - 1);
    EXPECT_EQ(g_debugLines[0].substr(0, 7), "[VOIP]x");
    EXPECT_EQ(g_debugLines[0].back(), '\n');
}

TEST(Registry, ReadsNumbersWithDefaultsAndDeviceSettingsAsText) {
    RegistrySandbox registry;
    EXPECT_EQ(ReadRegInt(kGroupAudio, kValueJitter, 5), 5);
    ASSERT_EQ(WriteRegString(kGroupAudio, kValueJitter, "12"), 0);
    EXPECT_EQ(ReadRegInt(kGroupAudio, kValueJitter, 5), 12);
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
    char text[kMaxDeviceSetting + 8];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(ReadDeviceSetting(201, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(text[kMaxDeviceSetting], '#');
}

TEST(StringHelpers, CopyAndAppendNeverPassTheBuffer) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CopyStringBounded(buffer, "abcdefghij", 6), 10u);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], '#');
    EXPECT_EQ(AppendStringBounded(buffer, "xyz", 8), 8u);
    EXPECT_STREQ(buffer, "abcdexy");
    EXPECT_EQ(CopyStringBounded(nullptr, "abc", 0), 3u);
}

TEST(SpeakerState, MakesTheStateByte) {
    EXPECT_EQ(MakeSpeakerState(FALSE, TRUE), 0);
    EXPECT_EQ(MakeSpeakerState(TRUE, FALSE), 0x01);
    EXPECT_EQ(MakeSpeakerState(TRUE, TRUE), 0x11);
    EXPECT_EQ(SpeakerStateHighBits(0x11), 0x10);
}

TEST(Environment, WithoutTapiTheModemRateIsNotTouched) {
    FARPROC entry = reinterpret_cast<FARPROC>(1);
    EXPECT_EQ(TapiGetProc("lineInitializeExA", &entry), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(entry, nullptr);
    DWORD rate = 1234;
    EXPECT_EQ(DetectModemRate(&rate), -1);
    EXPECT_EQ(rate, 1234u);
    EXPECT_EQ(IsModemOnlyConnection(), 0);
}

TEST(Environment, ModulePathIsBesideThisModule) {
    char path[kMaxModulePath];
    EXPECT_EQ(GetModuleFilePath("mmlink", ".dll", path), 1);
    const std::string text(path);
    EXPECT_EQ(text.substr(text.size() - 11), "/mmlink.dll");
    char tiny[4];
    GetModuleFilePath("mmlink", ".dll", tiny, sizeof tiny);
    EXPECT_EQ(std::strlen(tiny), 3u);
}

}  // namespace
