// The information block as another viewer instance shared it, then texts given on top.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "info_page.h"

// The input plays the shared block: it is laid into a named section first, then a page reads it
// and its own texts are given back to it with new ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This handle stays open to the end, since after the view is unmapped it is what keeps the
    // section and its bytes alive.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CDvInfoBlock),
                                        kDvInfoSharedName);
    if (!mapping) {
        return 0;
    }
    if (void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CDvInfoBlock))) {
        std::memset(view, 0, sizeof(CDvInfoBlock));
        // A short input leaves the rest of the block zero; a longer one is cut here, and a
        // 5900-byte input leaves four bytes for the tail below.
        std::memcpy(view, data, size < sizeof(CDvInfoBlock) ? size : sizeof(CDvInfoBlock));
        UnmapViewOfFile(view);
    }
    CDvInfoPage page;
    page.GetHooks().hasWhiteboard = [] { return true; };
    if (page.ReadInfoBlock()) {
        for (int type = 1; type <= kDvInfoTypes; ++type) {
            (void)std::strlen(page.GetText(type));
        }
        // The bytes past the block as a meeting number and agenda.
        const std::string tail(reinterpret_cast<const char*>(data) + (size < 5896 ? size : 5896),
                               size < 5896 ? 0 : size - 5896);
        page.AddInfoPage(page.GetText(1), tail.c_str(), page.GetText(3), "", "", tail.c_str(), "", "", "",
                         0x80000000);
        (void)CDvInfoPage::ShortenMeetingNumber(tail.c_str());
    }
    CloseHandle(mapping);
    return 0;
}
