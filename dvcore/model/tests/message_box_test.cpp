/*
 * Checks that message boxes send a notice to the host's window before they appear, and that the
 * shared memory DC and the property window are kept as long as they should be. hostProc appends
 * 'n' to g_events for a notice and a box handler can append 'b', so the string shows the order.
 * Events, answer, handler and box records are global, so the fixture resets them around each test.
 * takeMessageBoxRecords hands over the boxes shown since the last call, which is also how old ones
 * are discarded.
 */
#include "headless_driver.h"
#include "measuring_dc.h"
#include "message_box.h"
#include "module_globals.h"
#include "property_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What happened in order: 'n' for a notice to the host, 'b' for a box shown.
std::string g_events;
// hostProc returns this for a notice, and PDNotifyHostWindow must pass it on unchanged.
LRESULT g_answer = 0;

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPDHostNoticeMessage) {
        EXPECT_EQ(wParam, 0u);
        EXPECT_EQ(lParam, 0);
        g_events += 'n';
        return g_answer;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// All these windows share one class, so the title is what distinguishes a host window from
// another.
HWND createHostWindow(const char* title) {
    // Runs on the first call only, because registering the same class name again would fail.
    static bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = hostProc;
        wc.lpszClassName = "HostNoticeWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "HostNoticeWindow", title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_answer = 0;
        pd::user::takeMessageBoxRecords();
        PDSetRemotePrinting(false);
    }
    void TearDown() override {
        pd::user::setMessageBoxHandler(nullptr);
        // A host window left behind would be found by title in the next test.
        if (host_) {
            DestroyWindow(host_);
        }
        PDSetRemotePrinting(false);
    }
    HWND host_ = nullptr;
};

TEST_F(MessageBoxes, HostHearsOfTheBoxOncePerLevelBeforeItIsShown) {
    host_ = createHostWindow(kPDHostNoticeTitle);
    ASSERT_NE(host_, nullptr);
    pd::user::setMessageBoxHandler([](const pd::user::MessageBoxRecord&) {
        g_events += 'b';
        return IDYES;
    });
    // PDMessageBoxEx sends one notice and each layer above it adds its own before calling down, so
    // PDMessageBoxId, the outermost, gives four. The answer is the handler's.
    EXPECT_EQ(PDMessageBoxId(30036, MB_YESNO | MB_ICONEXCLAMATION), IDYES);
    EXPECT_EQ(g_events, "nnnnb");
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
    const struct {
        const char* what;
        std::function<void()> show;
        const char* events;
    } levels[] = {
        {"Ex", [] { PDMessageBoxEx("Plain", "Caption", MB_OK); }, "nb"},
        {"CaptionId", [] { PDMessageBoxCaptionId("Plain", 30012, MB_OK); }, "nnb"},
        {"Default caption", [] { PDMessageBox("Text", MB_OK); }, "nnnb"},
        {"IdCaption", [] { PDMessageBoxIdCaption(30036, 30012, MB_OK); }, "nnnb"},
    };
    for (const auto& level : levels) {
        g_events.clear();
        level.show();
        EXPECT_EQ(g_events, level.events) << level.what;
    }
}

TEST_F(MessageBoxes, NoticeAnswersWhatTheHostReturns) {
    host_ = createHostWindow(kPDHostNoticeTitle);
    g_answer = 77;
    EXPECT_EQ(PDFindHostWindow(), host_);
    EXPECT_EQ(PDNotifyHostWindow(), 77);
}

TEST_F(MessageBoxes, WithoutHostWindowTheBoxStillAppears) {
    HWND other = createHostWindow("Some other title");
    EXPECT_EQ(PDFindHostWindow(), nullptr);
    // -1 stands for no host window, and does not keep the box from being shown.
    EXPECT_EQ(PDNotifyHostWindow(), -1);
    EXPECT_EQ(PDMessageBoxEx("Still shown", "Caption", MB_OK), IDOK);
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Still shown");
    EXPECT_EQ(boxes[0].caption, "Caption");
    EXPECT_TRUE(g_events.empty());
    DestroyWindow(other);
}

TEST_F(MessageBoxes, HostWindowOfAnotherProcessIsNotNotified) {
    host_ = createHostWindow(kPDHostNoticeTitle);
    // The title still matches; only the owning process differs, so that check alone must reject
    // the window.
    pd::user::assignWindowToProcess(host_, GetCurrentProcessId() + 1);
    EXPECT_EQ(PDFindHostWindow(), nullptr);
    EXPECT_EQ(PDNotifyHostWindow(), -1);
    PDMessageBoxEx("Text", "Caption", MB_OK);
    EXPECT_TRUE(g_events.empty());
}

TEST_F(MessageBoxes, BoxIsOwnedByTheActiveWindow) {
    HWND active = createHostWindow("Active");
    ShowWindow(active, SW_SHOW);
    ASSERT_EQ(GetActiveWindow(), active);
    // No owner is passed in, so the function has to find the active window itself.
    PDSkinMessageBox("Owned", "Caption", MB_OK);
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, active);
    DestroyWindow(active);
}

// The DC is made by the first acquire and counted from then on: two acquires need two releases.
// The test starts by expecting none, so other tests must release what they acquire.
TEST(MeasuringDc, LivesWhileAnyoneHoldsIt) {
    EXPECT_EQ(PDGetMemoryDC(), nullptr);
    HDC first = PDAcquireMemoryDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PDAcquireMemoryDC(), first);
    PDReleaseMemoryDC();
    EXPECT_EQ(PDGetMemoryDC(), first);
    BITMAP bitmap = {};
    ASSERT_NE(GetObjectA(GetCurrentObject(first, OBJ_BITMAP), sizeof bitmap, &bitmap), 0);
    // A new memory DC starts with a 1 by 1 bitmap, so 2 by 2 shows that another was selected into
    // it.
    EXPECT_EQ(bitmap.bmWidth, 2);
    EXPECT_EQ(bitmap.bmHeight, 2);
    PDReleaseMemoryDC();
    EXPECT_EQ(PDGetMemoryDC(), nullptr);
    PDReleaseMemoryDC();  // one release too many changes nothing
    // Had the extra release taken the count below zero, this acquire and the release after it
    // would no longer balance.
    EXPECT_NE(PDAcquireMemoryDC(), nullptr);
    PDReleaseMemoryDC();
    EXPECT_EQ(PDGetMemoryDC(), nullptr);
}

TEST(PropertyWindow, IsTheDesktopAndIsRemembered) {
    HWND window = PDGetPropertyWindow();
    EXPECT_EQ(window, GetDesktopWindow());
    EXPECT_EQ(GetPropA(window, kPDPropertyProbe), nullptr);  // the probe is removed again
    EXPECT_EQ(PDGetPropertyWindow(), window);
}

}  // namespace
