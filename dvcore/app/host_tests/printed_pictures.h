// Printed pages read back as pictures, and the page a document shows drawn as a print job
// lays it on paper: what print tests compare.
#pragma once

#include <windows.h>

#include <win32/common_dialogs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_object_store.h"
#include "pd_mod.h"
#include "system_dialogs.h"

// A picture as 0x00RRGGBB pixels, row by row.
struct PrintedPicture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Rows read through plain pointers: the tests are built unoptimised, and a printed page
    // is millions of pixels.
    const DWORD* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// Page `page` (from 1) of a printed PDF read back by an independent reader (poppler's
// pdftoppm) at the printer's 300 pixels an inch; empty when it cannot be read.
inline PrintedPicture ReadPrintedPage(const std::string& pdf, int page) {
    const std::string prefix = pdf + "-page" + std::to_string(page);
    const std::string command = "pdftoppm -r 300 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile '" + pdf + "' '" + prefix + "'";
    PrintedPicture out;
    if (std::system(command.c_str()) != 0) {
        return out;
    }
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> out.width >> out.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255 || out.width <= 0 || out.height <= 0) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return {};
    }
    out.pixels.resize(bytes.size() / 3);
    const unsigned char* from = bytes.data();
    DWORD* to = out.pixels.data();
    for (size_t i = 0, n = out.pixels.size(); i < n; ++i, from += 3) {
        to[i] = (DWORD(from[0]) << 16) | (DWORD(from[1]) << 8) | from[2];
    }
    return out;
}

// The page the document shows, drawn as a print job lays a page on paper of the given pixels
// whose whole area prints: scaled to fit, centred, its annotations over it.
inline PrintedPicture ShownPageOnPaper(CPDDocument& document, int paperWidth, int paperHeight) {
    PrintedPicture out;
    CPDPage* page = document.GetCurrentPage();
    if (!page || page->GetWidth() <= 0 || page->GetHeight() <= 0) {
        return out;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), paperWidth, -paperHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, paperWidth, paperHeight, WHITENESS);
    // The largest scale at which the page fits the paper (the height's ratio in single
    // precision), the page centred.
    const double scale = std::min(double(paperWidth) / page->GetWidth(),
                                  double(float(paperHeight) / float(page->GetHeight())));
    const int viewWidth = int(page->GetWidth() * scale);
    const int viewHeight = int(page->GetHeight() * scale);
    const int x = (paperWidth - viewWidth) / 2;
    const int y = (paperHeight - viewHeight) / 2;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, x, y, nullptr);
    SetViewportExtEx(dc, viewWidth, viewHeight, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, page->GetWidth(), page->GetHeight(), nullptr);
    HRGN clip = CreateRectRgn(x, y, x + viewWidth, y + viewHeight);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    if (page->RenderToDib(&dc)) {
        if (CPDPageObjectStore* store = document.FindPageObjectStore(page->GetPageNumber())) {
            store->Draw(&dc, true);
        }
        GdiFlush();
        out.width = paperWidth;
        out.height = paperHeight;
        const auto* pixels = static_cast<const DWORD*>(bits);
        out.pixels.assign(pixels, pixels + static_cast<size_t>(paperWidth) * paperHeight);
        DWORD* p = out.pixels.data();
        for (size_t i = 0, n = out.pixels.size(); i < n; ++i) {
            p[i] &= 0xFFFFFF;
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

// The squares of 16 x 16 pixels whose mean colours in the two pictures differ by more than 32
// in a channel: the printer and a memory DC stretch a page's fine patterns with another
// phase, which moves no square's mean that far; a shape drawn otherwise or missing does.
inline int DifferingSquares(const PrintedPicture& a, const PrintedPicture& b) {
    constexpr int kSide = 16;
    int differing = 0;
    for (int top = 0; top + kSide <= a.height; top += kSide) {
        for (int left = 0; left + kSide <= a.width; left += kSide) {
            int sums[2][3] = {};
            for (int y = top; y < top + kSide; ++y) {
                const DWORD* rowA = a.Row(y) + left;
                const DWORD* rowB = b.Row(y) + left;
                for (int x = 0; x < kSide; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sums[0][c] += int((rowA[x] >> (8 * c)) & 0xFF);
                        sums[1][c] += int((rowB[x] >> (8 * c)) & 0xFF);
                    }
                }
            }
            bool far = false;
            for (int c = 0; c < 3; ++c) {
                far = far || std::abs(sums[0][c] - sums[1][c]) > 32 * kSide * kSide;
            }
            differing += far ? 1 : 0;
        }
    }
    return differing;
}

inline int InkedPixels(const PrintedPicture& picture) {
    int inked = 0;
    const DWORD* p = picture.pixels.data();
    for (size_t i = 0, n = picture.pixels.size(); i < n; ++i) {
        inked += p[i] != 0xFFFFFF;
    }
    return inked;
}

// Pages from..to printed into `output` through the host's print command and the system's
// print dialog answered as the user answers it.
inline void PrintPagesAsUser(CPDApp& host, DWORD id, CPDDocument& document, const std::string& output, int from,
                             int to) {
    static std::string s_output;
    static int s_from;
    static int s_to;
    s_output = output;
    s_from = from;
    s_to = to;
    pd::user::setPrintDialogHandler([](HWND, PRINTDLGA& record) {
        HostPrintChoice choice;
        choice.output = s_output;
        choice.from = s_from;
        choice.to = s_to;
        return HostAnswerPrintDialog(record, choice);
    });
    host.FilePrint(id);
    document.WaitForPrint();
}
