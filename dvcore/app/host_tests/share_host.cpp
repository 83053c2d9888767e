// A meeting client in miniature: loads the viewer library, creates viewers in windows of
// its own, enrols them in a conference and runs its message loop, reporting on standard
// output what the host sees: the session call-outs, escape 101 (session ready) and the
// sharing messages the viewer logged as received. It can also stand in for the meeting's
// host participant, which registers itself with the engine as kind 1.
//
//   share_host viewer <log> <conference> <presenter 0|1> <seconds> [<document file>]
//     With a document file the presenter opens it once ready, turns to page 1, and to
//     page 2 once its session came back after ending; every viewer then reports the
//     documents it holds at the end ("document <id> pages <n> shown <page>").
//   share_host meeting <conference> <seconds>
//   share_host together <log> <seconds>     (meeting, viewers 8/presenter, 8, 9 in one process)
//   A viewer or meeting given "--until <file>" last ends once the file exists (the test makes it
//   when it has seen what it waits for), <seconds> at most. A viewer given "--enrol-again
//   <file>" is enrolled again by its host each time the file appears (the host removes it).
//   After each enrolment the host tells the message boxes it was shown ("enrolled boxes <n>",
//   "enrolled again boxes <n>"); a viewer reports the participants its session lists at the end.
//   A viewer of a document given "--steps" before "--until" goes on in steps, each when the
//   file "<until file>.<n>" exists. The presenter: recording on from the start; 1 its pointer
//   put on page 1 by the pointer tool ("pointer shown"), 2 the host clears it ("pointer
//   cleared"), 3 the attendees' viewing right 256 taken ("right taken"), 4 given back ("right
//   returned"), 5 the host closes the document ("closed"), 6 opens "<document>.1.kvf" under the
//   id 7f0001 the host gives, 7 "<document>.2.kvf" under the same id ("slides opened <result>").
//   An attendee reports the shown ("s") and left-out ("-") slides of each document as they
//   change ("slides <id> <flags>"); once it holds the whole document and shows page 1, its host
//   selects that slide, and once the window settles by its own repaints its pixels are taken
//   ("painted <pixels> drawn <those unlike the corner>"); then each time the count of pointers
//   on page 1 changes, the pixels that differ from those are counted after the window had its
//   turn ("marks <n> differ <pixels>"), and the count of page 1's table marks each time it
//   changes ("page marks <n>"). The presenter's host clears its own marks of the page shown once
//   the file "<until file>.erase" exists ("page marks erased"), and saves the document as
//   "<until file>.kvf" once "<until file>.save" exists ("saved <result> by <user>").
//   An attendee that comes to hold every page's data of a document with more pages than
//   before says so ("complete <id> pages <n> at wall <ms>") with a digest of each page's
//   objects ("digests <id> <digest per page>").
//   <log> is the log file the registry names before the program starts (the viewer reads the
//   setting when it loads); the program counts the sharing messages traced there.
#include <dlfcn.h>

#include <windows.h>

#include <arm_node_controller.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dv_app.h"
#include "headless_driver.h"
#include "host_program.h"
#include "page_digest.h"
#include "pd_mod.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../model/module_globals.h"
#include "../model/object_factory.h"
#include "../model/object_table.h"
#include "../model/page_object.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../objects/annotation_objects.h"
#include "../../../samples/meeting_host.h"
#include "../share/remote_view.h"

