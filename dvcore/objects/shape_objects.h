// The composite object, the shape family by kind and subtype, the shape property objects,
// the blobs and the freeform path.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "../anim/anim_target.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "freeform_path.h"
#include "line_format.h"
#include "object_types.h"
#include "shape.h"
#include "shape_kinds.h"
#include "stored_object.h"
#include "text_body.h"

// What the composite's build and animation state answer to the shapes it holds; the
// composite keeps its record whole until its own reader takes over.
struct PDCompositeShapeState {
    // The text is built as a whole.
    bool wholeTextBuild = false;
    // A text build whose record's fourth byte is set and whose build state is not 1.
    bool textBuildRunning = false;
    // After-effect code of the linked effect; -1 without one.
    int linkedAfterEffect = -1;
    POINTS originalPosition = {};
    POINTS originalSize = {};
    POINTS contentOrigin = {};
    POINTS animatedOrigin = {};
};

class CPDCompositeObject : public CPDStoredObjectOf<kPDTypeComposite> {
public:
    bool IsWholeTextBuild() const { return m_shapeState.wholeTextBuild; }
    POINTS GetTargetOriginalPosition(const PDAnimTarget*) const { return m_shapeState.originalPosition; }
    POINTS GetTargetOriginalSize(const PDAnimTarget*) const { return m_shapeState.originalSize; }
    POINTS GetContentOrigin() const { return m_shapeState.contentOrigin; }
    POINTS GetAnimatedOrigin() const { return m_shapeState.animatedOrigin; }
    PDCompositeShapeState& ShapeState() { return m_shapeState; }

    void AddChild(CPDShape* shape) { m_children.push_back(shape); }
    void RemoveChild(CPDShape* shape) { m_children.erase(std::remove(m_children.begin(), m_children.end(), shape), m_children.end()); }
    const std::vector<CPDShape*>& GetChildren() const { return m_children; }

private:
    PDCompositeShapeState m_shapeState;
    std::vector<CPDShape*> m_children;
};

class CPDBlobObject : public CPDStoredObjectOf<kPDTypeBlob> {};
class CPDBlobObjectAlt : public CPDStoredObjectOf<kPDTypeBlobAlt> {};
