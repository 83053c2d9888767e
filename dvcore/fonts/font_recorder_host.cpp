// The host side of the recorder: the font opened at 2048 pixels per em on the caller's
// device context, its outlines replayed into the engine, and the package delivered.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "font_package.h"
#include "font_recorder.h"
#include "package_buffer.h"
#include "recorder_swap.h"

namespace {

// Serves both as the height of the re-made font and as the two resolutions given to BeginFont, so
// outline coordinates and the engine's units agree. It is also the largest resolution BeginFont
// accepts.
constexpr int kRecUnitsPerEm = 2048;
// The usual most codes in one recording; PDRecordChunks may stretch a chunk to 1501.
constexpr int kRecChunk = 1500;

// What the callbacks share during one RecordFontPackage call, reached through their user pointer.
// The output kind decides how target and param are read: 0 is a function and its argument, 1 a
// pointer to a global handle and one to an int length, 2 a file handle and an optional pointer to
// a start position.
struct RecHost {
    HDC dc = nullptr;
    bool glyphIndex = false;
    SHORT outputKind = 1;
    void* target = nullptr;
    void* param = nullptr;
    bool firstWrite = true;
    HGLOBAL block = nullptr;
    int64_t blockSize = 0;
    // The file position of the package's offset 0, settled at the first write.
    LONG fileBase = 0;
    UINT codePage = 0;
    // The recording font, re-made at each bitmap size, and the system's code of the character
    // being recorded.
    LOGFONTA font{};
    WORD outlineCode = 0;
    // The native outline of the font's default glyph (code 0): a character whose outline is
    // the same shows the default glyph because the font lacks it, and is left out.
    std::vector<BYTE> reference;
    // No outline is compared with the reference until the default glyph has been fetched.
    bool referenceKept = false;
};

// Joins the whole and fractional parts into one signed 16.16 value and rounds to the nearest unit,
// halves upward: 1.5 gives 2 and -1.5 gives -1. The 64-bit sum keeps the added half from
// overflowing near the top of the range.
LONG RecRound(FIXED f) {
    int32_t v = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16) | f.fract);
    return static_cast<LONG>((static_cast<int64_t>(v) + 0x8000) >> 16);
}

// Renders the character being recorded as the system's one-bit bitmap at a strike's size
// and hands it to the engine; a glyph without bitmap bytes passes an image without ink.
int RecRenderBitmap(CPDRecorderEngine* engine, WORD, int, int yPixelsPerEm, void* user) {
    auto* host = static_cast<RecHost*>(user);
    LOGFONTA lf = host->font;
    // A negative height asks for that many pixels per em; a positive one would be taken as the
    // height of the whole cell. The change is made on a copy, so the next size starts from the
    // same font.
    lf.lfHeight = -yPixelsPerEm;
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) {
        return 1;
    }
    // The previous font is kept because the device context must return to the 2048-unit font
    // before the next outline is fetched, and because a font still selected must not be deleted.
    HGDIOBJ previous = SelectObject(host->dc, font);
    GLYPHMETRICS gm{};
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    int result = 1;
    // This call without a buffer yields the byte count and the metrics; the second one below
    // fetches the bits.
    const DWORD size = GetGlyphOutlineW(host->dc, host->outlineCode, GGO_BITMAP, &gm, 0, nullptr, &identity);
    if (size != GDI_ERROR && size <= (1u << 24)) {
        // Rows are padded to 32 bits: a glyph 33 pixels wide takes 8 bytes a row.
        const size_t stride = ((gm.gmBlackBoxX + 31) / 32) * 4;
        // At least stride times height zeroed bytes, so that a glyph for which the system reports
        // size 0 still hands over full rows.
        std::vector<BYTE> bits(std::max<size_t>(size, stride * gm.gmBlackBoxY), 0);
        if (size == 0 ||
            GetGlyphOutlineW(host->dc, host->outlineCode, GGO_BITMAP, &gm, size, bits.data(), &identity) == size) {
            PDBitmapGlyphRecord glyph;
            glyph.x = gm.gmptGlyphOrigin.x * 65536;
            // The system gives the top edge of the black box, and subtracting the height turns it
            // into the lower edge: a top at 12 with 15 rows gives -3, stored in 16.16.
            glyph.y = (gm.gmptGlyphOrigin.y - static_cast<LONG>(gm.gmBlackBoxY)) * 65536;
            glyph.width = static_cast<SHORT>(gm.gmBlackBoxX);
            glyph.height = static_cast<SHORT>(gm.gmBlackBoxY);
            glyph.escapementX = gm.gmCellIncX * 65536;
            glyph.escapementY = gm.gmCellIncY * 65536;
            glyph.polarity = 1;
            glyph.rowAlignment = 4;
            // The system's rows run top down; the package's bottom up.
            glyph.rowOrder = 1;
            // The engine's own error codes are reduced to 1, the failure value of this callback.
            result = engine->RecordBitmapGlyph(glyph, bits.data()) == 0 ? 0 : 1;
        }
    }
    SelectObject(host->dc, previous);
    DeleteObject(font);
    return result;
}

