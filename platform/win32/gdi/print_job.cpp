// Printer DCs: each page is drawn into a page bitmap and laid on a page of a cairo PDF;
// text and plain shapes also go to the page as vectors.
#include "print_job.h"

#include "font_face.h"
#include "stock_objects.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pd::gdi {

// Letter paper at 300 pixels per inch.
constexpr int kPrinterDpi = 300;
// At 300 pixels per inch this makes a page bitmap of 2550 by 3300 pixels.
constexpr double kPageWidthInches = 8.5, kPageHeightInches = 11;
constexpr double kPointsPerInch = 72;

namespace {

// Gives back the faces the PDF used in the state the rest of the GDI draws them in (its own
// pixel size, upright): cairo leaves them at the page's scale, and the faces are shared.
// Called under FaceLock.
void RestoreFaces(PrintJob& job) {
    for (const auto& face : job.faces) {
        FT_Set_Transform(face->face, nullptr, nullptr);
        SizeFace(*face);
    }
}

}  // namespace

// Covers a job dropped without EndDoc or AbortDoc. The page context goes before its surface.
// Destroying the surface finishes the PDF, which can still read the faces, hence the lock and the
// restoring afterwards.
PrintJob::~PrintJob() {
    if (page)
        cairo_destroy(page);
    if (pdf) {
        std::lock_guard<std::mutex> guard(FaceLock());
        cairo_surface_destroy(pdf);
        RestoreFaces(*this);
    }
}

namespace {

// Places the part of the page that raster drawing changed since the last placing.
void PlaceRaster(Dc& dc) {
    PrintJob& job = *dc.print_job;
    // The flag saves comparing the whole page when nothing was drawn in pixels since the last
    // placing.
    if (!job.raster_drawn || !job.page || !dc.own_surface)
        return;
    job.raster_drawn = false;
    Bitmap& page = *dc.own_surface;
    if (job.placed.size() != size_t(page.width) * page.height)
        return;
    // The box starts inside out; if x1 is still below x0 after the scan, no pixel differs.
    int x0 = page.width, y0 = page.height, x1 = -1, y1 = -1;
    for (int y = 0; y < page.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(page.Row(y));
        const uint32_t* was = job.placed.data() + size_t(y) * page.width;
        int l = 0;
        // The top byte is not part of the colour and is masked off, so a difference there alone
        // does not count as a change.
        while (l < page.width && (row[l] & 0xFFFFFF) == (was[l] & 0xFFFFFF))
            ++l;
        if (l == page.width)
            continue;
        int r = page.width - 1;
        // Needs no lower bound: column l is known to differ and stops the search.
        while ((row[r] & 0xFFFFFF) == (was[r] & 0xFFFFFF))
            --r;
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (x1 < x0)
        return;
    // All changes go out as one rectangle: pixels changed at (10, 20) and (30, 25) give an image
    // of 21 by 6.
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    cairo_surface_flush(image);
    // Rows are copied one at a time because cairo's stride need not equal w * 4. The second copy
    // updates the record of what the page shows, so the next placing skips these pixels.
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(page.Row(y0 + y)) + x0;
        std::memcpy(data + size_t(y) * stride, row, size_t(w) * 4);
        std::memcpy(job.placed.data() + size_t(y0 + y) * page.width + x0, row, size_t(w) * 4);
    }
    cairo_surface_mark_dirty(image);
    cairo_save(job.page);
    // The offset puts the image's corner at (x0, y0). Units are page pixels, because StartPage has
    // scaled the context.
    cairo_set_source_surface(job.page, image, x0, y0);
    cairo_rectangle(job.page, x0, y0, w, h);
    cairo_fill(job.page);
    cairo_restore(job.page);
    cairo_surface_destroy(image);
}

}  // namespace

// Pixels drawn during a vector call are not noted, since the page receives that call as vectors.
void NoteRasterDrawn(Dc& dc) {
    if (dc.print_job && dc.print_job->in_page && !dc.print_job->vector_call)
        dc.print_job->raster_drawn = true;
}

// Without an open page, or inside another scope, page_ is not set and Clip, Fill and Glyphs do
// nothing. A nested drawing call therefore does not reach the page twice.
PrintVectorScope::PrintVectorScope(Dc& dc) : dc_(dc) {
    PrintJob* job = dc.print_job.get();
    if (!job || !job->in_page || !job->page || job->vector_call)
        return;
    // Earlier raster output has to be placed first, or it would later cover the vectors drawn now.
    // The save below is undone by the destructor, which also lifts any clip.
    PlaceRaster(dc);
    job->vector_call = true;
    page_ = job->page;
    cairo_save(page_);
}

