// Trace texts keep no part of the session ticket.
#include "ticket_mask.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskTicket, HidesTheWholeTicketWhateverItHolds) {
    struct Case {
        const char* text;
        const char* masked;
    };
    const Case cases[] = {
        {"Url = http://h:80/orvsa.smi?ticket=TK-1", "Url = http://h:80/orvsa.smi?ticket=***"},
        {"Url = http://h/orvsa.smi?ticket=TK&SECRET", "Url = http://h/orvsa.smi?ticket=***"},
        {"Url = http://h/orvsa.smi?ticket=TK%26SECRET%3D", "Url = http://h/orvsa.smi?ticket=***"},
        {"ticket=A&B=C\r\nHost: h", "ticket=***\r\nHost: h"},
        {"DESCRIBE rtsp://10.0.0.7/TK&SECRET RTSP/1.0", "DESCRIBE rtsp://10.0.0.7/*** RTSP/1.0"},
        {"OPTIONS * RTSP/1.0", "OPTIONS * RTSP/1.0"},
        {"no ticket here", "no ticket here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskTicket(c.text), c.masked) << c.text;
}

}  // namespace
