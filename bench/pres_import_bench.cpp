// Reading every shape of the three-slide sample presentation into imported records, through
// LibreOffice behind the automation stand-in, beside the same slides as scripted objects in
// memory: the difference is the cost of the program's round trips.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../dvcore/import/pres_importer.h"
#include "office_script.h"
#include "officekit.h"

namespace {

// Every shape of one slide, read into the entry and let go.
int presBenchReadSlide(CPPTImporter& engine, IDispatch* slide) {
    IDispatch* list = nullptr;
    // A slide with no shapes collection counts as zero. The benchmarks compare their total with 4,
    // so such a slide shows up as an error and not as a fast run.
    if (!CPPTAutomation::GetShapes(slide, &list) || !list) return 0;
    int shapes = 0;
    const LONG n = CPPTAutomation::GetShapesCount(list);
    // Items are numbered from one, so the loop runs up to and including the count.
    for (LONG k = 1; k <= n; ++k) {
        // Set to null again for each item, so a call that fails without storing anything cannot
        // leave the pointer released in the pass before.
        IDispatch* shape = nullptr;
        if (CPPTAutomation::CallShapesItem(static_cast<int>(k), list, &shape) && shape) {
            if (engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0)) ++shapes;
            // One engine serves every shape, so its entry is emptied after each import, whether
            // that import succeeded or not, and while the shape is still held.
            engine.ClearShapeEntry();
            shape->Release();
        }
    }
    // Released last, because the loop asks the collection for each item.
    list->Release();
    return shapes;
}

