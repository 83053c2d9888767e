// The fill reader: what the program's fill becomes, and when a fill that cannot be carried over
// turns the whole shape into a picture or a metafile picture instead.
#include <cmath>

#include "pres_importer.h"

namespace {

constexpr LONG kFillNotSet = -2;
constexpr LONG kFillPictureMode = 255;
constexpr float kFillClearEnough = 0.1f;

struct FillDispatch {
    IDispatch* p = nullptr;
    ~FillDispatch() {
        if (p) p->Release();
    }
};

ColorTriple fillTriple(IDispatch* fill, const char* member) {
    FillDispatch format;
    if (!CPPTAutomation::GetColorByName(fill, member, &format.p) || !format.p) return ColorTriple{0, kFillNotSet, 0};
    return CPPTImporter::ReadColorTriple(format.p);
}

float fillTransparency(IDispatch* fill) {
    float t = CPPTAutomation::GetTransparency(fill);
    return t < 0 ? 0.0f : t;
}

bool fillTurned(IDispatch* shape) { return std::fmod(CPPTAutomation::GetRotation(shape), 360.0f) != 0.0f; }

bool fillFrameHasText(IDispatch* shape) {
    FillDispatch frame;
    return CPPTAutomation::GetTextFrame(shape, &frame.p) && frame.p && CPPTAutomation::GetHasText(frame.p);
}

void fillAsPicture(ImportedFill& fill, ImportedShape* record, ShapeImportInfo* info) {
    fill.kind = kFillNotSet;
    record->importKind = kImportedKindPicture;
    record->horizontalFlip = 0;
    record->verticalFlip = 0;
    if (info) info->pictureMode = kFillPictureMode;
}

void fillAsMetafile(ImportedFill& fill, ImportedShape* record, float transparency) {
    fill.kind = kFillNotSet;
    record->importKind = kImportedKindMetafile;
    if (transparency > 0) record->droppedFillTransparent = 1;
}

}  // namespace

ImportedImage CPPTImporter::ReadFillImage(IDispatch* fill, CPDDocument* document, LONG fillType) {
    (void)fill;
    (void)document;
    (void)fillType;
    ImportedImage image{};
    image.key = -1;
    return image;
}

ImportedFill CPPTImporter::ImportFillFormat(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                            ShapeImportInfo* info) {
    ImportedFill fill{};
    fill.kind = kFillNotSet;
    fill.image.key = -1;
    if (!record || record->importKind == kImportedKindMetafile) return fill;
    FillDispatch object;
    LONG type = kFillNotSet;
    if (info && info->fill) {
        object.p = info->fill;  // the text reader's reference, released here
        type = info->fillType;
        info->fill = nullptr;
    } else if (CPPTAutomation::GetFill(shape, &object.p) && object.p) {
        type = CPPTAutomation::GetVisible(object.p) ? CPPTAutomation::GetType(object.p) : kFillNotSet;
    }
    if (!object.p) return fill;
    record->droppedFillTransparent = 0;
    const int version = m_automation.InstalledVersion();
    const bool background = m_backgroundMode != 0;
    const bool textFound = info && info->textFound;
    switch (type) {
    case kImportedFillSolid:
        fill.kind = kImportedFillSolid;
        fill.fore = fillTriple(object.p, "ForeColor");
        fill.transparency = CPPTAutomation::GetTransparency(object.p);
        break;
    case kImportedFillPattern:
        fill.kind = version >= 10 ? kImportedFillPattern10 : kImportedFillPattern;
        fill.pattern = CPPTAutomation::GetPattern(object.p);
        fill.fore.color = ReadNamedColor(object.p, "ForeColor");
        fill.back.color = ReadNamedColor(object.p, "BackColor");
        if (version >= 10) {
            fill.transparency = fillTransparency(object.p);
            fill.marker = 2;
        }
        break;
    case kImportedFillGradient: {
        if (version >= 10 && !background && !textFound &&
            !(CPPTAutomation::GetHasTextFrame(shape) && (fillFrameHasText(shape) || fillTurned(shape)))) {
            fillAsPicture(fill, record, info);
            break;
        }
        fill.kind = version >= 10 ? kImportedFillGradient10 : kImportedFillGradient;
        fill.gradientColorType = CPPTAutomation::GetGradientColorType(object.p);
        fill.gradientStyle = CPPTAutomation::GetGradientStyle(object.p);
        fill.gradientVariant = CPPTAutomation::GetGradientVariant(object.p);
        if (fill.gradientColorType == 1) {
            fill.fore = fillTriple(object.p, "ForeColor");
            fill.gradientDegree = CPPTAutomation::GetGradientDegree(object.p);
        } else if (fill.gradientColorType == 2) {
            fill.fore = fillTriple(object.p, "ForeColor");
            fill.back = fillTriple(object.p, "BackColor");
        } else if (fill.gradientColorType == 3) {
            fill.presetGradient = CPPTAutomation::GetPresetGradientType(object.p);
        }
        if (version >= 10) {
            fill.transparency = fillTransparency(object.p);
            fill.marker = 3;
        }
        break;
    }
    case kImportedFillTexture: {
        fill.presetTexture = CPPTAutomation::GetPresetTexture(object.p);
        float transparency = CPPTAutomation::GetTransparency(object.p);
        fill.image = ReadFillImage(object.p, document, type);
        if (version < 10) {
            fill.kind = kImportedFillTexture;
            if (!fill.image.data) fillAsMetafile(fill, record, transparency);
            break;
        }
        fill.kind = kImportedFillTexture10;
        fill.fore = fillTriple(object.p, "ForeColor");
        fill.transparency = transparency;
        fill.marker = 2;
        if (fill.image.data) break;
        const bool userTexture = fill.presetTexture == kFillNotSet;
        const bool turned = fillTurned(shape);
        bool picture;
        if (version >= 11 && !background) {
            if (userTexture || turned) picture = true;
            else if (textFound) picture = transparency > kFillClearEnough;
            else picture = !CPPTAutomation::GetHasTextFrame(shape);
        } else if (version >= 11) {
            picture = false;
        } else if (userTexture) {
            picture = turned;
        } else if (!background && !textFound) {
            picture = !CPPTAutomation::GetHasTextFrame(shape);
        } else {
            picture = transparency > kFillClearEnough;
        }
        if (picture) fillAsPicture(fill, record, info);
        else fillAsMetafile(fill, record, transparency);
        break;
    }
    case kImportedFillPicture: {
        float transparency = CPPTAutomation::GetTransparency(object.p);
        fill.image = ReadFillImage(object.p, document, type);
        if (version < 10) {
            fill.kind = kImportedFillPicture;
            if (!fill.image.data) fillAsMetafile(fill, record, transparency);
            break;
        }
        fill.kind = kImportedFillPicture10;
        fill.transparency = transparency;
        fill.marker = 3;
        if (fill.image.data) {
            fill.pictureFlag = 1;
            break;
        }
        if (version >= 11 && !background) fillAsPicture(fill, record, info);
        else fillAsMetafile(fill, record, transparency);
        break;
    }
    default:
        fill.kind = type;
        break;
    }
    return fill;
}
