// Replays hostile outlines (moves, lines, quadratics with any coordinates) through the font
// recorder, once in its usual working memory with a swap file and once in a memory that holds
// everything: both must agree on every character and, while sharing was kept, on every
// package byte; the package must read back with its characters. A tight memory without
// sharing, moving out through the swap file, must write what a roomy one without sharing does
// until it runs out. With two fonts, odd codes go to the second one, each begun again when its
// turn comes; every font keeps its own sharing index once font data has left the memory, so
// the packages then agree only until that happens.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "font_package.h"
#include "font_recorder.h"
#include "recorder_swap.h"

namespace {

struct RofOp {
    BYTE kind;  // 0 move, 1 line, 2 curve
    LONG v[4];
};

struct RofChar {
    WORD code;
    std::vector<RofOp> ops;
};

int RofReplay(CPDRecorderEngine* e, void* user) {
    for (const RofOp& op : static_cast<const RofChar*>(user)->ops) {
        if (op.kind == 0) e->MoveTo(op.v[0], op.v[1]);
        else if (op.kind == 1) e->LineTo(op.v[0], op.v[1]);
        else e->CurveTo(op.v[0], op.v[1], op.v[2], op.v[3]);
    }
    return 0;
}

int RofCollect(const BYTE* bytes, int length, int, void* user) {
    auto* out = static_cast<std::vector<BYTE>*>(user);
    out->insert(out->end(), bytes, bytes + length);
    return 0;
}

struct RofFile {
    std::vector<BYTE> bytes;
};

int RofWrite(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* f = static_cast<RofFile*>(user);
    if (offset < 0 || offset > static_cast<int64_t>(f->bytes.size())) return 1;
    if (f->bytes.size() < static_cast<size_t>(offset + length)) f->bytes.resize(static_cast<size_t>(offset + length));
    std::memcpy(f->bytes.data() + offset, bytes, static_cast<size_t>(length));
    return 0;
}

int RofRead(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* f = static_cast<RofFile*>(user);
    if (offset < 0 || offset + length > static_cast<int64_t>(f->bytes.size())) return 1;
    std::memcpy(bytes, f->bytes.data() + offset, static_cast<size_t>(length));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) {
        return 0;
    }
    const int mode = data[0] % 3;
    const int tolerance = 50 + data[1] * 450 / 255;
    // Coordinates of 16 bits, or of 24 when the input asks for far ones.
    const bool wide = (data[0] & 0x80) != 0;
    const bool twoFonts = (data[0] & 0x40) != 0;
    const char* const names[2] = {"Fuzz_400_0", "Fuzz Two_700_0"};
    // Begins the font of the code's turn; the result of beginning it.
    auto turn = [&](CPDRecorderEngine& e, WORD code) {
        return twoFonts ? e.BeginFont(names[code & 1], 2048, 1000, {5}) : 0;
    };
    std::vector<RofChar> chars(1);
    size_t at = 2;
    auto get = [&](int bytes) {
        int64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | (at < size ? data[at++] : 0);
        const int64_t half = int64_t(1) << (8 * bytes - 1);
        return static_cast<LONG>(v >= half ? v - 2 * half : v);
    };
    const int width = wide ? 3 : 2;
    while (at < size && chars.size() < 400) {
        const BYTE op = data[at++] % 4;
        if (op == 3) {
            chars.back().code = static_cast<WORD>(get(2));
            chars.emplace_back();
            continue;
        }
        RofOp o{op, {}};
        for (int i = 0; i < (op == 2 ? 4 : 2); ++i) o.v[i] = get(width);
        chars.back().ops.push_back(o);
    }
    chars.pop_back();

    RofFile file;
    CPDRecorderSwapFile swap(RofWrite, RofRead, &file);
    CPDRecorderEngine usual;
    usual.SetSwapFile(&swap);
    CPDRecorderEngine large(1 << 22);
    for (CPDRecorderEngine* e : {&usual, &large}) {
        e->SetMode(mode);
        FuzzCheck(e->SetCurveTolerance(tolerance) == 0);
        FuzzCheck(e->BeginFont("Fuzz_400_0", 2048, 2048, {1, 2, 3, 4}) == 0);
    }
    RofFile tightFile;
    CPDRecorderSwapFile tightSwap(RofWrite, RofRead, &tightFile);
    CPDRecorderEngine tight(4096 + data[1] * 32);
    tight.SetSwapFile(&tightSwap);
    CPDRecorderEngine roomy(CPDRecorderEngine::kSharingBytes - 1);
    bool tightFailed = false;
    for (CPDRecorderEngine* e : {&tight, &roomy}) {
        e->SetMode(mode);
        FuzzCheck(e->SetCurveTolerance(tolerance) == 0);
        const int begun = e->BeginFont("Fuzz_400_0", 2048, 2048, {1, 2, 3, 4});
        FuzzCheck(begun == 0 || (e == &tight && begun == kPDRecNoMemory));
        tightFailed = tightFailed || begun != 0;
    }
    bool usualFailed = false;
    for (RofChar& c : chars) {
        FuzzCheck(turn(large, c.code) == 0);
        const int begun = usualFailed ? 0 : turn(usual, c.code);
        FuzzCheck(begun == 0 || begun == kPDRecNoMemory);
        usualFailed = usualFailed || begun != 0;
        const int a = usualFailed ? kPDRecNoMemory : usual.RecordCharacter(c.code, 0, RofReplay, &c);
        const int b = large.RecordCharacter(c.code, 0, RofReplay, &c);
        FuzzCheck(a == b || usual.Phase() >= 3 || a == kPDRecNoMemory);
        if (tightFailed) continue;
        const int tb = turn(tight, c.code);
        const int rb = turn(roomy, c.code);
        FuzzCheck(rb == 0 && (tb == 0 || tb == kPDRecNoMemory));
        if (tb != 0) {
            tightFailed = true;
            continue;
        }
        const int t = tight.RecordCharacter(c.code, 0, RofReplay, &c);
        const int r = roomy.RecordCharacter(c.code, 0, RofReplay, &c);
        FuzzCheck(t == r || t == kPDRecNoMemory);
        tightFailed = t != r;
    }
    // The package model reads the first font; the engine counts the current one's characters.
    FuzzCheck(turn(large, 0) == 0);
    if (!tightFailed) {
        std::vector<BYTE> t1, t2;
        FuzzCheck(tight.End(RofCollect, &t1) == roomy.End(RofCollect, &t2));
        FuzzCheck(t1 == t2);
    }
    std::vector<BYTE> p1, p2;
    const int e1 = usual.End(RofCollect, &p1);
    const int e2 = large.End(RofCollect, &p2);
    FuzzCheck(e1 == e2 || usual.Phase() >= 3 || usualFailed);
    if (e2 != 0) {
        return 0;
    }
    FuzzCheck(usual.Phase() >= (twoFonts ? 2 : 3) || usualFailed || p1 == p2);
    CPDFontPackage model;
    int read = 0;
    FuzzCheck(model.Read(p2.data(), static_cast<int>(p2.size()), &read) == kPDPackageOk);
    FuzzCheck(static_cast<int>(model.physFont.chars.size()) == large.CharacterCount());
    return 0;
}
