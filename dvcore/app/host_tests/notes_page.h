// A page's notes built as the document model holds them, for host tests.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/memory.h"
#include "../objects/composite_object.h"
#include "../objects/page_resources.h"
#include "../objects/record_fields.h"
#include "../objects/shape_kinds.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"

// The notes table of a page, and the text height that makes one notes line of each
// paragraph.
inline constexpr int kNotesPageTableKind = 512;
inline constexpr int kNotesPageObjectKind = 2;
inline constexpr SHORT kNotesPageTextHeight = 240;

// A page whose notes are the given short paragraphs in Arial: one shape with a text body in
// a composite of the notes table.
inline void AddNotesToPage(CPDDocument* document, CPDPage* page, int paragraphs) {
    const auto add = [&](CPDObject* object, int kind) {
        object->SetDocument(document);
        return static_cast<DWORD>(page->AddObject(object, kind, false));
    };
    auto* face = new CPDStringObject();
    face->SetHeader(kPDStringWide, 5);
    face->SetText(u"Arial", true, 5);
    const DWORD faceKey = add(face, kNotesPageObjectKind);
    auto* format = new CPDTextFormatObject();
    PDTextFormatRecord formatRecord;
    formatRecord.height = kNotesPageTextHeight;
    formatRecord.weight = 400;
    formatRecord.fontKey = faceKey;
    format->SetRecord(formatRecord);
    format->SetFontObject(face);
    const DWORD formatKey = add(format, kNotesPageObjectKind);
    // The body names its paragraphs by key, so that the page read back binds them again.
    auto* body = new CPDTextBody();
    std::vector<DWORD> frameKeys;
    int first = 1;
    for (int line = 0; line < paragraphs; ++line) {
        char ascii[32];
        const int length = std::snprintf(ascii, sizeof ascii, "Notes line %d", line + 1);
        const std::u16string text(ascii, ascii + length);
        auto* object = new CPDTextObject();
        PDTextRecord textRecord;
        textRecord.flags = kPDTextWideChars;
        textRecord.formatKey = formatKey;
        object->SetRecord(textRecord);
        object->SetFormatObject(format);
        object->SetText(text.data(), DWORD(text.size()));
        PDTextRunRecord run{DWORD(first), DWORD(text.size()), 0, add(object, kNotesPageObjectKind)};
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo frameInfo;
        frameInfo.textLength = DWORD(text.size());
        frame->SetFrameInfo(frameInfo);
        auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(text.size() * 2)));
        std::copy(text.begin(), text.end(), chars);
        frame->SetItems(&run, 1, chars, DWORD(text.size() * 2));
        frameKeys.push_back(add(frame, kNotesPageObjectKind));
        frame->AttachToBody(body, page);
        first += int(text.size());
    }
    BYTE bodyRecord[kPDTextBodyRecordSize] = {};
    PDSetU16(bodyRecord, kPDTextBodyCount, static_cast<WORD>(frameKeys.size()));
    body->SetRecord(bodyRecord);
    body->SetItemKeys(frameKeys);
    const DWORD bodyKey = add(body, kNotesPageObjectKind);
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetSize(DWORD(WORD(4000)) | (DWORD(WORD(2000)) << 16));
    shape->SetFillKey(kPDNoKey);
    shape->SetLineKey(kPDNoKey);
    shape->SetTextKey(bodyKey);
    const DWORD shapeKey = add(shape, kNotesPageObjectKind);
    auto* composite = new CPDCompositeObject();
    CPDCompositePlacement placement;
    placement.width = 4000;
    placement.height = 2000;
    placement.sortKey = 1;
    composite->SetDocument(document);
    composite->SetPlacement(placement);
    CPDCompositeChild child{0, 0, shape, shapeKey};
    composite->AddChild(&child);
    add(composite, kNotesPageTableKind);
}
