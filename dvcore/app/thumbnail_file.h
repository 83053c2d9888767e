// The sorter's cached thumbnail files: a 24-bit bottom-up bitmap file per page, checked
// before its pixels are used, and the sorter's grid layout.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

inline constexpr DWORD kDvBmpFileHeaderBytes = 14;
inline constexpr DWORD kDvBmpInfoHeaderBytes = 40;
// Thumbnails are far smaller; a larger header is not one of ours.
inline constexpr LONG kDvThumbnailMaxSide = 4096;

struct CDvThumbnailImage {
    BITMAPINFOHEADER info{};
    std::vector<BYTE> bits;
};

// The bytes of a 24-bit bottom-up row of width pixels, padded to 4 bytes.
DWORD PDThumbnailRowBytes(LONG width);
// Parses a thumbnail file's bytes: the headers must agree with each other and with the
// length, and the pixels must be exactly what width, height and bit count take. False for
// anything else.
bool PDParseThumbnailFile(const BYTE* data, size_t size, CDvThumbnailImage* out);
// Reads the file; a bad file is deleted so that its thumbnail is rendered again.
bool PDReadThumbnailFile(const char* path, CDvThumbnailImage* out);

// The sorter's grid for a client width: columns, the gap (equal to the left margin) and
// whether a horizontal bar is wanted. Columns stay as they were when no count matches.
struct CDvSortLayout {
    int columns = 0;
    int gap = 0;
    bool horizontalBar = false;
};
void PDLayoutSorter(int clientWidth, int thumbWidth, int pages, CDvSortLayout* layout);
// Thumbnail width from the size percent, and height from the largest height/width ratio.
int PDSorterThumbWidth(int percent);
int PDSorterThumbHeight(double ratio, int width);
