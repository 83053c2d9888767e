// Animation formulas and motion path texts. Both arrive from imported presentations and
// stored documents: every text is bounded, every number saturated before it is narrowed.
#include "formula_context.h"

#include <strings.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Holds the longest accepted text, 126 characters, plus its terminator, so a text that passed
// FormulaTooLong is not cut by FormulaPut. Raise it together with kFormulaMaxText.
constexpr int kFormulaBuffer = 128;
// Further factors of a term are ignored: EvaluateTerm stops at the operator after the 61st.
constexpr int kFormulaMaxFactors = 61;
constexpr int kFormulaArgGrowth = 6;
constexpr int kFormulaMaxDepth = 1024;
// Stands in for a divisor of exactly 0, so 5/0 gives 50 instead of infinity.
constexpr float kFormulaZeroDivisor = 0.1f;
constexpr float kFormulaPi = 3.1415927f;
// The point count is returned in a WORD, which cannot hold more.
constexpr unsigned kPathMaxPoints = 65535;

// Counts the nesting shared by Evaluate, EvaluateTerm and EvaluateCall in the context's m_depth.
// The destructor takes the level back on every return path, including the one where TooDeep
// stopped the call.
struct FormulaDepth {
    explicit FormulaDepth(int& depth) : m_depth(depth) { ++m_depth; }
    ~FormulaDepth() { --m_depth; }
    bool TooDeep() const { return m_depth > kFormulaMaxDepth; }
    int& m_depth;
};

// Appends one character to a bounded buffer; what does not fit is dropped.
void FormulaPut(char* buffer, int& n, char c) {
    // The last byte stays free, so callers can write the terminator at buffer[n] even when the
    // buffer is full.
    if (n < kFormulaBuffer - 1) {
        buffer[n++] = c;
    }
}

// Copies a group from its "(" to the matching ")" (or the end of the text), blanks dropped;
// returns the position after it.
const char* FormulaCopyGroup(const char* p, char* buffer, int& n) {
    int depth = 0;
    for (; *p; ++p) {
        if (*p == ' ') {
            continue;
        }
        FormulaPut(buffer, n, *p);
        if (*p == '(') {
            // Nested groups are copied whole: from "(1+(2*3))*4" the copy ends at the second ")"
            // and the caller goes on at "*4".
            ++depth;
        } else if (*p == ')' && --depth == 0) {
            return p + 1;
        }
    }
    // An unclosed group ends at the terminator, which also stops the caller's loop.
    return p;
}

bool FormulaTooLong(const char* text) {
    return std::strlen(text) > static_cast<size_t>(kFormulaMaxText);
}

