#include "ticket_mask.h"

namespace {

constexpr char kMask[] = "***";

// Masks from `from` up to the first byte in `stops` (or the end).
void MaskFrom(CCmString& text, size_t from, const char* stops) {
    size_t end = text.find_first_of(stops, from);
    if (end == CCmString::npos)
        end = text.size();
    text.replace(from, end - from, kMask);
}

}  // namespace

CCmString MaskTicket(const CCmString& text) {
    CCmString masked = text;
    // The ticket is the URL's last value and may hold any character, '&' too.
    for (size_t at = masked.find("ticket="); at != CCmString::npos; at = masked.find("ticket=", at + 1))
        MaskFrom(masked, at + 7, " \t\r\n");
    for (size_t at = masked.find("rtsp://"); at != CCmString::npos; at = masked.find("rtsp://", at + 1)) {
        const size_t slash = masked.find('/', at + 7);
        const size_t lineEnd = masked.find_first_of(" \t\r\n", at + 7);
        if (slash != CCmString::npos && (lineEnd == CCmString::npos || slash < lineEnd))
            MaskFrom(masked, slash + 1, " \t\r\n");
    }
    return masked;
}
