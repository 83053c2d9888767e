// The scripted presentation objects the importer tests build, and their release.
#pragma once

#include <vector>

#include "office_script.h"

// The objects of one scripted tree, released together.
struct PresScriptTree {
    std::vector<OfficeScriptObject*> parts;
    PresScriptTree() = default;
    PresScriptTree(const PresScriptTree&) = delete;
    PresScriptTree& operator=(const PresScriptTree&) = delete;
    OfficeScriptObject* Make() {
        parts.push_back(OfficeScriptObject::Create());
        return parts.back();
    }
    ~PresScriptTree() {
        for (auto* p : parts) p->Release();
    }
};

// A collection of the owner's, by its name: the items by index, and itself, with their count, as
// a whole.
inline void presScriptItems(PresScriptTree& tree, OfficeScriptObject* owner, const char* name,
                            const std::vector<IDispatch*>& items) {
    OfficeScriptObject* all = tree.Make();
    all->SetLong("Count", static_cast<LONG>(items.size()));
    owner->SetObject(name, all);
    owner->SetItems(name, items);
}

// A visible shape of the type and name with a text frame that holds text, set horizontally; the
// frame's text range is *range.
inline OfficeScriptObject* presScriptTextShape(PresScriptTree& tree, LONG type, const char16_t* name,
                                               OfficeScriptObject** range, OfficeScriptObject** frame = nullptr) {
    OfficeScriptObject* shape = tree.Make();
    shape->SetLong("Type", type);
    shape->SetLong("Visible", -1);
    shape->SetLong("HasTextFrame", -1);
    shape->SetText("Name", name);
    OfficeScriptObject* box = tree.Make();
    box->SetLong("HasText", -1);
    box->SetLong("Orientation", 1);
    shape->SetObject("TextFrame", box);
    *range = tree.Make();
    box->SetObject("TextRange", *range);
    if (frame) *frame = box;
    return shape;
}

// Releases a scripted object a unique_ptr holds.
struct PresScriptReleaser {
    void operator()(IDispatch* d) const {
        if (d) d->Release();
    }
};
