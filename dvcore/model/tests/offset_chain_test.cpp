// Links of stored chains are followed only forward and within the data.
#include "offset_chain.h"

#include <gtest/gtest.h>

TEST(OffsetChain, LinksThatCannotLoop) {
    constexpr int kBase = 100;
    constexpr int kReached = 150;
    constexpr int kLength = 400;
    struct Case {
        const char* name;
        int next;
        int expected;
    } cases[] = {
        {"end mark", -1, kPDChainEnd},
        {"negative", -5000, kPDChainEnd},
        {"back to the base", 0, kPDChainEnd},
        {"into the item just read", 49, kPDChainEnd},
        {"right after it", 50, 150},
        {"further on", 120, 220},
        {"the data's end", 300, kPDChainEnd},
        {"far outside", 0x7FFFFFFF, kPDChainEnd},
    };
    for (const Case& c : cases) {
        // A link counts from the base: 50 leads to 150, just past the item read, while 49 leads to
        // 149, inside it. 300 leads to 400, where no data is left. 0x7FFFFFFF plus 100 would
        // overflow an int.
        EXPECT_EQ(PDFollowChainLink(kBase, c.next, kReached, kLength), c.expected) << c.name;
    }
}
