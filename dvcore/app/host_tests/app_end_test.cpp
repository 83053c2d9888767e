// What the viewer's end does beyond its own objects, as the host sees it when it frees the
// module: an import whose progress window is still up is cancelled, and the COM server
// libraries nothing uses any more are freed.
#include <gtest/gtest.h>
#include <windows.h>

#include <win32/com.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../../platform/win32/com/tests/server/com_test_server.h"
#include "../import/pres_importer.h"
#include "../import/pres_progress.h"
#include "../model/property_window.h"
#include "host_process.h"
#include "viewer_host_fixture.h"

namespace {

HWND ImportProgressWindow() {
    return static_cast<HWND>(GetPropA(PDGetPropertyWindow(), kPPTImportingProgressProp));
}

TEST_F(ViewerHost, TheViewersEndCancelsAnImportStillShowingItsProgress) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CPPTImporter importer;
    StartProgressThread(&importer);
    // The progress window names itself in the window properties once it is up; coming up, it
    // sends to this thread's windows, whose messages are handled meanwhile.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ImportProgressWindow() && std::chrono::steady_clock::now() < limit) {
        pd::user::pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    HWND progress = ImportProgressWindow();
    ASSERT_NE(progress, nullptr);
    ASSERT_EQ(importer.m_cancel.load(), 0);
    m_mod.reset();
    EXPECT_EQ(importer.m_cancel.load(), 1);
    EXPECT_EQ(ImportProgressWindow(), nullptr);
    StopProgressThread(&importer);
    EXPECT_FALSE(IsWindow(progress));
}

TEST_F(ViewerHost, TheViewersEndFreesTheComServerLibrariesNothingUses) {
    ASSERT_TRUE(RegisterComTestServer(pd_host_tests::BinFolder() + "/" + kComTestServerFile));
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    // COM keeps a server's library until it is asked to free the unused ones.
    ASSERT_NE(GetModuleHandleA(kComTestServerFile), nullptr);
    m_mod.reset();
    EXPECT_EQ(GetModuleHandleA(kComTestServerFile), nullptr);
}

}  // namespace
