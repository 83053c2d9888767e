// The fill reader: what the program's fill becomes, and when a fill that cannot be carried over
// turns the whole shape into a picture or a metafile picture instead.
#include <cmath>
#include <cstring>

#include "../model/memory.h"
#include "pres_importer.h"

namespace {

// Reads a shape's fill through automation calls and turns it into an ImportedFill.
// ImportFillFormat is the entry: it obtains the fill object, switches on its type and, for
// textures and pictures, gets the pixels from ReadFillImage, which consults the importer's texture
// and picture caches. When a fill cannot be carried over, its kind is unset and the shape record
// is switched to a picture or metafile instead, so callers must look at both. The installed
// version, with steps at 10 and 11, decides which path is taken.
constexpr LONG kFillNotSet = -2;
constexpr LONG kFillPictureMode = 255;
constexpr float kFillClearEnough = 0.1f;

// Releases the held reference at the end of the scope, which covers the early returns. Copying one
// would release the same reference twice, and p must be null before it is passed as an out
// parameter.
struct FillDispatch {
    IDispatch* p = nullptr;
    ~FillDispatch() {
        if (p) p->Release();
    }
};

ColorTriple fillTriple(IDispatch* fill, const char* member) {
    FillDispatch format;
    // A colour that cannot be fetched is marked by -2 in the second field, so it differs from a
    // black that was really read.
    if (!CPPTAutomation::GetColorByName(fill, member, &format.p) || !format.p) return ColorTriple{0, kFillNotSet, 0};
    return CPPTImporter::ReadColorTriple(format.p);
}

float fillTransparency(IDispatch* fill) {
    float t = CPPTAutomation::GetTransparency(fill);
    return t < 0 ? 0.0f : t;
}

// Full turns count as unturned: 720 leaves 0, while 450 leaves 90.
bool fillTurned(IDispatch* shape) { return std::fmod(CPPTAutomation::GetRotation(shape), 360.0f) != 0.0f; }

bool fillFrameHasText(IDispatch* shape) {
    FillDispatch frame;
    return CPPTAutomation::GetTextFrame(shape, &frame.p) && frame.p && CPPTAutomation::GetHasText(frame.p);
}

// The shape as a whole becomes a picture, so both flips are cleared on the record. `info` may be
// null, `record` may not.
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
    // Sets the flag but does not clear it; ImportFillFormat resets it beforehand.
    if (transparency > 0) record->droppedFillTransparent = 1;
}

}  // namespace

ImportedImage CPPTImporter::ReadFillImage(IDispatch* fill, CPDDocument* document, LONG fillType) {
    ImportedImage image{};
    // A key of -1 with null data is the answer for no image, and the early returns below rely on
    // it.
    image.key = -1;
    const int version = m_automation.InstalledVersion();
    const float transparency = CPPTAutomation::GetTransparency(fill);
    // On 11 and later a see-through texture or picture keeps only its transparency.
    if (version >= 11 && transparency > 0) return image;
    const LONG preset = fillType == kImportedFillTexture ? CPPTAutomation::GetPresetTexture(fill) : kFillNotSet;
    if (fillType == kImportedFillTexture) {
        // Version 10 gets no pixels for a preset texture; the caller still has the preset number
        // and decides what the shape becomes.
        if (version == 10 && preset != kFillNotSet) return image;
        // A hit avoids the export and hands over a copy with its own pixel block.
        if (preset != kFillNotSet && TextureCacheLookup(preset, &image)) return image;
    } else if (fillType != kImportedFillPicture) {
        return image;
    }
    FillDispatch shape;
    if (!CPPTAutomation::GetParent(fill, &shape.p) || !shape.p) return image;
    // From 10 on the export would carry the shape's turn and the fill's transparency.
    const float rotation = version >= 10 ? CPPTAutomation::GetRotation(shape.p) : 0;
    // This changes the live shape, so the matching block after the export must run on every path;
    // do not put a return between them.
    if (version >= 10) {
        CPPTAutomation::PutRotation(shape.p, 0);
        CPPTAutomation::PutTransparency(fill, 0);
    }
    image = ExportPictureDib(shape.p, document, nullptr);
    if (version >= 10) {
        // Put back as read: whole degrees would leave the presentation turned differently.
        CPPTAutomation::PutRotationAsRead(shape.p, rotation);
        CPPTAutomation::PutTransparency(fill, transparency < 0 ? 0 : transparency);
    }
    // A failed export is not cached, so a later shape with the same texture tries again.
    if (!image.data) return image;
    if (fillType == kImportedFillTexture) {
        // The cache makes its own copy, and `image` keeps its pixels for the caller. User textures
        // have no preset number and are not stored.
        if (preset != kFillNotSet) TextureCacheAdd(preset, image);
    } else if (const ImportedImage* earlier = PictureCacheFind(&image)) {
        // The key of an equal earlier picture is taken over, but the pixels just exported stay in
        // `image`.
        image.key = earlier->key;
    }
    return image;
}

