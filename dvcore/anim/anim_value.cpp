// The tagged value of the animation.
#include "anim_value.h"

#include <cmath>
#include <cstring>

#include "archive.h"

namespace {

// Builds tagged values, converts them to numbers and streams them as a type byte followed by a
// little-endian payload. One size table serves the stored size, the writer and the reader, so the
// three agree on how many bytes follow the type. A new type therefore needs its size here first;
// without one it is stored as a bare type byte. The conversions then pick their reading of the
// payload by the type.
int AnimPayloadSize(BYTE type) {
    switch (type) {
    case kAnimValueBool:
    case kAnimValueByte:
        return 1;
    case kAnimValueInt:
    case kAnimValueFloat:
    case kAnimValueNarrowString:
    case kAnimValueWideString:
        return 4;
    case kAnimValueColor:
        return 3;
    case kAnimValueShort:
        return 2;
    default:
        return 0;
    }
}

// Fills all four bytes lowest first, whatever the type: 0x01020304 becomes 04 03 02 01. Narrow
// types keep their value in the first bytes, where the reader of one or two bytes looks.
AnimValue AnimWithDword(BYTE type, DWORD v) {
    AnimValue out;
    out.type = type;
    for (int i = 0; i < 4; ++i) {
        out.payload[i] = static_cast<BYTE>(v >> (8 * i));
    }
    return out;
}

}  // namespace

AnimValue AnimValue::Bool(bool v) { return AnimWithDword(kAnimValueBool, v ? 1 : 0); }
AnimValue AnimValue::Int(LONG v) { return AnimWithDword(kAnimValueInt, static_cast<DWORD>(v)); }
AnimValue AnimValue::Float(float v) {
    DWORD bits = 0;
    // Copies the bit pattern instead of converting the number, so 1.0f is kept as 0x3F800000 and
    // comes back exactly.
    std::memcpy(&bits, &v, sizeof bits);
    return AnimWithDword(kAnimValueFloat, bits);
}
AnimValue AnimValue::StringKey(bool wide, DWORD key) {
    return AnimWithDword(wide ? kAnimValueWideString : kAnimValueNarrowString, key);
}
AnimValue AnimValue::Color(BYTE red, BYTE green, BYTE blue) {
    AnimValue out;
    out.type = kAnimValueColor;
    out.payload[0] = red;
    out.payload[1] = green;
    out.payload[2] = blue;
    return out;
}
AnimValue AnimValue::Byte(BYTE v) { return AnimWithDword(kAnimValueByte, v); }
AnimValue AnimValue::Short(WORD v) { return AnimWithDword(kAnimValueShort, v); }

DWORD AnimValue::Dword() const {
    return static_cast<DWORD>(payload[0]) | (static_cast<DWORD>(payload[1]) << 8) |
           (static_cast<DWORD>(payload[2]) << 16) | (static_cast<DWORD>(payload[3]) << 24);
}

float AnimValue::Float() const {
    DWORD bits = Dword();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int AnimValueStoredSize(const AnimValue& value) { return 1 + AnimPayloadSize(value.type); }

bool AnimValueWrite(const AnimValue& value, CPDArchive& ar) {
    ar.WriteByte(value.type);
    switch (AnimPayloadSize(value.type)) {
    case 1:
        ar.WriteByte(value.payload[0]);
        break;
    case 2:
        ar.WriteWord(value.Word());
        break;
    case 3:
        ar.Write(value.payload, 3);
        break;
    case 4:
        ar.WriteDWord(value.Dword());
        break;
    default:
        break;
    }
    return true;
}

bool AnimValueRead(AnimValue& value, CPDArchive& ar) {
    BYTE type = 0;
    DWORD one = 0;
    // With no type byte left, the value stays as it was and the result is still true, so the
    // result does not tell an ended stream from a full read.
    if (!PDReadLittleEndian(ar, 1, one)) {
        return true;
    }
    type = static_cast<BYTE>(one);
    const int size = AnimPayloadSize(type);
    value.type = type;
    if (size == 0) {
        return true;
    }
    // Cleared after the new type is set and before the payload is read, so a short payload leaves
    // the new type with zeros.
    std::memset(value.payload, 0, sizeof value.payload);
    if (size == 3) {
        // Read into a local first, so one or two stray colour bytes do not reach the payload.
        BYTE rgb[3] = {};
        if (ar.Read(rgb, 3) == 3) {
            std::memcpy(value.payload, rgb, 3);
        }
        return true;
    }
    DWORD v = 0;
    if (PDReadLittleEndian(ar, size, v)) {
        value = AnimWithDword(type, v);
    }
    return true;
}

double AnimValueToFloat(const AnimValue& value) {
    switch (value.type) {
    case kAnimValueBool:
    case kAnimValueByte:
        return value.payload[0];
    case kAnimValueInt:
        return value.Int();
    case kAnimValueFloat:
        return value.Float();
    case kAnimValueShort:
        // Shorts are unsigned here: 0xFFFF gives 65535, while an int of all one bits gives -1.
        return value.Word();
    default:
        return 0.0;
    }
}

BYTE AnimValueToByte(const AnimValue& value) {
    switch (value.type) {
    case kAnimValueBool:
    case kAnimValueInt:
    case kAnimValueByte:
    case kAnimValueShort:
        return value.payload[0];
    case kAnimValueFloat: {
        // Truncated toward zero, then cut to the low byte; a value outside 32 bits has no
        // defined cut and gives 0.
        double f = std::trunc(static_cast<double>(value.Float()));
        // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
        if (!(f > -2147483649.0 && f < 2147483648.0)) {
            return 0;
        }
        // Going through LONG lets negatives wrap: -1.5 truncates to -1 and gives 255.
        return static_cast<BYTE>(static_cast<DWORD>(static_cast<LONG>(f)));
    }
    default:
        return 0;
    }
}

double PercentToFraction(DWORD percent) { return percent * 0.01; }
