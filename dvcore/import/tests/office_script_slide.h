// Scripted presentations for tests that drive the importer against a fake program.
#pragma once

#include <windows.h>

#include <string>

#include "office_script.h"

// A slide whose shapes are one title placeholder with the given text; its parts come from
// `part`, which keeps them alive for the test.
template <typename MakePart>
OfficeScriptObject* OfficeScriptTitledSlide(MakePart&& part, LONG id, const std::u16string& title) {
    OfficeScriptObject* slide = part();
    OfficeScriptObject* shapes = part();
    OfficeScriptObject* shape = part();
    OfficeScriptObject* placeholder = part();
    OfficeScriptObject* frame = part();
    OfficeScriptObject* range = part();
    slide->SetLong("SlideID", id);
    range->SetText("Text", title.c_str());
    frame->SetLong("HasText", -1);
    frame->SetObject("TextRange", range);
    placeholder->SetLong("Type", 1);
    shape->SetLong("Type", 14);
    shape->SetLong("HasTextFrame", -1);
    shape->SetObject("PlaceholderFormat", placeholder);
    shape->SetObject("TextFrame", frame);
    shapes->SetLong("Count", 1);
    shapes->SetItems("Item", {shape});
    slide->SetObject("Shapes", shapes);
    return slide;
}
