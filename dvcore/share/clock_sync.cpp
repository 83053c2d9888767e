// Synchronised time and clock stamps.
#include "clock_sync.h"

#include "comm.h"
#include "share_buffer.h"

namespace {

PDTimeSource g_source = nullptr;
int64_t g_offset = 0;
bool g_accepted = false;
constexpr int kTicksPerMs = 10000;

uint64_t SystemTime() {
    if (g_source) {
        return g_source();
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace

void PDSetTimeSource(PDTimeSource source) { g_source = source; }

uint64_t PDGetSyncedTime() {
    return SystemTime() + static_cast<uint64_t>(g_offset);
}

void PDSetClockOffset(int64_t offset, bool accepted) {
    g_offset = offset;
    g_accepted = accepted;
}

bool PDIsClockAccepted() { return g_accepted; }

DWORD PDWriteClockStamp(CPDUSender& writer) {
    BYTE stamp[kPDClockStampSize];
    stamp[0] = g_accepted ? 1 : 0;
    PDPutLE64(stamp + 1, PDGetSyncedTime());
    writer.Write(stamp, sizeof(stamp));
    return kPDClockStampSize;
}

int PDGetStampDelay(BYTE flag, uint64_t sentTime) {
    if (flag == 0) {
        return 0;
    }
    // The low 32 bits only, as the senders' peers compute it: beyond ~214 s it wraps.
    auto difference = static_cast<int32_t>(static_cast<uint32_t>(PDGetSyncedTime()) -
                                           static_cast<uint32_t>(sentTime));
    int delay = difference / kTicksPerMs;
    return delay < 0 ? 0 : delay;
}
