// Printer DCs: each page is drawn into a page bitmap and laid on a page of a cairo PDF.
#include "dc.h"
#include "stock_objects.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pd::gdi {

// Letter paper at 300 pixels per inch.
constexpr int kPrinterDpi = 300;
constexpr double kPageWidthInches = 8.5, kPageHeightInches = 11;
constexpr double kPointsPerInch = 72;

struct PrintJob {
    std::string output;  // from CreateDCA; StartDocA may name another file
    std::string path;
    cairo_surface_t* pdf = nullptr;
    int pages = 0;
    bool in_page = false;
    ~PrintJob() {
        if (pdf)
            cairo_surface_destroy(pdf);
    }
};

HDC NewPrinterDc(LPCSTR output) {
    HDC hdc = NewDeviceContext(DcType::Printer);
    auto dc = GetDc(hdc);
    dc->log_pixels = kPrinterDpi;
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

void ClearPage(Bitmap& page) { std::fill(page.storage.begin(), page.storage.end(), 0xFF); }

}  // namespace

extern "C" {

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
        for (char& c : name)
            if (c == '/' || c == '\\')
                c = '_';
        job.path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".pdf";
    }
    const Bitmap& page = *dc->own_surface;
    job.pdf = cairo_pdf_surface_create(job.path.c_str(), page.width * kPointsPerInch / dc->log_pixels,
                                       page.height * kPointsPerInch / dc->log_pixels);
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
    dc->print_job->in_page = true;
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf || !dc->print_job->in_page)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    Bitmap& page = *dc->own_surface;
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(page.Bits(), CAIRO_FORMAT_RGB24, page.width, page.height, page.stride);
    cairo_t* cr = cairo_create(job.pdf);
    const double scale = kPointsPerInch / dc->log_pixels;
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    job.in_page = false;
    ++job.pages;
    return ok ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    if (job.in_page)
        EndPage(hdc);
    cairo_surface_finish(job.pdf);
    bool ok = cairo_surface_status(job.pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    return ok ? 1 : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
    auto dc = Printer(hdc);
    if (!dc || !dc->print_job->pdf)
        return SP_ERROR;
    PrintJob& job = *dc->print_job;
    cairo_surface_destroy(job.pdf);
    job.pdf = nullptr;
    job.in_page = false;
    std::remove(job.path.c_str());
    return 1;
}

}  // extern "C"