// One instance serves a whole recording: RecordFontPackage changes its code before each character.
struct RecOutlineCall {
    RecHost* host;
    WORD code;
    // The default glyph's call, whose outline becomes the reference.
    bool reference = false;
};

// Replays the system's native outline: lines, quadratic B-splines (implied on-curve
// midpoints) and cubic pieces, the latter as two quadratics each.
int RecReplayOutline(CPDRecorderEngine* engine, void* user) {
    auto* call = static_cast<RecOutlineCall*>(user);
    GLYPHMETRICS gm{};
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    // Unhinted outlines keep the design's coordinates instead of points moved to the pixel grid.
    // In glyph index mode the code is taken as the glyph's number rather than as a character.
    UINT format = GGO_NATIVE | GGO_UNHINTED | (call->host->glyphIndex ? GGO_GLYPH_INDEX : 0);
    DWORD size = GetGlyphOutlineW(call->host->dc, call->code, format, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size > (1u << 24)) {
        return 1;
    }
    std::vector<BYTE> buffer(size);
    // Size 0 is a glyph without contours, such as a space: it skips the fetch and the loop, and
    // still passes its advance at the end.
    if (size && GetGlyphOutlineW(call->host->dc, call->code, format, &gm, size, buffer.data(), &identity) != size) {
        return 1;
    }
    // The default glyph's own call stores the outline. For later calls an equal outline fails the
    // character, except that an empty one is let through, so a blank character is kept even in a
    // font whose default glyph is blank too.
    if (call->reference) {
        call->host->reference = buffer;
        call->host->referenceKept = true;
    } else if (size && call->host->referenceKept && buffer == call->host->reference) {
        return 1;
    }
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= buffer.size()) {
        TTPOLYGONHEADER head;
        std::memcpy(&head, buffer.data() + at, sizeof head);
        // A length shorter than the header could keep the walk from moving on, and one beyond the
        // buffer would read past its end.
        if (head.cb < sizeof head || head.cb > buffer.size() - at) {
            return 1;
        }
        const size_t end = at + head.cb;
        // The pen position is tracked because a cubic piece's record leaves out its starting
        // point.
        POINT last{RecRound(head.pfxStart.x), RecRound(head.pfxStart.y)};
        engine->MoveTo(last.x, last.y);
        size_t p = at + sizeof head;
        while (p + 4 <= end) {
            WORD type, count;
            std::memcpy(&type, buffer.data() + p, 2);
            std::memcpy(&count, buffer.data() + p + 2, 2);
            p += 4;
            // The count comes from the data, so it is checked against the bytes left in this
            // contour before the points are read.
            if (count > (end - p) / sizeof(POINTFX)) {
                return 1;
            }
            std::vector<POINT> pts(count);
            for (WORD i = 0; i < count; ++i) {
                POINTFX fx;
                std::memcpy(&fx, buffer.data() + p + i * sizeof(POINTFX), sizeof fx);
                pts[i] = POINT{RecRound(fx.x), RecRound(fx.y)};
            }
            p += count * sizeof(POINTFX);
            if (type == TT_PRIM_LINE) {
                for (const POINT& q : pts) {
                    engine->LineTo(q.x, q.y);
                    last = q;
                }
            } else if (type == TT_PRIM_QSPLINE) {
                // All points but the last are off the curve, so n points make n - 1 curves. For A,
                // B, C the first curve has control A and ends midway between A and B, and the
                // second has control B and ends at C.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    POINT to = i + 2 == pts.size() ? pts[i + 1]
                                                   : POINT{(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2};
                    engine->CurveTo(pts[i].x, pts[i].y, to.x, to.y);
                    last = to;
                }
            } else if (type == TT_PRIM_CSPLINE) {
                // Points come in threes: two controls and an end, which becomes the start of the
                // next piece. For (0,0), (0,8), (8,8), (8,0) the halves meet at (4,6) and the two
                // quadratic controls are (0,6) and (8,6).
                for (size_t i = 0; i + 2 < pts.size(); i += 3) {
                    const POINT a = last, b = pts[i], c = pts[i + 1], d = pts[i + 2];
                    // Halves at t = 0.5; each half's quadratic control meets its end tangents.
                    POINT m{(a.x + 3 * b.x + 3 * c.x + d.x) / 8, (a.y + 3 * b.y + 3 * c.y + d.y) / 8};
                    POINT q1{(a.x + 3 * b.x) / 4, (a.y + 3 * b.y) / 4};
                    POINT q2{(3 * c.x + d.x) / 4, (3 * c.y + d.y) / 4};
                    engine->CurveTo(q1.x, q1.y, m.x, m.y);
                    engine->CurveTo(q2.x, q2.y, d.x, d.y);
                    last = d;
                }
            } else {
                return 1;
            }
        }
        at = end;
    }
    // The closing MoveTo hands over the glyph's advance, not a new contour. It comes after all
    // contours, and a glyph without any gets it too.
    engine->MoveTo(gm.gmCellIncX, gm.gmCellIncY);
    return 0;
}

