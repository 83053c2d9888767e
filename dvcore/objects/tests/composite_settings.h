// Build settings and action settings put on a page and linked to a composite's placement.
#pragma once

#include "../../document/tests/document_fixture.h"
#include "../composite_object.h"
#include "../effect_formats.h"

// Links the build record and the action halves (click, then mouse-over), each when given.
inline void LinkCompositeSettings(CPDCompositePlacement& placement, CPDDocument& doc, CPDPage& page,
                                  const PDBuildRecord* build, const PDActionRecord* actions) {
    auto add = [&](CPDObject* object) {
        object->SetDocument(&doc);
        return static_cast<DWORD>(page.AddObject(object, kTestPageKind, false));
    };
    if (build) {
        auto* settings = new CPDBuildSettings();
        settings->SetRecord(*build);
        placement.buildKey = add(settings);
    }
    if (actions) {
        auto* settings = new CPDActionSettings();
        settings->SetHalves(actions);
        placement.actionKey = add(settings);
    }
}
