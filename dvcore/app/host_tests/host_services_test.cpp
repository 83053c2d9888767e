// The application's host services: face character sets, masked bitmap blits, the
// information page, the conversion progress window, result handles and the two-stage open.
#include <gtest/gtest.h>

#include <mborvui6.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../document/document.h"
#include "../model/memory.h"
#include "../model/privileges.h"
#include "convert_progress.h"
#include "dv_app.h"
#include "dv_dialog.h"
#include "gdi_helpers.h"
#include "host_services.h"
#include "result_handles.h"
#include "viewer_host_fixture.h"

namespace {

TEST(HostFaces, JapaneseGothicFacesNeedNoEnumeration) {
    CDvFaceCharsets faces;
    const char dbcsA5[] = "\xA3\xCD\xA3\xD3\x20\xA3\xD0\xA5\xB4\xA5\xB7\xA5\xC3\xA5\xAF";
    const char dbcsAB[] = "\xA3\xCD\xA3\xD3\x20\xA3\xD0\xAB\xB4\xAB\xB7\xAB\xC3\xAB\xAF";
    EXPECT_EQ(faces.GetFaceCharset("MS PGothic", 0), 128);
    EXPECT_EQ(faces.GetFaceCharset(dbcsA5, 0), 128);
    EXPECT_EQ(faces.GetFaceCharset(dbcsAB, 1), 128);
    EXPECT_EQ(faces.GetFaceCharset(nullptr, 0), 1);
    EXPECT_EQ(faces.GetEnumerationCount(), 0);
    // "MS Gothic" is another face: it is enumerated.
    faces.GetFaceCharset("MS Gothic", 0);
    EXPECT_GT(faces.GetEnumerationCount(), 0);
}

TEST(HostFaces, MissingFaceTakesTheFirstFontOfTheSetAndIsCached) {
    CDvFaceCharsets faces;
    EXPECT_EQ(faces.GetFaceCharset("No Such Face 12345", 0), 0);
    const int enumerated = faces.GetEnumerationCount();
    EXPECT_EQ(enumerated, 2);  // the face in any set, then every face of set 0
    EXPECT_EQ(faces.GetFaceCharset("No Such Face 12345", 0), 0);
    EXPECT_EQ(faces.GetEnumerationCount(), enumerated);
    EXPECT_TRUE(faces.IsFontInstalled("DejaVu Sans"));
    EXPECT_FALSE(faces.IsFontInstalled("dejavu sans"));  // case counts
    EXPECT_FALSE(faces.IsFontInstalled("No Such Face 12345"));
}

// Faces answer the set they are enumerated in first; a face not installed answers the set of
// the first face that serves the requested one.
TEST(HostFaces, AFaceAnswersItsFirstSetAndAMissingFaceTheRequestedSetWhereAFaceServesIt) {
    CDvFaceCharsets faces;
    const struct {
        const char* face;
        int requested;
        int answer;
    } cases[] = {
        {"WenQuanYi Zen Hei", 0, 134},  // its character map is GB2312's
        {"DejaVu Sans", 177, 0},        // Western first, whatever is asked
        {"No Such Face 12345", 177, 177},
        {"No Such Face 12345", 134, 134},
        {"No Such Face 12345", 222, 255},  // no face serves Thai
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.face) + " " + std::to_string(k.requested));
        EXPECT_EQ(faces.GetFaceCharset(k.face, k.requested), k.answer);
    }
}

