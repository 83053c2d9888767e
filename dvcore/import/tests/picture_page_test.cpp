// Picture pages: a printed metafile or bitmap becomes a new page whose composite object
// holds one table-kind shape with the picture's objects.
#include "picture_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "composite_object.h"
#include "emf_test_support.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

// Builds small pictures in memory, gives them to PDAddPicturePage and examines the page that
// appears in the document. Results are read through the document's page store rather than from the
// call, so each test sees what was really added. Composites() loads the last page and remembers it
// in m_page; PictureObjects() calls it first, because children named only by key are looked up
// through that page. Refused input is checked by the page count staying at 1.
class PicturePageTest : public ::testing::Test {
protected:
    // The composite objects of the last page, read back from the document's page store.
    std::vector<CPDCompositeObject*> Composites() {
        std::vector<CPDCompositeObject*> out;
        CPDPage* page = m_page = m_doc.LoadPage(m_doc.GetPageCount() - 1, false);
        for (WORD t = 0; page && t < page->GetTableCount(); ++t) {
            CPDObjectTable* table = page->GetTable(t);
            for (int i = 0; table && i < table->GetObjectCount(); ++i) {
                if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object)) {
                    out.push_back(c);
                }
            }
        }
        return out;
    }

    CPDPage* LastPage() { return m_doc.LoadPage(m_doc.GetPageCount() - 1, false); }

    template <typename T>
    std::vector<T*> PictureObjects() {
        std::vector<T*> out;
        auto composites = Composites();
        // Any other structure gives an empty list, so the size check in the calling test fails
        // instead of reading a wrong child.
        if (composites.size() != 1 || composites[0]->GetChildCount() != 1) {
            return out;
        }
        // A page read back names its children by key.
        const CPDCompositeChild* child = composites[0]->GetChildAt(0);
        auto* shape = dynamic_cast<CPDTableShape*>(
            child->object ? child->object : m_page->GetObjectByKey(static_cast<int>(child->key)));
        if (!shape) {
            return out;
        }
        for (CPDObject* o : DrawnObjects(*shape)) {
            if (auto* t = dynamic_cast<T*>(o)) {
                out.push_back(t);
            }
        }
        return out;
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
};

// A 2 x 2 bitmap at 24 bits: header then bits.
std::vector<BYTE> PackedDib() {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(h);
    h.biWidth = 2;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<BYTE> dib(reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + sizeof(h));
    // Two 24-bit pixels take 6 bytes, padded to 8 per row; two rows make 16.
    dib.resize(dib.size() + 16, 0x7F);
    return dib;
}

TEST_F(PicturePageTest, PrintedMetafileWithAPictureBecomesAPage) {
    const std::vector<BYTE> dib = PackedDib();
    std::vector<BYTE> blit(100 - 8, 0);
    // Offsets are those of the whole EMR_BITBLT record. The buffer leaves out the 8-byte type and
    // size, hence the subtraction.
    auto put = [&](DWORD at, DWORD v) { std::memcpy(blit.data() + at - 8, &v, 4); };
    put(32, 20);
    put(36, 10);
    put(40, SRCCOPY);
    // The bitmap header follows the 100-byte fixed part and takes 40 bytes, so the 16 bytes of
    // bits start at 140.
    put(84, 100);
    put(88, 40);
    put(92, 140);
    put(96, 16);
    blit.insert(blit.end(), dib.begin(), dib.end());
    const std::vector<BYTE> emf = TestEmf({0, 0, 2540, 1270}).Raw(EMR_BITBLT, blit).Finish();
    ASSERT_TRUE(PDAddPicturePage(&m_doc, PDPictureKind::Emf, emf.data(), static_cast<DWORD>(emf.size()), nullptr));
    EXPECT_EQ(m_doc.GetPageCount(), 1);
    auto bitmaps = PictureObjects<CPDBitmapObject>();
    ASSERT_EQ(bitmaps.size(), 1u);
    // 20 pixels wide at 15 twips each.
    EXPECT_EQ(bitmaps[0]->GetRecord().coords.destWidth, 300);
    EXPECT_NE(bitmaps[0]->GetRecord().dibKey, kPDNoKey);
    EXPECT_EQ(Composites()[0]->GetStoredChildCount(), 1);
    EXPECT_EQ(LastPage()->GetWidth(), 1440);  // the metafile's frame
}

TEST_F(PicturePageTest, PrintedBitmapBecomesAPictureAtLeastTheFrame) {
    const std::vector<BYTE> dib = PackedDib();
    const RECT frame{0, 0, 5000, 10};
    ASSERT_TRUE(PDAddPicturePage(&m_doc, PDPictureKind::Dib, dib.data(), static_cast<DWORD>(dib.size()), &frame));
    ASSERT_EQ(PictureObjects<CPDBitmapObject>().size(), 1u);
    // The frame is wider than the picture and sets the width; its height of 10 is too small, so
    // the picture's own height wins.
    EXPECT_EQ(LastPage()->GetWidth(), 5000);
    EXPECT_GT(LastPage()->GetHeight(), 10);

    // A cut-off header adds no page: the last page is still the picture.
    EXPECT_FALSE(PDAddPicturePage(&m_doc, PDPictureKind::Dib, dib.data(), 20, nullptr));
    EXPECT_EQ(m_doc.GetPageCount(), 1);
    EXPECT_EQ(PictureObjects<CPDBitmapObject>().size(), 1u);
    // No data at all is refused in the same way as a header cut to 20 of its 40 bytes.
    EXPECT_FALSE(PDAddPicturePage(&m_doc, PDPictureKind::Emf, nullptr, 0, nullptr));
    EXPECT_EQ(m_doc.GetPageCount(), 1);
}

}  // namespace
