// Capture and restore of animated attributes.
#include "anim_attributes.h"

#include <cstring>

#include "../objects/anim_arrays.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "anim_behavior_host.h"

namespace {

// Capture and restore of one animated attribute, identified by its code, on the composite object
// behind a target. Both functions resolve the code in the same order: colour selector, style mask,
// text field, picture flag, property type, and last a switch for the rest. The lookups answer zero
// for a code they do not hold, so the code falls through to the next kind. The state between the
// two calls lives in PDAnimCapture: a list of values, plus a second number for attributes that the
// object can only set in pairs.
constexpr SHORT kAttrBoldWeight = 800;
// Capture keeps only whether an entry equals kAttrBoldWeight, so restore writes one of these two
// numbers for each entry.
constexpr SHORT kAttrNormalWeight = 500;
// Text scales are kept as whole numbers in 1/10000: a captured 12500 is handed back as 1.25.
constexpr double kAttrUnit = 0.0001;

// Each mask is a single bit and none is 0, because callers take a mask of 0 to mean that the code
// is no style attribute.
struct AttrStyleMask {
    WORD code;
    BYTE mask;
};
constexpr AttrStyleMask kAttrStyleMasks[] = {
    {kAttrFontEmboss, 0x40},    {kAttrFontItalic, 0x01},      {kAttrFontShadow, 0x80},
    {kAttrFontSubscript, 0x20}, {kAttrFontSuperscript, 0x10}, {kAttrFontUnderline, 0x08},
    {kAttrFontStrikeThrough, 0x04},
};

// A selector must not be 0: both capture and restore use a non-zero selector as the sign that the
// code is a colour.
struct AttrColorSelector {
    WORD code;
    DWORD selector;
};
constexpr AttrColorSelector kAttrColorSelectors[] = {
    {kAttrColor, 0x3F},      {kAttrFontColor, 0x430}, {kAttrBulletColor, 0x420},
    {kAttrFillColor, 0x440}, {kAttrFillBackColor, 0x480}, {kAttrLineColor, 0x500},
};

int AttrPictureFlag(WORD code) {
    switch (code) {
    case kAttrPictureContrast: return 0x01;
    case kAttrPictureBrightness: return 0x02;
    case kAttrPictureGamma: return 0x04;
    case kAttrPictureGrayscale: return 0x08;
    default: return 0;
    }
}

// Types start at 1 so that 0 can mean "not an on/off property". Of the shadow codes only
// kAttrShadowOn is here; the others reach the switch.
int AttrPropertyType(WORD code) {
    switch (code) {
    case kAttrFillOn: return 1;
    case kAttrLineOn: return 2;
    case kAttrShadowOn: return 3;
    default: return 0;
    }
}

AnimValue AttrInt(LONG v) { return AnimValue::Int(v); }

// Each entry gives byte offset, width and mask within the text record. The masks do not follow the
// offsets: the style sits at byte 1 but has mask 0x08, the character at bytes 2 and 3 has mask
// 0x01.
constexpr struct {
    WORD code;
    PDAnimTextField field;
} kAttrTextFields[] = {
    {kAttrBulletType, {0, 1, 0x10}},   {kAttrBulletStyle, {1, 1, 0x08}},        {kAttrBulletCharacter, {2, 2, 0x01}},
    {kAttrBulletNumber, {4, 1, 0x02}}, {kAttrBulletRelativeSize, {5, 1, 0x04}},
};

}  // namespace

// Callers test the width, not the offset, since offset 0 is a real field (the bullet type).
PDAnimTextField PDAnimTextFieldOf(WORD code) {
    for (const auto& f : kAttrTextFields) {
        if (f.code == code) {
            return f.field;
        }
    }
    return {0, 0, 0};
}

BYTE PDAnimStyleMask(WORD code) {
    for (const AttrStyleMask& m : kAttrStyleMasks) {
        if (m.code == code) {
            return m.mask;
        }
    }
    return 0;
}

DWORD PDAnimColorSelector(WORD code) {
    for (const AttrColorSelector& c : kAttrColorSelectors) {
        if (c.code == code) {
            return c.selector;
        }
    }
    return 0;
}

