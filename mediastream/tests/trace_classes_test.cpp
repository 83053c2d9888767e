/*
 * Pins how the printable string formats numbers and limits its length, and how a tracer's lifetime
 * turns into two trace lines. The tracer test works on the global trace file, so it counts records
 * from a starting value taken first.
 */
#include "printable_string.h"
#include "trace_line.h"

#include "netkit/trace_file.h"

#include <gtest/gtest.h>

#include <string>

TEST(COrvPrintableString, PrintsLargeValuesInHex) {
    // Read as signed, 0xFFFF0001 is -65535 and prints in decimal; 0xFFFF0000 is -65536, one step
    // further, and prints in hex.
    struct Case {
        DWORD value;
        const char* text;
    } cases[] = {
        {65535, "65535"}, {65536, "0x10000"}, {0xFFFFFFFFu, "-1"}, {0xFFFF0000u, "0xffff0000"}, {0xFFFF0001u, "-65535"},
    };
    for (const Case& c : cases) {
        COrvPrintableString s;
        s << c.value;
        EXPECT_STREQ(s, c.text);
    }
}

TEST(COrvPrintableString, StopsAtFiveHundredCharacters) {
    COrvPrintableString s;
    const std::string block(300, 'x');
    s << block.c_str() << block.c_str();
    EXPECT_EQ(s.GetLength(), 500);
    EXPECT_EQ(std::string(s).size(), 500u);
    s << 1u << "y" << static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetLength(), 500);

    // At 489 characters a number is still appended; at 490 it is dropped, although one digit would
    // fit below 500.
    COrvPrintableString near;
    near << std::string(489, 'x').c_str() << 7u;
    EXPECT_EQ(near.GetLength(), 490);
    near << 7u;
    EXPECT_EQ(near.GetLength(), 490);
}

TEST(CCmT120FuncTracer, WritesEnterAndLeaveAtFunctionLevel) {
    const DWORD before = g_orv_tracefile_MMP.GetRecordCount();
    {
        // The inner scope destroys the tracer, so the Leave line exists before the checks below.
        CCmT120FuncTracer tracer("CRtspClient::Connect");
        EXPECT_EQ(g_orv_tracefile_MMP.GetLastLine(), "5\tEnter CRtspClient::Connect");
    }
    EXPECT_EQ(g_orv_tracefile_MMP.GetLastLine(), "5\tLeave CRtspClient::Connect");
    EXPECT_EQ(g_orv_tracefile_MMP.GetRecordCount(), before + 2);
}
