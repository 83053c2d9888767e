// What the notes pane shows of a page: each paragraph of its first notes body, as laid out.
#pragma once

#include <string>
#include <vector>

#include "composite_object.h"
#include "page.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

struct PresNotesParagraph {
    std::u16string text;  // the characters of its laid-out text objects
    int top = -1;         // of its first one
};

// Empty without a notes composite holding a text body.
inline std::vector<PresNotesParagraph> presNotesParagraphs(CPDPage* page) {
    std::vector<PresNotesParagraph> out;
    if (page->GetNotesList().empty()) return out;
    CPDCompositeObject* notes = page->GetNotesList()[0];
    CPDTextBody* body = nullptr;
    for (WORD i = 0; i < notes->GetChildCount() && !body; ++i) {
        auto* shape = dynamic_cast<CPDShape*>(page->GetObjectByKey(static_cast<int>(notes->GetChildAt(i)->key)));
        body = shape && shape->HasText() ? shape->GetTextBody(page) : nullptr;
    }
    for (CPDTextFrame* frame : body ? body->GetFrames() : std::vector<CPDTextFrame*>{}) {
        PresNotesParagraph p;
        for (CPDTextObject* t : frame->GetTextObjects()) {
            const auto* chars = static_cast<const char16_t*>(t->GetText());
            if (chars) p.text += std::u16string(chars, t->GetRecord().count);
            if (p.top < 0) p.top = t->GetRecord().y;
        }
        out.push_back(p);
    }
    return out;
}
