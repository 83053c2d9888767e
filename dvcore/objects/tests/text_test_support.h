// A page with text resources and an embedded-font renderer holding a test face whose
// letters are half an em wide, for the text layout, drawing and frame tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../fonts/tests/package_builder.h"
#include "../../model/tests/document_fixture.h"
#include "font_renderer.h"
#include "page_resources.h"
#include "text_object.h"

class TextPage : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = pdtest::BuildPackage(pdtest::AsciiRecipe());
        ASSERT_EQ(m_renderer.LoadFontFromPackage(kPDFontSourceMemory, m_package.data(),
                                                 static_cast<long>(m_package.size()), 0),
                  1);
        PDSetActiveFontRenderer(&m_renderer);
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

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    CPDFontRenderer m_renderer;
    pdtest::PackageBytes m_package;
};