PrintVectorScope::~PrintVectorScope() {
    if (!page_)
        return;
    cairo_restore(page_);
    PrintJob& job = *dc_.print_job;
    job.vector_call = false;
    // What the call drew in pixels is on the page as vectors already.
    Bitmap& page = *dc_.own_surface;
    // Limits the copy to the page, as a touched rectangle may reach beyond it. Once copied, these
    // pixels equal the record, and PlaceRaster sees no change in them.
    const RECT r{std::max<LONG>(0, touched_.left), std::max<LONG>(0, touched_.top), std::min<LONG>(page.width, touched_.right),
                 std::min<LONG>(page.height, touched_.bottom)};
    if (job.placed.size() == size_t(page.width) * page.height)
        for (int y = r.top; y < r.bottom; ++y)
            if (r.right > r.left)
                std::memcpy(job.placed.data() + size_t(y) * page.width + r.left,
                            reinterpret_cast<const uint32_t*>(page.Row(y)) + r.left, size_t(r.right - r.left) * 4);
}

// Collects the bounding box of what the call draws in pixels; empty rectangles are ignored. (0, 0,
// 10, 10) and (20, 5, 30, 15) together give (0, 0, 30, 15). Drawing left out of it would show up
// as a raster change at a later placing.
void PrintVectorScope::Touch(const RECT& d) {
    if (d.right <= d.left || d.bottom <= d.top)
        return;
    if (touched_.right <= touched_.left)
        touched_ = d;
    else
        touched_ = RECT{std::min(touched_.left, d.left), std::min(touched_.top, d.top), std::max(touched_.right, d.right),
                        std::max(touched_.bottom, d.bottom)};
}

// The boxes form one path, and cairo intersects it with the clip in force, so repeated calls can
// only narrow it. An empty region hides everything until the scope ends.
void PrintVectorScope::Clip(const RegionData& clip) {
    if (!page_)
        return;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip.get()), &n);
    for (int i = 0; i < n; ++i)
        cairo_rectangle(page_, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
    cairo_clip(page_);
}

namespace {
// Takes 0x00RRGGBB and scales each channel to 0..1, so 0xFF8000 becomes 1, about 0.502 and 0.
void SetColor(cairo_t* cr, uint32_t color) {
    cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
}
// Only the address of this key matters to cairo, not its contents.
const cairo_user_data_key_t kFaceKey{};
}  // namespace