float FormulaToFloat(double v) {
    // NaN fails both comparisons below and is passed on as it is; infinities end at the float
    // limits.
    if (std::isnan(v)) {
        return static_cast<float>(v);
    }
    if (v > FLT_MAX) {
        return FLT_MAX;
    }
    if (v < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(v);
}

// atoi without its undefined overflow.
int FormulaAtoi(const char* text) {
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    // strtol saturates to the range of long; these checks narrow it further where long is wider
    // than int. Text without leading digits gives 0.
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

struct FormulaVariable {
    const char* name;
    int field;
};

// Names are compared whole and without case, so the order of the entries does not matter.
// IsVariableName and GetVariable both read this table; pi has no field and is handled separately
// in each, so a new constant must be added to both.
constexpr FormulaVariable kFormulaVariables[] = {
    {"#ppt_x", CPDFormulaContext::kOriginalX},  {"#ppt_y", CPDFormulaContext::kOriginalY},
    {"#ppt_w", CPDFormulaContext::kOriginalWidth}, {"#ppt_h", CPDFormulaContext::kOriginalHeight},
    {"ppt_x", CPDFormulaContext::kCurrentX},    {"ppt_y", CPDFormulaContext::kCurrentY},
    {"ppt_w", CPDFormulaContext::kCurrentWidth}, {"ppt_h", CPDFormulaContext::kCurrentHeight},
    {"@ppt_w", CPDFormulaContext::kSavedWidth},  {"@ppt_h", CPDFormulaContext::kSavedHeight},
    {"$", CPDFormulaContext::kProgress},
};

// Saturated to 32 bits, then the low 16 bits kept.
WORD PathCoordinate(double v, float unit, float origin) {
    // The 0.5 makes the truncating cast below round positive values to the nearest unit: 0.25 *
    // 960 + 100 + 0.5 = 340.5 becomes 340.
    double c = v * unit + origin + 0.5;
    LONG whole = 0;
    // Casting a NaN or an out-of-range double to LONG is undefined, so these cases are settled
    // before the cast.
    if (std::isnan(c)) {
        whole = 0;
    } else if (c >= 2147483647.0) {
        whole = INT32_MAX;
    } else if (c <= -2147483648.0) {
        whole = INT32_MIN;
    } else {
        whole = static_cast<LONG>(c);
    }
    // Coordinates outside 16 bits wrap: 70000 is stored as 4464 and -1 as 65535, which reads as -1
    // again when taken as signed.
    return static_cast<WORD>(static_cast<DWORD>(whole) & 0xFFFF);
}

}  // namespace

PDFormulaArgs::~PDFormulaArgs() {
    std::free(values);
    std::free(units);
}

bool PDFormulaArgs::Append(float value, BYTE unit) {
    // Grows while one slot is still free: the first entry allocates 6 slots, the sixth enlarges
    // them to 12.
    if (count + 1 >= capacity || !values || !units) {
        int grown = capacity + kFormulaArgGrowth;
        auto* v = static_cast<float*>(std::realloc(values, sizeof(float) * grown));
        if (!v) {
            return false;
        }
        // Stored at once because realloc has already released the old block. If the units then
        // fail to grow, capacity stays at the old value and the next Append tries again.
        values = v;
        auto* u = static_cast<BYTE*>(std::realloc(units, grown));
        if (!u) {
            return false;
        }
        units = u;
        capacity = grown;
    }
    values[count] = value;
    units[count] = unit;
    ++count;
    return true;
}

CPDFormulaContext::CPDFormulaContext() {
    for (float& f : m_fields) {
        f = 0.0f;
    }
    // Factors of 1 leave relative values unchanged until SetFactors is called.
    m_fields[kProgress] = 1.0f;
    m_fields[kScale] = 1.0f;
    m_fields[kSpareFactor] = 1.0f;
}

void CPDFormulaContext::SetValues(float originalX, float originalY, float originalWidth, float originalHeight,
                                  float currentX, float currentY, float currentWidth, float currentHeight,
                                  float referenceWidth, float referenceHeight, float savedWidth, float savedHeight) {
    // Must follow the order of the Field enum up to kSavedHeight; the loop copies by index and
    // stops before kProgress, so progress and factors survive a change of geometry.
    const float values[] = {originalX, originalY, originalWidth, originalHeight, currentX,   currentY,
                            currentWidth, currentHeight, referenceWidth, referenceHeight, savedWidth, savedHeight};
    for (int i = 0; i < kProgress; ++i) {
        m_fields[i] = values[i];
    }
}

void CPDFormulaContext::SetFactors(float scale, float spare) {
    m_fields[kScale] = scale;
    m_fields[kSpareFactor] = spare;
}

// Handles sums: the text is split at its first top-level plus or minus, the left part goes to
// EvaluateTerm and the rest comes back here. A non-null list also makes it split arguments at
// commas. The unit pointer must be valid, and the two early returns leave it as the caller set it.
float CPDFormulaContext::Evaluate(const char* text, BYTE* unit, PDFormulaArgs* list, int sign, bool convert) {
    if (!text || FormulaTooLong(text)) {
        return 0.0f;
    }
    FormulaDepth depth(m_depth);
    if (depth.TooDeep()) {
        return 0.0f;
    }
    *unit = 0;
    char own[kFormulaBuffer];
    int length = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != ' ') {
            FormulaPut(own, length, *p);
        }
    }
    own[length] = 0;
    const char* p = own;
    while (*p == '+') {
        ++p;
        sign = 1;
    }
    if (*p == '-') {
        // The whole rest is negated: -a+b is -(a+b).
        return -Evaluate(p + 1, unit, list, 1, convert);
    }
    const float scale = m_fields[kScale];
    char part[kFormulaBuffer];
    int n = 0;
    if (list) {
        for (const char* q = p; *q;) {
            // Groups are skipped as a whole, so the comma in "max(1,2),3" that splits the
            // arguments is the one after the ")".
            if (*q == '(') {
                q = FormulaCopyGroup(q, part, n);
                continue;
            }
            if (*q == ',') {
                part[n] = 0;
                BYTE first = 0;
                float value = Evaluate(part, &first, nullptr, 1, convert);
                // Each level adds the argument before its comma and passes the rest on with the
                // same list. The value returned is that of the first argument.
                list->Append(value, first);
                BYTE rest = 0;
                // Appends its own result to the list.
                Evaluate(q + 1, &rest, list, 1, convert);
                *unit = (convert && !first) ? 1 : first;
                return value;
            }
            FormulaPut(part, n, *q++);
        }
    }
    // The search for a comma may have filled the part buffer, so it starts afresh.
    n = 0;
    char op = 0;
    const char* q = p;
    while (*q) {
        if (*q == '(') {
            q = FormulaCopyGroup(q, part, n);
            continue;
        }
        // A sign at the start or right after * or / belongs to the operand: "2*-3" stays one term
        // and EvaluateOperand reads the minus.
        if ((*q == '+' || *q == '-') && q != p && q[-1] != '*' && q[-1] != '/') {
            op = *q;
            break;
        }
        FormulaPut(part, n, *q++);
    }
    part[n] = 0;
    float result = 0.0f;
    if (op) {
        BYTE termUnit = 0;
        float t = EvaluateTerm(part, &termUnit);
        BYTE restUnit = 0;
        // The sign makes right-hand recursion subtract from left to right. For 10-3-2 the rest
        // "3-2" runs with sign -1: its 2 becomes -2, is negated back to 2 and gives 3+2=5, so the
        // result is 10-5=5.
        float r = Evaluate(q + 1, &restUnit, nullptr, op == '+' ? 1 : -1, convert) * static_cast<float>(sign);
        if (op == '-') {
            r = -r;
        }
        // Only a relative side is scaled before adding. With scale 960 and #ppt_x at 300,
        // "#ppt_x+0.1" gives 300 + 0.1 * 960 = 396, flagged absolute.
        if (termUnit && restUnit) {
            result = t + r;
        } else if (termUnit) {
            result = t + r * scale;
        } else if (restUnit) {
            result = t * scale + r;
        } else {
            result = convert ? (t + r) * scale : t + r;
        }
        *unit = (termUnit || restUnit || convert) ? 1 : 0;
    } else {
        result = EvaluateTerm(part, unit);
        if (!*unit && convert) {
            result *= scale;
            *unit = 1;
        }
    }
    // The list has entries only after a comma, so this adds the last argument. A single argument
    // is left for EvaluateCall to add.
    if (list && list->count >= 1) {
        list->Append(result, *unit);
    }
    return result;
}