// Without an object the capture is left exactly as it was, its captured flag included. A code that
// no branch knows ends as a single Int(0) and still counts as captured.
void PDAnimCaptureAttribute(WORD code, const CPDAnimTarget* target, PDAnimCapture& capture, bool rawTransparency) {
    CPDCompositeObject* o = target ? target->object : nullptr;
    if (!o) {
        return;
    }
    // Starts from one zero value so that each single-value branch only has to assign it. The
    // reference below points into this vector: once a branch has cleared the list, the reference
    // must not be used again.
    capture.values.assign(1, AnimValue::Int(0));
    capture.second = 0;
    AnimValue& first = capture.values[0];
    if (const DWORD selector = PDAnimColorSelector(code)) {
        int count = 0;
        BYTE* colors = o->GetTargetColors(&count, selector, target);
        std::vector<BYTE> all;
        // A colour is three bytes, so the count is tripled; a count of zero or less asks for no
        // bytes.
        PDAnimTake(all, colors, count > 0 ? 3 * count : 0);
        if (!all.empty()) {
            capture.values.clear();
            // Steps over whole triples only: six bytes give colours at 0 and 3, and a trailing
            // incomplete triple would be left out.
            for (size_t i = 0; i + 2 < all.size(); i += 3) {
                capture.values.push_back(AnimValue::Color(all[i], all[i + 1], all[i + 2]));
            }
        } else {
            // The preset zero has to go, or restore would hand back one black colour to a target
            // that had none.
            capture.values.clear();
        }
    } else if (const BYTE mask = PDAnimStyleMask(code)) {
        first = AnimValue::Byte(o->GetTargetStyleFlags(mask, target));
    } else if (const PDAnimTextField field = PDAnimTextFieldOf(code); field.width) {
        // Zeroed first, so a field the target does not fill in reads as 0.
        BYTE r[kPDAnimTextRecordSize] = {};
        o->GetTargetTextRecord(r, field.mask, target);
        // A two-byte field is stored low byte first: bytes 0x22 and 0x20 give 0x2022.
        first = field.width == 2 ? AnimValue::Short(static_cast<WORD>(r[field.offset] | (r[field.offset + 1] << 8)))
                                 : AnimValue::Byte(r[field.offset]);
    } else if (const int flag = AttrPictureFlag(code)) {
        // Only the low byte is kept. Restore reads it as signed, so -20 is held as 0xEC and comes
        // back as -20.
        first = AnimValue::Byte(static_cast<BYTE>(o->GetTargetPictureValue(flag, target)));
    } else if (const int type = AttrPropertyType(code)) {
        first = AnimValue::Byte(o->TargetHasProperty(type, target) ? 1 : 0);
    } else {
        switch (code) {
        case kAttrX:
        case kAttrY: {
            POINTS p = o->GetTargetPosition(target);
            first = AttrInt(code == kAttrX ? p.x : p.y);
            // The move operation takes both coordinates, so the one that is not animated is kept
            // too; for kAttrX that is y.
            capture.second = code == kAttrX ? p.y : p.x;
            break;
        }
        case kAttrWidth:
        case kAttrHeight: {
            POINTS s = o->GetTargetSize(target);
            first = AttrInt(code == kAttrWidth ? s.x : s.y);
            capture.second = code == kAttrWidth ? s.y : s.x;
            break;
        }
        case kAttrOpacity:
            first = AnimValue::Float(o->GetTargetOpacity(target));
            break;
        case kAttrRotation:
            // The angle is kept as the turn away from the original one: a target at 900 whose
            // original angle is 300 gives 600.
            first = AttrInt(static_cast<SHORT>(o->GetTargetAngle(target) - o->GetTargetOriginalAngle(target)));
            break;
        case kAttrVisibility:
            first = AnimValue::Bool(o->IsTargetVisible(target));
            break;
        case kAttrFontBold: {
            int count = 0;
            SHORT* sizes = o->GetTargetFontSizes(&count, target);
            std::vector<SHORT> all;
            PDAnimTake(all, sizes, count > 0 ? count : 0);
            capture.values.clear();
            for (SHORT s : all) {
                // One Bool per entry, so text that mixes bold and normal gets its pattern back in
                // the same order.
                capture.values.push_back(AnimValue::Bool(s == kAttrBoldWeight));
            }
            break;
        }
        case kAttrFontName:
        case kAttrBulletFontName: {
            int count = 0;
            DWORD* keys = o->GetTargetFontKeys(&count, code == kAttrBulletFontName, target);
            std::vector<DWORD> all;
            PDAnimTake(all, keys, count > 0 ? count : 0);
            capture.values.clear();
            for (DWORD k : all) {
                capture.values.push_back(AttrInt(static_cast<LONG>(k)));
            }
            break;
        }
        case kAttrFontSize: {
            // The size is kept as a scale against the original rather than as a length: 30 now
            // against 20 originally gives 15000. Each axis has its own scale, the second one going
            // to capture.second.
            POINTS now = o->GetTargetSizeAlt(target);
            POINTS orig = o->GetTargetOriginalSizeAlt(target);
            // An original size of nothing counts as unchanged instead of dividing by it.
            first = AttrInt(orig.x ? geometry::RoundToLong(static_cast<double>(now.x) / orig.x * 10000) : 10000);
            capture.second = orig.y ? geometry::RoundToLong(static_cast<double>(now.y) / orig.y * 10000) : 10000;
            break;
        }
        case kAttrFillOpacity: {
            BYTE t = o->GetTargetTransparency(1, target);
            // The byte counts percent of transparency: 25 becomes an opacity of 0.75, or stays 25
            // in the raw form. Restore has to be called with the same rawTransparency, because the
            // stored value does not say which form it has.
            first = rawTransparency ? AnimValue::Byte(t) : AnimValue::Float(1.0f - t / 100.0f);
            break;
        }
        case kAttrShadowType:
        case kAttrShadowColor:
        case kAttrShadowOpacity:
        case kAttrShadowOffsetX:
        case kAttrShadowOffsetY: {
            // The object fills the whole record, and the code then picks the one field to keep.
            BYTE r[kPDShadowRecordSize] = {};
            o->GetTargetShadowRecord(r, target);
            if (code == kAttrShadowType) {
                first = AnimValue::Byte(r[kPDShadowType]);
            } else if (code == kAttrShadowColor) {
                first = AnimValue::Color(r[kPDShadowColor], r[kPDShadowColor + 1], r[kPDShadowColor + 2]);
            } else if (code == kAttrShadowOpacity) {
                first = AnimValue::Byte(r[kPDShadowTransparency]);
            } else {
                const int at = code == kAttrShadowOffsetX ? kPDShadowOffsetX : kPDShadowOffsetY;
                // Offsets are signed 16-bit numbers, low byte first: 0xFE and 0xFF give -2.
                // Without the cast to SHORT this would be 65534.
                first = AttrInt(static_cast<SHORT>(r[at] | (r[at + 1] << 8)));
            }
            break;
        }
        case kAttrSkewX:
        case kAttrSkewY: {
            // A target without a skew pair counts as having no skew on either axis.
            const PDSkewPair* skew = o->GetTargetSkew(target);
            SHORT x = skew ? skew->x : 0;
            SHORT y = skew ? skew->y : 0;
            first = AttrInt(code == kAttrSkewX ? x : y);
            capture.second = code == kAttrSkewX ? y : x;
            break;
        }
        default:
            break;
        }
    }
    // Set even when the list came out empty, so an empty list with this flag means that the target
    // had nothing to give.
    capture.captured = true;
}