bool CPPTImporter::TextureCacheAdd(LONG number, const ImportedImage& image) {
    if (!image.data || image.totalSize == 0) return false;
    // The first image stored under a number stays; a second add is refused, not merged.
    for (const auto& entry : m_textureCache)
        if (entry.first == number) return false;
    ImportedImage copy = image;
    // The struct copy above shares the caller's pixels until this line gives the entry its own
    // block.
    copy.data = static_cast<BYTE*>(PDAlloc(image.totalSize));
    if (!copy.data) return false;
    std::memcpy(copy.data, image.data, image.totalSize);
    m_textureCache.emplace_back(number, copy);
    return true;
}

bool CPPTImporter::TextureCacheLookup(LONG number, ImportedImage* out) const {
    for (const auto& entry : m_textureCache) {
        if (entry.first != number) continue;
        *out = entry.second;
        // Replaces the cache's pointer with a new block, so freeing the result does not harm the
        // cached entry.
        out->data = static_cast<BYTE*>(PDAlloc(entry.second.totalSize));
        if (!out->data) {
            *out = ImportedImage{};
            out->key = -1;
            // Out of memory is reported like a miss, with `out` reset so that the cache's pointer
            // does not leak out.
            return false;
        }
        std::memcpy(out->data, entry.second.data, entry.second.totalSize);
        return true;
    }
    return false;
}

bool CPPTImporter::TextureCacheSetValue(LONG number, LONG value) {
    for (auto& entry : m_textureCache)
        if (entry.first == number) {
            // Later lookups copy the whole entry and so return this key along with the pixels.
            entry.second.key = value;
            return true;
        }
    return false;
}

void CPPTImporter::ComputePictureSignature(ImportedImage* image) {
    image->checksums[0] = image->checksums[1] = 0;
    if (!image->data) return;
    // A size of 64 gives n = 7: words 0 to 6 go into the first sum and 7 to 13 into the second, 56
    // bytes in all. Below 16 bytes n is 0 and both sums stay 0; the test keeps the subtraction
    // from wrapping.
    const DWORD n = image->totalSize / 8 >= 1 ? image->totalSize / 8 - 1 : 0;
    auto word = [&](DWORD i) {
        // Assembled from single bytes, low byte first, so the data needs no alignment.
        const BYTE* p = image->data + static_cast<size_t>(i) * 4;
        return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
               static_cast<DWORD>(p[3]) << 24;
    };
    // Both halves weighed by position; the words read lie within the first 8 n bytes.
    for (DWORD i = 0; i < n; ++i) {
        image->checksums[0] += i * word(i);
        image->checksums[1] += i * word(n + i);
    }
}

// Also fills in the image's checksums, which PictureCacheAdd stores as they are. A match means
// equal sums, dimensions and format; pixels are not compared. The result points into the cache, so
// use it before the cache changes.
const ImportedImage* CPPTImporter::PictureCacheFind(ImportedImage* image) {
    ComputePictureSignature(image);
    for (const ImportedImage& cached : m_pictureCache)
        if (cached.checksums[0] == image->checksums[0] && cached.checksums[1] == image->checksums[1] &&
            cached.width == image->width && cached.height == image->height && cached.bitCount == image->bitCount &&
            cached.format == image->format && cached.totalSize == image->totalSize)
            return &cached;
    return nullptr;
}

bool CPPTImporter::PictureCacheAdd(const ImportedImage& image) {
    ImportedImage copy = image;
    // The entry keeps just the signature and the key, not the pixels, and so does not share the
    // caller's block.
    copy.data = nullptr;
    m_pictureCache.push_back(copy);
    return true;
}