// The native outline bytes of a character code, empty when there are none.
std::vector<BYTE> RecNativeOutline(HDC dc, WORD code) {
    GLYPHMETRICS gm{};
    MAT2 identity{};
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    // The code is taken as a character here, whatever the host's glyph index mode.
    DWORD size = GetGlyphOutlineW(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0 || size > (1u << 24)) {
        return {};
    }
    std::vector<BYTE> buffer(size);
    if (GetGlyphOutlineW(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, size, buffer.data(), &identity) != size) {
        return {};
    }
    return buffer;
}

// A probe letter the font lacks draws as its default glyph: such a probe is absent.
int RecReplayProbe(CPDRecorderEngine* engine, WCHAR probe, void* user) {
    auto* host = static_cast<RecHost*>(user);
    const std::vector<BYTE> outline = RecNativeOutline(host->dc, static_cast<WORD>(probe));
    // The default glyph is fetched afresh because hints are measured inside BeginFont, before
    // RecordFontPackage has recorded the default glyph and filled the reference. The value -1
    // tells an absent probe from a failed replay, which gives 1.
    if (outline.empty() || outline == RecNativeOutline(host->dc, 0)) {
        return -1;
    }
    const bool glyphIndex = host->glyphIndex;
    // The probe is a character, so glyph index mode is turned off for the replay and put back
    // afterwards.
    host->glyphIndex = false;
    RecOutlineCall call{host, static_cast<WORD>(probe)};
    const int result = RecReplayOutline(engine, &call);
    host->glyphIndex = glyphIndex;
    return result;
}

// Delivers one piece of the package, which lies offset bytes from the package's start, to the
// output the caller chose. Returns 0 or a nonzero error.
int RecWritePackage(const BYTE* bytes, int length, int offset, void* user) {
    auto* host = static_cast<RecHost*>(user);
    // The caller's function gets no offset, so it sees the pieces simply in the order the engine
    // writes them.
    if (host->outputKind == 0) {
        reinterpret_cast<PDPackageOutputFn>(host->target)(host->param, bytes, length);
        return 0;
    }
    if (host->outputKind == 2) {
        HANDLE file = static_cast<HANDLE>(host->target);
        if (host->firstWrite) {
            host->firstWrite = false;
            // A null param or a start of -1 means the file's current position. It is read once,
            // since each write moves the file pointer: with a base of 100, a piece at offset 58
            // goes to position 158.
            host->fileBase = host->param ? *static_cast<LONG*>(host->param) : -1;
            if (host->fileBase == -1) {
                host->fileBase = static_cast<LONG>(SetFilePointer(file, 0, nullptr, FILE_CURRENT));
            }
        }
        if (SetFilePointer(file, host->fileBase + offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
            return 1;
        }
        DWORD written = 0;
        // A write that stores fewer bytes than asked counts as a failure.
        return WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr) && written == DWORD(length) ? 0 : 1;
    }
    const int error = PDWritePackageBlock(&host->block, &host->blockSize, bytes, length, offset);
    host->firstWrite = false;
    return error;
}

// The length word includes the item's own four bytes, and both words go high byte first: six bytes
// of type 1 become 00 0A 00 01 and then the data.
void RecPutItem(std::vector<BYTE>& out, int type, const std::vector<BYTE>& data) {
    size_t length = data.size() + 4;
    out.push_back(static_cast<BYTE>(length >> 8)), out.push_back(static_cast<BYTE>(length));
    out.push_back(static_cast<BYTE>(type >> 8)), out.push_back(static_cast<BYTE>(type));
    out.insert(out.end(), data.begin(), data.end());
}

