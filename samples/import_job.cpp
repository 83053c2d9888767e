// The presentation import job's steps: the program's copies and pictures, the import, the
// rendering and the comparison of pages.
#include "import_job.h"

#include <png.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "../dvcore/anim/anim_sequence.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/import/pres_automation.h"
#include "../dvcore/import/pres_importer.h"
#include "../dvcore/model/resource_module.h"
#include "../dvcore/objects/composite_object.h"
#include "officekit.h"
#include "page_canvas.h"

namespace {

// Pages of the program's PDF are never that many; a bound on what pdftoppm is asked for.
constexpr int kImportMaxPages = 999;

// Every channel within the tolerance.
bool importAlike(uint32_t a, uint32_t b) {
    // The loop covers bits 0 to 23, one byte a channel, so whatever stands in the top byte plays
    // no part. A difference equal to the tolerance still passes.
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            kImportMatchTolerance) {
            return false;
        }
    }
    return true;
}

// 2 x 2 averages over the part both pictures share (an odd last row or column dropped).
ImportPicture importHalve(const ImportPicture& picture, int width, int height) {
    // `width` and `height` are the shared size and must not exceed the picture's own, or the reads
    // below leave it. A shared part of 5 x 3 gives 2 x 1: columns 0 to 3 and rows 0 and 1 are
    // read.
    ImportPicture half;
    half.width = width / 2;
    half.height = height / 2;
    half.pixels.resize(static_cast<size_t>(half.width) * static_cast<size_t>(half.height));
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            uint32_t value = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sum = ((picture.At(2 * x, 2 * y) >> shift) & 0xFF) +
                                     ((picture.At(2 * x + 1, 2 * y) >> shift) & 0xFF) +
                                     ((picture.At(2 * x, 2 * y + 1) >> shift) & 0xFF) +
                                     ((picture.At(2 * x + 1, 2 * y + 1) >> shift) & 0xFF);
                // Adding 2 before the division rounds to nearest: 10, 10, 11 and 11 sum to 42 and
                // give 11. Four times 255 still gives 255, so a channel cannot spill into the
                // next.
                value |= ((sum + 2) / 4) << shift;
            }
            half.pixels[static_cast<size_t>(y) * static_cast<size_t>(half.width) + x] = value;
        }
    }
    return half;
}

// Pixels of `a` with no pixel of like colour near their place in `b`.
long importUnmatched(const ImportPicture& a, const ImportPicture& b) {
    // The count goes one way only: something in `b` that `a` lacks may go unseen, which is why
    // ImportPageDifference calls this both ways round. The first probe of `b` has no bounds check,
    // so `b` must be at least as large as `a`.
    long count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint32_t colour = a.At(x, y);
            // The same place first: most pixels match there.
            bool matched = importAlike(colour, b.At(x, y));
            // The search covers a square of kImportMatchRadius around the place, clipped to `b`;
            // `!matched` in both loop conditions ends it at the first like pixel.
            for (int dy = -kImportMatchRadius; dy <= kImportMatchRadius && !matched; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= b.height) {
                    continue;
                }
                for (int dx = -kImportMatchRadius; dx <= kImportMatchRadius && !matched; ++dx) {
                    const int xx = x + dx;
                    matched = xx >= 0 && xx < b.width && importAlike(colour, b.At(xx, yy));
                }
            }
            count += matched ? 0 : 1;
        }
    }
    return count;
}