// Neither checks nor clears capture.captured; the caller decides when a restore is due and when
// the next capture may happen.
void PDAnimRestoreAttribute(WORD code, const CPDAnimTarget* target, const PDAnimCapture& capture, bool rawTransparency) {
    CPDCompositeObject* o = target ? target->object : nullptr;
    if (!o) {
        return;
    }
    // List attributes may have captured nothing; the zero stands in here so that reading the first
    // value is valid, and those branches walk the list itself.
    const AnimValue first = capture.values.empty() ? AnimValue::Int(0) : capture.values[0];
    // Narrowed for positions, sizes and skews. The text scale below uses the full capture.second
    // instead, since a scale of 4 is 40000 and does not fit in a SHORT.
    const SHORT second = static_cast<SHORT>(capture.second);
    if (const DWORD selector = PDAnimColorSelector(code)) {
        std::vector<BYTE> all;
        for (const AnimValue& v : capture.values) {
            all.insert(all.end(), v.payload, v.payload + 3);
        }
        // An empty capture is passed on as a null array with count 0.
        o->SetTargetColors(all.empty() ? nullptr : all.data(), static_cast<int>(capture.values.size()), selector, target);
    } else if (const BYTE mask = PDAnimStyleMask(code)) {
        o->SetTargetStyleFlags(first.payload[0], mask, target);
    } else if (const PDAnimTextField field = PDAnimTextFieldOf(code); field.width) {
        BYTE r[kPDAnimTextRecordSize] = {};
        // Copies the low one or two payload bytes, matching the low-byte-first order in which
        // capture read them.
        std::memcpy(r + field.offset, first.payload, static_cast<size_t>(field.width));
        o->SetTargetTextRecord(r, field.mask, target);
    } else if (const int flag = AttrPictureFlag(code)) {
        o->SetTargetPictureValue(static_cast<signed char>(first.payload[0]), flag, target);
    } else if (const int type = AttrPropertyType(code)) {
        o->SetTargetPropertyVisible(type, first.payload[0] != 0, target);
    } else {
        switch (code) {
        case kAttrX: o->MoveTargetTo(static_cast<SHORT>(first.Int()), second, target); break;
        case kAttrY: o->MoveTargetTo(second, static_cast<SHORT>(first.Int()), target); break;
        case kAttrWidth: o->ScaleTargetTo(static_cast<SHORT>(first.Int()), second, target); break;
        case kAttrHeight: o->ScaleTargetTo(second, static_cast<SHORT>(first.Int()), target); break;
        case kAttrOpacity: o->SetTargetOpacity(first.Float(), target); break;
        case kAttrRotation: o->RotateTargetBy16(static_cast<SHORT>(first.Int()), target); break;
        case kAttrVisibility:
            // The animation's own visibility is set first and follows the captured value alone;
            // the target is shown only if the object is also shown on its page.
            o->SetVisibleUnderAnimation(first.payload[0] != 0);
            o->SetTargetVisible(first.payload[0] != 0 && o->IsShownOnPage(), target);
            break;
        case kAttrFontBold: {
            std::vector<SHORT> sizes;
            for (const AnimValue& v : capture.values) {
                sizes.push_back(v.payload[0] ? kAttrBoldWeight : kAttrNormalWeight);
            }
            o->SetTargetFontSizes(sizes.empty() ? nullptr : sizes.data(), static_cast<int>(sizes.size()), target);
            break;
        }
        case kAttrFontName:
        case kAttrBulletFontName: {
            // Keys go back in captured order, one for each value, with the same flag telling
            // bullet fonts from text fonts.
            std::vector<DWORD> keys;
            for (const AnimValue& v : capture.values) {
                keys.push_back(v.Dword());
            }
            o->SetTargetFontKeys(keys.empty() ? nullptr : keys.data(), static_cast<int>(keys.size()),
                                 code == kAttrBulletFontName, target);
            break;
        }
        case kAttrFontSize:
            o->ScaleTargetText(static_cast<float>(first.Int() * kAttrUnit), static_cast<float>(capture.second * kAttrUnit),
                               target);
            break;
        case kAttrFillOpacity:
            if (rawTransparency) {
                o->SetTargetTransparency(first.payload[0], 1, target);
            } else {
                o->SetTargetTransparency(static_cast<BYTE>(geometry::TruncateToLong((1.0 - first.Float()) * 100)), 1,
                                         target);
            }
            break;
        case kAttrShadowType:
        case kAttrShadowColor:
        case kAttrShadowOpacity:
        case kAttrShadowOffsetX:
        case kAttrShadowOffsetY: {
            BYTE r[kPDShadowRecordSize] = {};
            // Only one field of the zeroed record is filled, and the mask names it: 0x01 type,
            // 0x02 colour, 0x04 and 0x08 the x and y offsets, 0x10 transparency.
            DWORD mask = 0;
            if (code == kAttrShadowType) {
                r[kPDShadowType] = first.payload[0];
                mask = 0x01;
            } else if (code == kAttrShadowColor) {
                std::memcpy(r + kPDShadowColor, first.payload, 3);
                mask = 0x02;
            } else if (code == kAttrShadowOpacity) {
                r[kPDShadowTransparency] = first.payload[0];
                mask = 0x10;
            } else {
                const int at = code == kAttrShadowOffsetX ? kPDShadowOffsetX : kPDShadowOffsetY;
                // The two low payload bytes carry the signed 16-bit offset: -2 is stored as FE FF
                // FF FF, and FE FF goes into the record.
                r[at] = first.payload[0];
                r[at + 1] = first.payload[1];
                mask = code == kAttrShadowOffsetX ? 0x04 : 0x08;
            }
            o->SetTargetShadowValues(r, mask, target);
            break;
        }
        case kAttrSkewX: o->SetTargetSkew(static_cast<SHORT>(first.Int()), second, target); break;
        // The arguments swap places here: for kAttrSkewY the captured first value is y and second
        // holds x.
        case kAttrSkewY: o->SetTargetSkew(second, static_cast<SHORT>(first.Int()), target); break;
        default: break;
        }
    }
}
