// Printer DCs: pages go to a cairo PDF, text and plain shapes as vectors, the rest as pictures.
#pragma once

#include "dc.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace pd::gdi {

struct FontFace;

struct PrintJob {
    std::string output;  // from CreateDCA; StartDocA may name another file
    std::string path;
    cairo_surface_t* pdf = nullptr;
    cairo_t* page = nullptr;  // the page being drawn, in device pixels
    int pages = 0;
    bool in_page = false;
    // The page's pixels as last placed in the PDF; pixels drawn since then only as pixels
    // (raster operations) go in as a picture of the part that changed.
    std::vector<uint32_t> placed;
    bool raster_drawn = false;
    bool vector_call = false;
    // Faces the PDF shows text in: cairo sizes and turns them as it draws and embeds them.
    std::vector<std::shared_ptr<FontFace>> faces;
    PrintJob() = default;
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    ~PrintJob();
};

// A canvas of a printer DC changed pixels.
void NoteRasterDrawn(Dc& dc);

// A drawing call that the PDF takes as vectors while it also draws the page's pixels. Made
// before the call's Canvas (so that it outlives it); Page() is null when not printing.
class PrintVectorScope {
public:
    explicit PrintVectorScope(Dc& dc);
    ~PrintVectorScope();
    PrintVectorScope(const PrintVectorScope&) = delete;
    PrintVectorScope& operator=(const PrintVectorScope&) = delete;
    cairo_t* Page() const { return page_; }
    // The device area whose pixels the call drew (taken as placed by the vectors).
    void Touch(const RECT& device);
    // Confines the vectors to a device clip.
    void Clip(const RegionData& clip);
    // Fills a device figure with a solid colour (`winding` or alternate filling).
    void Fill(const PathData& figure, uint32_t color, bool winding);
    // Shows glyphs (device positions) as text: the characters go with them, so the text can
    // be found and copied. `font` maps the face's pixels to the device.
    void Glyphs(const std::shared_ptr<FontFace>& face, const cairo_matrix_t& font, const std::vector<cairo_glyph_t>& glyphs,
                const std::u32string& text, uint32_t color);

private:
    Dc& dc_;
    cairo_t* page_ = nullptr;
    RECT touched_{0, 0, 0, 0};
};

}  // namespace pd::gdi
