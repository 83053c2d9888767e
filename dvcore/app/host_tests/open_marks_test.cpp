// What a host hears of documents opened with no frame shown, the share bits of a new tab,
// the mark of documents whose pages were imported from metafiles, and the popups a role
// change ends: all reached as the meeting client reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../import/tests/wmf_test_support.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../model/privileges.h"
#include "dv_app.h"
#include "frames.h"
#include "inch_bitmap.h"
#include "viewer_host_fixture.h"

namespace {

// Drives the viewer through the calls, events and messages its host uses and checks what comes
// back. The fixture installs a call-out that records the viewer's host calls in the test's list;
// tests clear the list just before the step they examine and then filter it by type and command.
// Other tests look at a document's import mark, or at which windows are left after a change of
// rights. The dialog tests do their work in a handler that runs while the modal dialog is up and
// reach their data through a global or statics.
constexpr int kOmPageLoaded = 10014;
constexpr int kOmDocumentAdded = 10200;

struct OmCall {
    int type;
    int command;
    DWORD_PTR value1;
    DWORD_PTR value2;
    std::string text;
    // Of (0, 1): the first member of the tab's record, valid during the call only.
    const void* tabRecordFirst;
};
// The call-out is a plain function and finds the running test's list through this pointer. The
// fixture owns the list and sets the pointer only between its SetUp and TearDown.
std::vector<OmCall>* g_omCalls = nullptr;

int OmRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_omCalls) {
        // Only (1, 67) is read as carrying text in value2. In other calls the value may be a plain
        // number, which must not be followed as a pointer. The text is copied now because the test
        // looks at it after the call has returned.
        std::string text = type == 1 && command == 67 && value2 ? reinterpret_cast<const char*>(value2) : "";
        const void* first = type == 0 && command == 1 && value1 ? *reinterpret_cast<const void* const*>(value1) : nullptr;
        // value1 and value2 are kept as raw numbers; if one was a pointer, it must not be followed
        // later.
        g_omCalls->push_back({type, command, value1, value2, text, first});
    }
    return 0;
}

void OmWriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A packed 2 x 2 DIB at 24 bits.
std::vector<BYTE> OmSmallDib() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<BYTE> dib(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
    // A row of two 24-bit pixels takes 6 bytes, padded to 8, so two rows add 16 bytes to the 40 of
    // the header: 56 in all. There is no colour table at this depth.
    dib.resize(dib.size() + 2 * 8, 0x40);
    return dib;
}

