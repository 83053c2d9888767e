// The presentation import job: LibreOffice (the presentation program behind automation) writes
// the sample's .odp and .pptx twins and its own PDF of each twin's slides, the viewer imports
// each twin and renders its pages, and each page is compared with the program's picture of that
// twin's slide.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CPDDocument;
class CPDPage;
class CPPTAutomation;

// A picture of a page: 0x00RRGGBB pixels, rows top down.
struct ImportPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

bool ImportReadPng(const std::string& path, ImportPicture* out);
bool ImportWritePng(const std::string& path, const ImportPicture& picture);

// How two pictures of one page are compared: both are halved (2 x 2 averages, which evens out
// the anti-aliasing of edges and glyphs), and a pixel of either is matched when the other
// holds a pixel within kImportMatchRadius of its place whose channels all lie within
// kImportMatchTolerance of its own. The figure is the count of pixels left unmatched, both
// ways: glyphs placed a few pixels apart cost little, a shape missing or moved costs its
// area or the strips along its edges.
inline constexpr int kImportMatchRadius = 2;
inline constexpr int kImportMatchTolerance = 48;
// The difference figure; pictures of other sizes count every pixel outside their common part.
long ImportPageDifference(const ImportPicture& ours, const ImportPicture& theirs);

// The twins, in the order of the limits' columns.
inline constexpr const char* kImportTwins[] = {"odp", "pptx"};
// The largest figure each page of the twin may show, from "page <number> <limit of the .odp>
// <limit of the .pptx>" lines ('#' starts a comment; "animation" lines are ImportReadAnimation's).
// False when the file cannot be read, a line is malformed or the twin is none of kImportTwins.
bool ImportReadThresholds(const std::string& path, const std::string& twin, std::map<int, long>* limits);

// The animated slide a limits file holds to playing: "animation <page> <left> <top> <right>
// <bottom> <duration>", the page counted from 1, the area of its shape in page units, the
// effect's milliseconds. A page of 0 when the file names none; false when the file cannot be
// read or the line is malformed.
struct ImportAnimationCheck {
    int page = 0;
    int area[4] = {};
    int duration = 0;
};
bool ImportReadAnimation(const std::string& path, ImportAnimationCheck* check);

// The presentation program, one start for the whole job: opens the presentation, saves it as
// <stem>.odp and <stem>.pptx, and opens each twin again to save its own PDF (ImportTwinPdf).
class ImportOffice {
public:
    ImportOffice();
    ~ImportOffice();
    ImportOffice(const ImportOffice&) = delete;
    ImportOffice& operator=(const ImportOffice&) = delete;

    // Registers the program as the presentation program and starts it.
    bool Start();
    bool SaveCopies(const std::string& source, const std::string& stem);

private:
    CPPTAutomation* m_holder = nullptr;
    bool m_registered = false;
};

// The program's PDF of the twin ("odp" or "pptx") that SaveCopies wrote.
std::string ImportTwinPdf(const std::string& stem, const char* twin);

// The program's PDF as one picture per page, 1,728 pixels across, named page-NN.png in the
// folder; the count of pages written, -1 on failure.
int ImportPdfPages(const std::string& pdf, const std::string& folder);

// The twin imported through the importer's entry point into the document; the milliseconds
// it took in *milliseconds.
bool ImportPresentationFile(const std::string& path, CPDDocument* document, long* milliseconds);

// The page through its own renderer, as a viewer shows it with every shape shown, those its
// animation brings in too (as the program's picture of the slide shows them).
bool ImportRenderPage(CPDDocument& document, CPDPage& page, ImportPicture* out);

// "page-NN.png" of the page number counted from 1.
std::string ImportPageName(int number);

// The frames of a page's first animation effect as a viewer plays it: the page before the
// effect, at half of its duration and after its end, each the view's picture as the meeting
// client shows it, with the view's rectangle of a page area (in page units) on them.
struct ImportAnimationFrames {
    ImportPicture start;
    ImportPicture half;
    ImportPicture end;
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Opens the document file in a viewer inside a window of the host's own, turns to the page
// (from 0) and plays its first effect of `duration` milliseconds by the step key and the
// view's animation timer.
bool ImportPlayAnimation(const std::string& document, int page, const int area[4], int duration,
                         ImportAnimationFrames* frames);
// The largest difference of a channel's mean between two frames over the rectangle.
int ImportAreaDifference(const ImportPicture& a, const ImportPicture& b, const ImportAnimationFrames& where);

// The sample's animated slide: its shape (230, 180, 260 x 200 pt, in page units) fades in over
// one second; half way its area differs from both ends by at least this much of a channel.
inline constexpr int kImportAnimatedPage = 8;
inline constexpr int kImportAnimatedArea[4] = {4600, 3600, 9800, 7600};
inline constexpr int kImportAnimatedDuration = 1000;
inline constexpr int kImportAnimatedChange = 16;
