// The host of the import job: with the presentation program registered and started once, it
// has the program save the presentation as .odp and .pptx and a PDF of each twin, imports each
// twin through the viewer library's importer as a meeting client does, renders every page
// through the page's own renderer beside the program's picture of that twin's slide, and prints
// where the pictures are, the import times and each page's difference figure.
//   import_pages <presentation> <output folder> [limits file]
// Pictures: <output>/page-NN.png (from .odp) beside <output>/office/page-NN.png (the program's
// own of the .odp), <output>/pptx/page-NN.png beside <output>/pptx/office/page-NN.png (of the
// .pptx). A limits file (the bundled sample's, samples/import_limits.txt) holds each page to its
// limit and may name an animated slide, which is then played in a viewer (<output>/animation/).
// Exit status 1, with the reason on stderr, when a step fails, a twin's page count differs from
// the program's, or, with a limits file, a page is over its limit or the animated slide does not
// play.
#include <dlfcn.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/import/pres_importer.h"
#include "document_check.h"
#include "import_job.h"

namespace {

// Where the viewer library was loaded from.
std::string importViewerLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PresentationImporterFactory), &info) && info.dli_fname) {
        return info.dli_fname;
    }
    return "libdvcore.so";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: import_pages <presentation> <output folder> [limits file]\n");
        return 2;
    }
    const std::string folder = argv[2];
    const bool limited = argc == 4;
    std::map<int, long> twinLimits[2];
    ImportAnimationCheck animation;
    if (limited && (!ImportReadThresholds(argv[3], kImportTwins[0], &twinLimits[0]) ||
                    !ImportReadThresholds(argv[3], kImportTwins[1], &twinLimits[1]) ||
                    !ImportReadAnimation(argv[3], &animation))) {
        std::fprintf(stderr, "import_pages: cannot read the limits in %s\n", argv[3]);
        return 1;
    }
    if (FILE* input = std::fopen(argv[1], "rb")) {
        std::fclose(input);
    } else {
        std::fprintf(stderr, "import_pages: cannot read %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    if (const char* problem = OutputFolderProblem(folder)) {
        std::fprintf(stderr, "import_pages: cannot write to %s: %s\n", folder.c_str(), problem);
        return 1;
    }
    std::printf("viewer library: %s\n", importViewerLibraryPath().c_str());
    CDvApp app;
    // What the viewer's control does when a meeting client creates it.
    app.StartupHook();

    // A copy beside the pictures keeps the program's lock file out of the sources.
    const std::string source = folder + "/presentation.fodp";
    if (!CopyFileA(argv[1], source.c_str(), FALSE)) {
        std::fprintf(stderr, "import_pages: cannot copy %s to %s (error %lu)\n", argv[1], source.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    ImportOffice office;
    const std::string stem = folder + "/presentation";
    if (!office.Start() || !office.SaveCopies(source, stem)) {
        std::fprintf(stderr, "import_pages: the presentation program could not save the twins\n");
        return 1;
    }
    int over = 0;
    const std::string saved = folder + "/presentation.kvf";
    for (int t = 0; t < 2; ++t) {
        const char* twin = kImportTwins[t];
        const std::map<int, long>& limits = twinLimits[t];
        const std::string pictures = std::string(twin) == "odp" ? folder : folder + "/" + twin;
        CreateDirectoryA(pictures.c_str(), nullptr);
        const std::string officeFolder = pictures + "/office";
        const int officePages = ImportPdfPages(ImportTwinPdf(stem, twin), officeFolder);
        if (officePages <= 0) {
            std::fprintf(stderr, "import_pages: no pictures of the program's PDF of the .%s twin\n", twin);
            return 1;
        }
        CPDDocument doc(&app);
        long took = 0;
        if (!ImportPresentationFile(stem + "." + twin, &doc, &took)) {
            std::fprintf(stderr, "import_pages: the .%s twin did not import\n", twin);
            return 1;
        }
        std::printf("imported %s.%s: %d pages in %ld ms\n", stem.c_str(), twin, doc.GetPageCount(), took);
        if (doc.GetPageCount() != officePages) {
            std::fprintf(stderr, "import_pages: %d pages imported, the program shows %d\n", doc.GetPageCount(),
                         officePages);
            ++over;
        }
        for (int i = 0; i < doc.GetPageCount(); ++i) {
            const int number = i + 1;
            const std::string name = ImportPageName(number);
            CPDPage* page = doc.LoadPage(i, false);
            ImportPicture ours;
            ImportPicture theirs;
            if (!page || !ImportRenderPage(doc, *page, &ours) || !ImportWritePng(pictures + "/" + name, ours)) {
                std::fprintf(stderr, "import_pages: page %d could not be rendered\n", number);
                ++over;
                continue;
            }
            if (!ImportReadPng(officeFolder + "/" + name, &theirs)) {
                std::fprintf(stderr, "import_pages: no picture of slide %d from the program\n", number);
                ++over;
                continue;
            }
            const long figure = ImportPageDifference(ours, theirs);
            std::printf("page %d: %s/%s beside %s/%s, difference %ld", number, pictures.c_str(), name.c_str(),
                        officeFolder.c_str(), name.c_str(), figure);
            if (limited) {
                const auto limit = limits.find(number);
                const bool within = limit != limits.end() && figure <= limit->second;
                over += within ? 0 : 1;
                if (limit != limits.end()) {
                    std::printf(" (limit %ld)%s", limit->second, within ? "" : " OVER");
                } else {
                    std::printf(" (the limits file has no limit for it) OVER");
                }
            }
            std::printf("\n");
        }
        if (std::string(twin) == "odp" && !doc.SaveFile(saved.c_str(), 0)) {
            std::fprintf(stderr, "import_pages: the imported document could not be saved\n");
            ++over;
        }
    }

    // The animated slide played in a viewer: its frames before, half way and after.
    if (animation.page == 0) {
        return over == 0 ? 0 : 1;
    }
    ImportAnimationFrames frames;
    const std::string played = folder + "/animation";
    CreateDirectoryA(played.c_str(), nullptr);
    if (!ImportPlayAnimation(saved, animation.page - 1, animation.area, animation.duration, &frames)) {
        std::fprintf(stderr, "import_pages: page %d could not be played\n", animation.page);
        return 1;
    }
    const char* names[] = {"start", "half", "end"};
    const ImportPicture* pictures[] = {&frames.start, &frames.half, &frames.end};
    for (int i = 0; i < 3; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/page-%02d-%s.png", animation.page, names[i]);
        if (!ImportWritePng(played + name, *pictures[i])) {
            std::fprintf(stderr, "import_pages: cannot write %s%s\n", played.c_str(), name);
            ++over;
        }
    }
    const int fromStart = ImportAreaDifference(frames.half, frames.start, frames);
    const int fromEnd = ImportAreaDifference(frames.half, frames.end, frames);
    const bool plays = fromStart >= kImportAnimatedChange && fromEnd >= kImportAnimatedChange;
    over += plays ? 0 : 1;
    std::printf("page %d played: %s/page-%02d-half.png at %d ms of %d; the shape's area differs from the start by %d "
                "and from the end by %d (at least %d each)%s\n",
                animation.page, played.c_str(), animation.page, animation.duration / 2, animation.duration, fromStart,
                fromEnd, kImportAnimatedChange, plays ? "" : " DOES NOT PLAY");
    return over == 0 ? 0 : 1;
}