// Puts the 14-byte file header before a packed DIB. For OmSmallDib the total is 14 + 56 = 70 and
// the pixels start at 14 + 40 = 54. That offset counts no colour table, so it fits only DIBs
// without one.
std::vector<BYTE> OmBmpFile(const std::vector<BYTE>& dib) {
    std::vector<BYTE> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    const DWORD total = static_cast<DWORD>(14 + dib.size());
    const DWORD offset = 14 + sizeof(BITMAPINFOHEADER);
    // Copied bytewise because byte 2 is not aligned for a DWORD.
    std::memcpy(file.data() + 2, &total, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

// Listens to what the viewer tells its host while a test runs, and offers the tests ways to make
// files, filter the calls and send print messages.
class OpenMarks : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        // The list is in place before the call-out can use it, and both come after the base
        // set-up, so this list holds none of the calls made while the host starts.
        g_omCalls = &m_calls;
        SetHostCallOut(OmRecordCall);
    }
    void TearDown() override {
        // The call-out is taken away before the pointer is cleared and before the viewer shuts
        // down, so nothing from the shutdown is recorded.
        SetHostCallOut(nullptr);
        g_omCalls = nullptr;
        ViewerAppHost::TearDown();
    }

    // A document file of the given pages, titled "Slide A", "Slide B", ...
    std::string SaveTitledFile(const std::string& name, int pages) {
        const std::string path = m_folder + "/" + name;
        // A local document: it ends on return and only the file stays, so a later open has to read
        // the titles from disk.
        CPDDocument document(m_app);
        for (int index = 0; index < pages; ++index) {
            CPDPage* page = document.NewPage();
            // The letter follows the index: page 1 gets 'A' + 1, "Slide B".
            const std::u16string title = u"Slide " + std::u16string(1, static_cast<char16_t>(u'A' + index));
            page->SetTitle(title.c_str());
            document.SaveWorkingPage();
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }

    // Returns copies, so a result stays good after the test clears m_calls.
    std::vector<OmCall> CallsOf(int type, int command) const {
        std::vector<OmCall> found;
        for (const OmCall& call : m_calls) {
            if (call.type == type && call.command == command) {
                found.push_back(call);
            }
        }
        return found;
    }

    // The flags of the last (0, 1) for the document.
    long TabFlags(CPDDocBase* document) const {
        // Stays -1 when no tab call came for this document, which a plain tab's flags of 0 could
        // not show. The match is by pointer, not by text, because tests open the same path several
        // times.
        long flags = -1;
        for (const OmCall& call : CallsOf(0, 1)) {
            // The record's first member points to the document's path.
            if (call.tabRecordFirst == document->m_path) {
                flags = static_cast<long>(call.value2);
            }
        }
        return flags;
    }

    // Sends one print message as another program would. The command goes into bits 24 and up and
    // 0x52 stays below, so command 12 gives 0x0C000052. SendMessageA returns after the window has
    // handled it, so the payload need only live that long.
    void SendPrint(int command, const std::vector<BYTE>& payload) {
        COPYDATASTRUCT data{};
        data.dwData = (static_cast<ULONG_PTR>(command) << 24) | 0x52;
        data.cbData = static_cast<DWORD>(payload.size());
        data.lpData = payload.empty() ? nullptr : const_cast<BYTE*>(payload.data());
        SendMessageA(m_mod->GetHWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    std::vector<OmCall> m_calls;
};

// Opens the same file under each combination of online state and frame visibility, then sends the
// document-added and page-loaded events itself, so that the list holds only what those two events
// cause.
TEST_F(OpenMarks, AnOfflineOpenWithNoFrameShownTellsTheTabAndKeepsItsTitles) {
    const std::string path = SaveTitledFile("talk.kvf", 3);
    struct Case {
        const char* name;
        int online;
        bool shown;
        bool withoutFrame;
    };
    const Case cases[] = {
        {"offline_hidden", 0, false, true},
        {"offline_shown", 0, true, false},
        // Online the frames' state does not count.
        {"online_hidden", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both states are set before the open, because the open is what decides whether the mark
        // is set.
        m_app->GetContext().m_online = c.online;
        m_mod->Show(c.shown ? 1 : 0);
        // Makes sure that Show took effect; otherwise a case could pass or fail for the wrong
        // reason.
        ASSERT_EQ(IsWindowVisible(m_app->GetMainFrame()->m_hWnd) != FALSE, c.shown);
        m_calls.clear();
        const size_t before = m_app->GetDocuments().size();
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(m_app->IsOpenedWithoutFrame(), c.withoutFrame);
        // The tab as the main frame inserts it when the document is added.
        m_calls.clear();
        m_mod->GetApp().RouteEvent(kOmDocumentAdded, document->GetDocumentId());
        // A tab opened with no frame shown carries 4. That lies above the share bits 1 and 2, and
        // these documents are not shared, so the other cases give 0.
        EXPECT_EQ(TabFlags(document), c.withoutFrame ? 4 : 0);

        // A page loaded, as the frame tells the views: its title goes to the host unless
        // no frame was shown.
        m_app->SwitchToDocument(static_cast<DWORD>(document->GetDocumentId()), true);
        m_calls.clear();
        document->NotifyViews(nullptr, kOmPageLoaded, 1);
        const std::vector<OmCall> titles = CallsOf(1, 67);
        if (c.withoutFrame) {
            EXPECT_TRUE(titles.empty());
            EXPECT_TRUE(CallsOf(1, 65).empty());
        } else {
            ASSERT_EQ(titles.size(), 1u);
            // The number stays zero-based while the text counts from one: page 1 is announced as
            // "2: Slide B".
            EXPECT_EQ(titles[0].value1, 1u);
            EXPECT_EQ(titles[0].text, "2: Slide B");
            EXPECT_EQ(CallsOf(1, 65).size(), 1u);
            // A page past the document's is no title.
            m_calls.clear();
            // Three pages have the indexes 0 to 2, so the page count itself, 3, is the first index
            // past the end.
            document->NotifyViews(nullptr, kOmPageLoaded, document->GetPageCount());
            EXPECT_TRUE(CallsOf(1, 67).empty());
        }
    }
    // The next open with a frame shown ends it, offline too.
    m_app->GetContext().m_online = 0;
    m_mod->Show(0);
    // This hidden open sets the mark first; without it, the false after the next open would prove
    // nothing.
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    EXPECT_TRUE(m_app->IsOpenedWithoutFrame());
    m_mod->Show(1);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    EXPECT_FALSE(m_app->IsOpenedWithoutFrame());
    // The slide show's frame shown is a frame too.
    m_mod->Show(0);
    CDvFrame* full = m_app->GetFullScreenFrame();
    ASSERT_NE(full, nullptr);
    // The main frame stays hidden here, so only the full-screen frame can keep the mark off.
    ASSERT_TRUE(full->Create(m_mod->GetHWnd()));
    ShowWindow(full->m_hWnd, SW_SHOW);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    EXPECT_FALSE(m_app->IsOpenedWithoutFrame());
    // The frame's window still exists after this, so the mark coming back shows that visibility
    // counts, not existence.
    ShowWindow(full->m_hWnd, SW_HIDE);
    ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    EXPECT_TRUE(m_app->IsOpenedWithoutFrame());
}

TEST_F(OpenMarks, ANewTabCarriesTheDocumentsShareBits) {
    m_app->GetContext().m_online = 0;
    m_mod->Show(1);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must capture nothing.
        void (*share)(CPDDocBase&);
        long flags;
    };
    const Case cases[] = {
        {"never_shared", [](CPDDocBase&) {}, 0},
        {"shared", [](CPDDocBase& d) { d.State().SetShareFlags(true); }, 3},
        // Unsharing keeps the second bit: the document has been shared.
        {"shared_before",
         [](CPDDocBase& d) {
             d.State().SetShareFlags(true);
             d.State().SetShareFlags(false);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDDocument* document = m_app->CreateNamedDocument("", false, c.name, nullptr, true, 0, true);
        ASSERT_NE(document, nullptr);
        // The bits are set before the event, as the tab takes its flags when the document is
        // added. Sharing sets 1 and 2, which makes 3; unsharing clears 1 and leaves 2.
        c.share(*document);
        m_calls.clear();
        m_mod->GetApp().RouteEvent(kOmDocumentAdded, document->GetDocumentId());
        EXPECT_EQ(TabFlags(document), c.flags);
    }
}

// Brings metafile and other pages in by three ways, opened files, printed jobs and a paste, and
// checks that only the metafiles mark the document.
TEST_F(OpenMarks, MetafilePagesMarkTheirDocumentAsImported) {
    OmWriteFile(m_folder + "/figure.emf", RedFigureEmf());
    OmWriteFile(m_folder + "/picture.bmp", OmBmpFile(OmSmallDib()));
    const std::string saved = m_folder + "/saved.kvf";
    {
        // This document ends with the block, so the later open takes the pages from the file and
        // not from this object.
        CPDDocument document(m_app);
        document.NewPage();
        document.SaveWorkingPage();
        ASSERT_TRUE(document.SaveFile(saved.c_str(), 0));
    }
    // A Windows metafile's page is not played as an enhanced one; the open marks it all the same.
    OmWriteFile(m_folder + "/box.wmf", TestWmf(RECT{0, 0, 1440, 1440}, 1440).Rec(0x041B, {700, 900, 100, 200}).Finish());
    m_app->GetContext().m_online = 0;
    struct Case {
        const char* file;
        bool marked;
    };
    for (const Case& c : {Case{"figure.emf", true}, Case{"box.wmf", true}, Case{"picture.bmp", false},
                          Case{"saved.kvf", false}}) {
        SCOPED_TRACE(c.file);
        const std::string path = m_folder + "/" + c.file;
        const size_t before = m_app->GetDocuments().size();
        ASSERT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        // One document more than before shows that the last in the list is the one just opened.
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->HasImportedPages(), c.marked);
    }

    // Printed jobs: a metafile page marks the job's document, a bitmap page does not.
    struct Job {
        int command;
        std::vector<BYTE> page;
        bool marked;
    };
    // Command 12 carries a metafile and 14 a packed DIB, without the file header that the opened
    // bitmap needs.
    for (const Job& job : {Job{12, RedFigureEmf(), true}, Job{14, OmSmallDib(), false}}) {
        SCOPED_TRACE(job.command);
        const size_t before = m_app->GetDocuments().size();
        // Starting the job already adds its document, so it can be picked up before a page has
        // arrived.
        SendPrint(10, {});
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        SendPrint(job.command, job.page);
        SendPrint(11, {});
        EXPECT_EQ(document->GetPageCount(), 1);
        EXPECT_EQ(document->HasImportedPages(), job.marked);
    }

    // A pasted metafile is a metafile page too.
    const std::vector<BYTE> emf = RedFigureEmf();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // After this the clipboard owns the metafile handle, so the test must not delete it.
    ASSERT_NE(SetClipboardData(CF_ENHMETAFILE, SetEnhMetaFileBits(static_cast<UINT>(emf.size()), emf.data())), nullptr);
    CloseClipboard();
    auto* active = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(active, nullptr);
    // The last document comes from the bitmap job and holds one unmarked page, so a mark found
    // after the paste can only come from the pasted page.
    auto* bitmapOnly = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_FALSE(bitmapOnly->HasImportedPages());
    m_app->SwitchToDocument(static_cast<DWORD>(bitmapOnly->GetDocumentId()), true);
    ASSERT_EQ(m_app->GetActiveDocument(), bitmapOnly);
    m_mod->GetApp().NewPastePage();
    EXPECT_EQ(bitmapOnly->GetPageCount(), 2);
    EXPECT_TRUE(bitmapOnly->HasImportedPages());
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard is shared state; emptying it keeps the metafile from later tests.
    EmptyClipboard();
    CloseClipboard();
}

// Answers TRUE to WM_INITDIALOG, so the system sets the focus, and FALSE to the rest. It never
// ends the dialog itself, so the dialog's result shows who else did.
INT_PTR CALLBACK OmPlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The windows a host may have open beside a modal dialog of the viewer.
struct OmWindows {
    HWND modeless = nullptr;
    HWND hidden = nullptr;
    HWND child = nullptr;
    HWND elsewhere = nullptr;
    HWND stranger = nullptr;
    void Make(HWND container) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        // A visible popup owned by the container, the one kind in this set that a withdrawn right
        // ends. The next two each differ in one point: one is not visible, the other is a child
        // window.
        modeless = CreateWindowExA(0, "STATIC", "modeless", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, container, nullptr,
                                   instance, nullptr);
        hidden = CreateWindowExA(0, "STATIC", "hidden", WS_POPUP, 0, 0, 40, 40, container, nullptr, instance, nullptr);
        child = CreateWindowExA(0, "STATIC", "child", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, container, nullptr, instance,
                                nullptr);
        // Made before the popup below because it is that popup's owner.
        stranger = CreateWindowExA(0, "STATIC", "stranger", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                                   instance, nullptr);
        // A popup of another window is not the container's.
        elsewhere = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, stranger, nullptr,
                                    instance, nullptr);
    }
    void Destroy() {
        // The viewer may have ended some of these already, so each handle is asked about first.
        // The owner comes last, since destroying it takes its popup along.
        for (HWND window : {modeless, hidden, child, elsewhere, stranger}) {
            if (window && IsWindow(window)) {
                DestroyWindow(window);
            }
        }
    }
};

// Carries one case into the modal handler and its findings back out, because the handler captures
// nothing and reaches it through g_omRun. The findings must be taken inside the handler, before
// the test destroys the windows.
struct OmDialogRun {
    CPDMod* mod = nullptr;
    CDvApp* app = nullptr;
    HWND container = nullptr;
    DWORD attendee = 0;
    OmWindows windows;
    bool modelessLeft = false;
    bool hiddenLeft = false;
    bool childLeft = false;
    bool elsewhereLeft = false;
    // A dialog ended is left for its loop to destroy, out of sight.
    bool dialogKept = false;
    bool dialogShown = false;
};
// Points at a run on the test's stack, so it is cleared as soon as the dialog has returned.
OmDialogRun* g_omRun = nullptr;

// Changes the attendee's rights while a modal dialog is up. 0x4 lacks the open right, so the
// dialog and the visible popup end; 0x5 is 4 + 1 and has it, so everything stays.
TEST_F(OpenMarks, AWithdrawnOpenRightEndsTheContainersPopupsAndNothingElse) {
    HMODULE resources = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(m_app->CreateNamedDocument("", false, "tab", nullptr, true, 0, true), nullptr);
    HWND container = m_app->m_hostContainer;
    ASSERT_NE(container, nullptr);
    struct Case {
        DWORD attendee;
        bool ended;
    };
    // Without the open right (1) the viewer ends what is open over the container.
    for (const Case& c : {Case{0x4, true}, Case{0x5, false}}) {
        SCOPED_TRACE(c.attendee);
        // The case before has changed the privileges, so each one starts from the same state.
        PDSetPrivilege(0, kPDPrivilegeAll, 0);
        OmDialogRun run;
        run.mod = m_mod.get();
        run.app = m_app;
        run.container = container;
        run.attendee = c.attendee;
        g_omRun = &run;
        // The handler runs while DialogBoxParamA is still waiting, which is the only time the
        // rights can change with the dialog open.
        pd::user::setModalDialogHandler([](HWND dialog) {
            OmDialogRun& r = *g_omRun;
            r.windows.Make(r.container);
            r.mod->GetApp().SetSessionCtrlInfo(0x3, r.attendee);
            r.modelessLeft = IsWindow(r.windows.modeless) != FALSE;
            r.hiddenLeft = IsWindow(r.windows.hidden) != FALSE;
            r.childLeft = IsWindow(r.windows.child) != FALSE;
            r.elsewhereLeft = IsWindow(r.windows.elsewhere) != FALSE;
            r.dialogKept = IsWindow(dialog) != FALSE;
            r.dialogShown = IsWindowVisible(dialog) != FALSE;
            // A dialog the viewer ended is already out of sight. One still shown has to be ended
            // here, or its loop would never return; the 7 tells this end from the viewer's 0.
            if (IsWindowVisible(dialog)) {
                EndDialog(dialog, 7);
            }
        });
        // Dialog 52 has the modal frame: it is ended with 0, not destroyed.
        const INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(52), container, OmPlainDialog, 0);
        pd::user::setModalDialogHandler(nullptr);
        g_omRun = nullptr;
        EXPECT_EQ(result, c.ended ? 0 : 7);
        EXPECT_TRUE(run.dialogKept);
        EXPECT_EQ(run.dialogShown, !c.ended);
        EXPECT_EQ(run.modelessLeft, !c.ended);
        EXPECT_TRUE(run.hiddenLeft);
        EXPECT_TRUE(run.childLeft);
        EXPECT_TRUE(run.elsewhereLeft);
        run.windows.Destroy();
    }
    // With no modal dialog over the container the same change ends nothing.
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    OmWindows windows;
    windows.Make(container);
    // The same change as in the first case, with the missing dialog as the only difference, so the
    // popup that ended there stays here.
    m_mod->GetApp().SetSessionCtrlInfo(0x3, 0x4);
    EXPECT_TRUE(IsWindow(windows.modeless));
    windows.Destroy();
    FreeLibrary(resources);
}

TEST_F(OpenMarks, WithoutTheAllFlagOnlyTheWindowGivenIsEnded) {
    HMODULE resources = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(resources, nullptr);
    // Statics because the handler captures nothing. They point at locals of this test, so they
    // hold only while the dialog runs.
    static OmWindows* s_windows = nullptr;
    static CDvApp* s_app = nullptr;
    static bool s_modelessGone = false;
    static bool s_othersLeft = false;
    static bool s_childLeft = false;
    OmWindows windows;
    s_windows = &windows;
    s_app = m_app;
    HWND container = m_app->m_hostContainer;
    windows.Make(container);
    // Of the same kind as the modeless popup, so it would go too if the call ended more than the
    // window it was given.
    HWND second = CreateWindowExA(0, "STATIC", "second", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, container, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    static HWND s_second = nullptr;
    s_second = second;
    pd::user::setModalDialogHandler([](HWND dialog) {
        s_app->CloseDialogs(s_windows->modeless, false);
        // A child window stays even when it is the very window given.
        s_app->CloseDialogs(s_windows->child, false);
        s_modelessGone = !IsWindow(s_windows->modeless);
        s_childLeft = IsWindow(s_windows->child) != FALSE;
        s_othersLeft = IsWindow(s_second) && IsWindowVisible(dialog);
        // The dialog must still be open here. Had a call above ended it, the result below would
        // not be 7.
        EndDialog(dialog, 7);
    });
    EXPECT_EQ(DialogBoxParamA(resources, MAKEINTRESOURCEA(52), container, OmPlainDialog, 0), 7);
    pd::user::setModalDialogHandler(nullptr);
    EXPECT_TRUE(s_modelessGone);
    EXPECT_TRUE(s_childLeft);
    EXPECT_TRUE(s_othersLeft);
    // Skips the modeless popup, which is gone by now. The second popup is not part of the set and
    // is destroyed on its own.
    windows.Destroy();
    DestroyWindow(second);
    FreeLibrary(resources);
}

}  // namespace