// A 20 x 20 picture: red on the left half, the transparent magenta on the right.
HBITMAP HalfRedBitmap() {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT left{0, 0, 10, 20}, right{10, 0, 20, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &left, red);
    FillRect(dc, &right, magenta);
    DeleteObject(red);
    DeleteObject(magenta);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

TEST(HostGdi, TransparentBlitUnderTwoToOneMappingKeepsItsDeviceSize) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(100, 100, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
    // Two device pixels a logical unit: 20 device pixels are 10 logical units.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    HBITMAP picture = HalfRedBitmap();
    DrawTransparentBitmap(dc, 5, 5, 20, 20, picture, 0, 0, RGB(255, 0, 255));
    SetMapMode(dc, MM_TEXT);
    const struct {
        int x, y;
        COLORREF colour;
    } probes[] = {
        {10, 10, RGB(255, 0, 0)}, {19, 29, RGB(255, 0, 0)},  // the red half, at device 10 to 19
        {20, 15, RGB(0, 0, 0)},   {29, 29, RGB(0, 0, 0)},    // the transparent half keeps the ground
        {9, 15, RGB(0, 0, 0)},    {15, 30, RGB(0, 0, 0)},    // nothing outside 20 x 20 device pixels
        {35, 15, RGB(0, 0, 0)},
    };
    for (const auto& probe : probes) {
        EXPECT_EQ(GetPixel(dc, probe.x, probe.y) & 0xFFFFFF, probe.colour) << probe.x << "," << probe.y;
    }
    // Disabled: the shape grey at the place, white one pixel down and right.
    PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
    DrawDisabledBitmap(dc, 40, 40, 20, 20, picture, 0, 0, RGB(255, 0, 255));
    EXPECT_EQ(GetPixel(dc, 45, 45) & 0xFFFFFF, RGB(128, 128, 128));  // grey over the white shadow
    EXPECT_EQ(GetPixel(dc, 40, 40) & 0xFFFFFF, 0u);  // grey AND the ground, outside the shadow
    EXPECT_EQ(GetPixel(dc, 50, 45) & 0xFFFFFF, RGB(255, 255, 255));  // the shadow's right edge
    EXPECT_EQ(GetPixel(dc, 55, 45) & 0xFFFFFF, 0u);  // transparent part untouched
    DeleteObject(picture);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
}

// An information page with a whiteboard and recording hooks.
class HostInfoPage : public ::testing::Test {
protected:
    // The published block has one name for every process of the user, and the cases run as
    // processes side by side: one case at a time publishes and reads it.
    void SetUp() override {
        m_blockLock = CreateMutexA(nullptr, FALSE, "HostInfoPageSharedBlockTests");
        ASSERT_NE(m_blockLock, nullptr);
        const DWORD waited = WaitForSingleObject(m_blockLock, INFINITE);
        ASSERT_TRUE(waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED);
        auto& hooks = m_page.GetHooks();
        hooks.hasWhiteboard = [this] { return m_whiteboard; };
        hooks.setDocumentTag = [this](DWORD id, const char* name, const char* text) {
            m_tags.push_back(std::to_string(id) + name + "=" + text);
        };
        hooks.openTemplate = [this](const char* path) {
            m_opened.push_back(path);
            return true;
        };
    }
    void Add(const char* number, const char* agenda, DWORD flags = 0x80000000) {
        m_page.AddInfoPage("Name", number, "Host", "Key", "Tele", agenda, "Pass", "Att", "Link", flags);
    }
    void TearDown() override {
        if (m_blockLock) {
            ReleaseMutex(m_blockLock);
            CloseHandle(m_blockLock);
        }
    }
    HANDLE m_blockLock = nullptr;
    CDvInfoPage m_page;
    bool m_whiteboard = true;
    std::vector<std::string> m_tags;
    std::vector<std::string> m_opened;
};

TEST_F(HostInfoPage, TextsAreCutShortenedAndReplacedAsTheirSlotsAllow) {
    const std::string agenda(2048, 'a');
    Add("Meeting number: 123", agenda.c_str());
    EXPECT_STREQ(m_page.GetText(5), "123");
    EXPECT_EQ(std::string(m_page.GetText(8)), std::string(2047, 'a'));
    EXPECT_STREQ(m_page.GetText(1), "Name");
    EXPECT_EQ(m_page.GetBlock().pending, 0x1FFu);
    // Too long: one space; empty link text: two.
    const std::string tooLong(2049, 'b');
    m_page.AddInfoPage("", "x", nullptr, "Key", "Tele", tooLong.c_str(), "Pass", "Att", "", 0x80000000);
    EXPECT_STREQ(m_page.GetText(1), " ");
    EXPECT_STREQ(m_page.GetText(3), " ");
    EXPECT_STREQ(m_page.GetText(8), " ");
    EXPECT_STREQ(m_page.GetText(9), "  ");
    const struct {
        const char* given;
        const char* stored;
    } numbers[] = {
        {"Number:", ""},                 // a colon at the end leaves nothing, not what lies past it
        {"Number:5", ""},                // colon and one character: the start stops at the end
        {"No\xA3\xBA 456", "456"},       // the full-width colon of one code page
        {"No\xA1\x47 789", "789"},       // and of another
        {"\xB1\xA3\xBA", "\xB1\xA3\xBA"},  // A3 here is a trail byte, not a colon's lead
        {"42", "42"},
    };
    for (const auto& number : numbers) {
        EXPECT_STREQ(CDvInfoPage::ShortenMeetingNumber(number.given), number.stored) << number.given;
    }
}

TEST_F(HostInfoPage, WithoutTheFlagOrAWhiteboardNothingChanges) {
    Add("1", "x", 0x4);
    EXPECT_STREQ(m_page.GetText(5), "  ");
    m_whiteboard = false;
    Add("1", "x");
    EXPECT_STREQ(m_page.GetText(5), "  ");
    EXPECT_EQ(m_page.GetBlock().pending, 0u);
}

TEST_F(HostInfoPage, DocumentTemplatesTakeTagsOnceAndTheSamePathIsNotEvaluatedAgain) {
    Add("Meeting number: 77", "agenda");
    ASSERT_TRUE(m_page.SetInfoTemplate("/tmp/info.kvf"));
    EXPECT_EQ(m_page.GetTemplateState(), kDvInfoDocumentTemplate);
    ASSERT_EQ(m_opened.size(), 1u);
    ASSERT_EQ(m_tags.size(), 9u);
    EXPECT_EQ(m_tags[0], "65536[itfn link]=Link");
    EXPECT_EQ(m_tags[5], "65536[meeting number]=77");
    EXPECT_TRUE(m_page.SetInfoTemplate("/TMP/INFO.KVF"));
    EXPECT_EQ(m_opened.size(), 1u);
    // The same texts again set no tag; a changed one sets its own.
    Add("Meeting number: 77", "agenda");
    EXPECT_EQ(m_tags.size(), 9u);
    Add("Meeting number: 78", "agenda");
    ASSERT_EQ(m_tags.size(), 10u);
    EXPECT_EQ(m_tags.back(), "65536[meeting number]=78");
    EXPECT_TRUE(m_page.SetDocumentTag(5, "plain", "t"));
    EXPECT_EQ(m_tags.back(), "5[plain]=t");
    EXPECT_FALSE(m_page.SetDocumentTag(5, nullptr, "t"));
    EXPECT_FALSE(m_page.SetInfoTemplate(nullptr));
}

TEST_F(HostInfoPage, SharedBlockSlotsFromAnotherWriterAreEndedWithinTheirSize) {
    Add("Meeting number: 9", "agenda");
    ASSERT_TRUE(m_page.PublishInfoBlock());
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kDvInfoSharedName);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CDvInfoBlock)));
    ASSERT_NE(view, nullptr);
    CDvInfoBlock published;
    std::memcpy(&published, view, sizeof published);
    EXPECT_STREQ(published.meetingNumber, "9");
    // Another instance wrote slots without their ends.
    std::memset(view + 4, 'x', sizeof(CDvInfoBlock) - 8);
    UnmapViewOfFile(view);
    CDvInfoPage reader;
    ASSERT_TRUE(reader.ReadInfoBlock());
    EXPECT_EQ(reader.GetBlock().importing, 1u);
    for (int type = 1; type <= kDvInfoTypes; ++type) {
        const size_t size = type == 4 || type == 8 ? 2048 : 256;
        EXPECT_EQ(std::strlen(reader.GetText(type)), size - 1) << type;
    }
    CloseHandle(mapping);
    m_page.CloseInfoBlock();
}

