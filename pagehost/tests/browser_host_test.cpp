// The browser host's address checks and the value helpers, without a browser.
#include "browser_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <cstring>

#include "kvf_values.h"
#include "placeholder.h"
#include "statistics_dlg.h"

namespace {

// Checks helper functions that need no browser: the port check on addresses, the browser version
// read from the registry, the freeing of KVF values, the placeholder's layout and texts, and the
// statistics counts. Most tests run a table of inputs and expected results through one function.
// The version test writes to a registry folder of its own, named by PD_REGISTRY_DIR, and removes
// it at the end.
TEST(BrowserHostPort, RewritesOnlyPortsThatReadBackAsNumbersAbove65536) {
    const std::string errorPage = MakeErrorPageUrl();
    ASSERT_EQ(errorPage.rfind("res://", 0), 0u);
    ASSERT_NE(errorPage.find("\\shdoclc.dll/syntax.htm"), std::string::npos);
    struct Case {
        const char* address;
        int version;
        std::string expected;
        bool invalid;
    };
    const Case cases[] = {
        {"http://h:8080/", 6, "http://h:8080/", false},  // does not read back as the same number
        {"http://h:70000", 6, "http://h:0", true},
        {"http://h:70000", 7, "http://h:0", true},
        {"http://h:70000", 5, errorPage, true},
        {"http://h:70000", 0, errorPage, true},
        {"http://h:65536", 5, "http://h:65536", false},  // 65536 itself passes
        {"http://h:65537", 6, "http://h:0", true},
        {"http://h:070000", 6, "http://h:070000", false},  // leading zero does not read back
        {"http://h: 70000", 6, "http://h: 70000", false},
        {"http://h:-70000", 6, "http://h:-70000", false},
        {"http://h:99999999999999999999", 6, "http://h:99999999999999999999", false},  // beyond any number
        {"a:1:70000", 6, "a:1:0", true},                                              // the last colon counts
        {"http://h/", 6, "http://h/", false},
        {"", 6, "", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a check that never sets the flag fails
        // the case.
        bool invalid = !c.invalid;
        EXPECT_EQ(CheckNavigationPort(c.address, c.version, &invalid), c.expected) << c.address << " v" << c.version;
        EXPECT_EQ(invalid, c.invalid) << c.address;
    }
    // A null address gives empty text, and the flag pointer may be null as well.
    EXPECT_EQ(CheckNavigationPort(nullptr, 6, nullptr), "");
}

TEST(BrowserHostPort, VersionComesFromTheRegistryValue) {
    // A registry of its own for the test.
    const std::string folder = testing::TempDir() + "pagehost-registry-" + std::to_string(getpid());
    setenv("PD_REGISTRY_DIR", folder.c_str(), 1);
    // Nothing is stored yet, so a missing key must read as version 0.
    EXPECT_EQ(GetIEMajorVersion(), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    struct Case {
        std::string stored;
        bool terminated;
        int major;
    };
    // Only the number before the first dot counts, so "5.50" gives 5, and text that does not begin
    // with a digit gives 0. Thirty zeros, a 7 and the terminator make 32 bytes.
    const Case cases[] = {{"6.0.2900.2180", true, 6}, {"11", true, 11}, {"5.50", true, 5}, {"x6", true, 0},
                          // 32 bytes with the terminator: exactly what is read
                          {std::string(30, '0') + "7", true, 7},
                          // longer than the 32 bytes read: not read
                          {std::string(31, '0') + "712345678", true, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.stored.c_str()),
                                 static_cast<DWORD>(c.stored.size() + (c.terminated ? 1 : 0))),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetIEMajorVersion(), c.major) << c.stored;
    }
    RegCloseKey(key);
    // Deleted while PD_REGISTRY_DIR is still set, so that the call stays within the test's own
    // folder.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer");
    unsetenv("PD_REGISTRY_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(KvfValues, DuplicatesAndFreesTextsAndBlobs) {
    char* copy = nullptr;
    // A null source fails and leaves the target null; a null target fails too.
    EXPECT_FALSE(PDStrDup(&copy, nullptr));
    EXPECT_EQ(copy, nullptr);
    EXPECT_FALSE(PDStrDup(nullptr, "x"));
    ASSERT_TRUE(PDStrDup(&copy, "page"));
    EXPECT_STREQ(copy, "page");
    KVFValue text{};
    text.type = kKVFText;
    // Set to a nonzero value so that the check below shows it being cleared.
    text.reserved = 5;
    // The copy now belongs to the value. PDFreeKVFValue releases it, so the test neither frees
    // copy nor reads it again.
    text.value.text = copy;
    PDFreeKVFValue(&text);
    EXPECT_EQ(text.type, 0u);
    EXPECT_EQ(text.reserved, 0u);
    EXPECT_EQ(text.value.text, nullptr);
    KVFValue blob{};
    blob.type = kKVFBlob;
    blob.value.blob.length = 3;
    // Allocated with malloc and handed over in the same way; the test does not free it.
    blob.value.blob.data = static_cast<BYTE*>(std::malloc(3));
    PDFreeKVFValue(&blob);
    EXPECT_EQ(blob.value.blob.length, 0u);
    EXPECT_EQ(blob.value.blob.data, nullptr);
    PDFreeKVFValue(nullptr);
}

TEST(PlaceholderLayout, CentresLogoInsideTheRectangleAndFormatsOneText) {
    struct Case {
        RECT area;
        int width, height;
        POINT origin;
    };
    // The heights fit a logo with a 90 pixel band below it, centred as one block. In the first
    // case y is (300 - 48 - 90) / 2 = 81 and x is (400 - 48) / 2 = 176. In the second, y is 50 +
    // (240 - 138) / 2 = 101.
    const Case cases[] = {
        {{0, 0, 400, 300}, 48, 48, {176, 81}},
        {{100, 50, 300, 290}, 48, 48, {176, 101}},
        {{10, 10, 40, 290}, 48, 48, {10, 81}},  // narrower than the logo: left edge
        {{10, 10, 400, 100}, 48, 48, {181, 10}},  // lower than logo and band: top edge
    };
    for (const Case& c : cases) {
        const POINT at = PlaceholderLogoOrigin(c.area, c.width, c.height);
        EXPECT_EQ(at.x, c.origin.x) << c.area.left;
        EXPECT_EQ(at.y, c.origin.y) << c.area.left;
    }
    EXPECT_EQ(FormatResourceText("Web page: %s", "Home", 287), "Web page: Home");
    EXPECT_EQ(FormatResourceText("Web page: %s", nullptr, 287), "Web page: ");
    // Only the first %s takes the text and %% becomes a single percent sign. The later %s and %d
    // stay as they are, since there is no argument for them.
    EXPECT_EQ(FormatResourceText("100%% %s %s %d", "a", 287), "100% a %s %d");
    // 400 characters are cut to the limit of 287.
    EXPECT_EQ(FormatResourceText("%s", std::string(400, 'x').c_str(), 287).size(), 287u);
}

TEST(StatisticsCounts, TextWidthsFollowTheTotalAndCountsMustFit) {
    struct Case {
        int value, total;
        const char* suffix;
        std::string text;
    };
    // The value is padded on the left and the total on the right, then two spaces follow. So 2 of
    // 3 in width 2 is " 2/", "3 " and two spaces.
    const Case cases[] = {
        {2, 3, "", " 2/3   "},
        {7, 120, "", "  7/120  "},
        {7, 120, " of all who came to this", "  7/120   of all who cam"},  // cut at 24
        {1, 99, "", " 1/99  "},     // two digits up to 99
        {1, 100, "", "  1/100  "},  // three from 100
        {1, 999, "", "  1/999  "},
        {1, 1000, "", "   1/1000  "},
        {42, 9999, "", "  42/9999  "},
        {5, 10000, "", "    5/10000  "},
        {0, 0, nullptr, " 0/0   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatisticBarText(c.value, c.total, c.suffix), c.text) << c.value << "/" << c.total;
    }
    EXPECT_EQ(StatisticBarSplit(300, 2, 3), 200);
    EXPECT_EQ(StatisticBarSplit(300, 2, 0), 0);
    // The product is 4 x 10^18, far beyond 32 bits but within 64.
    EXPECT_EQ(StatisticBarSplit(2000000000, 2000000000, 2000000000), 2000000000);  // no overflow

    // Show is never called, so the counts are checked without any window.
    CKVFStatisticsDlg panel;
    ASSERT_TRUE(panel.SetCounts(3, 1, 1, 0, 0));
    EXPECT_FALSE(panel.SetCounts(3, 2, 1, 1, 0));  // sum above the total
    EXPECT_FALSE(panel.SetCounts(3, -1, 0, 0, 0));
    // The sum is 2 x 2147483647 + 2 = 4294967296, exactly 2^32. In 32 bits that becomes 0, which
    // would pass as below the total.
    EXPECT_FALSE(panel.SetCounts(2147483647, 2147483647, 2147483647, 2, 0));  // wraps if summed narrow
    // The three refused calls must have left the first, accepted counts as they were.
    EXPECT_EQ(panel.Counts().total, 3);
    EXPECT_EQ(panel.Counts().notLoaded, 1);
    EXPECT_EQ(panel.Counts().deactivated, 1);
    EXPECT_EQ(panel.Counts().sum, 2);
}

}  // namespace