// Keeps the low 16 bits, high byte first, so -2 becomes FF FE.
void RecPut16(std::vector<BYTE>& out, LONG v) {
    out.push_back(static_cast<BYTE>(v >> 8));
    out.push_back(static_cast<BYTE>(v));
}

// The physical font's auxiliary items: face name, text metrics, outline metrics, the
// caller's item, and the end.
std::vector<BYTE> RecAuxData(const std::string& face, const TEXTMETRICA& tm, const OUTLINETEXTMETRICA& otm,
                             int weight, bool italic, int encoding, const PDRecordAttributes& attrs) {
    std::vector<BYTE> aux;
    // At most 80 bytes of the name are kept, followed by one or two zero bytes that make the
    // length even: a five-letter name takes 6 bytes and a six-letter one takes 8.
    std::vector<BYTE> name(face.begin(), face.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(face.size(), 80)));
    name.push_back(0);
    if (name.size() % 2) {
        name.push_back(0);
    }
    RecPutItem(aux, 1, name);
    // Ten zero bytes lead the item. Eight words, four single bytes and the overhang follow, 32
    // bytes in all, and their order is part of the format.
    std::vector<BYTE> m(10, 0);
    for (LONG v : {tm.tmAscent, tm.tmDescent, tm.tmHeight, tm.tmInternalLeading, tm.tmExternalLeading,
                   tm.tmAveCharWidth, tm.tmMaxCharWidth, static_cast<LONG>(weight)}) {
        RecPut16(m, v);
    }
    m.push_back(italic ? 1 : 0);
    m.push_back(static_cast<BYTE>(encoding));
    m.push_back(tm.tmPitchAndFamily);
    m.push_back(static_cast<BYTE>(tm.tmBreakChar));
    RecPut16(m, tm.tmOverhang);
    RecPutItem(aux, 2, m);
    std::vector<BYTE> o;
    for (LONG v : {static_cast<LONG>(otm.otmsUnderscorePosition), static_cast<LONG>(otm.otmsUnderscoreSize),
                   static_cast<LONG>(otm.otmsStrikeoutPosition), static_cast<LONG>(otm.otmsStrikeoutSize),
                   otm.otmptSubscriptSize.x, otm.otmptSubscriptSize.y, otm.otmptSubscriptOffset.x,
                   otm.otmptSubscriptOffset.y, otm.otmptSuperscriptSize.x, otm.otmptSuperscriptSize.y,
                   otm.otmptSuperscriptOffset.x, otm.otmptSuperscriptOffset.y}) {
        RecPut16(o, v);
    }
    RecPutItem(aux, 5, o);
    // The caller's item needs version 2 and a type with the top bit set, which keeps it apart from
    // types 1, 2 and 5 above. An item that fails these tests is left out without an error.
    if (attrs.version >= 2 && attrs.itemLength && (attrs.itemType & 0x8000) && attrs.itemData) {
        RecPutItem(aux, static_cast<WORD>(attrs.itemType), std::vector<BYTE>(attrs.itemData, attrs.itemData + attrs.itemLength));
    }
    // Four zero bytes close the list.
    aux.insert(aux.end(), 4, 0);
    return aux;
}

// The recorder's temporary file, made on its first write and deleted when recording ends.
struct RecTempFile {
    HANDLE file = INVALID_HANDLE_VALUE;
    char path[MAX_PATH] = {};

    ~RecTempFile() {
        // The file is opened without sharing, so it has to be closed before it can be deleted. An
        // invalid handle means that no file was left behind.
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(path);
        }
    }
    // The swap file stays below 32 MB.
    bool Seek(int64_t offset) const {
        // No high half is passed to SetFilePointer, so the offset has to fit a positive 32-bit
        // LONG.
        return offset >= 0 && offset <= 0x7FFFFFFF &&
               SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    }
};