// The progress dialog from the viewer's own resource module.
class HostProgress : public ::testing::Test {
protected:
    void SetUp() override {
        m_resources = LoadLibraryA("mbres.dll");
        ASSERT_NE(m_resources, nullptr);
        m_previous = PDSkin::ResourceModule();
        PDSkin::ResourceModule() = m_resources;
    }
    void TearDown() override {
        PDSkin::ResourceModule() = m_previous;
        FreeLibrary(m_resources);
    }
    HMODULE m_resources = nullptr;
    HINSTANCE m_previous = nullptr;
};

TEST_F(HostProgress, DisabledObjectAnswersTrueAndShowsNothing) {
    CDvConvertProgress progress(0);
    EXPECT_EQ(progress.IsDisabled(), 1);
    EXPECT_TRUE(progress.Start());
    EXPECT_TRUE(progress.SetRange(4));
    EXPECT_TRUE(progress.Step());
    EXPECT_TRUE(progress.SetFileName("a.ppt"));
    EXPECT_TRUE(progress.Stop());
    EXPECT_EQ(progress.GetWindow(), nullptr);
    EXPECT_FALSE(progress.Query(1));
}

TEST_F(HostProgress, DialogRunsOnItsThreadUntilStoppedOrCancelled) {
    CDvConvertProgress progress(1);
    EXPECT_EQ(progress.IsDisabled(), 0);
    EXPECT_FALSE(progress.Step());  // no window before Start
    EXPECT_FALSE(progress.Stop());
    ASSERT_TRUE(progress.Start());
    EXPECT_FALSE(progress.Start());
    // Waits for the window, then shows the name.
    EXPECT_TRUE(progress.SetFileName("talk.ppt"));
    HWND window = progress.GetWindow();
    ASSERT_NE(window, nullptr);
    char line[128] = {};
    GetDlgItemTextA(window, 11218, line, sizeof line);
    EXPECT_STREQ(line, "Importing talk.ppt ...");
    EXPECT_TRUE(progress.SetRange(100));
    EXPECT_TRUE(progress.Step());
    EXPECT_TRUE(progress.Step());
    EXPECT_EQ(SendDlgItemMessageA(window, kDvProgressBar, PBM_GETPOS, 0, 0), 20);  // the bar's step is 10
    EXPECT_EQ(progress.IsCancelled(), 0);
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(progress.IsCancelled(), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(progress.Stop());
    EXPECT_FALSE(progress.Stop());
    // Started again, then destroyed without Stop: the destructor ends the thread.
    auto again = std::make_unique<CDvConvertProgress>(1);
    ASSERT_TRUE(again->Start());
    again->SetFileName("x");
    HWND second = again->GetWindow();
    ASSERT_NE(second, nullptr);
    again.reset();
    EXPECT_FALSE(IsWindow(second));
}

// The calls the user-interface library logged since the last take.
std::vector<mbui::Call> ProgressSkinCalls() {
    static HMODULE s_library = LoadLibraryA(mbui::kLibraryName);
    auto take = s_library ? reinterpret_cast<mbui::TakeCalls>(
                                reinterpret_cast<void (*)()>(GetProcAddress(s_library, mbui::kTakeCallsName)))
                          : nullptr;
    std::vector<mbui::Call> calls;
    mbui::Call batch[16];
    while (int taken = take ? take(batch, 16) : 0) {
        calls.insert(calls.end(), batch, batch + taken);
    }
    return calls;
}

// The file line shows the template's lead-in and the file's name alone, whatever its folder,
// cut to 50 characters; each file named replaces the one before. The Cancel button wears the
// library's look.
TEST_F(HostProgress, TheFileLineShowsTheNameAfterTheLeadInAndCancelIsSkinned) {
    ProgressSkinCalls();
    CDvConvertProgress progress(1);
    ASSERT_TRUE(progress.Start());
    const std::string longName(60, 'n');
    const struct {
        std::string path;
        const char* shown;
    } cases[] = {
        {"C:\\x\\deck.pptx", "Importing deck.pptx ..."},
        {"/talks/2024/plan.ppt", "Importing plan.ppt ..."},
        {"C:\\x\\" + longName + ".ppt", nullptr},
    };
    const std::string cut = "Importing " + std::string(47, 'n') + "... ...";
    for (const auto& c : cases) {
        EXPECT_TRUE(progress.SetFileName(c.path.c_str()));
        char line[160] = {};
        GetDlgItemTextA(progress.GetWindow(), 11218, line, sizeof line);
        EXPECT_EQ(std::string(line), c.shown ? std::string(c.shown) : cut) << c.path;
    }
    HWND cancel = GetDlgItem(progress.GetWindow(), IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    std::vector<WORD> attached;
    for (const mbui::Call& call : ProgressSkinCalls()) {
        if (call.ordinal == mbui::kButtonAttach) {
            EXPECT_EQ(call.args[1], reinterpret_cast<uintptr_t>(cancel));
        }
        if (call.ordinal == mbui::kButtonAttach || call.ordinal == mbui::kButtonSetStyle ||
            call.ordinal == mbui::kButtonSetOption) {
            attached.push_back(call.ordinal);
        }
    }
    EXPECT_EQ(attached, (std::vector<WORD>{1968, 1920, 1691}));
    EXPECT_TRUE(progress.Stop());
}

// A handle as the conversion component makes one.
PDResultHandle* MakeHandle(WORD mode, WORD references, DWORD value, void* data, int kind) {
    auto* handle = static_cast<PDResultHandle*>(PDAlloc(sizeof(PDResultHandle)));
    handle->value = value;
    handle->data = data;
    handle->flags = static_cast<WORD>(mode | kind);
    handle->references = references;
    handle->guard = nullptr;
    if (mode == kPDHandleGuarded) {
        auto* section = static_cast<CRITICAL_SECTION*>(PDAlloc(sizeof(CRITICAL_SECTION)));
        InitializeCriticalSection(section);
        handle->guard = section;
    } else if (mode == kPDHandleOwned) {
        handle->guard = reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId()));
    }
    return handle;
}

