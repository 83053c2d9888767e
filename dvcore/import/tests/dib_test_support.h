// Device-independent bitmaps for the players' tests: a small picture written in any of the
// three header forms (40, 108 or 124 bytes) at 8, 16 or 32 bits, plain or with colour masks,
// bottom-up or top-down; and the colours of a bitmap the builders stored on a page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image.h"
#include "../../document/page.h"
#include "page_resources.h"
#include "simple_objects.h"

// Every pixel of a 3 x 2 test picture: a colour of its own whose channels are multiples of 8,
// so that 5- and 6-bit fields hold them whole.
inline COLORREF DibTestColour(int x, int y) {
    return RGB(0x08 * (1 + x) + 0x40 * y, 0x80 - 0x10 * x + 0x20 * y, 0xF8 - 0x08 * (x + 3 * y));
}

struct DibTestForm {
    DWORD headerBytes = 40;  // 40, 108 or 124
    int bpp = 32;            // 8, 16 or 32
    DWORD compression = BI_RGB;
    DWORD masks[3] = {};     // BI_BITFIELDS: red, green, blue
    bool topDown = false;
    DWORD paletteDeviceColours = 0;  // 16 or 32 bits: a table for palette devices before the bits
};

// A form of the test picture: its header's size first, then what differs from a plain one.
inline DibTestForm DibForm(DWORD headerBytes, int bpp, DWORD compression = BI_RGB, const DWORD* masks = nullptr,
                           bool topDown = false, DWORD paletteDeviceColours = 0) {
    DibTestForm f;
    f.headerBytes = headerBytes;
    f.bpp = bpp;
    f.compression = compression;
    if (masks) {
        std::memcpy(f.masks, masks, sizeof(f.masks));
    }
    f.topDown = topDown;
    f.paletteDeviceColours = paletteDeviceColours;
    return f;
}

// The form in words, for test traces.
inline std::string DescribeDibForm(const DibTestForm& f) {
    return std::to_string(f.headerBytes) + "-byte header, " + std::to_string(f.bpp) + " bits" +
           (f.compression == BI_BITFIELDS ? ", masks" : "") + (f.topDown ? ", top-down" : "") +
           (f.paletteDeviceColours ? ", table for palette devices" : "");
}

struct DibTestPicture {
    std::vector<BYTE> head;  // header, then masks (40-byte form) or colour table
    std::vector<BYTE> bits;
    std::vector<BYTE> Packed() const {
        std::vector<BYTE> all = head;
        all.insert(all.end(), bits.begin(), bits.end());
        return all;
    }
};

// The body of an enhanced metafile's DIB pattern brush record (object 1, colours in the table):
// the fields, then the packed picture.
inline std::vector<BYTE> DibPatternBrushBody(const DibTestPicture& picture) {
    const DWORD bmi = 32, bmiBytes = static_cast<DWORD>(picture.head.size());
    const DWORD fields[] = {1, DIB_RGB_COLORS, bmi, bmiBytes, bmi + bmiBytes, static_cast<DWORD>(picture.bits.size())};
    std::vector<BYTE> body(reinterpret_cast<const BYTE*>(fields), reinterpret_cast<const BYTE*>(fields) + sizeof(fields));
    const std::vector<BYTE> packed = picture.Packed();
    body.insert(body.end(), packed.begin(), packed.end());
    return body;
}

