// Print capture through the host window: a printed job's metafile page, sent as the capture
// driver sends it, becomes a document page holding the page's pictures.
#include "viewer_host_fixture.h"

#include <cstring>
#include <vector>

#include "../../import/tests/emf_test_support.h"
#include "composite_object.h"
#include "document.h"
#include "dv_app.h"
#include "object_table.h"
#include "page.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

constexpr DWORD kPcJob = 0x42;

void SendCapture(HWND viewer, int command, const std::vector<BYTE>& payload) {
    COPYDATASTRUCT data{};
    data.dwData = (static_cast<ULONG_PTR>(command) << 24) | kPcJob;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? nullptr : const_cast<BYTE*>(payload.data());
    SendMessageA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// A printed page: one 2 x 2 bitmap drawn 20 x 10 pixels large.
std::vector<BYTE> PrintedPage() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<BYTE> blit(100 - 8, 0);
    auto put = [&](DWORD at, DWORD v) { std::memcpy(blit.data() + at - 8, &v, 4); };
    put(32, 20);
    put(36, 10);
    put(40, SRCCOPY);
    put(84, 100);
    put(88, sizeof(h));
    put(92, 100 + sizeof(h));
    put(96, 16);
    blit.insert(blit.end(), reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
    blit.insert(blit.end(), 16, 0x40);
    return TestEmf({0, 0, 2540, 1270}).Raw(EMR_BITBLT, blit).Finish();
}

TEST_F(ViewerHost, PrintedPagesWithPicturesBecomeDocumentPages) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    HWND viewer = m_mod->GetHWnd();
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    const size_t before = app->GetDocuments().size();

    SendCapture(viewer, 10, {});  // document start
    ASSERT_EQ(app->GetDocuments().size(), before + 1);
    auto* doc = dynamic_cast<CPDDocument*>(app->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    SendCapture(viewer, 12, PrintedPage());
    SendCapture(viewer, 11, {});  // document end
    ASSERT_EQ(doc->GetPageCount(), 1);

    CPDPage* page = doc->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetWidth(), 1440);
    std::vector<CPDBitmapObject*> bitmaps;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            auto* composite = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object);
            if (!composite || composite->GetChildCount() != 1) {
                continue;
            }
            auto* shape = dynamic_cast<CPDTableShape*>(
                page->GetObjectByKey(static_cast<int>(composite->GetChildAt(0)->key)));
            ASSERT_NE(shape, nullptr);
            for (CPDObject* o : DrawnObjects(*shape)) {
                if (auto* b = dynamic_cast<CPDBitmapObject*>(o)) {
                    bitmaps.push_back(b);
                }
            }
        }
    }
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_NE(bitmaps[0]->GetRecord().dibKey, kPDNoKey);
    EXPECT_GT(bitmaps[0]->GetRecord().coords.destWidth, 0);
    m_mod->DestroyWindow();
}

}  // namespace