TEST(HostHandles, DetachingOneOfTwoReferencesKeepsTheRecord) {
    for (WORD mode : {WORD{0}, kPDHandleGuarded, kPDHandleOwned}) {
        SCOPED_TRACE(mode);
        void* data = PDAlloc(16);
        PDResultHandle* first = MakeHandle(mode, 2, 16, data, kPDKindViewer);
        PDResultHandle* second = first;
        EXPECT_EQ(PDHandleGetValue(first), 16u);
        EXPECT_EQ(PDHandleGetKind(first), kPDKindViewer);
        EXPECT_EQ(PDHandleDetach(&first), data);
        EXPECT_EQ(first, nullptr);
        // The record stays for the other reference, emptied.
        EXPECT_EQ(second->references, 1);
        EXPECT_EQ(PDHandleGetValue(second), 0u);
        EXPECT_EQ(PDHandleDetach(&second), nullptr);  // its data went with the first
        EXPECT_EQ(second, nullptr);
        void* slot = data;
        EXPECT_TRUE(PDFreeByKind(&slot, kPDKindViewer));
        EXPECT_EQ(slot, nullptr);
    }
}

TEST(HostHandles, OwnedHandlesRefuseOtherThreadsAndEmptyHandlesAreRefused) {
    char* data = static_cast<char*>(std::malloc(4));
    PDResultHandle* handle = MakeHandle(kPDHandleOwned, 1, 4, data, kPDKindRuntime);
    std::thread([&] {
        PDResultHandle* copy = handle;
        EXPECT_EQ(PDHandleGetValue(copy), 0u);
        EXPECT_EQ(PDHandleDetach(&copy), nullptr);
        EXPECT_EQ(copy, handle);
    }).join();
    PDResultHandle* none = nullptr;
    EXPECT_EQ(PDHandleDetach(&none), nullptr);
    EXPECT_EQ(PDHandleDetach(nullptr), nullptr);
    EXPECT_EQ(PDHandleGetKind(nullptr), 0);
    // A record whose references are gone is not taken apart twice.
    PDResultHandle stale{4, data, static_cast<WORD>(kPDHandleGuarded | kPDKindRuntime), 0, nullptr};
    PDResultHandle* staleRef = &stale;
    EXPECT_EQ(PDHandleDetach(&staleRef), nullptr);
    void* taken = PDHandleDetach(&handle);
    EXPECT_EQ(taken, data);
    EXPECT_TRUE(PDFreeByKind(&taken, PDHandleGetKind(nullptr) + kPDKindRuntime));
}