ImportedFill CPPTImporter::ImportFillFormat(IDispatch* shape, CPDDocument* document, ImportedShape* record,
                                            ShapeImportInfo* info) {
    ImportedFill fill{};
    fill.kind = kFillNotSet;
    fill.image.key = -1;
    // A shape already set to become a metafile is left alone, and a fill waiting in `info` is not
    // taken over.
    if (!record || record->importKind == kImportedKindMetafile) return fill;
    FillDispatch object;
    LONG type = kFillNotSet;
    if (info && info->fill) {
        object.p = info->fill;  // the text reader's reference, released here
        type = info->fillType;
        // Cleared because the guard now owns the reference; leaving it would invite a second
        // release.
        info->fill = nullptr;
    } else if (CPPTAutomation::GetFill(shape, &object.p) && object.p) {
        // A hidden fill counts as not set and leaves through the default case with kind -2.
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
        // From 10 on a gradient stays a gradient for a background, for found text, or for a text
        // frame that holds text or is turned. Other shapes become pictures, including those
        // without a text frame.
        if (version >= 10 && !background && !textFound &&
            !(CPPTAutomation::GetHasTextFrame(shape) && (fillFrameHasText(shape) || fillTurned(shape)))) {
            fillAsPicture(fill, record, info);
            break;
        }
        fill.kind = version >= 10 ? kImportedFillGradient10 : kImportedFillGradient;
        fill.gradientColorType = CPPTAutomation::GetGradientColorType(object.p);
        fill.gradientStyle = CPPTAutomation::GetGradientStyle(object.p);
        fill.gradientVariant = CPPTAutomation::GetGradientVariant(object.p);
        // The colour type decides what is read: 1 has one colour and a degree, 2 has two colours,
        // 3 a preset number. Other values leave these fields at zero.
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
        // Read before ReadFillImage, which sets the live transparency to 0 for the export and then
        // back.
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
        // Past this point no pixels came back, for instance a preset texture on 10 or a
        // see-through one on 11, and the shape itself must be replaced.
        if (fill.image.data) break;
        const bool userTexture = fill.presetTexture == kFillNotSet;
        const bool turned = fillTurned(shape);
        bool picture;
        if (version >= 11 && !background) {
            // On 11 and later, outside backgrounds, a user texture or a turned shape becomes a
            // picture. For an unturned preset with found text, a transparency of 0.4 gives a
            // picture and 0.05 a metafile; without found text it depends on having a text frame.
            if (userTexture || turned) picture = true;
            else if (textFound) picture = transparency > kFillClearEnough;
            else picture = !CPPTAutomation::GetHasTextFrame(shape);
        } else if (version >= 11) {
            picture = false;
        } else if (userTexture) {
            // On 10 a user texture becomes a picture when the shape is turned, otherwise a
            // metafile.
            picture = turned;
        } else if (!background && !textFound) {
            picture = !CPPTAutomation::GetHasTextFrame(shape);
        } else {
            // Reached on 10 for a preset texture on a background or with found text; there the 0.1
            // limit decides.
            picture = transparency > kFillClearEnough;
        }
        if (picture) fillAsPicture(fill, record, info);
        else fillAsMetafile(fill, record, transparency);
        break;
    }
    case kImportedFillPicture: {
        float transparency = CPPTAutomation::GetTransparency(object.p);
        fill.image = ReadFillImage(object.p, document, type);
        // Before 10 the transparency is not stored in the fill; it just reaches the record's flag
        // when the shape becomes a metafile.
        if (version < 10) {
            fill.kind = kImportedFillPicture;
            if (!fill.image.data) fillAsMetafile(fill, record, transparency);
            break;
        }
        fill.kind = kImportedFillPicture10;
        fill.transparency = transparency;
        fill.marker = 3;
        if (fill.image.data) {
            // Stretched over the whole shape: the second flag and both factors one half.
            fill.pictureFlag = 1;
            fill.secondFlag = 1;
            fill.factors[0] = fill.factors[1] = 0.5f;
            break;
        }
        // Backgrounds, and version 10 throughout, go to a metafile; from 11 on the other shapes
        // become pictures.
        if (version >= 11 && !background) fillAsPicture(fill, record, info);
        else fillAsMetafile(fill, record, transparency);
        break;
    }
    default:
        // Types without a case are passed on by number with no further fields read, which includes
        // the -2 of a hidden fill.
        fill.kind = type;
        break;
    }
    return fill;
}
