// The document's thumbnail files and its registration with the recording provider.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../app/recording_sink.h"
#include "document.h"
#include "document_fixture.h"

namespace {

class RecordingSink : public CMbSSRProviderSink {
public:
    DWORD CreateNode(int kind, const char* path, const char* className, int) override {
        calls.push_back("node " + std::to_string(kind) + " " + path + " " + className);
        return 77;
    }
    void SetStringAttribute(DWORD node, const char* name, const char* text) override {
        calls.push_back("text " + std::to_string(node) + " " + name + "=" + text);
    }
    void SetIntAttribute(DWORD node, const char* name, int value) override {
        calls.push_back("int " + std::to_string(node) + " " + name + "=" + std::to_string(value));
    }
    DWORD AddEntry(int kind, const char* text) override {
        calls.push_back("entry " + std::to_string(kind) + " " + text);
        return 5;
    }
    void ActivateEntry(DWORD entry) override { calls.push_back("activate " + std::to_string(entry)); }
    void RecordAction(int, const char*) override {}

    std::vector<std::string> calls;
};

class DocumentServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_doc.SetDocumentId(3);
        m_doc.SetName("Plan");
        for (int i = 0; i < 13; ++i) {
            m_doc.NewPage();
            m_doc.SaveWorkingPage();
        }
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(DocumentServicesTest, RegisteringTwiceMakesOneNodeThenBringsItsEntryForward) {
    RecordingSink sink;
    RegisterDocumentInTree(&m_doc);
    m_app.m_recordingSink = &sink;
    m_doc.SetFileTag("pptx");
    RegisterDocumentInTree(&m_doc);
    RegisterDocumentInTree(&m_doc);
    std::vector<std::string> expected = {
        "node 0 KVF\\Documents Document", "text 77 Title=Plan",  "int 77 PageCount=13",
        "text 77 Type=PPT",               "entry 1 Share Presentation - Plan", "activate 5",
    };
    EXPECT_EQ(sink.calls, expected);
    m_app.m_recordingSink = nullptr;
}

TEST_F(DocumentServicesTest, AnOtherDocumentIsSharedAsADocument) {
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    m_doc.SetFileTag("pdf");
    RegisterDocumentInTree(&m_doc);
    ASSERT_EQ(sink.calls.size(), 5u);
    EXPECT_EQ(sink.calls[4], "entry 1 Share Document - Plan");
    m_app.m_recordingSink = nullptr;
}

TEST_F(DocumentServicesTest, ThumbnailFilesAreFoundAndDeletedPageByPage) {
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 12));
    EXPECT_STREQ(path, "");
    std::string name = PDThumbnailFileName(3, 12);
    // Document 3, page 12 and document 31, page 2 keep apart.
    EXPECT_NE(name, PDThumbnailFileName(31, 2));
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(m_doc.GetThumbnailFile(path, 12));
    EXPECT_EQ(std::string(path), name);
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 13));
    EXPECT_EQ(m_doc.DeleteThumbnailFiles(), 13);
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 12));
    CPDDocument empty{&m_app};
    EXPECT_EQ(empty.DeleteThumbnailFiles(), 0);
}

TEST_F(DocumentServicesTest, MeasureMappingMapsFiveHundredMillimetres) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(m_doc.SetMeasureMapping(dc), dc);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    SIZE window = {};
    GetWindowExtEx(dc, &window);
    EXPECT_EQ(window.cx, 28346);
    EXPECT_EQ(window.cy, 28346);
    SIZE viewport = {};
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(viewport.cx, GetDeviceCaps(dc, HORZRES) * 500 / GetDeviceCaps(dc, HORZSIZE));
    EXPECT_GT(viewport.cx, 0);
    DeleteDC(dc);
}

}  // namespace

namespace {

TEST_F(DocumentServicesTest, TheCurrentPageGoesToTheClipboardAsALetterSizedMetafile) {
    CPDDocument empty{&m_app};
    EXPECT_FALSE(empty.CopyPageToClipboard());
    m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId());
    CPDPage* page = m_doc.GetDisplayPage();
    ASSERT_NE(page, nullptr);
    page->SetHeaderExtent(12240, 15840);
    ASSERT_TRUE(m_doc.CopyPageToClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto picture = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ASSERT_NE(picture, nullptr);
    ENHMETAHEADER header = {};
    ASSERT_NE(GetEnhMetaFileHeader(picture, sizeof header, &header), 0u);
    // The clipboard owns the picture until it is emptied.
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    // Letter size in hundredths of a millimetre.
    EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, 21590);
    EXPECT_EQ(header.rclFrame.bottom - header.rclFrame.top, 27940);
}

}  // namespace