int RecTempWrite(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* temp = static_cast<RecTempFile*>(user);
    // Creating the file on demand keeps a recording that never swaps off the disk.
    if (temp->file == INVALID_HANDLE_VALUE) {
        char dir[MAX_PATH] = {};
        // With a unique number of 0, GetTempFileNameA creates the empty file itself. That is why
        // the open below uses CREATE_ALWAYS and why a failed open still deletes the path.
        if (!GetTempPathA(MAX_PATH, dir) || !GetTempFileNameA(dir, "pfr", 0, temp->path)) {
            return 1;
        }
        temp->file = CreateFileA(temp->path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (temp->file == INVALID_HANDLE_VALUE) {
            DeleteFileA(temp->path);
            return 1;
        }
    }
    DWORD done = 0;
    return temp->Seek(offset) && WriteFile(temp->file, bytes, static_cast<DWORD>(length), &done, nullptr) &&
                   done == static_cast<DWORD>(length)
               ? 0
               : 1;
}

// Reading before anything was written fails, as there is no file yet; a short read fails too.
int RecTempRead(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* temp = static_cast<RecTempFile*>(user);
    DWORD done = 0;
    return temp->file != INVALID_HANDLE_VALUE && temp->Seek(offset) &&
                   ReadFile(temp->file, bytes, static_cast<DWORD>(length), &done, nullptr) &&
                   done == static_cast<DWORD>(length)
               ? 0
               : 1;
}

// While this is null, RecCodePageUsable asks the system itself.
PDCodePageProbe g_recCodePageProbe = nullptr;

// Tells whether codes of this character set can be converted. ANSI and symbol fonts pass without a
// code page; another set needs one in the table, and then the probe or the system decides.
bool RecCodePageUsable(int charSet, UINT codePage) {
    if (charSet == ANSI_CHARSET || charSet == SYMBOL_CHARSET) {
        return true;
    }
    if (!codePage) {
        return false;
    }
    if (g_recCodePageProbe) {
        return g_recCodePageProbe(codePage);
    }
    WCHAR space = ' ';
    char out[4];
    // Cleared so that an error left by an earlier call is not taken for this one's.
    SetLastError(0);
    // An invalid parameter is the sign of a code page that is not installed. Any other failure
    // means the page is known and just did not convert the space.
    return WideCharToMultiByte(codePage, 0, &space, 1, out, sizeof out, nullptr, nullptr) > 0 ||
           GetLastError() != ERROR_INVALID_PARAMETER;
}

}  // namespace

// Copies one piece into a global block, which the first piece creates. The caller keeps the handle
// and size between calls and owns the block even after a failure, so it has to free it then.
int PDWritePackageBlock(HGLOBAL* block, int64_t* blockSize, const BYTE* bytes, int length, int offset) {
    if (!*block) {
        // The block is sized from the header: the glyph section's end and the trailer.
        if (offset != 0 || length < 58) {
            return 1;
        }
        // Size and offset are 24-bit values, high byte first. A size of 00 10 00 (4096) at offset
        // 00 02 00 (512) gives a block of 4096 + 512 + 8 = 4616 bytes.
        const int64_t gpsSize = (bytes[32] << 16) | (bytes[33] << 8) | bytes[34];
        const int64_t gpsOffset = (bytes[35] << 16) | (bytes[36] << 8) | bytes[37];
        *blockSize = gpsOffset + gpsSize + 8;
        *block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(*blockSize));
        if (!*block) {
            return 1;
        }
    }
    // The sum is taken in 64 bits so that a large offset cannot wrap past the test; a piece that
    // would cross the block's end is refused.
    if (offset < 0 || length < 0 || int64_t(offset) + length > *blockSize) {
        return 1;
    }
    // A moveable block has no fixed address, so it is locked for each copy.
    BYTE* at = static_cast<BYTE*>(GlobalLock(*block));
    if (!at) {
        return 1;
    }
    std::memcpy(at + offset, bytes, static_cast<size_t>(length));
    GlobalUnlock(*block);
    return 0;
}

namespace {
// Read once as each recording creates its engine, so a change reaches later recordings and not one
// already running.
std::atomic<int> g_recWorkBytes{CPDRecorderEngine::kWorkBytes};
}  // namespace

// Zero or a negative number restores the default. The previous value comes back, so a caller can
// put it back later.
int PDSetRecorderWorkBytes(int bytes) {
    return g_recWorkBytes.exchange(bytes > 0 ? bytes : CPDRecorderEngine::kWorkBytes);
}

// Null returns the decision to the system; the previous probe is handed back so that it can be
// restored.
PDCodePageProbe PDSetCodePageProbe(PDCodePageProbe probe) {
    PDCodePageProbe previous = g_recCodePageProbe;
    g_recCodePageProbe = probe;
    return previous;
}

// Each row pairs a character set with its code page, such as 204 with 1251. ANSI and symbol are
// not in the table and give 0 like any unknown set, so callers test for those two themselves.
UINT PDCodePageOfCharSet(int charSet) {
    static const int kTable[][2] = {{128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253},
                                    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                                    {204, 1251}, {222, 874},  {238, 1250}};
    for (const auto& row : kTable) {
        if (row[0] == charSet) {
            return static_cast<UINT>(row[1]);
        }
    }
    return 0;
}

