// Two meeting clients sharing a document, each in its own process over the sharing engine:
// a host program that loads the viewer library, enrols a viewer in a conference and runs
// its message loop. The presenter opens a document, turns to its third page and draws a
// rectangle on it with the annotation tool; the attendee follows. Each renders the pages of
// the document it shows to PNG files when it stops. A third role stands in for the
// meeting's host participant, which the viewers' sessions wait for.
//   share_demo meeting <conference> <seconds>
//   share_demo presenter <conference> <document.kvf> <pictures> <seconds>   (starts on a line on stdin)
//   share_demo attendee <conference> <pictures> <seconds>   (stops early when stdin closes)
#include <poll.h>
#include <unistd.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/app/tool_set.h"
#include "../dvcore/document/view_base.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/model/object_table.h"
#include "document_check.h"
#include "meeting_host.h"
#include "page_canvas.h"

namespace {

using DemoClock = std::chrono::steady_clock;

constexpr char kDemoParentClass[] = "ShareDemoParent";
constexpr int kDemoEnrollKey = 7;
// The page the presenter turns to (the third) and the rectangle tool it draws with.
constexpr int kDemoPage = 2;
constexpr int kDemoRectangleTool = 7;
// Time the presenter leaves between its steps, so that each reaches the attendee as the
// user's would.
constexpr int kDemoStepMs = 600;

int DemoElapsedMs(DemoClock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(DemoClock::now() - since).count());
}

std::u16string DemoWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
unsigned short* DemoText(std::u16string& text) { return reinterpret_cast<unsigned short*>(text.data()); }

void DemoPumpWindows() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND DemoMakeParent() {
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kDemoParentClass, &cls)) {
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = kDemoParentClass;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, kDemoParentClass, "meeting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// What standard input brought: the script's sign to go on (a line) or to stop (its end).
enum class DemoInput { kNothing, kLine, kClosed };
DemoInput DemoReadInput() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) {
        return DemoInput::kNothing;
    }
    char buffer[64];
    return read(STDIN_FILENO, buffer, sizeof buffer) <= 0 ? DemoInput::kClosed : DemoInput::kLine;
}

// The viewer as the meeting client holds it: a control in a window of the client's own.
class DemoViewer {
public:
    DemoViewer(int conference, bool presenter) : m_conference(conference) {
        m_parent = DemoMakeParent();
        m_mod = std::make_unique<CPDMod>();
        m_mod->NewInstance(m_parent);
        if (presenter) {
            m_mod->GetApp().SetPresenter(1);
        }
    }
    ~DemoViewer() {
        m_mod->DestroyWindow();
        m_mod.reset();
        DestroyWindow(m_parent);
    }
    DemoViewer(const DemoViewer&) = delete;
    DemoViewer& operator=(const DemoViewer&) = delete;

    void Enroll() {
        std::u16string key = DemoWide(std::to_string(kDemoEnrollKey));
        std::u16string enrollId = DemoWide(std::to_string(1000 + m_conference));
        std::u16string empty;
        m_mod->SessionEnroll3(DemoText(key), m_conference, kMeetingConferenceKey, DemoText(enrollId),
                              DemoText(empty), DemoText(empty));
    }
    // Escape 101: whether the session is ready.
    bool Ready() {
        long ready = 0;
        m_mod->PDEscapeParameter(101, 0, 0, nullptr, 0, &ready);
        return ready != 0;
    }
    bool Open(const char* path) {
        CPDDoc* document = nullptr;
        if (m_mod->GetApp().OpenDocument(path, &document, nullptr, 0, 0, 0) == 0 || !document) {
            return false;
        }
        m_opened = dynamic_cast<CPDDocument*>(reinterpret_cast<CPDDocBase*>(document));
        // The meeting client shows the new document's tab.
        if (m_opened) {
            m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(m_opened->GetDocumentId()), 1);
        }
        CPDDocument* shown = Shown();
        std::printf("opened %08x (%d pages); shown %08x\n", m_opened ? static_cast<unsigned>(m_opened->GetDocumentId()) : 0u,
                    m_opened ? m_opened->GetPageCount() : -1, shown ? static_cast<unsigned>(shown->GetDocumentId()) : 0u);
        return m_opened != nullptr;
    }
    CPDDocument* Shown() const {
        CDvApp* app = PDGetDvApp();
        return app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
    }
    bool TurnTo(int page) {
        CPDDocument* document = Shown();
        if (!document || page >= document->GetPageCount()) {
            return false;
        }
        document->ShowPage(page, true);
        return true;
    }
    // A drag with the rectangle tool across the page view, as the mouse makes it.
    bool DrawRectangle() {
        CDvApp* app = PDGetDvApp();
        CDvViewBase* view = app ? app->GetPageView() : nullptr;
        if (!view || !view->m_hWnd || !app->GetToolSet().SelectTool(kDemoRectangleTool)) {
            return false;
        }
        const POINT path[] = {{60, 50}, {120, 90}, {180, 130}, {220, 160}};
        const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP};
        for (size_t i = 0; i < sizeof path / sizeof path[0]; ++i) {
            POINT screen = path[i];
            ClientToScreen(view->m_hWnd, &screen);
            SetCursorPos(screen.x, screen.y);
            const WPARAM buttons = messages[i] == WM_LBUTTONUP ? 0 : MK_LBUTTON;
            SendMessageA(view->m_hWnd, messages[i], buttons, static_cast<LPARAM>((path[i].y << 16) | path[i].x));
            DemoPumpWindows();
        }
        app->GetToolSet().SelectNone();
        return true;
    }
    // Every page of the shown document with its annotations, as page-NN.png.
    int RenderPages(const std::string& folder) {
        CPDDocument* document = Shown();
        if (!document || document->GetPageCount() <= 0) {
            std::fprintf(stderr, "share_demo: no document with pages is shown\n");
            return 1;
        }
        if (const char* problem = OutputFolderProblem(folder)) {
            std::fprintf(stderr, "share_demo: cannot write the pictures to %s: %s\n", folder.c_str(), problem);
            return 1;
        }
        int failures = 0;
        int annotated = 0;
        for (int i = 0; i < document->GetPageCount(); ++i) {
            CPDPage* page = document->LoadPage(i, false);
            PageCanvas canvas(page ? page->GetWidth() : 1, page ? page->GetHeight() : 1);
            char name[32];
            std::snprintf(name, sizeof name, "/page-%02d.png", i + 1);
            std::string error;
            if (!page || !canvas.Render(*document, *page)) {
                std::fprintf(stderr, "share_demo: page %d could not be rendered\n", i + 1);
                ++failures;
            } else if (!canvas.WritePng(folder + name, &error)) {
                std::fprintf(stderr, "share_demo: page %d could not be written to %s%s: %s\n", i + 1, folder.c_str(),
                             name, error.c_str());
                ++failures;
            }
            if (CPDPageObjectStore* store = document->FindPageObjectStore(i)) {
                for (WORD t = 0; t < store->GetTableCount(); ++t) {
                    CPDObjectTable* table = store->GetTable(t);
                    annotated += table ? static_cast<int>(table->GetObjectCount()) : 0;
                }
            }
        }
        std::printf("document %08x: %d pages, %d annotations, in %s\n",
                    static_cast<unsigned>(document->GetDocumentId()), document->GetPageCount(), annotated,
                    folder.c_str());
        return failures == 0 && document->GetPageCount() > 0 ? 0 : 1;
    }