inline int DibTestMaskShift(DWORD mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

inline int DibTestMaskOnes(DWORD mask) {
    mask >>= DibTestMaskShift(mask);
    int ones = 0;
    while (mask & 1) {
        mask >>= 1;
        ++ones;
    }
    return ones;
}

// The 3 x 2 test picture in the given form. An 8-bit one indexes a six-entry colour table
// that holds each pixel's colour; a 16- or 32-bit one may carry a table for palette devices. The longer forms' fields past the masks (colour space,
// gamma, profile) hold a filler byte, so that nothing read from them passes for a colour.
inline DibTestPicture MakeDibTestPicture(const DibTestForm& f) {
    constexpr int kWidth = 3, kHeight = 2;
    const bool masked = f.compression == BI_BITFIELDS;
    DibTestPicture p;
    p.head.assign(f.headerBytes, 0xA5);
    BITMAPINFOHEADER b{};
    b.biSize = f.headerBytes;
    b.biWidth = kWidth;
    b.biHeight = f.topDown ? -kHeight : kHeight;
    b.biPlanes = 1;
    b.biBitCount = static_cast<WORD>(f.bpp);
    b.biCompression = f.compression;
    b.biClrUsed = f.bpp <= 8 ? kWidth * kHeight : f.paletteDeviceColours;
    std::memcpy(p.head.data(), &b, sizeof(b));
    if (f.headerBytes > sizeof(b)) {
        // The longer forms hold the masks (and an alpha mask) among their own fields.
        const DWORD fields[4] = {masked ? f.masks[0] : 0, masked ? f.masks[1] : 0, masked ? f.masks[2] : 0, 0};
        std::memcpy(p.head.data() + sizeof(b), fields, sizeof(fields));
    } else if (masked) {
        p.head.insert(p.head.end(), reinterpret_cast<const BYTE*>(f.masks), reinterpret_cast<const BYTE*>(f.masks) + 12);
    }
    if (f.bpp <= 8) {
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const COLORREF c = DibTestColour(i % kWidth, i / kWidth);
            p.head.insert(p.head.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
        }
    }
    if (f.bpp > 8) {
        p.head.insert(p.head.end(), f.paletteDeviceColours * 4, 0x5A);
    }
    const size_t stride = ((static_cast<size_t>(f.bpp) * kWidth + 31) / 32) * 4;
    p.bits.assign(stride * kHeight, 0);
    for (int y = 0; y < kHeight; ++y) {
        BYTE* line = p.bits.data() + stride * static_cast<size_t>(f.topDown ? y : kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = DibTestColour(x, y);
            if (f.bpp <= 8) {
                line[x] = static_cast<BYTE>(y * kWidth + x);
                continue;
            }
            DWORD v = 0;
            if (masked) {
                const BYTE channels[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
                for (int k = 0; k < 3; ++k) {
                    v |= (DWORD{channels[k]} >> (8 - DibTestMaskOnes(f.masks[k]))) << DibTestMaskShift(f.masks[k]);
                }
            } else if (f.bpp == 16) {
                v = (DWORD{GetRValue(c)} >> 3) << 10 | (DWORD{GetGValue(c)} >> 3) << 5 | DWORD{GetBValue(c)} >> 3;
            } else {
                v = DWORD{GetRValue(c)} << 16 | DWORD{GetGValue(c)} << 8 | GetBValue(c);
            }
            std::memcpy(line + x * (f.bpp / 8), &v, static_cast<size_t>(f.bpp / 8));
        }
    }
    return p;
}

// The colours of a stored bitmap, rows from the top; empty when there is none. Stored 16-bit
// pixels are five bits a channel.
inline std::vector<COLORREF> DibObjectColours(const CPDDibObject* dib) {
    if (!dib) {
        return {};
    }
    const PDDibHeader& h = dib->GetHeader();
    std::vector<uint8_t> info, pixels;
    if (PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib->GetPalette(), dib->GetPaletteSize(), dib->GetData(),
                    dib->GetDataBytes(), info, pixels) != 1) {
        return {};
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
    const int bpp = header->biBitCount;
    const size_t stride = ((static_cast<size_t>(bpp) * h.width + 31) / 32) * 4;
    std::vector<COLORREF> out;
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* line = pixels.data() + stride * static_cast<size_t>(h.height - 1 - y);
        for (int x = 0; x < h.width; ++x) {
            if (bpp <= 8) {
                const int index = (line[x * bpp / 8] >> (8 - bpp - x * bpp % 8)) & ((1 << bpp) - 1);
                const uint8_t* q = info.data() + header->biSize + index * 4u;
                out.push_back(RGB(q[2], q[1], q[0]));
            } else if (bpp == 16) {
                const unsigned v = line[x * 2] | line[x * 2 + 1] << 8;
                out.push_back(RGB((v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3));
            } else {
                const uint8_t* q = line + x * (bpp / 8);
                out.push_back(RGB(q[2], q[1], q[0]));
            }
        }
    }
    return out;
}

// The brush resource that fills a figure; null when it has none.
inline CPDBrushObject* FigureBrush(CPDPage* page, const CPDPathObject* figure) {
    return dynamic_cast<CPDBrushObject*>(page->GetObjectByKey(static_cast<int>(figure->GetRecord().brushKey)));
}

// The colours of the bitmap stored on the page under key.
inline std::vector<COLORREF> StoredDibColours(CPDPage* page, DWORD key) {
    return DibObjectColours(dynamic_cast<CPDDibObject*>(page->GetObjectByKey(static_cast<int>(key))));
}

// The test picture's colours, rows from the top.
inline std::vector<COLORREF> DibTestColours() {
    std::vector<COLORREF> out;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            out.push_back(DibTestColour(x, y));
        }
    }
    return out;
}