void PrintVectorScope::Fill(const PathData& figure, uint32_t color, bool winding) {
    if (!page_ || figure.Empty())
        return;
    cairo_new_path(page_);
    for (size_t i = 0; i < figure.points.size(); ++i) {
        const PathPoint& p = figure.points[i];
        switch (p.type & ~PT_CLOSEFIGURE) {
        case PT_MOVETO: cairo_move_to(page_, p.x, p.y); break;
        case PT_BEZIERTO:
            // Three points make one curve, and i moves on to the end point, where the closing flag
            // tested below is kept. An incomplete group draws nothing.
            if (i + 2 < figure.points.size()) {
                cairo_curve_to(page_, p.x, p.y, figure.points[i + 1].x, figure.points[i + 1].y, figure.points[i + 2].x,
                               figure.points[i + 2].y);
                i += 2;
            }
            break;
        default: cairo_line_to(page_, p.x, p.y); break;
        }
        if (figure.points[i].type & PT_CLOSEFIGURE)
            cairo_close_path(page_);
    }
    cairo_set_fill_rule(page_, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetColor(page_, color);
    cairo_fill(page_);
}

void PrintVectorScope::Glyphs(const std::shared_ptr<FontFace>& face, const cairo_matrix_t& font,
                              const std::vector<cairo_glyph_t>& glyphs, const std::u32string& text, uint32_t color) {
    if (!page_ || !face || glyphs.empty())
        return;
    // cairo may return the same font face again for the same FT_Face, so the owner is attached
    // only if none is there yet. The attached shared_ptr is deleted together with cairo's font
    // face.
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face->face, 0);
    // cairo keeps the FreeType face as long as it keeps its own font face.
    if (!cairo_font_face_get_user_data(cf, &kFaceKey))
        cairo_font_face_set_user_data(cf, &kFaceKey, new std::shared_ptr<FontFace>(face),
                                      [](void* p) { delete static_cast<std::shared_ptr<FontFace>*>(p); });
    cairo_set_font_face(page_, cf);
    cairo_set_font_matrix(page_, &font);
    SetColor(page_, color);
    // The glyphs are what is drawn; this text goes with them so that the PDF can be searched and
    // copied from. U+20AC, for example, becomes E2 82 AC. Values from 0x110000 up are left out.
    std::string utf8;
    for (char32_t c : text) {
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Surrogates have no valid UTF-8 form, and invalid text would put the cairo context
            // into an error state, so they become U+FFFD.
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x110000) {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    // One cluster for the whole run: shaping may join, split or reorder characters.
    const cairo_text_cluster_t cluster{static_cast<int>(utf8.size()), static_cast<int>(glyphs.size())};
    cairo_show_text_glyphs(page_, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(), static_cast<int>(glyphs.size()),
                           &cluster, 1, cairo_text_cluster_flags_t(0));
    cairo_set_font_face(page_, nullptr);
    cairo_font_face_destroy(cf);
    PrintJob& job = *dc_.print_job;
    // Each face is listed once. The list keeps it alive and tells later steps which faces to
    // restore, as cairo may use them again when the page or document is finished.
    if (std::find(job.faces.begin(), job.faces.end(), face) == job.faces.end())
        job.faces.push_back(face);
    // RestoreFaces expects FaceLock and this method does not take it, so the caller has to hold
    // it.
    RestoreFaces(job);
}

HDC NewPrinterDc(LPCSTR output) {
    HDC hdc = NewDeviceContext(DcType::Printer);
    auto dc = GetDc(hdc);
    dc->log_pixels = kPrinterDpi;
    // The bitmap lasts as long as the DC and serves page after page; StartPage clears it each
    // time.
    dc->own_surface = MakeBitmap(static_cast<int>(kPageWidthInches * kPrinterDpi),
                                 static_cast<int>(kPageHeightInches * kPrinterDpi), 32, false, false);
    dc->print_job = std::make_shared<PrintJob>();
    if (output)
        dc->print_job->output = output;
    return hdc;
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

std::shared_ptr<Dc> Printer(HDC hdc) {
    auto dc = GetDc(hdc);
    return dc && dc->print_job ? dc : nullptr;
}

// Filling every byte with 0xFF gives white and matches the value StartPage stores in placed.
void ClearPage(Bitmap& page) { std::fill(page.storage.begin(), page.storage.end(), 0xFF); }

}  // namespace

extern "C" {

// One document at a time: a DC whose PDF is still open is refused. The file name comes from the
// call, else from the DC, else from the document name in the temporary directory.
int WINAPI StartDocA(HDC hdc, const DOCINFOA* info) {
    auto dc = Printer(hdc);
    if (!dc || dc->print_job->pdf) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    PrintJob& job = *dc->print_job;
    if (info && info->lpszOutput)
        job.path = info->lpszOutput;
    else if (!job.output.empty())
        job.path = job.output;
    else {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = info && info->lpszDocName ? info->lpszDocName : "document";
        // Separators are replaced so that the name stays a single path component: "a/b" becomes
        // a_b.pdf.
        for (char& c : name)
            if (c == '/' || c == '\\')
                c = '_';
        job.path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".pdf";
    }
    const Bitmap& page = *dc->own_surface;
    // PDF sizes are in points: 2550 * 72 / 300 = 612 by 3300 * 72 / 300 = 792.
    job.pdf = cairo_pdf_surface_create(job.path.c_str(), page.width * kPointsPerInch / dc->log_pixels,
                                       page.height * kPointsPerInch / dc->log_pixels);
    // cairo reports failure through an error surface, not a null pointer, so the status decides
    // and the surface still has to be destroyed.
    if (cairo_surface_status(job.pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(job.pdf);
        job.pdf = nullptr;
        SetLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    job.pages = 0;
    static int next_job = 1;
    return next_job++;
}

int WINAPI StartPage(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf || dc->print_job->in_page)
        return SP_ERROR;
    ClearPage(*dc->own_surface);
    PrintJob& job = *dc->print_job;
    job.in_page = true;
    job.raster_drawn = false;
    const Bitmap& page = *dc->own_surface;
    // The record starts as white as the cleared bitmap, so a page with no drawing places no image.
    job.placed.assign(size_t(page.width) * page.height, 0xFFFFFFFFu);
    job.page = cairo_create(job.pdf);
    // Lets all page drawing use bitmap pixels: one pixel is 72 / 300 = 0.24 points.
    const double scale = kPointsPerInch / dc->log_pixels;
    cairo_scale(job.page, scale, scale);
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf || !dc->print_job->in_page)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    // Pending raster output must be placed before cairo_show_page ends the page.
    PlaceRaster(*dc);
    // Emitting the page can use the shared faces, so they are restored before the lock is
    // released.
    std::unique_lock<std::mutex> faces(FaceLock());
    cairo_show_page(job.page);
    RestoreFaces(job);
    faces.unlock();
    // Read before the context is destroyed, as the status goes with it.
    bool ok = cairo_status(job.page) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(job.page);
    job.page = nullptr;
    // Shrinking as well as clearing returns the memory, about 34 MB for 2550 by 3300 pixels.
    job.placed.clear();
    job.placed.shrink_to_fit();
    job.in_page = false;
    ++job.pages;
    return ok ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    // A page still open is finished first, and before the lock below: EndPage takes the same
    // non-recursive mutex and would deadlock.
    if (job.in_page)
        EndPage(hdc);
    std::lock_guard<std::mutex> guard(FaceLock());  // embedding reads the faces
    // Finishing writes the rest of the file, so errors show up in the status only after this and
    // must be read before the surface is destroyed.
    cairo_surface_finish(job.pdf);
    bool ok = cairo_surface_status(job.pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    RestoreFaces(job);
    // The faces are let go only after they have been restored.
    job.faces.clear();
    return ok ? 1 : SP_ERROR;
}

// Drops the open page without showing it. Destroying the surface still completes the file on disk,
// so the file is removed last.
int WINAPI AbortDoc(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    if (job.page)
        cairo_destroy(job.page);
    job.page = nullptr;
    std::lock_guard<std::mutex> guard(FaceLock());
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    RestoreFaces(job);
    job.faces.clear();
    job.in_page = false;
    std::remove(job.path.c_str());
    return 1;
}

}  // extern "C"
