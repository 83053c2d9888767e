// Evaluates hostile text as an animation formula in every call form, and parses it as a
// motion path; the path either fails with nothing handed out or gives one kind per point.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formula_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CPDFormulaContext context;
    context.SetValues(100, 200, 300, 400, 150, 250, 350, 450, 12000, 9000, 320, 420);
    context.SetFactors(12000, 9000);
    BYTE unit = 0;
    context.Evaluate(text.c_str(), &unit, nullptr, 1, true);
    context.Evaluate(text.c_str(), &unit, nullptr, -1, false);
    PDFormulaArgs list;
    context.Evaluate(text.c_str(), &unit, &list, 1, false);
    if (list.count > list.capacity) {
        __builtin_trap();
    }
    context.EvaluateTerm(text.c_str(), &unit);
    context.EvaluateOperand(text.c_str(), &unit);
    context.EvaluateCall(text.c_str(), &unit);
    WORD count = 0;
    DWORD* points = nullptr;
    BYTE* kinds = nullptr;
    if (CPDMotionPath::Parse(context, text.c_str(), &count, &points, &kinds)) {
        if ((count == 0) != (points == nullptr) || (count == 0) != (kinds == nullptr)) {
            __builtin_trap();
        }
        for (WORD i = 0; i < count; ++i) {
            if (kinds[i] != kPathLine && kinds[i] != kPathCurve && kinds[i] != kPathMove && kinds[i] != kPathNoCommand) {
                __builtin_trap();
            }
        }
    } else if (count != 0 || points || kinds) {
        __builtin_trap();
    }
    std::free(points);
    std::free(kinds);
    return 0;
}