// Handles products: cuts the text at * and / outside groups, evaluates the operands first, then
// combines them from left to right while tracking whether the result is in page units.
float CPDFormulaContext::EvaluateTerm(const char* text, BYTE* unit) {
    *unit = 0;
    if (!text) {
        return 0.0f;
    }
    FormulaDepth depth(m_depth);
    if (depth.TooDeep()) {
        return 0.0f;
    }
    struct TermFactor {
        float value;
        BYTE unit;
        char op;
    };
    TermFactor factors[kFormulaMaxFactors + 1];
    int count = 0;
    char operand[kFormulaBuffer];
    int n = 0;
    auto endOperand = [&](char op) {
        operand[n] = 0;
        BYTE u = 0;
        // A missing operand counts as 1, so "*3" is 3.
        float v = n ? EvaluateOperand(operand, &u) : 1.0f;
        // The operator is kept with the factor on its left: factors[k].op joins k and k + 1.
        factors[count++] = {v, u, op};
        n = 0;
    };
    for (const char* q = text; *q;) {
        if (*q == ' ') {
            ++q;
            continue;
        }
        if (*q == '(') {
            q = FormulaCopyGroup(q, operand, n);
            continue;
        }
        if (*q == '*' || *q == '/') {
            endOperand(*q);
            ++q;
            if (count == kFormulaMaxFactors) {
                break;
            }
            continue;
        }
        FormulaPut(operand, n, *q++);
    }
    if (n > 0 && count <= kFormulaMaxFactors) {
        endOperand(0);
    }
    // An empty term is the neutral factor 1, while a null text gives 0.
    if (count == 0) {
        return 1.0f;
    }
    float result = factors[0].value;
    BYTE running = factors[0].unit;
    const float scale = m_fields[kScale];
    for (int k = 0; k + 1 < count; ++k) {
        TermFactor& next = factors[k + 1];
        if (factors[k].op == '/') {
            float divisor = next.value == 0.0f ? kFormulaZeroDivisor : next.value;
            result /= divisor;
            // The ratio of two page lengths, as in #ppt_w/#ppt_h, is a plain number.
            if (next.unit && running) {
                running = 0;
            }
        } else {
            result *= next.value;
            if (next.unit) {
                // With scale 100, 50 * 20 = 1000 is divided twice to 0.1, the same as 0.5 * 0.2.
                // Both flags are then cleared so that a third absolute factor is not paired with
                // the second again.
                if (factors[k].unit) {
                    // Two page-unit factors: the product is brought back to a plain number.
                    result = result / scale / scale;
                    factors[k].unit = 0;
                    next.unit = 0;
                    running = 0;
                } else {
                    // A plain number times a page length is a page length, as in 0.5*#ppt_w.
                    running = 1;
                }
            }
        }
    }
    *unit = running;
    return result;
}

