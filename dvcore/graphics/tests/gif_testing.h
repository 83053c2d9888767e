// Animated GIFs made in memory for tests of the pictures GDI+ decodes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gif_testing {

using Bytes = std::vector<BYTE>;

inline void PutLe(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(BYTE(v >> (8 * i)));
}

// An animated GIF of solid frames with the given delays (hundredths of a second).
// The pixel codes are written uncompressed: a clear code after every two keeps the
// code width at three bits.
inline Bytes AnimatedGif(int width, int height, const std::vector<COLORREF>& colours,
                         const std::vector<int>& delays) {
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    PutLe(b, uint32_t(width), 2);
    PutLe(b, uint32_t(height), 2);
    b.push_back(0xF1);  // a global table of 4 entries
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 4; ++i) {
        const COLORREF c = i < int(colours.size()) ? colours[size_t(i)] : 0;
        b.push_back(GetRValue(c));
        b.push_back(GetGValue(c));
        b.push_back(GetBValue(c));
    }
    const Bytes loop{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    b.insert(b.end(), loop.begin(), loop.end());
    for (size_t f = 0; f < delays.size(); ++f) {
        const Bytes control{0x21, 0xF9, 4, 0, BYTE(delays[f]), BYTE(delays[f] >> 8), 0, 0};
        b.insert(b.end(), control.begin(), control.end());
        b.push_back(0x2C);
        PutLe(b, 0, 4);
        PutLe(b, uint32_t(width), 2);
        PutLe(b, uint32_t(height), 2);
        b.push_back(0);
        b.push_back(2);  // minimum code size
        std::vector<int> codes{4};
        for (int i = 0; i < width * height; ++i) {
            if (i > 0 && i % 2 == 0) codes.push_back(4);
            codes.push_back(int(f % 4));
        }
        codes.push_back(5);
        Bytes data;
        uint32_t acc = 0;
        int bits = 0;
        for (int code : codes) {
            acc |= uint32_t(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.push_back(BYTE(acc));
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0) data.push_back(BYTE(acc));
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            b.push_back(BYTE(n));
            b.insert(b.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        }
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

}  // namespace gif_testing
