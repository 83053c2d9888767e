// The address history in a registry of the test's own.
#include "address_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks how the address history is ordered, trimmed, cut and keyed, against registry values
// written by the tests. The fixture points PD_REGISTRY_DIR at a folder of its own before each test
// and removes it afterwards. Store writes a list as the values 1, 2, 3 and so on, the code under
// test changes them, and Stored reads them back for comparison.
class AddressHistory : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        m_folder = testing::TempDir() + "pagehost-history-" + std::to_string(getpid());
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override {
        // The key goes while PD_REGISTRY_DIR still names the test's folder; after unsetenv the
        // same call would no longer be aimed there.
        RegDeleteKeyA(HKEY_CURRENT_USER, KVFHistoryKey(kKVFWebPageContentType));
        unsetenv("PD_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static void Store(const std::vector<std::string>& entries) {
        // Starting from no key keeps entries of a longer earlier list from showing up behind a
        // shorter one.
        RegDeleteKeyA(HKEY_CURRENT_USER, KVFHistoryKey(kKVFWebPageContentType));
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_TRUE(WriteHistoryEntry(kKVFWebPageContentType, static_cast<int>(i + 1), entries[i].c_str()));
        }
    }
    static std::vector<std::string> Stored() {
        std::vector<std::string> entries;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, KVFHistoryKey(kKVFWebPageContentType), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return entries;
        }
        for (int i = 1; i <= kKVFHistoryEntries; ++i) {
            entries.push_back(ReadHistoryEntry(key, i));
        }
        RegCloseKey(key);
        // Slots past the end of a short history read as empty and are dropped, so {"b", "a"}
        // compares equal. An empty slot between two entries stays and makes the comparison fail.
        while (!entries.empty() && entries.back().empty()) {
            entries.pop_back();
        }
        return entries;
    }

    std::string m_folder;
};

TEST_F(AddressHistory, PutsAddressesFirstAndKeepsTen) {
    const std::vector<std::string> ten = {"u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10"};
    struct Case {
        const char* name;
        std::vector<std::string> before;
        const char* added;
        int result;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"entry 4 moves up", ten, "u4", 1, {"u4", "u1", "u2", "u3", "u5", "u6", "u7", "u8", "u9", "u10"}},
        {"entry 1 stays", ten, "u1", 1, ten},
        {"eleventh drops the oldest", ten, "new", 1, {"new", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"}},
        {"case differs: new", ten, "U4", 1, {"U4", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9"}},
        {"spaces trimmed", {"a", "b"}, "  b  ", 1, {"b", "a"}},
        {"only spaces", ten, "   ", 0, ten},
        {"empty history", {}, "first", 1, {"first"}},
        {"short history grows", {"a", "b", "c"}, "d", 1, {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // Each case starts from its own stored list, so the cases don't depend on their order.
        Store(c.before);
        EXPECT_EQ(AddToAddressHistory(kKVFWebPageContentType, c.added), c.result) << c.name;
        EXPECT_EQ(Stored(), c.after) << c.name;
    }
    EXPECT_EQ(AddToAddressHistory(kKVFWebPageContentType, nullptr), 0);
    EXPECT_EQ(AddToAddressHistory(6, "x"), 0);  // a content type without a key
}

TEST_F(AddressHistory, ReadsLongAndUnterminatedValuesCutInsideTheEntry) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KVFHistoryKey(kKVFWebPageContentType), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string longValue(300, 'x');
    RegSetValueExA(key, "1", 0, REG_SZ, reinterpret_cast<const BYTE*>(longValue.data()),
                   static_cast<DWORD>(longValue.size()));  // no terminator
    // 260 characters and a terminator: just one character more than the 259 that are expected
    // back.
    const std::string exact(260, 'y');
    RegSetValueExA(key, "2", 0, REG_SZ, reinterpret_cast<const BYTE*>(exact.c_str()),
                   static_cast<DWORD>(exact.size() + 1));
    const char shortValue[] = {'a', 'b', 'c'};
    // Three bytes with no terminator, so the reader has to end the text itself.
    RegSetValueExA(key, "3", 0, REG_SZ, reinterpret_cast<const BYTE*>(shortValue), sizeof shortValue);
    EXPECT_EQ(ReadHistoryEntry(key, 1), std::string(259, 'x'));
    EXPECT_EQ(ReadHistoryEntry(key, 2), std::string(259, 'y'));
    EXPECT_EQ(ReadHistoryEntry(key, 3), "abc");
    // Value 4 was never written; a missing entry reads as empty text.
    EXPECT_EQ(ReadHistoryEntry(key, 4), "");
    RegCloseKey(key);
}

TEST_F(AddressHistory, KeysByContentType) {
    // Both ends of the range are checked: 1 and 5 have a key, while 0 and 6 give null.
    EXPECT_STREQ(KVFHistoryKey(1), "Software\\Orvane\\KVF\\AF");
    EXPECT_STREQ(KVFHistoryKey(5), "Software\\Orvane\\KVF\\WP");
    EXPECT_EQ(KVFHistoryKey(0), nullptr);
    EXPECT_EQ(KVFHistoryKey(6), nullptr);
}

}  // namespace