private:
    int m_conference;
    HWND m_parent = nullptr;
    std::unique_ptr<CPDMod> m_mod;
    CPDDocument* m_opened = nullptr;
};

bool DemoWaitReady(DemoViewer& viewer, int limitMs) {
    const auto start = DemoClock::now();
    while (!viewer.Ready()) {
        if (DemoElapsedMs(start) > limitMs) {
            return false;
        }
        DemoPumpWindows();
        Sleep(5);
    }
    return true;
}

// Runs the message loop for the time, or until standard input brings what is awaited.
bool DemoRunFor(int ms, DemoInput until = DemoInput::kNothing) {
    const auto start = DemoClock::now();
    while (DemoElapsedMs(start) < ms) {
        const DemoInput input = until == DemoInput::kNothing ? DemoInput::kNothing : DemoReadInput();
        if (input != DemoInput::kNothing && (input == until || input == DemoInput::kClosed)) {
            return input == until;
        }
        DemoPumpWindows();
        Sleep(5);
    }
    return false;
}

int DemoUsage() {
    std::fprintf(stderr, "usage: share_demo meeting <conference> <seconds> | presenter <conference> <document> "
                         "<pictures> <seconds> | attendee <conference> <pictures> <seconds>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "meeting" && argc == 4) {
        MeetingHost meeting(std::atoi(argv[2]));
        if (!StartMeeting(meeting)) {
            std::printf("meeting failed\n");
            return 1;
        }
        std::printf("meeting registered\n");
        const auto end = DemoClock::now() + std::chrono::seconds(std::atoi(argv[3]));
        while (DemoClock::now() < end && DemoReadInput() != DemoInput::kClosed) {
            meeting.Pump();
            Sleep(5);
        }
        return 0;
    }
    const bool presenter = role == "presenter" && argc == 6;
    if (!presenter && !(role == "attendee" && argc == 5)) {
        return DemoUsage();
    }
    const int conference = std::atoi(argv[2]);
    const std::string pictures = argv[presenter ? 4 : 3];
    const int seconds = std::atoi(argv[presenter ? 5 : 4]);
    int result = 0;
    {
        DemoViewer viewer(conference, presenter);
        viewer.Enroll();
        if (!DemoWaitReady(viewer, seconds * 1000)) {
            std::printf("%s: the session never became ready\n", role.c_str());
            return 3;
        }
        std::printf("%s ready\n", role.c_str());
        if (presenter) {
            // The attendee's session is ready too once the script says so.
            if (!DemoRunFor(seconds * 1000, DemoInput::kLine)) {
                std::printf("presenter: no sign to start\n");
                return 1;
            }
            if (!viewer.Open(argv[3])) {
                const char* refused = DocumentRefusal(argv[3]);
                std::printf("presenter: cannot open %s%s%s\n", argv[3], refused ? ": it is " : "", refused ? refused : "");
                return 1;
            }
            DemoRunFor(kDemoStepMs);
            if (!viewer.TurnTo(kDemoPage)) {
                std::printf("presenter: cannot turn to page %d\n", kDemoPage + 1);
                return 1;
            }
            DemoRunFor(kDemoStepMs);
            if (!viewer.DrawRectangle()) {
                std::printf("presenter: cannot draw\n");
                return 1;
            }
            DemoRunFor(kDemoStepMs);
            std::printf("presenter done\n");
        } else {
            DemoRunFor(seconds * 1000, DemoInput::kClosed);
        }
        result = viewer.RenderPages(pictures);
    }
    return result;
}
