// The tagged value of the animation: a type byte and a payload of at most four bytes, as
// behaviours keep their from, to, by and key-point values and stream them.
#pragma once

#include <windows.h>

class CPDArchive;

// Value types; any other type (255 marks an unset value) has no payload.
inline constexpr BYTE kAnimValueBool = 1;
inline constexpr BYTE kAnimValueInt = 2;
inline constexpr BYTE kAnimValueFloat = 3;
inline constexpr BYTE kAnimValueNarrowString = 4;
inline constexpr BYTE kAnimValueWideString = 5;
inline constexpr BYTE kAnimValueColor = 6;
inline constexpr BYTE kAnimValueByte = 7;
inline constexpr BYTE kAnimValueShort = 8;
inline constexpr BYTE kAnimValueUnset = 255;

struct AnimValue {
    BYTE type = kAnimValueUnset;
    // Little-endian payload: a colour is red, green, blue.
    BYTE payload[4] = {};

    static AnimValue Bool(bool v);
    static AnimValue Int(LONG v);
    static AnimValue Float(float v);
    static AnimValue StringKey(bool wide, DWORD key);
    static AnimValue Color(BYTE red, BYTE green, BYTE blue);
    static AnimValue Byte(BYTE v);
    static AnimValue Short(WORD v);

    DWORD Dword() const;
    LONG Int() const { return static_cast<LONG>(Dword()); }
    float Float() const;
    WORD Word() const { return static_cast<WORD>(payload[0] | (payload[1] << 8)); }
};

// Bytes the value takes in a stream, the type byte included.
int AnimValueStoredSize(const AnimValue& value);
bool AnimValueWrite(const AnimValue& value, CPDArchive& ar);
// Reads the type and exactly the payload it calls for. A stream that ends inside the
// payload leaves a zero payload, never bytes of an earlier value.
bool AnimValueRead(AnimValue& value, CPDArchive& ar);
double AnimValueToFloat(const AnimValue& value);
BYTE AnimValueToByte(const AnimValue& value);
double PercentToFraction(DWORD percent);