namespace {

using Clock = std::chrono::steady_clock;
using host_program::Elapsed;
using host_program::MakeParent;
using host_program::Text;
using host_program::WallMs;
using host_program::Wide;

constexpr char kParentClass[] = "ShareHostParent";
constexpr int kEnrollKey = 7;
constexpr char kReceivedTrace[] = "Sharing message 12 from node";
constexpr char kPageTrace[] = "Sharing message 3 from node";
// The application event of the page a document shows; the presenter turns to this page.
constexpr int kPageShownEvent = 10001;
constexpr int kTurnToPage = 2;
constexpr int kTurnEveryMs = 500;
// The annotation the presenter draws.
constexpr WORD kRectangleType = 65;
// The attendees' viewing right the host takes and gives back, and how long an attendee's
// page view must stand still, twice in a row, before its pixels are taken.
constexpr DWORD kViewRight = 0x100;
// The presentation the presenter opens twice: with the id the host gives (open kind 4).
constexpr unsigned long kGivenIdKind = 4;
constexpr unsigned long kSlidesId = 0x7F0001;
constexpr int kSettleMs = 500;

// Session-state call-outs the host got, in order.
std::vector<int> g_states;
Clock::time_point g_start;
long HostCallback(PDCallbackType type, PDCallbackCommand command, void* value1, void*) {
    if (type == 0 && command == 202) {
        const int state = static_cast<int>(reinterpret_cast<DWORD_PTR>(value1));
        g_states.push_back(state);
        std::printf("callout 0 202 %d at %d\n", state, Elapsed(g_start));
        std::fflush(stdout);
    }
    return 0;
}

// Messages that took long to handle in the current turn: "message:ms" each.
std::string g_slowMessages;

void PumpWindows() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        const Clock::time_point at = Clock::now();
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (const int took = Elapsed(at); took >= 100) {
            g_slowMessages += " " + std::to_string(message.message) + "/" + std::to_string(message.wParam) + ":" +
                              std::to_string(took);
        }
    }
}

int CountInFile(const char* path, const char* text) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

