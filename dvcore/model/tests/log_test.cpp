/*
 * Checks when log lines are written, how they look and where they are cut, by setting the registry
 * value and reading the resulting file back. The fixture gives each test a temporary folder and
 * points PD_REGISTRY_DIR at it, so neither settings nor log lines carry over. The logger reads its
 * setting once and keeps it for the process, so a test must store the value before its first
 * logging call or PDIsLogEnabled. PDResetLogSetting makes it read again.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "module_globals.h"

namespace {

constexpr char kKey[] = "Software\\Orvane\\PD";
constexpr char kValue[] = "Log File";

// A registry and a log file of the test's own.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/pd_log_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_logPath = m_folder + "/viewer.log";
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
        PDResetLogSetting();
    }
    void TearDown() override {
        PDResetLogSetting();
        // The remote printing state is global and changes the mark at the start of a line; left
        // on, it would turn the PD of later tests into RP.
        PDSetRemotePrinting(false);
        unsetenv("PD_REGISTRY_DIR");
        std::string command = "rm -rf '" + m_folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Creates the key and stores the text with its terminating zero, hence size() + 1. With
    // REG_NONE the key is created but left without the value, which the settings table treats as a
    // case of its own.
    void SetValue(HKEY hive, DWORD type, const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(hive, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
        if (type != REG_NONE) {
            ASSERT_EQ(RegSetValueExA(key, kValue, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

    // A missing file gives an empty list, since the first getline fails. Newlines are stripped.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::ifstream in(m_logPath);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    bool LogExists() { return access(m_logPath.c_str(), F_OK) == 0; }

    std::string m_folder;
    std::string m_logPath;
};

// Group 1 is the mark and group 2 the message after the arrow.
const std::regex kLinePattern(R"((PD|RP) - \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} --> (.*))");

// The key flags say whether a hive gets the key at all, the types what value goes into it. The
// types are ignored where the flag is false.
struct SettingCase {
    const char* name;
    bool userKey;
    DWORD userType;
    bool machineKey;
    DWORD machineType;
    bool logs;
};

TEST_F(LogTest, WritesOnlyWhenTheSettingNamesAFile) {
    const SettingCase cases[] = {
        {"current user", true, REG_SZ, false, REG_NONE, true},
        {"local machine only", false, REG_NONE, true, REG_SZ, true},
        {"user key without the value hides the machine's", true, REG_NONE, true, REG_SZ, false},
        {"no setting", false, REG_NONE, false, REG_NONE, false},
        {"value of another type", true, REG_DWORD, false, REG_NONE, false},
    };
    for (const SettingCase& c : cases) {
        // The framework has already run SetUp once, so each case tears down first and then gets a
        // new folder and an unread setting. m_logPath changes with it, which is why the table
        // holds no path.
        TearDown();
        SetUp();
        if (c.userKey) {
            SetValue(HKEY_CURRENT_USER, c.userType, m_logPath);
        }
        if (c.machineKey) {
            SetValue(HKEY_LOCAL_MACHINE, c.machineType, m_logPath);
        }
        EXPECT_EQ(PDIsLogEnabled(), c.logs) << c.name;
        PDDebugInfo("first %d", 1);
        PDDebugInfo("second");
        if (!c.logs) {
            EXPECT_FALSE(LogExists()) << c.name;
            continue;
        }
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), 2u) << c.name;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern)) << lines[0];
        EXPECT_EQ(m[1], "PD");
        EXPECT_EQ(m[2], "first 1");
        ASSERT_TRUE(std::regex_match(lines[1], m, kLinePattern)) << lines[1];
        EXPECT_EQ(m[2], "second");
    }
}

TEST_F(LogTest, MessagesAreWrittenUnchangedAndMarkedWhileRemotePrinting) {
    SetValue(HKEY_CURRENT_USER, REG_SZ, m_logPath);
    // The %s has no argument: the text must be taken as it stands, not as a format.
    PDWriteLog("100% done %s");
    PDSetRemotePrinting(true);
    PDDebugInfo("%s", "printing 50%");
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 5), "PD - ");
    // 17 is the arrow with its spaces, 5 characters, plus the 12 of the message; the other message
    // has 12 as well.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 17), " --> 100% done %s");
    EXPECT_EQ(lines[1].substr(0, 5), "RP - ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 17), " --> printing 50%");
}

TEST_F(LogTest, TheSettingIsReadOnce) {
    // This call does the one read and finds no value, so the value stored next goes unnoticed.
    EXPECT_FALSE(PDIsLogEnabled());
    SetValue(HKEY_CURRENT_USER, REG_SZ, m_logPath);
    PDDebugInfo("after the first read");
    EXPECT_FALSE(LogExists());
}

TEST_F(LogTest, LongMessagesAreCutToTheirLimits) {
    SetValue(HKEY_CURRENT_USER, REG_SZ, m_logPath);
    std::string huge(5000, 'm');
    PDDebugInfo("%s", huge.c_str());
    PDWriteLog(huge.c_str());
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLinePattern));
    // This limit applies to the message alone, without mark and time.
    EXPECT_EQ(m[2].length(), static_cast<long>(kPDLogMessageSize - 1));
    // Here the whole line is limited, mark and time included. getline has dropped the newline,
    // which accounts for one of the two characters.
    EXPECT_EQ(lines[1].size(), kPDLogLineSize - 2);
}

}  // namespace
