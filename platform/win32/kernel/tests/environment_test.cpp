// Expanding %NAME% in texts: known variables replaced, everything else kept, the caller's
// buffer never passed.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>

#include <string>

namespace {

TEST(EnvironmentExpand, KnownVariablesAreReplacedAndTheRestKept) {
    setenv("PD_EXPAND_ONE", "/opt/app", 1);
    setenv("PD_EXPAND_EMPTY", "", 1);
    unsetenv("PD_EXPAND_MISSING");
    struct Case {
        const char* source;
        std::string expanded;
    };
    const Case cases[] = {
        {"%PD_EXPAND_ONE%\\bin\\app.exe", "/opt/app\\bin\\app.exe"},
        {"a%PD_EXPAND_EMPTY%b", "ab"},
        {"%PD_EXPAND_MISSING%\\x", "%PD_EXPAND_MISSING%\\x"},
        // A lone or doubled '%' is plain text; the next pair may still name a variable.
        {"100%", "100%"},
        {"%%PD_EXPAND_ONE%", "%/opt/app"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(ExpandEnvironmentStringsA(c.source, buffer, sizeof buffer), c.expanded.size() + 1) << c.source;
        EXPECT_EQ(std::string(buffer), c.expanded) << c.source;
    }
}

TEST(EnvironmentExpand, ATextThatDoesNotFitIsNotWritten) {
    setenv("PD_EXPAND_LONG", "0123456789", 1);
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ExpandEnvironmentStringsA("%PD_EXPAND_LONG%", buffer, sizeof buffer), 11u);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'z'));
    // Exactly fitting, terminator included.
    char exact[11];
    EXPECT_EQ(ExpandEnvironmentStringsA("%PD_EXPAND_LONG%", exact, sizeof exact), 11u);
    EXPECT_STREQ(exact, "0123456789");
    EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, exact, sizeof exact), 0u);
}

}  // namespace
