// The calculator of animation formulas over an object's geometry, and the parser of motion
// path texts into page points.
#pragma once

#include <windows.h>

// Texts longer than this evaluate to 0.
inline constexpr int kFormulaMaxText = 126;

// Values of a function call's arguments, filled while the inside of its parentheses is
// evaluated.
struct PDFormulaArgs {
    int count = 0;
    int capacity = 0;
    float* values = nullptr;
    BYTE* units = nullptr;

    PDFormulaArgs() = default;
    PDFormulaArgs(const PDFormulaArgs&) = delete;
    PDFormulaArgs& operator=(const PDFormulaArgs&) = delete;
    ~PDFormulaArgs();
    // False when the arrays cannot grow; the entry is then lost.
    bool Append(float value, BYTE unit);
};

// Every value comes with a unit flag: 1 when it is in page units already (absolute), 0 when
// it is a plain number still to be multiplied by the scale (relative).
class CPDFormulaContext {
public:
    enum Field {
        kOriginalX, kOriginalY, kOriginalWidth, kOriginalHeight,
        kCurrentX, kCurrentY, kCurrentWidth, kCurrentHeight,
        kReferenceWidth, kReferenceHeight, kSavedWidth, kSavedHeight,
        kProgress, kScale, kSpareFactor, kFieldCount
    };

    CPDFormulaContext();

    void SetValues(float originalX, float originalY, float originalWidth, float originalHeight, float currentX,
                   float currentY, float currentWidth, float currentHeight, float referenceWidth,
                   float referenceHeight, float savedWidth, float savedHeight);
    void SetFactors(float scale, float spare);
    void SetProgress(float progress) { m_fields[kProgress] = progress; }
    float GetField(Field field) const { return m_fields[field]; }

    // With convert set a relative result is multiplied by the scale and reported absolute.
    float Evaluate(const char* text, BYTE* unit, PDFormulaArgs* list, int sign, bool convert);
    float EvaluateTerm(const char* text, BYTE* unit);
    float EvaluateOperand(const char* text, BYTE* unit);
    float EvaluateCall(const char* text, BYTE* unit);
    float ApplyFunction(const char* name, const PDFormulaArgs& list, BYTE* unit);
    static bool IsVariableName(const char* text);
    float GetVariable(const char* text, BYTE* unit) const;

private:
    float m_fields[kFieldCount];
    // Every nested call works on a shorter text; the guard only backs that up.
    int m_depth = 0;
};

// Path commands of the points.
inline constexpr BYTE kPathLine = 0;
inline constexpr BYTE kPathCurve = 1;
inline constexpr BYTE kPathMove = 2;
inline constexpr BYTE kPathNoCommand = 255;

class CPDMotionPath {
public:
    // Origin from the context's original position, units from its reference size. On
    // success the caller owns both malloc arrays (points as packed 16-bit x and y); on
    // failure the count is 0 and both are null. More than 65535 points fail.
    static bool Parse(const CPDFormulaContext& context, const char* text, WORD* count, DWORD** points,
                      BYTE** kinds);
};
