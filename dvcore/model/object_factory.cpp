// The page-object factory.
#include "object_factory.h"

#include <new>

#include "../anim/anim_objects.h"
#include "../fonts/font_objects.h"
#include "../objects/annotation_objects.h"
#include "../objects/embedded_file.h"
#include "../objects/quick_start.h"
#include "../objects/shape_objects.h"
#include "../objects/simple_objects.h"
#include "../objects/text_objects.h"
#include "../share/node_kvf.h"
#include "archive.h"
#include "doc_base.h"
#include "object_types.h"
#include "record_header.h"

namespace {

template <typename T>
CPDObject* Make() {
    return new (std::nothrow) T();
}

bool IsPlainAutoShape(BYTE subtype) {
    switch (subtype) {
    case 1: case 4: case 8: case 9: case 12: case 21: case 22: case 42: case 92:
        return true;
    default:
        return subtype >= 61 && subtype <= 90;
    }
}

bool IsUnservedAutoShape(BYTE subtype) {
    return subtype == 0 || (subtype >= 138 && subtype <= 200) || (subtype >= 204 && subtype <= 223) ||
           subtype >= 229;
}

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

CPDObject* MakeByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype) {
    switch (type) {
    case kPDTypeNull: return Make<CPDNullObject>();
    case kPDTypePath: return Make<CPDPathObject>();
    case kPDTypePatBlt: return Make<CPDPatBltObject>();
    case kPDTypeBitmap: return Make<CPDBitmapObject>();
    case kPDTypeRegionFill: return Make<CPDRegionFillObject>();
    case kPDTypeText: return Make<CPDTextObject>();
    case kPDTypeClip: return Make<CPDClipObject>();
    case kPDTypeAlphaBitmap: return Make<CPDAlphaBitmapObject>();
    case kPDTypePen: return Make<CPDPenObject>();
    case kPDTypeBrush: return Make<CPDBrushObject>();
    case kPDTypeDib: return Make<CPDDibObject>();
    case kPDTypeRegionData: return Make<CPDRegionDataObject>();
    case kPDTypeTextFormat: return Make<CPDTextFormatObject>();
    case kPDTypeFontRef: return Make<CPDFontRef>();
    case kPDTypeFontUsage: return Make<CPDFontUsage>();
    case kPDTypeString: return Make<CPDStringObject>();
    case kPDTypeNone: return nullptr;
    case kPDTypeAnnoArrowLine: return Make<CPDAnnoArrowLine>();
    case kPDTypeAnnoRect: return Make<CPDAnnoRect>();
    case kPDTypeAnnoEllipse: return Make<CPDAnnoEllipse>();
    case kPDTypeAnnoCheckMark: return Make<CPDAnnoCheckMark>();
    case kPDTypeAnnoCrossMark: return Make<CPDAnnoCrossMark>();
    case kPDTypeAnnoFreehand: return Make<CPDAnnoFreehand>();
    case kPDTypeAnnoHighlighter: return Make<CPDAnnoHighlighter>();
    case kPDTypeAnnoText: return Make<CPDAnnoText>();
    case kPDTypeComposite: return Make<CPDCompositeObject>();
    case kPDTypeShape: return CreateShapeByKind(kind, subtype);
    case kPDTypeFillFormat: return Make<CPDFillFormat>();
    case kPDTypeLineFormat: return Make<CPDLineFormat>();
    case kPDTypeActionSettings: return Make<CPDActionSettings>();
    case kPDTypeBuildSettings: return Make<CPDBuildSettings>();
    case kPDTypeShadowFormat: return Make<CPDShadowFormat>();
    case kPDTypeThreeDFormat: return Make<CPDThreeDFormat>();
    case kPDTypeBlob: return Make<CPDBlobObject>();
    case kPDTypeBlobAlt: return Make<CPDBlobObjectAlt>();
    case kPDTypeTextBody: return Make<CPDTextBody>();
    case kPDTypeFreeformPath: return Make<CPDFreeformPath>();
    case kPDTypeTextFrame: return Make<CPDTextFrame>();
    case kPDTypeComponent:
    case kPDTypeComponentAlt:
        // A component lives on the page the document shows.
        if (!doc || doc->GetCurrentPageNumber() < 0) {
            return nullptr;
        }
        return new (std::nothrow) CPDNodeKVF(type);
    case kPDTypeQsPlaceholder: return Make<CPDQsPlaceholder>();
    case kPDTypeAnimSequence: return Make<CPDAnimSequence>();
    case kPDTypeAnimEffectSequence: return Make<CPDAnimEffectSequence>();
    case kPDTypeAnimEffect: return Make<CPDAnimEffect>();
    case kPDTypeAnimBehaviorNode: return Make<CPDAnimBehaviorNode>();
    case kPDTypeAnimMotion: return Make<CPDAnimMotion>();
    case kPDTypeAnimColor: return Make<CPDAnimColor>();
    case kPDTypeAnimScale: return Make<CPDAnimScale>();
    case kPDTypeAnimRotation: return Make<CPDAnimRotation>();
    case kPDTypeAnimProperty: return Make<CPDAnimProperty>();
    case kPDTypeAnimCommand: return Make<CPDAnimCommand>();
    case kPDTypeAnimFilter: return Make<CPDAnimFilter>();
    case kPDTypeAnimSet: return Make<CPDAnimSet>();
    case kPDTypeEmbeddedFile: return Make<CPDEmbeddedFile>();
    default: return Make<CPDUnknownObject>();
    }
}