float CPDFormulaContext::EvaluateOperand(const char* text, BYTE* unit) {
    *unit = 0;
    if (!text) {
        return 0.0f;
    }
    while (*text == ' ') {
        ++text;
    }
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    float value = 0.0f;
    // The parenthesis is tested first because a call's arguments may themselves hold variable
    // names and decimal points. Without a point the text is read as an integer, and an unknown
    // name such as foo gives 0.
    if (std::strchr(text, '(')) {
        value = EvaluateCall(text, unit);
    } else if (IsVariableName(text)) {
        value = GetVariable(text, unit);
    } else if (std::strchr(text, '.')) {
        value = FormulaToFloat(std::strtod(text, nullptr));
    } else {
        value = static_cast<float>(FormulaAtoi(text));
    }
    return negative ? -value : value;
}

// Evaluates "name(arguments)" or a plain group. The inside goes back to Evaluate with a fresh
// list, and a name before the parenthesis sends that list to ApplyFunction.
float CPDFormulaContext::EvaluateCall(const char* text, BYTE* unit) {
    const char* open = text ? std::strchr(text, '(') : nullptr;
    if (!open || !open[1]) {
        *unit = 0;
        return 0.0f;
    }
    FormulaDepth depth(m_depth);
    if (depth.TooDeep()) {
        *unit = 0;
        return 0.0f;
    }
    char inner[kFormulaBuffer];
    int n = 0;
    for (const char* p = open + 1; *p && n < kFormulaBuffer - 1; ++p) {
        inner[n++] = *p;
    }
    if (n > 0 && inner[n - 1] == ')') {
        --n;
    }
    inner[n] = 0;
    PDFormulaArgs list;
    // No conversion here: arguments keep their own unit flags, which min and max need to compare
    // them.
    float value = Evaluate(inner, unit, &list, 1, false);
    char name[kFormulaBuffer];
    int m = 0;
    for (const char* p = text; p < open && m < kFormulaBuffer - 1; ++p) {
        if (*p != ' ') {
            name[m++] = *p;
        }
    }
    name[m] = 0;
    if (m > 0) {
        // One argument has no comma and so was not listed by Evaluate. If this Append fails, the
        // list stays empty and ApplyFunction returns 0.
        if (list.count == 0) {
            list.Append(value, *unit);
        }
        value = ApplyFunction(name, list, unit);
    }
    return value;
}

float CPDFormulaContext::ApplyFunction(const char* name, const PDFormulaArgs& list, BYTE* unit) {
    if (list.count < 1) {
        return 0.0f;
    }
    const float a = list.values[0];
    // Angles are in radians and log is the natural logarithm. The result is a plain number
    // whatever the argument's unit; log(0) saturates to -FLT_MAX.
    if (!strcasecmp(name, "sin") || !strcasecmp(name, "cos") || !strcasecmp(name, "log")) {
        *unit = 0;
        double v = !strcasecmp(name, "sin") ? std::sin(a) : !strcasecmp(name, "cos") ? std::cos(a) : std::log(a);
        return FormulaToFloat(v);
    }
    // The unit is left as Evaluate set it for the argument. A negative argument gives NaN.
    if (!strcasecmp(name, "sqrt")) {
        return FormulaToFloat(std::sqrt(static_cast<double>(a)));
    }
    const bool isMin = !strcasecmp(name, "min");
    if ((isMin || !strcasecmp(name, "max")) && list.count == 2) {
        float x = a;
        float y = list.values[1];
        const BYTE ux = list.units[0];
        const BYTE uy = list.units[1];
        const float scale = m_fields[kScale];
        // Both sides must be in page units to compare: with scale 960, min(0.5,#ppt_w) at a width
        // of 300 compares 480 with 300 and returns 300, absolute.
        if (ux && !uy) {
            y *= scale;
        } else if (!ux && uy) {
            x *= scale;
        }
        *unit = (ux || uy) ? 1 : 0;
        if (isMin) {
            return x < y ? x : y;
        }
        return x > y ? x : y;
    }
    // Unknown names, and min or max without exactly two arguments, yield the first argument.
    return a;
}

