// A page-sized picture to render into: a 32-bit top-down DIB section in a memory DC,
// mapped so that one logical unit is one unit of the page; the page drawn into it as a
// viewer shows it, and its writing as PNG.
#pragma once

#include <png.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/model/page_object_store.h"

class PageCanvas {
public:
    PageCanvas(int pageWidth, int pageHeight) {
        m_width = CPDPage::kRenderWidth;
        m_height = CPDPage::GetRenderHeight(pageWidth, pageHeight);
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), m_width, -m_height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_bitmap = m_dc ? CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        m_bits = static_cast<const DWORD*>(bits);
        if (m_bitmap) {
            m_old = SelectObject(m_dc, m_bitmap);
            PatBlt(m_dc, 0, 0, m_width, m_height, WHITENESS);
            SetMapMode(m_dc, MM_ANISOTROPIC);
            SetWindowExtEx(m_dc, pageWidth, pageHeight, nullptr);
            SetViewportExtEx(m_dc, m_width, m_height, nullptr);
        }
    }
    ~PageCanvas() {
        if (m_bitmap) {
            SelectObject(m_dc, m_old);
            DeleteObject(m_bitmap);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    bool ok() const { return m_bits != nullptr; }
    // The page through its own renderer, then the annotations the document holds for it
    // over it, the loose ones included, as a viewer and a printout show them.
    bool Render(CPDDocument& doc, CPDPage& page) {
        if (!ok() || !page.RenderToDib(&m_dc)) {
            return false;
        }
        if (CPDPageObjectStore* store = doc.FindPageObjectStore(page.GetPageNumber())) {
            store->Draw(&m_dc, true);
        }
        GdiFlush();
        return true;
    }
    HDC* dc() { return &m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0x00RRGGBB of the pixel.
    DWORD At(int x, int y) const { return m_bits[static_cast<size_t>(y) * m_width + x] & 0xFFFFFF; }
    std::vector<DWORD> Pixels() const {
        return std::vector<DWORD>(m_bits, m_bits + static_cast<size_t>(m_width) * m_height);
    }

    // False with what failed in *error; a file begun is removed again.
    bool WritePng(const std::string& path, std::string* error = nullptr) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            if (error) {
                *error = std::strerror(errno);
            }
            return false;
        }
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        bool ok = false;
        std::vector<png_byte> row(static_cast<size_t>(m_width) * 3);
        if (info && !setjmp(png_jmpbuf(png))) {
            png_init_io(png, file);
            png_set_IHDR(png, info, static_cast<png_uint_32>(m_width), static_cast<png_uint_32>(m_height), 8,
                         PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            for (int y = 0; y < m_height; ++y) {
                const DWORD* line = m_bits + static_cast<size_t>(y) * m_width;
                for (int x = 0; x < m_width; ++x) {
                    row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(line[x] >> 16);
                    row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(line[x] >> 8);
                    row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(line[x]);
                }
                png_write_row(png, row.data());
            }
            png_write_end(png, nullptr);
            ok = true;
        }
        png_destroy_write_struct(&png, &info);
        const int writeError = std::ferror(file) ? errno : 0;
        const bool closed = std::fclose(file) == 0;
        if (closed && ok) {
            return true;
        }
        if (error) {
            *error = writeError != 0 ? std::strerror(writeError)
                     : !closed       ? std::strerror(errno)
                                     : "the PNG could not be encoded";
        }
        std::remove(path.c_str());
        return false;
    }

private:
    int m_width = 0;
    int m_height = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const DWORD* m_bits = nullptr;
};