// Pairs each point size with each resolution, in 16.16 pixels per em: 12 points at 96 dpi make 16
// pixels, stored as 1048576. Repeated sizes are kept here and merge in SelectStrikes, but they do
// count toward the engine's limit of eight.
std::vector<uint32_t> PDBitmapSizes(const WORD* points, int pointCount, const WORD* resolutions, int resolutionCount) {
    std::vector<uint32_t> sizes;
    if (!points || !resolutions || pointCount <= 0 || resolutionCount <= 0) {
        return sizes;
    }
    for (int p = 0; p < pointCount; ++p) {
        for (int r = 0; r < resolutionCount; ++r) {
            // 65535 points at 65535 dpi overflow 32 bits before the division.
            uint64_t v = uint64_t(resolutions[r]) * points[p] * 65536u / 72u;
            // Sizes of 65536 pixels or more do not fit 16.16 and are held at the largest value.
            sizes.push_back(static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)));
        }
    }
    return sizes;
}

bool PDCanConvertCodes(bool wideOutlines, int charSet, bool codePageInstalled) {
    return wideOutlines || ((charSet == ANSI_CHARSET || charSet == SYMBOL_CHARSET ||
                             PDCodePageOfCharSet(charSet) != 0) && codePageInstalled);
}

// Re-makes the font selected in the device context at 2048 units, begins it in a new engine,
// records the default glyph and then the codes, and has the engine write the package. The checks
// that return early leave target and param untouched, so a caller should set its handle and length
// beforehand.
int RecordFontPackage(int glyphIndex, HDC dc, const PDRecordAttributes* attrs, int useList, SHORT outputKind,
                      void* target, void* param, const void* codes, WORD count, SHORT codeFormat,
                      PDCodeConvertFn convert) {
    if (outputKind < 0 || outputKind > 2) {
        return kPDRecBadOutputKind;
    }
    // Output kind 1 needs param for the length. A null code list is accepted if the low word of
    // useList or the count is zero.
    if (!dc || !attrs || !target || (outputKind == 1 && !param) || ((useList & 0xFFFF) && count && !codes)) {
        return kPDRecNoFont;
    }
    RecHost host;
    host.dc = dc;
    host.outputKind = outputKind;
    host.target = target;
    host.param = param;
    host.codePage = PDCodePageOfCharSet(attrs->charSet);
    auto engine = std::make_unique<CPDRecorderEngine>(g_recWorkBytes.load());
    RecTempFile temp;
    CPDRecorderSwapFile swap(RecTempWrite, RecTempRead, &temp);
    engine->SetSwapFile(&swap);
    // A mode the engine refuses falls back to 0 instead of failing the recording.
    if (attrs->version >= 3 && engine->SetMode(attrs->mode)) {
        engine->SetMode(0);
    }

    // The caller's font, re-made at 2048 pixels per em so that outlines come in font units.
    TEXTMETRICA tm{};
    char face[LF_FACESIZE + 1] = {};
    OUTLINETEXTMETRICA otm{};
    // Outline metrics exist only for outline fonts, so a bitmap font ends here with kPDRecNoFont.
    if (!GetTextMetricsA(dc, &tm) || !GetTextFaceA(dc, LF_FACESIZE, face) ||
        GetOutlineTextMetricsA(dc, sizeof otm, &otm) == 0) {
        return kPDRecNoFont;
    }
    // GetVersion sets its top bit on systems outside the NT line, so a clear bit means NT.
    const bool wide = (GetVersion() & 0x80000000u) == 0;
    const bool codePageUsable = RecCodePageUsable(attrs->charSet, host.codePage);
    const bool bold = (otm.otmfsSelection & 0x20) != 0;
    const bool italic = otm.otmItalicAngle != 0;
    // The name by which BeginFont recognises the font: a bold upright face X becomes X_700_0, and
    // a regular italic one X_400_015.
    std::string identity = std::string(face) + (bold ? "_700" : "_400") + (italic ? "_015" : "_0");
    LOGFONTA lf{};
    lf.lfHeight = -kRecUnitsPerEm;
    lf.lfWeight = tm.tmWeight;
    lf.lfItalic = italic ? tm.tmItalic : 0;
    lf.lfCharSet = tm.tmCharSet;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    std::memcpy(lf.lfFaceName, face, strnlen(face, LF_FACESIZE - 1));
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) {
        return kPDRecNoFont;
    }
    // From here on errors are carried in a variable instead of returned, so that each path reaches
    // the lines that reselect the caller's font and delete this one.
    HGDIOBJ previous = SelectObject(dc, font);
    OUTLINETEXTMETRICA big{};
    TEXTMETRICA bigTm{};
    int error = 0;
    // Measured again with the re-made font selected, so the metrics put into the aux data are in
    // font units.
    if (GetOutlineTextMetricsA(dc, sizeof big, &big) == 0 || !GetTextMetricsA(dc, &bigTm)) {
        error = kPDRecNoFont;
    }
    int encoding = attrs->charSet == ANSI_CHARSET ? 0 : attrs->charSet == SYMBOL_CHARSET ? 1 : 4;
    if (!error) {
        // The override changes the face name stored in the aux data, while the identity above
        // keeps the real one.
        std::string shown = attrs->version >= 2 && attrs->faceOverride ? attrs->faceOverride : face;
        std::vector<BYTE> aux = RecAuxData(shown, bigTm, big, bold ? 700 : 400, italic, encoding, *attrs);
        // The probe and the bitmap sizes have to be set before BeginFont, which copies the sizes
        // into the new font and measures its hints at once.
        engine->SetHintProbe(RecReplayProbe, &host);
        host.font = lf;
        if (attrs->version >= 1) {
            engine->SetBitmapSizes(PDBitmapSizes(attrs->pointSizes, attrs->pointSizeCount, attrs->resolutions,
                                                 attrs->resolutionCount),
                                   RecRenderBitmap, &host);
        }
        error = engine->BeginFont(identity, kRecUnitsPerEm, kRecUnitsPerEm, aux);
    }

    // Engine codes go into the package; outline codes go to the system.
    std::vector<WORD> engineCodes, outlineCodes;
    if (!error) {
        // Without a list, the 224 byte values from 32 to 255 are recorded.
        if (!(useList & 0xFFFF)) {
            for (int c = 32; c < 256; ++c) {
                outlineCodes.push_back(static_cast<WORD>(c));
            }
            BYTE bytes[224];
            for (int i = 0; i < 224; ++i) bytes[i] = static_cast<BYTE>(32 + i);
            engineCodes.assign(224, 0);
            if (convert) {
                int produced = 0;
                convert(bytes, 1, 224, engineCodes.data(), 0, &produced, attrs->version >= 1 ? attrs->charSet : 0);
            } else {
                WCHAR wide16[224];
                UINT cp = attrs->charSet == ANSI_CHARSET ? 1252 : host.codePage;
                // Codes are stored by their Unicode value: byte 0x80 of code page 1252 becomes
                // 0x20AC. Entries that the conversion does not produce stay 0.
                int n = MultiByteToWideChar(cp ? cp : CP_ACP, 0, reinterpret_cast<const char*>(bytes), 224, wide16, 224);
                for (int i = 0; i < n && i < 224; ++i) engineCodes[i] = static_cast<WORD>(wide16[i]);
            }
            // Fetched by the Unicode value, which this system's outlines are keyed by.
            outlineCodes = engineCodes;
        } else if (codeFormat == 2) {
            const auto* in = static_cast<const BYTE*>(codes);
            for (WORD i = 0; i < count; ++i) {
                WORD c;
                // Copied bytewise, so the caller's list needs no 16-bit alignment.
                std::memcpy(&c, in + 2 * i, 2);
                engineCodes.push_back(c);
            }
            if (wide || glyphIndex) {
                outlineCodes = engineCodes;
            } else if (codePageUsable) {
                outlineCodes = engineCodes;
            } else {
                error = kPDRecNoConversion;
            }
        } else {
            const auto* in = static_cast<const BYTE*>(codes);
            if (!codePageUsable) {
                error = kPDRecNoConversion;
            } else {
                UINT cp = attrs->charSet == ANSI_CHARSET ? 1252 : host.codePage;
                // Each byte is converted by itself, so count bytes give count codes and a lead
                // byte is not joined with the one after it.
                for (WORD i = 0; i < count; ++i) {
                    WCHAR w = 0;
                    char b = static_cast<char>(in[i]);
                    MultiByteToWideChar(cp ? cp : CP_ACP, 0, &b, 1, &w, 1);
                    engineCodes.push_back(static_cast<WORD>(w));
                }
                outlineCodes = engineCodes;
            }
        }
    }
    if (!error) {
        // The font's default glyph first; refused characters are simply left out.
        host.glyphIndex = glyphIndex != 0;
        // The default glyph has to come first, as its outline is the reference that the other
        // characters are compared with.
        RecOutlineCall call{&host, 0, true};
        host.outlineCode = 0;
        engine->RecordCharacter(0, 0, RecReplayOutline, &call);
        // Left set, the flag would make each character replace the reference instead of being
        // compared with it.
        call.reference = false;
        for (size_t i = 0; i < engineCodes.size(); ++i) {
            // The two lists run in parallel. The outline callback reads the code from the call and
            // the bitmap callback from the host, so both are set before the character is recorded.
            call.code = outlineCodes[i];
            host.outlineCode = outlineCodes[i];
            engine->RecordCharacter(engineCodes[i], 0, RecReplayOutline, &call);
        }
    }
    SelectObject(dc, previous);
    DeleteObject(font);
    if (!error) {
        error = engine->End(RecWritePackage, &host);
    }
    if (outputKind == 1) {
        // A partly written block is freed here, so the caller receives, and has to free, a block
        // on success alone.
        if (error && host.block) {
            GlobalFree(host.block);
            host.block = nullptr;
        }
        *static_cast<HGLOBAL*>(target) = error ? nullptr : host.block;
        *static_cast<int*>(param) = error ? 0 : static_cast<int>(host.blockSize);
    }
    return error;
}