bool CPDFormulaContext::IsVariableName(const char* text) {
    if (!text) {
        return false;
    }
    for (const FormulaVariable& v : kFormulaVariables) {
        if (!strcasecmp(text, v.name)) {
            return true;
        }
    }
    return !strcasecmp(text, "pi");
}

float CPDFormulaContext::GetVariable(const char* text, BYTE* unit) const {
    *unit = 0;
    if (!text) {
        return 0.0f;
    }
    for (const FormulaVariable& v : kFormulaVariables) {
        if (!strcasecmp(text, v.name)) {
            *unit = v.field == kProgress ? 0 : 1;
            return m_fields[v.field];
        }
    }
    return !strcasecmp(text, "pi") ? kFormulaPi : 0.0f;
}

// Reads the text in one pass: letters set the kind for the points that follow, and numbers
// alternate between x and y. With origin 100,50 and reference size 960x540, "M 0 0 L 0.5 0.25"
// gives a move to 100,50 and a line to 580,185.
bool CPDMotionPath::Parse(const CPDFormulaContext& context, const char* text, WORD* count, DWORD** points,
                          BYTE** kinds) {
    *count = 0;
    *points = nullptr;
    *kinds = nullptr;
    if (!text) {
        return false;
    }
    const float originX = context.GetField(CPDFormulaContext::kOriginalX);
    const float originY = context.GetField(CPDFormulaContext::kOriginalY);
    const float unitX = context.GetField(CPDFormulaContext::kReferenceWidth);
    const float unitY = context.GetField(CPDFormulaContext::kReferenceHeight);
    std::vector<DWORD> pts;
    std::vector<BYTE> kds;
    // Points that come before the first command letter carry this kind.
    BYTE kind = kPathNoCommand;
    const char* start = nullptr;
    unsigned numbers = 0;
    std::string number;
    auto endNumber = [&](const char* end) {
        ++numbers;
        number.assign(start, end);
        start = nullptr;
        double v = std::strtod(number.c_str(), nullptr);
        if (numbers % 2 == 1) {
            // Checked on the x, before the point is stored, so the 65536th point fails.
            if ((numbers - 1) / 2 + 1 > kPathMaxPoints) {
                return false;
            }
            pts.push_back(PathCoordinate(v, unitX, originX));
            kds.push_back(kind);
        } else {
            WORD y = PathCoordinate(v, unitY, originY);
            // The matching x is already the last entry, with its upper half zero; y goes there.
            pts.back() = (pts.back() & 0xFFFF) | (static_cast<DWORD>(y) << 16);
        }
        return true;
    };
    try {
        const char* p = text;
        for (; *p; ++p) {
            const char c = *p;
            if (c == 'M' || c == 'm' || c == 'L' || c == 'l' || c == 'C' || c == 'c' || c == 'Z' || c == 'z') {
                if (c == 'M' || c == 'm') {
                    kind = kPathMove;
                } else if (c == 'L' || c == 'l') {
                    kind = kPathLine;
                } else if (c == 'C' || c == 'c') {
                    kind = kPathCurve;
                }
                // A command may not split a pair. It also needs a blank before it: in "1 2L 3 4"
                // the 2 is still open at the L, only one number is counted, and parsing fails.
                if (numbers % 2 == 1) {
                    return false;
                }
            } else if (c == 'E' || c == 'e') {
                // Part of a number being read (1e-3), ignored elsewhere.
            } else if (c == ' ') {
                if (start && !endNumber(p)) {
                    return false;
                }
            } else if (!start) {
                start = p;
            }
        }
        // The last number has no blank after it and ends at the terminator.
        if (start && !endNumber(p)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (numbers % 2 == 1) {
        return false;
    }
    // A text without numbers succeeds with a count of 0 and null arrays, so callers must not take
    // null as failure.
    if (pts.empty()) {
        return true;
    }
    auto* outPoints = static_cast<DWORD*>(std::malloc(pts.size() * sizeof(DWORD)));
    auto* outKinds = static_cast<BYTE*>(std::malloc(kds.size()));
    // Either allocation may have succeeded alone; free accepts the null one. The outputs are set
    // only once both arrays are filled.
    if (!outPoints || !outKinds) {
        std::free(outPoints);
        std::free(outKinds);
        return false;
    }
    std::memcpy(outPoints, pts.data(), pts.size() * sizeof(DWORD));
    std::memcpy(outKinds, kds.data(), kds.size());
    *count = static_cast<WORD>(pts.size());
    *points = outPoints;
    *kinds = outKinds;
    return true;
}
