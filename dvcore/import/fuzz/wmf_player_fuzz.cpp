// Plays hostile bytes as a Windows metafile into a page and lists its text runs: sizes,
// counts, lengths, object indexes and bitmaps all come from the input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "shape_kinds.h"
#include "wmf_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const std::vector<BYTE> bytes(data, data + size);
    CPDDocument doc(nullptr);
    CPDPage* page = doc.NewPage();
    doc.SetWorkingPage(page);
    CPDTableShape target;
    target.SetDocument(&doc);
    // The last byte picks the clip-run mode and the content scale, as the shape converter sets them.
    const BYTE mode = size > 0 ? data[size - 1] : 0;
    CPDWmfPlayer player(bytes.data(), static_cast<DWORD>(size), &doc, &target);
    if (mode & 1) {
        player.SetClipRunMode((mode >> 1) & 1);
    }
    player.SetContentScale((mode & 4) ? 0.5f : 1.0f);
    player.SetPageSizing((mode & 8) != 0);
    player.Play();

    CPDWmfPlayer scanner(bytes.data(), static_cast<DWORD>(size), &doc, &target);
    const int runs = scanner.ScanTextRuns(nullptr, nullptr, 0, 0);
    if (runs > 0 && runs < 4096) {
        std::vector<LOGFONTA> fonts(static_cast<size_t>(runs));
        std::vector<int> lengths(static_cast<size_t>(runs));
        scanner.ScanTextRuns(fonts.data(), lengths.data(), 0, runs);
    }
    return 0;
}