TEST(HostModules, TableLoadsOnlyListedFilesAndWithoutDownloadNeedsNoContainer) {
    CDvOnDemandModules modules;
    EXPECT_STREQ(modules.FindSection("mbpdimp.dll"), "PD_mbpdimp");
    EXPECT_STREQ(modules.FindSection(""), "PD_PrintDriver");
    EXPECT_EQ(modules.FindSection("other.dll"), nullptr);
    EXPECT_FALSE(modules.EnsureModuleFile("other.dll", 0));
    EXPECT_TRUE(modules.EnsureSection("PD_mbpdimp", 0));
    EXPECT_FALSE(modules.EnsureSection("PD_mbpdimp", 1));  // download in use, no container
    EXPECT_FALSE(PDEnsureOdeSection(nullptr, nullptr, 0, 1));
    EXPECT_EQ(modules.LoadModule("", 0), nullptr);
    // A module present in the folder loads once and is kept.
    const char* bin = std::getenv("PD_TEST_BIN");
    modules.SetModuleFolder(std::string(bin ? bin : ".") + "/");
    modules.AddModule("PD_test", "dvcore_app_test_res.dll");
    HMODULE loaded = modules.LoadModule("dvcore_app_test_res.dll", 0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(modules.LoadModule("dvcore_app_test_res.dll", 1), loaded);
    EXPECT_EQ(modules.FindLoadedModule("dvcore_app_test_res.dll"), loaded);
    EXPECT_EQ(modules.LoadModule("mbpdimp.dll", 1), nullptr);
    modules.FreeAll();
    EXPECT_EQ(modules.FindLoadedModule("dvcore_app_test_res.dll"), nullptr);
}

// The two-stage open through the host's escape entry.
using HostStages = ViewerHost;

TEST_F(HostStages, FirstStageRunsOnceAndTheSecondEndsIt) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    const std::string path = m_folder + "/timed.kvf";
    {
        CPDDocument document(app);
        document.NewPage();
        document.SaveWorkingPage();
        document.NewPage();
        document.SaveWorkingPage();
        ASSERT_TRUE(document.SaveFile(path.c_str(), 0));
    }
    app->m_presenter = 0;
    CDvTwoStageRequest request{0x2, 7, path.c_str(), 0};
    long out = -1;
    m_mod->PDEscapeParameter(5, reinterpret_cast<long>(&request), 0, nullptr, 0, &out);
    CDvTwoStageOpen& stages = app->GetHostServices().twoStage;
    ASSERT_TRUE(stages.IsFirstDone());
    ASSERT_EQ(stages.GetOpenedDocuments().size(), 1u);
    const DWORD openedId = stages.GetOpenedDocuments()[0];
    CPDDocBase* opened = app->FindDocument(openedId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->m_path[0], '\0');
    EXPECT_EQ(opened->m_changed, 1);
    EXPECT_TRUE(opened->State().TestShareFlag(true));
    EXPECT_EQ(app->m_twoStagePending, 1);
    EXPECT_EQ(app->GetAdvanceState().period, 7);
    EXPECT_TRUE(app->GetAdvanceState().repeat);
    // Bit 0 clear: the attendees get save, print and annotate, nothing else.
    EXPECT_EQ(PDGetPrivilegeMask(0), kPDPrivilegeSave | kPDPrivilegePrint | kPDPrivilegeAnnotate);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0u);
    // A second first stage is refused.
    EXPECT_FALSE(stages.RunFirstStage(*app, request));
    EXPECT_EQ(stages.GetOpenedDocuments().size(), 1u);
    EXPECT_EQ(app->GetDocuments().size(), 1u);
    // Mode 0 changes nothing; mode 2 closes what the first stage opened.
    EXPECT_TRUE(stages.RunSecondStage(*app, 0));
    EXPECT_FALSE(stages.IsSecondDone());
    m_mod->PDEscapeParameter(5, 0, 2, nullptr, 0, &out);
    EXPECT_TRUE(stages.IsSecondDone());
    EXPECT_EQ(app->FindDocument(openedId), nullptr);
    EXPECT_EQ(app->m_twoStagePending, 0);
    EXPECT_EQ(app->GetAdvanceState().period, 60);
    EXPECT_FALSE(stages.RunSecondStage(*app, 1));
    m_mod->DestroyWindow();
}