// The byte at the given distance after the record header, or 0 when the record ends first:
// the bytes of the record that follows never choose the class.
BYTE ReadShapeByte(CPDArchive& ar, CPDDocBase* doc, BYTE mode, int skip) {
    CPDRecordHeader header;
    BYTE headerLength = header.Read(ar, doc, mode);
    int64_t body = static_cast<int64_t>(header.m_recordLength) - headerLength;
    if (!header.IsComplete() || PDRemainingBytes(ar) <= skip || body <= skip) {
        return 0;
    }
    ar.Seek(kPDSeekCurrent, skip);
    BYTE value = 0;
    ar.ReadByte(value);
    return value;
}

}  // namespace

CPDObject* CreateShapeByKind(BYTE kind, BYTE subtype) {
    switch (kind) {
    case kPDShapeKindTable: return Make<CPDTableShape>();
    case kPDShapeKindAuto: return MakeAutoShape(subtype);
    case kPDShapeKindPicture: return Make<CPDPictureShape>();
    case kPDShapeKindMedia: return Make<CPDMediaShape>();
    default: return Make<CPDUnknownObject>();
    }
}

CPDObject* CreateObjectByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype) {
    CPDObject* object = MakeByType(doc, type, kind, subtype);
    if (object) {
        object->SetDocument(doc);
        if (doc) {
            object->AttachDocument(doc);
        }
    }
    return object;
}

WORD PeekRecordType(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    int start = ar.GetPosition();
    WORD type = 0;
    BYTE first = 0;
    if (PDUsesEarlyForm(mode, doc)) {
        ar.ReadByte(first);
        type = first;
    } else {
        BYTE flags = 0;
        ar.ReadByte(first).ReadByte(flags);
        if (flags & kPDHeaderWideType) {
            ar.ReadWord(type);
        } else {
            BYTE narrow = 0;
            ar.ReadByte(narrow);
            type = narrow;
        }
    }
    ar.Seek(kPDSeekBegin, start);
    return type;
}

CPDObject* ReadObject(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    int start = ar.GetPosition();
    WORD type = PeekRecordType(ar, doc, mode);
    BYTE kind = 0;
    BYTE subtype = 0;
    if (type == kPDTypeShape) {
        kind = ReadShapeByte(ar, doc, mode, 0);
        if (kind == kPDShapeKindAuto) {
            ar.Seek(kPDSeekBegin, start);
            subtype = ReadShapeByte(ar, doc, mode, kPDShapeBaseBytes);
        }
    }
    ar.Seek(kPDSeekBegin, start);
    return CreateObjectByType(doc, type, kind, subtype);
}