// Makes one shell word of a path. Between single quotes the shell takes every character as it is
// except the quote itself, so that one closes the word, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string importQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Calls SaveAs by its name, with the path as the one argument. No file format is passed, so the
// path's extension is the only hint of the form wanted.
bool importSaveAs(IDispatch* presentation, const std::string& path) {
    DISPID saveAs = 0;
    if (!presentation || !CPPTAutomation::GetDispId(presentation, "SaveAs", &saveAs)) {
        return false;
    }
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The program takes the ANSI name widened, as the importer hands it paths.
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    // The length of -1 makes the count include the closing null, so even an empty path gives 1,
    // and 0 means the conversion failed.
    if (n <= 0) {
        return false;
    }
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
    arg.bstrVal = SysAllocString(wide.c_str());
    DISPPARAMS params{&arg, nullptr, 1, 0};
    const bool ok =
        SUCCEEDED(presentation->Invoke(saveAs, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    // Frees the string allocated above, whether the call succeeded or not; this works because `vt`
    // says VT_BSTR.
    VariantClear(&arg);
    return ok;
}

// Closing is best effort: a null presentation or one without Close is passed over, and the result
// of the call is not reported.
void importClose(IDispatch* presentation) {
    DISPID close = 0;
    if (presentation && CPPTAutomation::GetDispId(presentation, "Close", &close)) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        presentation->Invoke(close, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
}

}  // namespace

// Reads a PNG into pixels of the form 0x00RRGGBB: bytes 18, 52 and 86 become 0x123456. `out` is
// written only once the whole image has been read, so a failure leaves it as it was.
bool ImportReadPng(const std::string& path, ImportPicture* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // Set between the two libpng calls, this asks for 8-bit RGB whatever form the file has;
    // PNG_IMAGE_SIZE depends on it and so must come after it.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    if (image.width == 0 || image.height == 0 || image.width > 1u << 15 || image.height > 1u << 15 ||
        !png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        // Needed for an image refused for its size, where the finishing call that would release
        // libpng's state was never made.
        png_image_free(&image);
        return false;
    }
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        out->pixels[i] = (uint32_t(bytes[3 * i]) << 16) | (uint32_t(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
    }
    return true;
}

// The picture must hold width times height pixels, since libpng takes the extent of `bytes` from
// the two sizes. The row stride of 0 means rows packed without padding.
bool ImportWritePng(const std::string& path, const ImportPicture& picture) {
    std::vector<png_byte> bytes(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        bytes[3 * i] = static_cast<png_byte>(picture.pixels[i] >> 16);
        bytes[3 * i + 1] = static_cast<png_byte>(picture.pixels[i] >> 8);
        bytes[3 * i + 2] = static_cast<png_byte>(picture.pixels[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// Counts the halved pixels that differ, in both directions, so a mark missing from either page
// adds to the result; two equal pictures give 0. The common part is subtracted twice because each
// picture's area contains it once: 100 x 80 against 100 x 78 leaves (8000 + 7800 - 15600) / 4 = 50
// outside.
long ImportPageDifference(const ImportPicture& ours, const ImportPicture& theirs) {
    const int width = std::min(ours.width, theirs.width);
    const int height = std::min(ours.height, theirs.height);
    // What lies outside the common part is unmatched (in halved pixels, as the rest).
    const long outside = (static_cast<long>(ours.width) * ours.height + static_cast<long>(theirs.width) * theirs.height -
                          2L * width * height) / 4;
    // Halving a side of less than 2 would leave an empty picture, with nothing to compare.
    if (width < 2 || height < 2) {
        return outside;
    }
    const ImportPicture a = importHalve(ours, width, height);
    const ImportPicture b = importHalve(theirs, width, height);
    return outside + importUnmatched(a, b) + importUnmatched(b, a);
}

// Reads the lines "page", a number, then one limit for each entry of kImportTwins in that order,
// and keeps the limit of the given twin. With two twins, "page 3 120 140" gives page 3 the limit
// 120 for the first and 140 for the second. A later line for the same page replaces the earlier
// one.
bool ImportReadThresholds(const std::string& path, const std::string& twin, std::map<int, long>* limits) {
    int column = -1;
    for (int i = 0; i < static_cast<int>(std::size(kImportTwins)); ++i) {
        column = twin == kImportTwins[i] ? i : column;
    }
    std::ifstream in(path);
    if (!in || column < 0) {
        return false;
    }
    // Reached only with a readable file and a known twin. A malformed line further down returns
    // false with the pages before it already in the map, so the map counts only when the result is
    // true.
    limits->clear();
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string word;
        if (!(fields >> word)) {
            continue;
        }
        // These lines stand in the same file for ImportReadAnimation, which in turn skips the page
        // lines.
        if (word == "animation") {
            continue;
        }
        int page = 0;
        long columns[std::size(kImportTwins)] = {};
        std::string rest;
        // Once `ok` is false nothing more is extracted. The limits of all the twins must be there,
        // not just the one asked for, and a further word on the line is refused below.
        bool ok = word == "page" && (fields >> page) && page >= 1;
        for (long& limit : columns) {
            ok = ok && (fields >> limit) && limit >= 0;
        }
        if (!ok || (fields >> rest)) {
            return false;
        }
        (*limits)[page] = columns[column];
    }
    return !limits->empty();
}

// Reads the one "animation" line: page, left, top, right, bottom, duration, as in "animation 4 100
// 50 300 200 1000". A file without such a line is no failure: the result is true and `check` keeps
// its default values.
bool ImportReadAnimation(const std::string& path, ImportAnimationCheck* check) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    *check = ImportAnimationCheck();
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string word, rest;
        if (!(fields >> word) || word != "animation") {
            continue;
        }
        ImportAnimationCheck read;
        bool ok = (fields >> read.page) && read.page >= 1;
        for (int& value : read.area) {
            ok = ok && (fields >> value) && value >= 0;
        }
        ok = ok && (fields >> read.duration) && read.duration > 0 && read.area[0] < read.area[2] &&
             read.area[1] < read.area[3] && !(fields >> rest);
        // A page read is at least 1, so a page other than 0 in `check` means an animation line was
        // already taken, and a second one is refused.
        if (!ok || check->page != 0) {
            return false;
        }
        *check = read;
    }
    return true;
}

ImportOffice::ImportOffice() = default;

// The holder goes before the registration it was started under. The flag keeps the destructor from
// undoing a registration that never succeeded.
ImportOffice::~ImportOffice() {
    delete m_holder;  // the last hold: the program ends
    if (m_registered) {
        OfficeKitUnregister();
    }
}

bool ImportOffice::Start() {
    if (m_holder) {
        return true;
    }
    // Registration has to come before the program is started. The result is kept in the member so
    // that the destructor undoes it even when a later step of Start fails.
    m_registered = OfficeKitRegister(true);
    if (!m_registered) {
        return false;
    }
    m_holder = new CPPTAutomation();
    // StartPresentationProgram reports success as 0, unlike the calls around it that return a
    // truth value.
    return m_holder->StartPresentationProgram() == 0 && m_holder->GetPresentations();
}

// Writes, for the stem "out/deck" and each twin, the copy "out/deck." plus the twin's name, and
// then that name with ".pdf" added. It stops at the first failure, leaving the files already
// written.
bool ImportOffice::SaveCopies(const std::string& source, const std::string& stem) {
    if (!m_holder || !m_holder->OpenPresentation(source.c_str(), false, true)) {
        return false;
    }
    // All copies are saved while the source is the open presentation; the next loop opens the
    // copies through the same holder, so the two loops cannot be merged.
    for (const char* twin : kImportTwins) {
        if (!importSaveAs(m_holder->Presentation(), stem + "." + twin)) {
            return false;
        }
    }
    // Each twin's pictures are the program's own of that twin, as it reads the file back: the
    // two forms need not lay their text out alike.
    for (const char* twin : kImportTwins) {
        const std::string copy = stem + "." + twin;
        if (!m_holder->OpenPresentation(copy.c_str(), false, true) ||
            !importSaveAs(m_holder->Presentation(), ImportTwinPdf(stem, twin))) {
            return false;
        }
        importClose(m_holder->Presentation());
    }
    return true;
}

std::string ImportTwinPdf(const std::string& stem, const char* twin) { return stem + "." + twin + ".pdf"; }

// Returns the number of page pictures, or -1 when pdftoppm or a rename fails. The width is the
// renderer's own and the height follows the page's proportions, so that the pictures can be
// compared pixel by pixel with those of ImportRenderPage.
int ImportPdfPages(const std::string& pdf, const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string prefix = folder + "/office";
    const std::string command = "pdftoppm -l " + std::to_string(kImportMaxPages) + " -scale-to-x " +
                                std::to_string(CPDPage::kRenderWidth) + " -scale-to-y -1 -png " + importQuote(pdf) +
                                " " + importQuote(prefix);
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    // pdftoppm numbers its files with as many digits as the last page has.
    int pages = 0;
    for (int number = 1; number <= kImportMaxPages; ++number) {
        bool found = false;
        // The digits are found by trying: with 12 pages, page 1 is not "office-1.png" but
        // "office-01.png", found on the second try and renamed by ImportPageName.
        for (int digits = 1; digits <= 3 && !found; ++digits) {
            char name[32];
            std::snprintf(name, sizeof name, "-%0*d.png", digits, number);
            const std::string from = prefix + name;
            if (GetFileAttributesA(from.c_str()) != INVALID_FILE_ATTRIBUTES) {
                found = std::rename(from.c_str(), (folder + "/" + ImportPageName(number)).c_str()) == 0;
                if (!found) {
                    return -1;
                }
            }
        }
        // Pages are numbered without gaps from 1, so the first number without a file ends the
        // count.
        if (!found) {
            break;
        }
        pages = number;
    }
    return pages;
}

bool ImportPresentationFile(const std::string& path, CPDDocument* document, long* milliseconds) {
    // The importer's dialogs and texts come from the resource module beside the program.
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    IPresentationImporter* importer = PresentationImporterFactory();
    if (!importer) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    // The steps run in this order and stop at the first refusal. The time covers all three and is
    // reported for a failed import too.
    const bool ok = importer->CanImport() && importer->Open(path.c_str(), 0, 0) &&
                    importer->Import(path.c_str(), document, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    if (milliseconds) {
        *milliseconds = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    }
    // The importer is released on success and failure alike, before the result is judged. An
    // import that reports success but leaves the document without pages counts as failed.
    ReleasePresentationImporter(&importer, true);
    return ok && document->GetPageCount() > 0;
}

bool ImportRenderPage(CPDDocument& document, CPDPage& page, ImportPicture* out) {
    // The program's picture shows every shape of the slide, those its animation brings in too:
    // they are shown for the picture, and hidden again after it as the page's start hides them.
    std::vector<CPDCompositeObject*> brought;
    // Only composites that are hidden now are shown and remembered, so those already visible are
    // not hidden afterwards.
    for (CPDCompositeObject* composite : page.GetObjectList()) {
        if (!composite->IsTargetVisible(nullptr)) {
            composite->SetTargetVisible(true, nullptr);
            brought.push_back(composite);
        }
    }
    PageCanvas canvas(page.GetWidth(), page.GetHeight());
    const bool rendered = canvas.Render(document, page);
    // Undone before the result of the rendering is looked at, so a failed picture does not leave
    // the page changed.
    for (CPDCompositeObject* composite : brought) {
        composite->SetTargetVisible(false, nullptr);
    }
    // When nothing was brought in, the page's visibility was not touched and there is nothing to
    // prepare again; a page may also have no sequence.
    if (CPDAnimSequence* sequence = brought.empty() ? nullptr : page.GetAnimationSequence()) {
        sequence->PrepareVisibility();
    }
    if (!rendered) {
        return false;
    }
    out->width = canvas.width();
    out->height = canvas.height();
    const std::vector<DWORD> pixels = canvas.Pixels();
    out->pixels.assign(pixels.begin(), pixels.end());
    // Clears the top byte, giving the same 0x00RRGGBB form that ImportReadPng produces.
    for (uint32_t& pixel : out->pixels) {
        pixel &= 0xFFFFFF;
    }
    return true;
}

// Two digits are the least, not the limit: 7 gives "page-07.png" and 120 gives "page-120.png".
std::string ImportPageName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%02d.png", number);
    return name;
}
