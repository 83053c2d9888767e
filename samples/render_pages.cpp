// The host of the sample: opens a document through the delivered viewer library, as a
// meeting client does, and renders every page through the page's own renderer, with the
// page's annotations over it, to one PNG file per page, with the time each page took to render.
//   render_pages <document.kvf> <output folder>
#include <dlfcn.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "document_check.h"
#include "page_canvas.h"

namespace {

// Where the viewer library was loaded from.
std::string ViewerLibraryPath() {
    void* library = dlopen("libdvcore.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        return {};
    }
    std::string path = "libdvcore.so";
    Dl_info info{};
    if (void* symbol = dlsym(library, "_ZN7CPDPage11RenderToDibEPP5HDC__"); symbol && dladdr(symbol, &info) &&
                                                                           info.dli_fname) {
        path = info.dli_fname;
    }
    dlclose(library);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_pages <document.kvf> <output folder>\n");
        return 2;
    }
    const std::string folder = argv[2];
    // The viewer checks a document file before it reads it: one cut short reads as fewer pages
    // or objects without another word.
    if (const char* refused = DocumentRefusal(argv[1])) {
        std::fprintf(stderr, "render_pages: %s is %s\n", argv[1], refused);
        return 1;
    }
    if (const char* problem = OutputFolderProblem(folder)) {
        std::fprintf(stderr, "render_pages: cannot write the pictures to %s: %s\n", folder.c_str(), problem);
        return 1;
    }
    std::printf("viewer library: %s\n", ViewerLibraryPath().c_str());
    CDvApp app;
    // What the viewer's control does when a meeting client creates it.
    app.StartupHook();
    CPDDocument doc(&app);
    if (!doc.LoadFromPath(argv[1])) {
        std::fprintf(stderr, "render_pages: cannot open %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (int i = 0; i < doc.GetPageCount(); ++i) {
        CPDPage* page = doc.LoadPage(i, false);
        PageCanvas canvas(page ? page->GetWidth() : 1, page ? page->GetHeight() : 1);
        char name[32];
        std::snprintf(name, sizeof name, "/page-%02d.png", i + 1);
        const std::string path = folder + name;
        const auto start = std::chrono::steady_clock::now();
        const bool rendered = page && canvas.Render(doc, *page);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (!rendered) {
            std::fprintf(stderr, "render_pages: page %d could not be rendered\n", i + 1);
            ++failures;
            continue;
        }
        std::string error;
        if (!canvas.WritePng(path, &error)) {
            std::fprintf(stderr, "render_pages: page %d could not be written to %s: %s\n", i + 1, path.c_str(),
                         error.c_str());
            ++failures;
            continue;
        }
        std::printf("page %d: %s (rendered in %.1f ms)\n", i + 1, path.c_str(), took.count());
    }
    return failures == 0 && doc.GetPageCount() > 0 ? 0 : 1;
}