TEST_F(HostStages, FirstStageOfAnotherFileStillCountsAsDone) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    CDvTwoStageRequest request{1, 5, "/tmp/slides.ppt", 0};
    EXPECT_TRUE(app->GetHostServices().twoStage.RunFirstStage(*app, request));
    EXPECT_TRUE(app->GetHostServices().twoStage.IsFirstDone());
    EXPECT_TRUE(app->GetHostServices().twoStage.GetOpenedDocuments().empty());
    EXPECT_TRUE(app->GetDocuments().empty());
    m_mod->DestroyWindow();
}

// The host's information texts reach the application through CPDApp.
TEST_F(ViewerHost, HostGivesInformationTexts) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app->GetWhiteboard(), nullptr);
    m_mod->GetApp().AddInfoPage("Weekly", "Meeting number: 123", "Ann", "k", "t", "a", "p", "i", "l", 0x80000004);
    const CDvInfoPage& page = app->GetHostServices().infoPage;
    EXPECT_STREQ(page.GetText(5), "123");
    EXPECT_STREQ(page.GetText(1), "Weekly");
    EXPECT_EQ(page.GetInfoFlags(), 1);
    EXPECT_EQ(app->GetFaceCharset("MS PGothic", 0), 128);
    m_mod->DestroyWindow();
}

}  // namespace
