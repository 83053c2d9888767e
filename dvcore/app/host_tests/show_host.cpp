// A meeting client in miniature that runs a slide show: it loads the viewer library, creates
// one viewer in a window of its own, enrols it in a conference and runs its message loop.
// The presenter opens a document once ready, starts the show through the host's call and
// ends it again; every viewer reports on standard output when its own show window comes and
// goes, with the document and page it shows.
//
//   show_host viewer <log> <conference> <presenter 0|1> <seconds> [<document> <start> <end>]
//     The presenter shares the document once ready, starts the show once the file <start>
//     exists and ends it once the file <end> exists (the test makes them when the attendee
//     holds the document and shows the show); it stops a second after the end. An attendee
//     reports the shared document it holds, and stops half a second after its show went.
//   <log> is the log file the registry names before the program starts.
#include <dlfcn.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dv_app.h"
#include "host_program.h"
#include "pd_mod.h"
#include "../document/document.h"
#include "../../../samples/meeting_host.h"

namespace {

using ShowClock = std::chrono::steady_clock;

constexpr char kShowParentClass[] = "ShowHostParent";
constexpr int kShowEnrollKey = 7;
// How long a viewer runs on once its part is done.
constexpr int kPresenterAfterMs = 1000;
constexpr int kAttendeeAfterMs = 500;

bool ShowFileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void ShowPumpWindows() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class ShowViewer {
public:
    ShowViewer(int conference, bool presenter) : m_conference(conference), m_presenter(presenter) {
        m_parent = host_program::MakeParent(kShowParentClass, 640, 480);
        m_mod = std::make_unique<CPDMod>();
        m_mod->NewInstance(m_parent);
        if (presenter) {
            m_mod->GetApp().SetPresenter(1);
        }
    }
    ~ShowViewer() {
        m_mod->DestroyWindow();
        m_mod.reset();
        DestroyWindow(m_parent);
    }
    void Enroll() {
        std::u16string key = host_program::Wide(std::to_string(kShowEnrollKey));
        std::u16string enrollId = host_program::Wide(std::to_string(1000 + m_conference));
        std::u16string empty;
        m_mod->SessionEnroll3(host_program::Text(key), m_conference, kMeetingConferenceKey, host_program::Text(enrollId),
                              host_program::Text(empty), host_program::Text(empty));
    }

    void Poll() {
        long ready = 0;
        m_mod->PDEscapeParameter(101, 0, 0, nullptr, 0, &ready);
        if (ready && !m_ready) {
            m_ready = true;
            std::printf("ready at wall %lld\n", host_program::WallMs());
        }
        ReportShow();
        if (!m_presenter) {
            ReportHeld();
            return;
        }
        if (!m_ready || m_document.empty()) {
            return;
        }
        if (m_shared == 0) {
            CPDDoc* opened = nullptr;
            std::printf("opened %d\n", m_mod->GetApp().OpenDocument(m_document.c_str(), &opened, nullptr, 0, 0, 0));
            if (auto* document = reinterpret_cast<CPDDocBase*>(opened)) {
                m_shared = static_cast<DWORD>(document->GetDocumentId());
                std::printf("shared %lx\n", static_cast<unsigned long>(m_shared));
                m_mod->GetApp().SwitchDocument(m_shared, 1);
            }
            return;
        }
        if (m_stage == 0 && ShowFileExists(m_start)) {
            m_stage = 1;
            // The user's command of the host: the show starts. The time is the command's, taken
            // before it: what the command makes happen, here or elsewhere, comes after it.
            const long long at = host_program::WallMs();
            m_mod->GetApp().SetAnnotationState(0, 0);
            std::printf("show started at wall %lld\n", at);
        } else if (m_stage == 1 && ShowFileExists(m_end)) {
            m_stage = 2;
            const long long at = host_program::WallMs();
            m_mod->GetApp().SelectViewMode(static_cast<long>(m_shared), PD_VIEW_NORMAL, 0);
            std::printf("show ended at wall %lld\n", at);
            m_doneAt = ShowClock::now();
        }
    }

    // Done: the presenter a while after the end, the attendee a while after its show went.
    bool Done() const {
        return m_doneAt != ShowClock::time_point{} &&
               host_program::Elapsed(m_doneAt) >= (m_presenter ? kPresenterAfterMs : kAttendeeAfterMs);
    }

    // An attendee: once, the shared document it holds with its first page.
    void ReportHeld() {
        CDvApp* app = PDGetDvApp();
        if (m_held || !app) {
            return;
        }
        for (CPDDocBase* base : app->GetDocuments()) {
            auto* held = dynamic_cast<CPDDocument*>(base);
            if (held && held->GetDocumentId() != kDvWhiteboardId && held->GetPageCount() > 0 &&
                held->GetPageEntryCount() > 0) {
                m_held = true;
                std::printf("holds %lx\n", static_cast<unsigned long>(held->GetDocumentId()));
                return;
            }
        }
    }

    // The viewer's own show window as the host sees it: when it comes, with the document and
    // page it shows and its size, and when it goes.
    void ReportShow() {
        HWND show = m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN);
        const bool showing = show && IsWindowVisible(show);
        if (showing == m_showing) {
            return;
        }
        m_showing = showing;
        if (!showing) {
            std::printf("show off at wall %lld\n", host_program::WallMs());
            if (!m_presenter) {
                m_doneAt = ShowClock::now();
            }
            return;
        }
        CDvApp* app = PDGetDvApp();
        auto* active = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
        RECT frame{};
        GetWindowRect(GetAncestor(show, GA_ROOT), &frame);
        std::printf("show on at wall %lld document %lx page %d width %ld presentation %d\n", host_program::WallMs(),
                    active ? static_cast<unsigned long>(active->GetDocumentId()) : 0UL,
                    active ? active->GetDisplayPageNumber() : -1, static_cast<long>(frame.right - frame.left),
                    app ? app->GetContext().m_presentationMode : -1);
    }

    std::string m_document;
    std::string m_start;
    std::string m_end;

private:
    int m_conference;
    bool m_presenter;
    bool m_ready = false;
    bool m_showing = false;
    bool m_held = false;
    ShowClock::time_point m_doneAt{};
    DWORD m_shared = 0;
    int m_stage = 0;
    HWND m_parent = nullptr;
    std::unique_ptr<CPDMod> m_mod;
};

int ShowUsage() {
    std::fprintf(stderr, "usage: show_host viewer <log> <conference> <presenter> <seconds> [<document> <start> <end>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    void* library = dlopen("libdvcore.so", RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "libdvcore.so: %s\n", dlerror());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "viewer" || (argc != 6 && argc != 9)) {
        return ShowUsage();
    }
    int result = 0;
    {
        ShowViewer viewer(std::atoi(argv[3]), std::atoi(argv[4]) != 0);
        if (argc == 9) {
            viewer.m_document = argv[6];
            viewer.m_start = argv[7];
            viewer.m_end = argv[8];
        }
        viewer.Enroll();
        const auto end = ShowClock::now() + std::chrono::seconds(std::atoi(argv[5]));
        while (ShowClock::now() < end && !viewer.Done()) {
            ShowPumpWindows();
            viewer.Poll();
            Sleep(5);
        }
    }
    std::printf("done\n");
    return result;
}
