// Composites for page tests: one rectangle autoshape placed at a rectangle of the page.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/tests/drawing_surface.h"

// Page-object kind of the page's composites.
inline constexpr int kTestCompositeKind = 4;

// A composite at the rectangle, of the sort key, holding one rectangle shape with the fill;
// with a build record, linked to build settings of that record.
inline CPDCompositeObject* AddRectComposite(ShapePage& on, RECT r, WORD sortKey, DWORD fill,
                                            const PDBuildRecord* build, int kind = kTestCompositeKind) {
    const DWORD size = DWORD(WORD(SHORT(r.right - r.left))) | (DWORD(WORD(SHORT(r.bottom - r.top))) << 16);
    CPDPlainAutoShape* shape = on.AddAutoShape(1, size, fill, kPDNoKey);
    auto* c = new CPDCompositeObject();
    c->SetDocument(&on.m_doc);
    CPDCompositePlacement p;
    p.x = SHORT(r.left);
    p.y = SHORT(r.top);
    p.width = SHORT(r.right - r.left);
    p.height = SHORT(r.bottom - r.top);
    p.sortKey = sortKey;
    LinkCompositeSettings(p, on.m_doc, *on.m_page, build, nullptr);
    c->SetPlacement(p);
    CPDCompositeChild child{SHORT(r.left), SHORT(r.top), shape, shape->GetKey()};
    c->AddChild(&child);
    c->SetDocument(&on.m_doc);
    EXPECT_NE(on.m_page->AddObject(c, kind, false), 0);
    return c;
}
