// A page with text resources and an embedded-font renderer holding two test faces, "Test
// Sans" with letters half an em wide and "Test Wide" with letters one em wide, for the
// text layout, drawing and frame tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../fonts/tests/package_builder.h"
#include "../../document/tests/document_fixture.h"
#include "font_renderer.h"
#include "memory.h"
#include "page_resources.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

// A document whose creator version can be set, and the page it shows (the page objects look
// things up on without being given one).
class TextDocument : public CPDDocument {
public:
    using CPDDocument::CPDDocument;
    BYTE GetLevel() override { return m_level; }
    IPDObjectPage* GetCurrentObjectPage() const override {
        return m_shown ? m_shown : CPDDocument::GetCurrentObjectPage();
    }
    BYTE m_level = 0;
    IPDObjectPage* m_shown = nullptr;
};

// A PDAlloc copy of the characters, as a frame takes its text.
inline WCHAR* CopyText(const std::u16string& text) {
    auto* block = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>(text.size() * 2)));
    std::memcpy(block, text.data(), text.size() * 2);
    return block;
}

// A paragraph frame of one run naming the text object stored under the key, attached to the
// body.
inline std::unique_ptr<CPDTextFrame> OneRunFrame(IPDRecordDocument* doc, CPDTextBody* body, IPDObjectPage* page,
                                                 DWORD key, const std::u16string& text) {
    PDTextRunRecord run{0, static_cast<DWORD>(text.size()), 0, key};
    auto frame = std::make_unique<CPDTextFrame>();
    frame->SetDocument(doc);
    CPDTextFrameInfo info;
    info.textLength = static_cast<DWORD>(text.size());
    frame->SetFrameInfo(info);
    frame->SetItems(&run, 1, CopyText(text), info.textLength * 2);
    frame->AttachToBody(body, page);
    return frame;
}

class TextPage : public ::testing::Test {
protected:
    void SetUp() override {
        m_packages[0] = pdtest::BuildPackage(pdtest::AsciiRecipe());
        pdtest::PackageRecipe wide = pdtest::AsciiRecipe("Test Wide");
        for (pdtest::CharRecipe& c : wide.chars) {
            c.setWidth = 2048;
            c.x1 = 1900;
        }
        m_packages[1] = pdtest::BuildPackage(wide);
        // The document's own renderer holds them: its text draws and measures with it.
        CPDFontRenderer* renderer = m_doc.GetFontRenderer();
        ASSERT_NE(renderer, nullptr);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(renderer->LoadFontFromPackage(kPDFontSourceMemory, m_packages[i].data(),
                                                    static_cast<long>(m_packages[i].size()), 0),
                      i + 1);
        }
        PDSetActiveFontRenderer(renderer);
        m_page = m_doc.NewPage();
    }
    void TearDown() override { PDSetActiveFontRenderer(nullptr); }

    DWORD Add(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kPDKindResource, true));
    }
    CPDStringObject* MakeString(const std::u16string& text) {
        auto* string = new CPDStringObject();
        string->SetDocument(&m_doc);
        string->SetHeader(kPDStringWide, static_cast<DWORD>(text.size()));
        string->SetText(text.data(), true, static_cast<DWORD>(text.size()));
        return string;
    }
    // A format of the given height in the test face (or a face the renderer lacks).
    CPDTextFormatObject* AddFormat(SHORT height, BYTE style = 0, const std::u16string& face = u"Test Sans") {
        // An equal name already stored is reused and the new one dropped.
        DWORD nameKey = Add(MakeString(face));
        CPDObject* name = m_page->GetObjectByKey(static_cast<int>(nameKey));
        auto* format = new CPDTextFormatObject();
        PDTextFormatRecord r;
        r.height = height;
        r.weight = 400;
        r.styleFlags = style;
        r.fontKey = nameKey;
        format->SetRecord(r);
        DWORD key = Add(format);
        auto* stored = static_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
        stored->SetFontObject(name);
        return stored;
    }
    // A text object at (x, y) showing the text in the format, resolved on the page.
    std::unique_ptr<CPDTextObject> MakeText(CPDTextFormatObject* format, const std::u16string& text, SHORT x = 0,
                                            SHORT y = 0, BYTE alignment = 0x11) {
        auto object = std::make_unique<CPDTextObject>();
        object->SetDocument(&m_doc);
        PDTextRecord r;
        r.x = x;
        r.y = y;
        r.flags = kPDTextWideChars;
        r.count = static_cast<DWORD>(text.size());
        r.formatKey = format->GetKey();
        r.alignment = alignment;
        object->SetRecord(r);
        object->SetFormatObject(format);
        object->SetText(text.data(), static_cast<DWORD>(text.size()));
        return object;
    }

    // A paragraph of the body whose runs name the texts, stored on the page; the paragraph
    // text is the runs' characters.
    std::unique_ptr<CPDTextFrame> FrameOf(std::vector<std::unique_ptr<CPDTextObject>> texts, DWORD bulletKey,
                                          BYTE bulletKind = 0, DWORD pictureKey = kPDNoKey,
                                          POINTS origin = {}) {
        std::vector<PDTextRunRecord> runs;
        std::u16string all;
        for (auto& text : texts) {
            DWORD count = text->GetRecord().count;
            text->GetStringObject(nullptr);
            all.append(static_cast<const char16_t*>(text->GetText()), count);
            DWORD key = static_cast<DWORD>(m_page->AddObject(text.release(), kTestPageKind, false));
            runs.push_back({static_cast<DWORD>(all.size()) - count, count, 0, key});
        }
        auto frame = std::make_unique<CPDTextFrame>();
        frame->SetDocument(&m_doc);
        CPDTextFrameInfo info;
        info.bulletKind = bulletKind;
        info.bulletTextKey = bulletKey;
        info.pictureBulletKey = pictureKey;
        info.x = origin.x;
        info.y = origin.y;
        info.textLength = static_cast<DWORD>(all.size());
        frame->SetFrameInfo(info);
        frame->SetItems(runs.data(), static_cast<int>(runs.size()), CopyText(all), info.textLength * 2);
        frame->AttachToBody(&m_body, m_page);
        return frame;
    }

    CPDTextBody m_body;
    TestApp m_app;
    TextDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    pdtest::PackageBytes m_packages[2];
};
