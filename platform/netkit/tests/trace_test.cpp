/*
 * Checks the packed form of trace records, their rendering by the trace file, and the text builder
 * that fills them. The expected sizes and format words are worked out field by field.
 */
#include "netkit/text_formator.h"
#include "netkit/trace_file.h"
#include "netkit/trace_formator.h"

#include <gtest/gtest.h>

TEST(COrvTraceFormator, TypesEachFieldInTheFormatWord) {
    COrvTraceFormator record;
    record << "abc" << 7;
    // Each field takes two bits, the first lowest: text is 2 and a number 1, so 2 | (1 << 2) is 6.
    // Text costs a 2-byte length plus its bytes with the terminator, a number 4 bytes: 2 + 4 + 4 =
    // 10.
    EXPECT_EQ(record.GetFormat(), 6);
    EXPECT_EQ(record.GetSize(), 10);
    EXPECT_EQ(record.GetCount(), 2);
    EXPECT_EQ(record.GetFieldLength(0), 4u);
}

TEST(COrvTraceFormator, BytePointerTakesTheNextNumberAsItsLength) {
    unsigned char bytes[12] = {};
    COrvTraceFormator record;
    record << bytes << 12;
    EXPECT_EQ(record.GetCount(), 1);
    EXPECT_EQ(record.GetFormat(), 3);
    EXPECT_EQ(record.GetSize(), 14);
    // The 12 was used up as a length, so this number becomes a field of its own.
    record << 5u;
    EXPECT_EQ(record.GetFieldType(1), COrvTraceFormator::kInteger);
}

TEST(COrvTraceFormator, OtherPointersBecomeHexTextAndNumber) {
    int x = 0;
    COrvTraceFormator record;
    record << &x << static_cast<const char*>(nullptr) << CCmString();
    EXPECT_EQ(record.GetCount(), 4);
    EXPECT_EQ(record.GetFormat(), 2 | (1 << 2) | (2 << 4) | (2 << 6));
    // A null string stores only its length, an empty one also its terminator.
    EXPECT_EQ(record.GetSize(), (2 + 3) + 4 + (2 + 0) + (2 + 1));
}

TEST(COrvTraceFormator, DropsFieldsAfterTheSixteenth) {
    COrvTraceFormator record;
    for (int i = 0; i < 16; ++i)
        record << i;
    const WORD format = record.GetFormat(), size = record.GetSize();
    record << "more" << 1;
    EXPECT_EQ(record.GetCount(), 16);
    EXPECT_EQ(record.GetFormat(), format);
    EXPECT_EQ(record.GetSize(), size);
}

TEST(COrvTraceFile, CountsAndRendersEachRecord) {
    COrvTraceFile file;
    char buffer[64];
    CCmT120Trace::Text_Formator text(buffer, sizeof buffer);
    text << "value=" << static_cast<LONG>(-3) << " n=" << 7u;
    COrvTraceFormator record;
    record << static_cast<char*>(text);
    file.WriteTrace(0, 2, 0, record);
    EXPECT_EQ(file.GetRecordCount(), 1u);
    EXPECT_EQ(file.GetLastLine(), "2\tvalue=-3 n=7");
}

TEST(CCmT120TraceTextFormator, StopsAtItsBuffer) {
    char buffer[6];
    CCmT120Trace::Text_Formator text(buffer, sizeof buffer);
    text << "abc" << "defgh";
    // Six bytes hold five characters and the terminator, so "defgh" is cut to "de".
    EXPECT_STREQ(static_cast<char*>(text), "abcde");
}
