// The makers of the page-object classes of this folder.
#include "object_classes.h"

#include <new>

#include "annotation_objects.h"
#include "embedded_file.h"
#include "encoded_record.h"
#include "object_factory.h"
#include "object_types.h"
#include "page_object_store.h"
#include "quick_start.h"
#include "shape_objects.h"
#include "simple_objects.h"
#include "text_objects.h"

namespace {

// Ties type codes to the classes that stand for them and hands the makers to the object factory.
// PDRegisterObjectClasses walks kClasses; plain classes are made by MakeFor, while shapes pass
// through MakeShape to CreateShapeByKind, which splits by kind and, for autoshapes, by subtype.
// Each object comes from Make, whose non-throwing new returns null when memory is out.
template <typename T>
CPDObject* Make() {
    return new (std::nothrow) T();
}

// The arguments go unused; they are there so that the function fits PDObjectMaker.
template <typename T>
CPDObject* MakeFor(CPDDocBase*, WORD, BYTE, BYTE) {
    return Make<T>();
}

bool IsPlainAutoShape(BYTE subtype) {
    switch (subtype) {
    case 1: case 4: case 8: case 9: case 12: case 21: case 22: case 42: case 92:
        return true;
    default:
        // 61 to 90 are plain as a run, but 91 is not, although 92 is listed above.
        return subtype >= 61 && subtype <= 90;
    }
}

// The gaps matter: 201 to 203 have classes of their own, and 224 to 228 become CPDAutoShape.
bool IsUnservedAutoShape(BYTE subtype) {
    return subtype == 0 || (subtype >= 138 && subtype <= 200) || (subtype >= 204 && subtype <= 223) ||
           subtype >= 229;
}

// The tests do not overlap, so each subtype has one outcome: 201 is a line, 75 plain, 150 unknown,
// and 137 falls through to CPDAutoShape.
CPDObject* MakeAutoShape(BYTE subtype) {
    if (subtype == 201) {
        return Make<CPDLineShape>();
    }
    if (subtype == 202 || subtype == 203) {
        return Make<CPDFreeformShape>();
    }
    if (IsPlainAutoShape(subtype)) {
        return Make<CPDPlainAutoShape>();
    }
    if (IsUnservedAutoShape(subtype)) {
        return Make<CPDUnknownObject>();
    }
    return Make<CPDAutoShape>();
}

CPDObject* MakeLoosePointer() {
    return Make<CPDAnnoPointer>();
}

CPDObject* MakeShape(CPDDocBase*, WORD, BYTE kind, BYTE subtype) {
    return CreateShapeByKind(kind, subtype);
}

struct ClassEntry {
    WORD type;
    PDObjectMaker maker;
};

// The shape row is the only one whose maker looks at kind and subtype. A class without a row here
// is not registered by this function.
constexpr ClassEntry kClasses[] = {
    {kPDTypeNull, MakeFor<CPDNullObject>},
    {kPDTypePath, MakeFor<CPDPathObject>},
    {kPDTypePatBlt, MakeFor<CPDPatBltObject>},
    {kPDTypeBitmap, MakeFor<CPDBitmapObject>},
    {kPDTypeRegionFill, MakeFor<CPDRegionFillObject>},
    {kPDTypeText, MakeFor<CPDTextObject>},
    {kPDTypeClip, MakeFor<CPDClipObject>},
    {kPDTypeAlphaBitmap, MakeFor<CPDAlphaBitmapObject>},
    {kPDTypePen, MakeFor<CPDPenObject>},
    {kPDTypeBrush, MakeFor<CPDBrushObject>},
    {kPDTypeDib, MakeFor<CPDDibObject>},
    {kPDTypeRegionData, MakeFor<CPDRegionDataObject>},
    {kPDTypeTextFormat, MakeFor<CPDTextFormatObject>},
    {kPDTypeString, MakeFor<CPDStringObject>},
    {kPDTypeAnnoArrowLine, MakeFor<CPDAnnoArrowLine>},
    {kPDTypeAnnoRect, MakeFor<CPDAnnoRect>},
    {kPDTypeAnnoEllipse, MakeFor<CPDAnnoEllipse>},
    {kPDTypeAnnoCheckMark, MakeFor<CPDAnnoCheckMark>},
    {kPDTypeAnnoCrossMark, MakeFor<CPDAnnoCrossMark>},
    {kPDTypeAnnoFreehand, MakeFor<CPDAnnoFreehand>},
    {kPDTypeAnnoHighlighter, MakeFor<CPDAnnoHighlighter>},
    {kPDTypeAnnoText, MakeFor<CPDAnnoText>},
    {kPDTypeComposite, MakeFor<CPDCompositeObject>},
    {kPDTypeShape, MakeShape},
    {kPDTypeFillFormat, MakeFor<CPDFillFormat>},
    {kPDTypeLineFormat, MakeFor<CPDLineFormat>},
    {kPDTypeActionSettings, MakeFor<CPDActionSettings>},
    {kPDTypeBuildSettings, MakeFor<CPDBuildSettings>},
    {kPDTypeShadowFormat, MakeFor<CPDShadowFormat>},
    {kPDTypeThreeDFormat, MakeFor<CPDThreeDFormat>},
    {kPDTypeBlob, MakeFor<CPDBlobObject>},
    {kPDTypeBlobAlt, MakeFor<CPDBlobObjectAlt>},
    {kPDTypeTextBody, MakeFor<CPDTextBody>},
    {kPDTypeFreeformPath, MakeFor<CPDFreeformPath>},
    {kPDTypeTextFrame, MakeFor<CPDTextFrame>},
    {kPDTypeQsItem, MakeFor<CPDQsItem>},
    {kPDTypeQsPlaceholder, MakeFor<CPDQsPlaceholder>},
    {kPDTypeEmbeddedFile, MakeFor<CPDEmbeddedFile>},
};

}  // namespace

CPDObject* CreateShapeByKind(BYTE kind, BYTE subtype) {
    switch (kind) {
    case kPDShapeKindTable: return Make<CPDTableShape>();
    case kPDShapeKindAuto: return MakeAutoShape(subtype);
    case kPDShapeKindPicture: return Make<CPDPictureShape>();
    case kPDShapeKindMedia: return Make<CPDMediaShape>();
    // An unknown kind still yields an object, so null means only that memory ran out.
    default: return Make<CPDUnknownObject>();
    }
}

void PDRegisterObjectClasses() {
    for (const ClassEntry& entry : kClasses) {
        PDRegisterObjectMaker(entry.type, entry.maker);
    }
    PDSetLooseObjectMaker(MakeLoosePointer);
    // Both are passed without an object, so they must stay static members.
    PDSetEncodedRecordClass(CPDEncodedAnnoObject::WriteWrapped, CPDEncodedAnnoObject::CreateAnnotation);
}