// Splits the codes into runs whose lengths add up to count: 3000 gives 1500 and 1500, 3001 gives
// 1500 and 1501, and a count below 1 gives an empty list.
std::vector<int> PDRecordChunks(int count) {
    std::vector<int> chunks;
    for (int at = 0; count - at >= 1;) {
        int n = std::min(kRecChunk, count - at);
        // A single code left after this chunk joins it rather than being lost.
        if (count - at - n == 1) {
            ++n;
        }
        chunks.push_back(n);
        at += n;
    }
    return chunks;
}

// Records the codes chunk by chunk and merges the packages into one. A failure in one chunk fails
// the whole call and leaves the output empty.
bool PDRecordCodes(HDC dc, int glyphIndex, int charSet, const WORD* codes, int count, std::vector<BYTE>& package) {
    package.clear();
    if (!codes || count < 1) {
        return false;
    }
    PDRecordAttributes attrs;
    attrs.version = 2;
    attrs.charSet = charSet;
    // The length includes the string's closing zero byte. Version 2 and the type's top bit are
    // what RecAuxData requires to accept the item.
    static const BYTE kItem[] = "mumble";
    attrs.itemType = static_cast<SHORT>(0x8001);
    attrs.itemLength = sizeof kItem;
    attrs.itemData = kItem;
    std::unique_ptr<CPDFontPackage> merged;
    std::vector<BYTE> first;
    int64_t summed = 0;
    int at = 0;
    for (int n : PDRecordChunks(count)) {
        HGLOBAL block = nullptr;
        int length = 0;
        int error = RecordFontPackage(glyphIndex, dc, &attrs, 1, 1, &block, &length, codes + at, static_cast<WORD>(n), 2,
                                      nullptr);
        at += n;
        if (error || !block) {
            return false;
        }
        const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
        // The bytes are copied out so that the global block can be freed before the returns below.
        std::vector<BYTE> chunk(bytes, bytes + length);
        GlobalUnlock(block);
        GlobalFree(block);
        summed += length;
        // An implausible package (no characters, empty sections) abandons the font.
        auto u24 = [&chunk](int at) { return (chunk[at] << 16) | (chunk[at + 1] << 8) | chunk[at + 2]; };
        // The length is tested first, because the fields read after it reach up to byte 57.
        if (length < 58 || ((chunk[56] << 8) | chunk[57]) < 2 || !u24(16) || !u24(24) || !u24(32)) {
            return false;
        }
        // The first package is held as raw bytes. With a single chunk it is returned exactly as
        // recorded, with no reading and rewriting.
        if (first.empty() && !merged) {
            first = std::move(chunk);
            continue;
        }
        // The second chunk is what starts the merge: the first package is read in, then this one
        // and the later ones are merged into it in order.
        if (!merged) {
            merged = std::make_unique<CPDFontPackage>();
            int read = 0;
            if (merged->Read(first.data(), static_cast<int>(first.size()), &read) != kPDPackageOk) {
                return false;
            }
        }
        if (merged->Merge(chunk.data(), static_cast<int>(chunk.size())) != kPDPackageOk) {
            return false;
        }
    }
    // No merge was started, so there was a single chunk.
    if (!merged) {
        package = std::move(first);
        return !package.empty();
    }
    // The buffer starts at the summed length of the chunks, capped at 16 MB.
    CPDPackageBuffer out(static_cast<int>(std::min<int64_t>(summed, 0x1000000)), 0x1000);
    int written = 0;
    if (merged->Write(out, nullptr, 0, &written) != kPDPackageOk) {
        return false;
    }
    package.assign(out.GetData(), out.GetData() + out.GetPosition());
    return true;
}
