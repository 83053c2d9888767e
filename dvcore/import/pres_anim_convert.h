// Conversion of a slide's imported timeline into the page's animation objects: the page
// sequence, its effect sequences, effects, behaviour nodes, behaviours and key points, each
// stored in the page's animation table and named by key in its parent.
#pragma once

#include <windows.h>

#include <cstddef>

#include "../anim/anim_timing.h"
#include "../anim/anim_value.h"
#include "pres_automation.h"  // the records name automation objects
#include "pres_records.h"

class CPDAnimBehaviorNode;
class CPDAnimEffect;
class CPDAnimEffectSequence;
class CPDAnimPoint;
class CPDAnimProperty;
class CPDAnimSequence;
class CPDDocument;
class CPDObject;
class CPDPage;
struct PPTPlacedShape;

// Imported value types as the presentation program gives them; a wide string comes only from
// outside the reader, its text still held as 8-bit.
enum : BYTE {
    kPPTValueBoolean = 1,
    kPPTValueLong = 2,
    kPPTValueSingle = 3,
    kPPTValueNarrowText = 4,
    kPPTValueWideText = 5,
    kPPTValueColor = 6,
    kPPTValueByte = 7,
    kPPTValueInteger = 8,
};

class CPPTAnimationConverter {
public:
    // `shapes` lists the shapes placed on the page (ids, keys, boxes in points); the slide gives
    // the size positions are measured against, the page's own size when it is missing.
    CPPTAnimationConverter(CPDDocument* document, CPDPage* page, const ImportedSlide* slide,
                           const PPTPlacedShape* shapes, size_t shapeCount);

    // Converts the timeline and makes the result the page's animation sequence; false without a
    // document or a page.
    bool ImportSlideAnimation(const ImportedTimeline* timeline);

    // Each level: the object made and stored, or null (its parent then lists kPDNoKey).
    CPDAnimSequence* ConvertSlideAnimation(const ImportedTimeline& timeline);
    CPDAnimEffectSequence* ConvertEffectSequence(ImportedEffect* const* effects, LONG count, CPDAnimSequence* parent);
    CPDAnimEffect* ConvertEffect(const ImportedEffect& effect, CPDAnimEffectSequence* parent);
    CPDAnimBehaviorNode* ConvertBehaviorNode(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                             CPDAnimEffect* parent);

    // One behaviour object each (not stored yet); null where the target is needed and missing.
    CPDObject* ConvertMotionBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                     CPDAnimBehaviorNode* node);
    CPDObject* ConvertColorBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                    CPDAnimBehaviorNode* node);
    CPDObject* ConvertScaleBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                    CPDAnimBehaviorNode* node);
    CPDObject* ConvertRotationBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                       CPDAnimBehaviorNode* node);
    CPDObject* ConvertPropertyBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                       CPDAnimBehaviorNode* node);
    CPDObject* ConvertCommandBehavior(const ImportedBehavior& behavior, CPDAnimBehaviorNode* node);
    CPDObject* ConvertFilterBehavior(const ImportedBehavior& behavior, CPDAnimBehaviorNode* node);
    CPDObject* ConvertSetBehavior(const ImportedBehavior& behavior, const PPTPlacedShape* target,
                                  CPDAnimBehaviorNode* node);

    void ConvertTimingRecord(AnimTiming* out, const ImportedTiming& timing) const;
    // A key point of the property behaviour, owned by the caller until it is added.
    CPDAnimPoint* ConvertAnimValue(const ImportedAnimPoint& point, LONG property, const PPTPlacedShape* target,
                                   CPDAnimProperty* owner);
    // The tagged value of a property's value, unscaled; type 255 when it fits no conversion.
    AnimValue ConvertAnimValueRecord(LONG property, const ImportedAnimValue& value);
    AnimValue ConvertGenericAnimValue(const ImportedAnimValue& value);
    // The factor a position or size value is multiplied by (1 for any other property or value).
    double AnimPropertyScale(LONG property, const ImportedAnimValue& value, const PPTPlacedShape* target) const;
    // The value with the factor applied: a Single multiplied, a Long rounded half away from zero.
    ImportedAnimValue ScaleAnimValue(LONG property, const ImportedAnimValue& value,
                                     const PPTPlacedShape* target) const;
    const PPTPlacedShape* FindShapeMapEntry(LONG id) const;
    DWORD ShapeKeyForId(LONG id) const;

private:
    // Binds the object to the document and stores it in the page's animation table: its key,
    // or kPDNoKey when it could not be stored (it is then deleted).
    DWORD StoreObject(CPDObject* object);
    DWORD AddText(const char* text, bool wide);

    CPDDocument* m_document;
    CPDPage* m_page;
    const ImportedSlide* m_slide;
    const PPTPlacedShape* m_shapes;
    size_t m_shapeCount;
};
