#pragma once
// A scripted program's copy: the Windows metafile picture it puts on the clipboard.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "wmf_test_support.h"

// A Windows metafile that draws "ab" in DejaVu Sans and U+4E00 "c" in a Chinese face, put on
// the clipboard as a picture whenever the object it hooks is copied.
struct PresClipboardCopy {
    static std::vector<BYTE> Font(BYTE set, const char* face, int escapement = 0) {
        std::vector<BYTE> b;
        for (int v : {-240, 0, escapement, escapement, FW_NORMAL}) TestWmf::Put16(&b, v);
        for (BYTE v : {BYTE{0}, BYTE{0}, BYTE{0}, set, BYTE{0}, BYTE{0}, BYTE{0}, BYTE{0}}) b.push_back(v);
        b.insert(b.end(), face, face + std::strlen(face) + 1);
        return b;
    }
    static std::vector<BYTE> Text(const std::string& text) {
        std::vector<BYTE> b;
        for (int v : {0, 0, static_cast<int>(text.size()), 0}) TestWmf::Put16(&b, v);
        b.insert(b.end(), text.begin(), text.end());
        return b;
    }
    static void Hook(void* context, const char* name, WORD) {
        if (strcasecmp(name, "Copy") != 0) return;
        auto* self = static_cast<PresClipboardCopy*>(context);
        ++self->copies;
        const std::vector<BYTE> wmf = !self->picture.empty() ? self->picture : TestWmf()
                                          .Raw(0x02FB, Font(0, "DejaVu Sans", self->escapement))
                                          .Rec(0x012D, {0})
                                          .Raw(0x0A32, Text("ab"))
                                          .Raw(0x02FB, Font(134, "WenQuanYi Zen Hei"))
                                          .Rec(0x012D, {1})
                                          .Raw(0x0A32, Text("\xD2\xBB" "c"))
                                          .Finish();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
        // The clipboard owns the block and the metafile in it from here.
        *picture = METAFILEPICT{MM_ANISOTROPIC, self->xExt, self->yExt,
                                SetMetaFileBitsEx(static_cast<UINT>(wmf.size()), wmf.data())};
        GlobalUnlock(block);
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            SetClipboardData(CF_METAFILEPICT, block);
            CloseClipboard();
        }
    }
    int copies = 0;
    int escapement = 0;  // of the first font, tenths of a degree
    std::vector<BYTE> picture;  // the metafile to copy instead of the text one
    LONG xExt = 1000, yExt = 1000;  // the picture's extent
    ~PresClipboardCopy() {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
    }
};
