/*
 * Checks where the viewer's strings, bitmaps and cursors come from: a separate resource module
 * first, then the viewer's built-in resources. The test program plays the viewer, so SetUp
 * registers its resources and sets the module instance before LoadResourceDll is called. The
 * loaded module, the instance and the remote printing flag are state shared by the whole process,
 * so they are put back after use. The first and third fixture tests need the real resource module
 * beside the test program.
 */
#include "headless_driver.h"
#include "message_box.h"
#include "module_globals.h"
#include "module_resources.h"
#include "resource_module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr UINT kOnlyInViewer = 60001;
// The two modules hold different texts under this id, so the text returned shows which one
// answered.
constexpr UINT kInBoth = 11705;

// The test program stands in for the viewer module with built-in resources of its own.
void registerViewerResources() {
    // A static initializer runs once per process, however many tests call this. The bytes are
    // static too, so the pointer handed over stays valid.
    static const bool registered = [] {
        pd::resources::DirectoryWriter writer;
        writer.addString(kOnlyInViewer, "Only in the viewer");
        writer.addString(kInBoth, "Built-in caption");
        static const std::vector<uint8_t> bytes = writer.bytes();
        static const int anchor = 0;
        pd::user::registerBuiltInResources(&anchor, bytes.data(), bytes.size());
        return true;
    }();
    (void)registered;
}

class ResourceModule : public ::testing::Test {
protected:
    void SetUp() override {
        registerViewerResources();
        viewer_ = GetModuleHandleA(nullptr);
        PDSetModuleInstance(viewer_);
    }
    void TearDown() override {
        // Without this a module loaded by one test would still answer lookups in the next.
        PDResource::FreeResourceDll();
        PDSetModuleInstance(nullptr);
    }
    HINSTANCE viewer_ = nullptr;
};

TEST_F(ResourceModule, ResourcesComeFromTheModuleBesideTheViewer) {
    HINSTANCE module = PDResource::LoadResourceDll(viewer_, false);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module, viewer_);
    char text[256];
    EXPECT_GT(PDResource::LoadString(kInBoth, text, sizeof text), 0);
    EXPECT_STREQ(text, "Document Viewer");
    EXPECT_GT(PDResource::LoadString(kOnlyInViewer, text, sizeof text), 0);
    EXPECT_STREQ(text, "Only in the viewer");
    HBITMAP pointer = PDResource::LoadBitmap(11300);
    EXPECT_NE(pointer, nullptr);
    // The caller owns the loaded bitmap, and the cursor below, and has to release them.
    DeleteObject(pointer);
    HCURSOR hand = PDResource::LoadCursor(15511);
    EXPECT_NE(hand, nullptr);
    DestroyCursor(hand);
}

// The viewer's own handle comes back instead of null. A string found nowhere gives 0 and empties
// the buffer, so the earlier caption does not linger.
TEST_F(ResourceModule, MissingModuleLeavesEveryLookupToTheViewer) {
    // One folder up there is no resource module.
    EXPECT_EQ(PDResource::LoadResourceDll(viewer_, true), viewer_);
    char text[256] = "untouched";
    EXPECT_GT(PDResource::LoadString(kInBoth, text, sizeof text), 0);
    EXPECT_STREQ(text, "Built-in caption");
    EXPECT_EQ(PDResource::LoadString(59999, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(PDResource::LoadBitmap(11300), nullptr);
    EXPECT_EQ(PDResource::LoadCursor(15511), nullptr);
}

TEST_F(ResourceModule, CaptionOfBoxesFollowsRemotePrinting) {
    PDResource::LoadResourceDll(viewer_, false);
    // Drops boxes recorded earlier, so the count below covers just these two.
    pd::user::takeMessageBoxRecords();
    PDMessageBox("Text", MB_OK);
    PDSetRemotePrinting(true);
    PDMessageBox("Text", MB_OK);
    // Reset before the assertions, as a failed ASSERT_EQ leaves the function at once.
    PDSetRemotePrinting(false);
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Document Viewer");
    EXPECT_EQ(boxes[1].caption, "Remote Printing");
}

// The folder keeps its last separator and another is added, hence the doubled one. A name with no
// folder gives the bare file name.
TEST(ResourceDllPath, FolderOrParentWithDoubledSeparator) {
    struct Case {
        const char* module;
        bool parent;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\x\\y\\viewer.dll", false, "C:\\x\\y\\\\mbres.dll"},
        {"C:\\x\\y\\viewer.dll", true, "C:\\x\\\\mbres.dll"},
        {"/opt/orvane/bin/libdvcore.so", false, "/opt/orvane/bin/\\mbres.dll"},
        {"/opt/orvane/bin/libdvcore.so", true, "/opt/orvane/\\mbres.dll"},
        {"viewer.dll", false, "mbres.dll"},
        {"", true, "mbres.dll"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH];
        ASSERT_TRUE(PDResource::MakeResourceDllPath(c.module, c.parent, out, sizeof out)) << c.module;
        EXPECT_STREQ(out, c.expected) << c.module << (c.parent ? " (parent)" : "");
    }
    // The full path takes 17 characters and a terminator, so 12 bytes must be refused rather than
    // filled with a cut path.
    char small[12];
    EXPECT_FALSE(PDResource::MakeResourceDllPath("C:\\x\\y\\viewer.dll", false, small, sizeof small));
    const std::string tooLong = std::string(MAX_PATH, 'a') + "\\v.dll";
    char out[MAX_PATH];
    EXPECT_FALSE(PDResource::MakeResourceDllPath(tooLong.c_str(), false, out, sizeof out));
}

}  // namespace