// The file whose making ends the run; none without "--until".
std::string g_until;
// Whether the test made the file of the step.
bool Given(const std::string& name) {
    const std::string file = g_until + "." + name;
    return !g_until.empty() && GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool StepGiven(int step) { return Given(std::to_string(step)); }

// The client pixels of a window, read through a DIB; empty without a window of some size.
std::vector<DWORD> WindowPixels(HWND window) {
    RECT client{};
    if (!window || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) {
        return {};
    }
    const int width = client.right;
    const int height = client.bottom;
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<DWORD> pixels;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
        GdiFlush();
        pixels.assign(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(window, dc);
    return pixels;
}

// One viewer as the meeting client holds it.
struct Viewer {
    Viewer(const char* name, int conference, bool presenter)
        : name(name), conference(conference), presenter(presenter) {
        parent = MakeParent(kParentClass, 320, 240);
        mod = std::make_unique<CPDMod>();
        mod->NewInstance(parent);
        if (presenter) {
            mod->GetApp().SetPresenter(1);
        }
    }
    ~Viewer() {
        mod->DestroyWindow();
        mod.reset();
        DestroyWindow(parent);
    }
    // The first enrolment, or the host's enrolment again.
    void Enroll(bool again = false) {
        std::u16string key = Wide(std::to_string(kEnrollKey));
        std::u16string enrollId = Wide(std::to_string(1000 + conference));
        std::u16string empty;
        if (again) {
            mod->SessionReEnroll(Text(key), conference, kMeetingConferenceKey, Text(enrollId), Text(empty), Text(empty));
        } else {
            mod->SessionEnroll3(Text(key), conference, kMeetingConferenceKey, Text(enrollId), Text(empty), Text(empty));
        }
        std::printf("enrolled%s boxes %zu\n", again ? " again" : "", pd::user::takeMessageBoxRecords().size());
        std::fflush(stdout);
    }
    // Escape 101: 1 while the session is ready.
    void Poll() {
        long ready = 0;
        mod->PDEscapeParameter(101, 0, 0, nullptr, 0, &ready);
        if (ready && readyAt < 0) {
            readyAt = Elapsed(g_start);
            std::printf("%s ready at %d\n", name, readyAt);
            std::printf("ready at wall %lld\n", WallMs());
            std::fflush(stdout);
        }
        if ((ready != 0) != wasReady) {
            wasReady = ready != 0;
            std::printf("%s %s at %d wall %lld\n", name, wasReady ? "in session" : "out of session", Elapsed(g_start),
                        WallMs());
            std::fflush(stdout);
            // Back in session after it had ended.
            comebacks += wasReady && wentOut;
            wentOut = wentOut || (!wasReady && readyAt >= 0);
        }
        if (!document.empty()) {
            PollDocument(ready != 0);
            return;
        }
        // Once ready the presenter turns the page now and then, so that late joiners see it too.
        if (presenter && readyAt >= 0 && Elapsed(g_start) >= nextTurn) {
            nextTurn = Elapsed(g_start) + kTurnEveryMs;
            mod->GetApp().RouteEvent(kPageShownEvent, kTurnToPage);
        }
    }

    // The presenter of a document: opens it once ready, turns to page 1, and to page 2 once
    // back in session after a lost server.
    void PollDocument(bool ready) {
        if (!presenter) {
            ReportComplete();
            return;
        }
        if (!ready) {
            return;
        }
        CDvApp* app = PDGetDvApp();
        if (!opened) {
            opened = true;
            CPDDoc* shared = nullptr;
            std::printf("opened %d\n", mod->GetApp().OpenDocument(document.c_str(), &shared, nullptr, 0, 0, 0));
            // The host shows it, as when the user picks its tab.
            if (auto* opened = reinterpret_cast<CPDDocBase*>(shared); opened && app) {
                std::printf("shared %lx\n", static_cast<unsigned long>(opened->GetDocumentId()));
                std::printf("shared at wall %lld\n", WallMs());
                app->SwitchToDocument(static_cast<DWORD>(opened->GetDocumentId()), true);
            }
            turned = 0;
        }
        if (steps && step >= 5) {
            PresenterSlides();
            return;
        }
        auto* active = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
        if (!active) {
            return;
        }
        const int want = comebacks > 0 ? 2 : 1;
        if (turned != want) {
            turned = want;
            // As the presenter's page view does it: load the page, then show it.
            active->LoadPage(want, false);
            active->ShowPage(want, true);
            // A rectangle drawn on page 1, as the annotation tool adds it.
            if (want == 1) {
                if (CPDObject* rect = CreateObjectByType(active, kRectangleType, 0, 0)) {
                    rect->SetOwnerId(active->GetLocalUser());
                    if (active->AddObjectToCurrentPage(rect) == 0) {
                        delete rect;
                    }
                }
            }
            std::printf("turned to %d at %d\n", want, Elapsed(g_start));
        }
        // The host saves the document as it stands, and tells whose marks it holds.
        if (steps && !saved && Given("save")) {
            saved = true;
            const int result = mod->GetApp().SaveDocument(static_cast<long>(active->GetDocumentId()),
                                                          (g_until + ".kvf").c_str(), 8);
            std::printf("saved %d by %lx\n", result, static_cast<unsigned long>(active->GetLocalUser()));
        }
        // The host clears the presenter's own marks of the page shown, whenever the test asks.
        if (steps && !erased && Given("erase")) {
            erased = true;
            mod->GetApp().ClearAnnotation(static_cast<long>(active->GetDocumentId()), PD_ANNO_PAGE);
            std::printf("page marks erased\n");
        }
        if (steps) {
            PresenterStep(active);
        }
    }

    // The annotations of the page's tables, the presenter's rectangle among them.
    static int TableMarks(CPDPageObjectStore* store) {
        int count = 0;
        for (int t = 0; store && t < store->GetTableCount(); ++t) {
            count += store->GetTable(static_cast<WORD>(t))->GetObjectCount();
        }
        return count;
    }

    // The presenter's steps, each once the test gives it.
    void PresenterStep(CPDDocument* active) {
        const long id = static_cast<long>(active->GetDocumentId());
        CPDApp& app = mod->GetApp();
        if (step == 0 && StepGiven(1)) {
            // The pointer in the middle of the page, as the pointer tool hands it to the page.
            CPDPage* page = active->GetCurrentPage();
            if (!page || !page->GetHeader()) {
                return;
            }
            auto* pointer = new CPDAnnoPointer;
            PDPointerRecord record = pointer->GetRecord();
            record.x = static_cast<SHORT>(page->GetHeader()->GetWidth() / 2);
            record.y = static_cast<SHORT>(page->GetHeader()->GetHeight() / 2);
            pointer->SetRecord(record);
            pointer->SetOwnerId(active->GetLocalUser());
            if (active->AddObjectToCurrentPage(pointer) == 0) {
                delete pointer;
            }
            step = 1;
            std::printf("pointer shown\n");
        } else if (step == 1 && StepGiven(2)) {
            app.ClearAnnotation(id, PD_ANNO_OWN_LOOSE);
            step = 2;
            std::printf("pointer cleared\n");
        } else if (step == 2 && StepGiven(3)) {
            app.SetSessionCtrlInfo(0xFFFFFFFFu, kViewRight);
            step = 3;
            std::printf("right taken\n");
        } else if (step == 3 && StepGiven(4)) {
            app.SetSessionCtrlInfo(0xFFFFFFFFu, 0);
            step = 4;
            std::printf("right returned\n");
        } else if (step == 4 && StepGiven(5)) {
            app.ClearCurrentDocument(static_cast<unsigned long>(id), 0);
            step = 5;
            std::printf("closed %lx\n", static_cast<unsigned long>(id));
        }
    }

    // Once the document is closed: a presentation opened with the id the host gives it (6),
    // then its edited file opened again under the same id (7).
    void PresenterSlides() {
        for (int next : {6, 7}) {
            if (step == next - 1 && StepGiven(next)) {
                const std::string file = document + "." + std::to_string(next - 5) + ".kvf";
                CPDDoc* opened = nullptr;
                const int result = mod->GetApp().OpenDocument(file.c_str(), &opened, nullptr, 0, kGivenIdKind, kSlidesId);
                step = next;
                std::printf("slides opened %d\n", result);
            }
        }
    }

    // An attendee taking steps: its page view's pixels once the whole document shows page 1,
    // then what the pointers of page 1 change in them.
    void AttendeeStep(CPDDocument* held) {
        CDvViewBase* view = PDGetDvApp()->GetPageView();
        if (!view || view->m_document != held || held->GetDisplayPageNumber() != 1) {
            return;
        }
        CPDPageObjectStore* store = held->FindPageObjectStore(1);
        const int marks = store ? store->GetLooseCount() : 0;
        if (!following) {
            // The user follows the presenter from the page shown: the host selects the slide.
            following = true;
            mod->GetApp().SelectSlide(static_cast<long>(held->GetDocumentId()), 1);
            return;
        }
        if (!settled) {
            // Settled: the page's annotations are there and the window, left to its own
            // repaints, showed the same pixels twice a while apart.
            if (!store || store->GetTableCount() == 0) {
                return;
            }
            if (settleFrom >= 0 && Elapsed(g_start) - settleFrom < kSettleMs) {
                return;
            }
            for (int i = 0; i < 20; ++i) {
                PumpWindows();
                Sleep(10);
            }
            std::vector<DWORD> now = WindowPixels(view->m_hWnd);
            settleFrom = Elapsed(g_start);
            if (now.empty() || now != painted) {
                painted = std::move(now);
                return;
            }
            settled = true;
            // What the page put on the window: the pixels unlike its top left corner.
            const size_t drawn = static_cast<size_t>(
                std::count_if(painted.begin(), painted.end(), [&](DWORD pixel) { return pixel != painted[0]; }));
            std::printf("painted %zu drawn %zu\n", painted.size(), drawn);
            seenMarks = marks;
            seenTableMarks = TableMarks(store);
            std::printf("page marks %d\n", seenTableMarks);
            return;
        }
        if (const int tableMarks = TableMarks(store); tableMarks != seenTableMarks) {
            seenTableMarks = tableMarks;
            std::printf("page marks %d\n", tableMarks);
        }
        if (marks == seenMarks) {
            return;
        }
        seenMarks = marks;
        // The window's own turns, as the host's loop gives them, and nothing else.
        for (int i = 0; i < 20; ++i) {
            PumpWindows();
            Sleep(10);
        }
        const std::vector<DWORD> now = WindowPixels(view->m_hWnd);
        size_t differ = 0;
        for (size_t i = 0; i < now.size() && i < painted.size(); ++i) {
            differ += now[i] != painted[i];
        }
        std::printf("marks %d differ %zu\n", marks, differ);
    }

    // An attendee: each time a shared document holds every page's data, with more pages than
    // before, when it did; and the page each shared document shows, when that changes.
    void ReportComplete() {
        CDvApp* app = PDGetDvApp();
        if (!app) {
            return;
        }
        for (CPDDocBase* base : app->GetDocuments()) {
            auto* held = dynamic_cast<CPDDocument*>(base);
            if (!held || held->GetDocumentId() == kDvWhiteboardId || held->GetPageCount() <= 0) {
                continue;
            }
            const DWORD id = static_cast<DWORD>(held->GetDocumentId());
            if (steps) {
                // The slides a show leaves out ("-") and those it shows ("s").
                std::string slides;
                for (int page = 0; page < held->GetPageCount(); ++page) {
                    slides += held->IsPageShown(page) ? "s" : "-";
                }
                if (shownSlides[id] != slides) {
                    shownSlides[id] = slides;
                    std::printf("slides %lx %s\n", static_cast<unsigned long>(id), slides.c_str());
                }
            }
            if (const int page = held->GetDisplayPageNumber(); shownPages[id] != page) {
                shownPages[id] = page;
                std::printf("showing %lx page %d\n", static_cast<unsigned long>(id), page);
            }
            if (held->GetPageEntryCount() < held->GetPageCount()) {
                continue;
            }
            bool all = true;
            for (int i = 0; i < held->GetPageEntryCount() && all; ++i) {
                all = held->GetPageEntry(i)->m_received != 0;
            }
            for (int i = 0; i < held->GetPendingTableCount() && all; ++i) {
                all = held->GetPendingTable(i)->received != 0;
            }
            if (!firstSeen) {
                firstSeen = true;
                std::printf("first pages %d at wall %lld\n", held->GetPageCount(), WallMs());
            }
            if (all && held->GetPageCount() > completePages) {
                completePages = held->GetPageCount();
                std::printf("complete %lx pages %d at wall %lld\n", static_cast<unsigned long>(held->GetDocumentId()),
                            held->GetPageCount(), WallMs());
                // What each page holds, for the test to compare with the document shared.
                std::string digests;
                for (int page = 0; page < held->GetPageCount(); ++page) {
                    digests += " " + PageBodyDigest(held, page);
                }
                std::printf("digests %lx%s\n", static_cast<unsigned long>(held->GetDocumentId()), digests.c_str());
            }
            if (all && steps) {
                AttendeeStep(held);
            }
        }
    }

    // The documents the viewer holds, with their pages and the page shown, and the other
    // participants its session lists.
    static void Report() {
        CDvApp* app = PDGetDvApp();
        if (!app) {
            return;
        }
        if (CDvRemoteView* session = app->GetRemoteView()) {
            std::printf("participants %d\n", session->GetParticipantCount());
        }
        for (CPDDocBase* base : app->GetDocuments()) {
            auto* held = dynamic_cast<CPDDocument*>(base);
            if (held && held->GetDocumentId() != kDvWhiteboardId) {
                std::string objects;
                for (int page = 0; page < held->GetPageCount(); ++page) {
                    int count = 0;
                    if (CPDPageObjectStore* store = held->FindPageObjectStore(page)) {
                        for (int t = 0; t < store->GetTableCount(); ++t) {
                            count += store->GetTable(static_cast<WORD>(t))->GetObjectCount();
                        }
                    }
                    objects += (page ? "," : "") + std::to_string(count);
                }
                std::printf("document %lx pages %d shown %d objects %s\n",
                            static_cast<unsigned long>(held->GetDocumentId()), held->GetPageCount(),
                            held->GetDisplayPageNumber(), objects.c_str());
            }
        }
    }

    const char* name;
    int conference;
    bool presenter;
    std::string document;
    bool steps = false;
    int step = 0;
    std::vector<DWORD> painted;
    int settleFrom = -1;
    int seenMarks = 0;
    int seenTableMarks = 0;
    bool erased = false;
    bool saved = false;
    bool following = false;
    bool settled = false;
    bool opened = false;
    int completePages = 0;
    std::map<DWORD, int> shownPages;
    std::map<DWORD, std::string> shownSlides;
    bool firstSeen = false;
    int turned = 0;
    bool wasReady = false;
    bool wentOut = false;
    int comebacks = 0;
    int nextTurn = 0;
    HWND parent = nullptr;
    std::unique_ptr<CPDMod> mod;
    int readyAt = -1;
};

// The longest turn of the message loop, in milliseconds: what the user waits at most.
int g_longestStep = 0;

// The file whose making has the host enrol its viewers again; none without "--enrol-again".
std::string g_enrolAgain;

bool Exists(const std::string& path) { return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
bool Told() { return Exists(g_until); }

void RunFor(int seconds, MeetingHost* meeting, const std::vector<Viewer*>& viewers) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && !Told()) {
        const Clock::time_point step = Clock::now();
        g_slowMessages.clear();
        PumpWindows();
        const int pumped = Elapsed(step);
        if (meeting) {
            meeting->Pump();
        }
        const bool again = Exists(g_enrolAgain) && DeleteFileA(g_enrolAgain.c_str());
        for (Viewer* viewer : viewers) {
            if (again) {
                viewer->Enroll(true);
            }
            viewer->Poll();
        }
        const int took = Elapsed(step);
        if (took >= 500) {
            // What made the user wait: the messages handled, then the host's own calls.
            std::printf("slow step %d at %d: messages %d%s\n", took, Elapsed(g_start), pumped,
                        g_slowMessages.c_str());
        }
        g_longestStep = std::max(g_longestStep, took);
        Sleep(5);
    }
}

int Usage() {
    std::fprintf(stderr, "usage: share_host viewer <log> <conference> <presenter> <seconds> [<document>] | meeting "
                         "<conference> <seconds> | together <log> <seconds>; viewer and meeting [--until <file>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The viewer is the library the host loads by name.
    void* library = dlopen("libdvcore.so", RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "libdvcore.so: %s\n", dlerror());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    for (int i = 2; i + 1 < argc; ++i) {
        if (mode == "viewer" && std::strcmp(argv[i], "--enrol-again") == 0) {
            g_enrolAgain = argv[i + 1];
            std::copy(argv + i + 2, argv + argc, argv + i);
            argc -= 2;
            break;
        }
    }
    if (mode != "together" && argc >= 4 && std::strcmp(argv[argc - 2], "--until") == 0) {
        g_until = argv[argc - 1];
        argc -= 2;
    }
    bool steps = false;
    if (argc >= 3 && std::strcmp(argv[argc - 1], "--steps") == 0) {
        steps = true;
        --argc;
    }
    g_start = Clock::now();
    if (mode == "meeting" && argc == 4) {
        MeetingHost meeting(std::atoi(argv[2]));
        if (!StartMeeting(meeting)) {
            std::printf("meeting failed\n");
            return 1;
        }
        std::printf("meeting registered\n");
        RunFor(std::atoi(argv[3]), &meeting, {});
        return 0;
    }
    if (mode == "viewer" && (argc == 6 || argc == 7)) {
        CPDMod::SetGlobalCallback(&HostCallback);
        int result = 0;
        {
            Viewer viewer("viewer", std::atoi(argv[3]), std::atoi(argv[4]) != 0);
            std::printf("viewer made in %d\n", Elapsed(g_start));
            if (argc == 7) {
                viewer.document = argv[6];
            }
            viewer.steps = steps;
            g_start = Clock::now();
            viewer.Enroll();
            // The presenter records the meeting from the start.
            if (steps && viewer.presenter) {
                std::printf("recording %ld\n", viewer.mod->GetApp().RvpDoCommand(0, 0, 0));
            }
            RunFor(std::atoi(argv[5]), nullptr, {&viewer});
            result = viewer.readyAt < 0 ? 3 : 0;
            Viewer::Report();
        }
        std::printf("longest step %d\n", g_longestStep);
        std::printf("documents %d\n", CountInFile(argv[2], "Sharing message 2 from node"));
        std::printf("received %d\n", CountInFile(argv[2], kReceivedTrace));
        std::printf("pages %d\n", CountInFile(argv[2], kPageTrace));
        CPDMod::SetGlobalCallback(nullptr);
        return result;
    }
    if (mode == "together" && argc == 4) {
        CPDMod::SetGlobalCallback(&HostCallback);
        MeetingHost meeting(8);
        if (!StartMeeting(meeting)) {
            std::printf("meeting failed\n");
            return 1;
        }
        {
            Viewer presenter("presenter", 8, true);
            Viewer attendee("attendee", 8, false);
            Viewer other("other", 9, false);
            g_start = Clock::now();
            presenter.Enroll();
            attendee.Enroll();
            other.Enroll();
            RunFor(std::atoi(argv[3]), &meeting, {&presenter, &attendee, &other});
        }
        std::printf("received %d\n", CountInFile(argv[2], kReceivedTrace));
        std::printf("pages %d\n", CountInFile(argv[2], kPageTrace));
        CPDMod::SetGlobalCallback(nullptr);
        return 0;
    }
    return Usage();
}