// The sample's slides as scripted objects: a title placeholder on each, a red box on the second.
struct PresBenchDeck {
    // Owns one reference to each object made here, which the destructor gives back. The app
    // pointer, the slides vector and the constructor's locals only borrow from it.
    std::vector<OfficeScriptObject*> parts;
    OfficeScriptObject* app = nullptr;
    // Creates an object and records it in parts at once, so nothing built through here needs a
    // release of its own.
    OfficeScriptObject* Make() {
        parts.push_back(OfficeScriptObject::Create());
        return parts.back();
    }
    PresBenchDeck() {
        app = Make();
        OfficeScriptObject* presentations = Make();
        OfficeScriptObject* presentation = Make();
        OfficeScriptObject* slides = Make();
        app->SetObject("Presentations", presentations);
        presentations->SetLong("Count", 0);
        presentations->SetObject("Open", presentation);
        presentation->SetObject("Slides", slides);
        std::vector<IDispatch*> list;
        // The third title is Hebrew, so right-to-left text outside ASCII is read as well.
        const char16_t* titles[] = {u"Opening", u"Red box", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"};
        for (int i = 0; i < 3; ++i) {
            OfficeScriptObject* slide = Make();
            OfficeScriptObject* shapes = Make();
            std::vector<IDispatch*> items;
            OfficeScriptObject* title = Make();
            OfficeScriptObject* format = Make();
            OfficeScriptObject* frame = Make();
            OfficeScriptObject* range = Make();
            format->SetLong("Type", 1);
            range->SetText("Text", titles[i]);
            // Office's object model writes true as -1, here and in the Visible and HasTextFrame
            // values below.
            frame->SetLong("HasText", -1);
            frame->SetObject("TextRange", range);
            title->SetLong("Type", 14);
            title->SetLong("Visible", -1);
            title->SetLong("HasTextFrame", -1);
            // Positions and sizes are in points, as in Office's object model: the title spans 36
            // to 684 across and 300 to 372 down.
            title->SetFloat("Left", 36), title->SetFloat("Top", 300);
            title->SetFloat("Width", 648), title->SetFloat("Height", 72);
            title->SetObject("PlaceholderFormat", format);
            title->SetObject("TextFrame", frame);
            items.push_back(title);
            // Only the second slide gets the box, so the slides hold 1, 2 and 1 shapes: the 4 that
            // both benchmarks check for.
            if (i == 1) {
                OfficeScriptObject* box = Make();
                OfficeScriptObject* fill = Make();
                OfficeScriptObject* color = Make();
                // The red component is in the low byte, so 0x0000FF is pure red.
                color->SetLong("RGB", 0x0000FF);
                fill->SetLong("Type", 1);
                fill->SetLong("Visible", -1);
                fill->SetObject("ForeColor", color);
                box->SetLong("Type", 1);
                box->SetLong("AutoShapeType", 1);
                box->SetLong("Visible", -1);
                box->SetFloat("Left", 72), box->SetFloat("Top", 36);
                box->SetFloat("Width", 100), box->SetFloat("Height", 50);
                box->SetObject("Fill", fill);
                items.push_back(box);
            }
            // The count has to agree with the items set next, because presBenchReadSlide asks for
            // every number from one up to it.
            shapes->SetLong("Count", static_cast<LONG>(items.size()));
            shapes->SetItems("Item", items);
            slide->SetObject("Shapes", shapes);
            list.push_back(slide);
        }
        slides->SetLong("Count", 3);
        slides->SetItems("Range", list);
        // The local object named slides hides the member, so the member needs this-> here. It is
        // what the benchmark walks, going straight to the slides without passing through the
        // application object.
        this->slides = list;
    }
    std::vector<IDispatch*> slides;
    ~PresBenchDeck() {
        for (auto* p : parts) p->Release();
    }
};

void BM_ScriptedSampleShapes(benchmark::State& state) {
    // The deck and the engine are built once, outside the timed loop, so only the reading of
    // shapes is measured.
    PresBenchDeck deck;
    CPPTImporter engine;
    // The version is given by hand, since this benchmark starts no presentation program.
    engine.Automation().SetInstalledVersion(12);
    for (auto _ : state) {
        int shapes = 0;
        for (IDispatch* slide : deck.slides) shapes += presBenchReadSlide(engine, slide);
        if (shapes != 4) state.SkipWithError("shapes missing");
    }
}
BENCHMARK(BM_ScriptedSampleShapes)->Unit(benchmark::kMillisecond);

// Expects the presentation program to be registered already. The engine is local, so it is
// destroyed before the caller unregisters the program and removes the folder, on the early return
// too.
void presBenchRun(benchmark::State& state, const std::string& path) {
    CPPTImporter engine;
    CPPTAutomation& session = engine.Automation();
    // Starting reports success as 0, while the other calls report it as true. The chain stops at
    // the first failure, so no step runs without the one before it.
    if (session.StartPresentationProgram() != 0 || !session.GetPresentations() ||
        !session.OpenPresentation(path.c_str(), false, false) || !session.GetSlides()) {
        state.SkipWithError("no office");
        return;
    }
    for (auto _ : state) {
        int shapes = 0;
        // The first three slides: the ones the scripted deck mirrors.
        const int count = std::min(3, session.GetSlidesCount());
        // Slides are numbered from one. A slide that cannot be selected adds nothing, which leaves
        // the total short of 4.
        for (int i = 1; i <= count; ++i)
            if (session.CallRange(i)) shapes += presBenchReadSlide(engine, session.SlideRange());
        if (shapes != 4) state.SkipWithError("shapes missing");
    }
}

void BM_OfficeSampleShapes(benchmark::State& state) {
    // The program is registered as the presentation program in a registry of the benchmark's own.
    char folder[] = "/tmp/pres_import_bench.XXXXXX";
    // mkdtemp replaces the X characters in place, so the name must be a writable array, and the
    // path is built from it only afterwards.
    if (!mkdtemp(folder)) {
        state.SkipWithError("no folder");
        return;
    }
    // Set before registering, so that the registration goes into the new folder.
    setenv("PD_REGISTRY_DIR", folder, 1);
    OfficeKitRegister(true);
    // A copy, so that the program's lock file stays out of the sources.
    const std::string path = std::string(folder) + "/sample.fodp";
    // The sample's path is a string literal from the build, joined to its neighbours at compile
    // time.
    std::system(("cp '" PD_SAMPLE_PRESENTATION "' '" + path + "'").c_str());
    presBenchRun(state, path);
    // Unregistering comes while the variable still names the benchmark's own registry. The
    // variable is cleared next, and the folder is deleted last.
    OfficeKitUnregister();
    unsetenv("PD_REGISTRY_DIR");
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}
// The number of passes is fixed at five here, where the scripted benchmark leaves it to the
// library.
BENCHMARK(BM_OfficeSampleShapes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
