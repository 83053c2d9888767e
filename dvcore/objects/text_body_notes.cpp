// The text body's whole text as one string, and the layout of notes paragraphs wrapped to the
// width of the notes view in a small fixed font.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "memory.h"
#include "page_resources.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "text_primitive.h"

namespace {

// Joins the paragraphs of a text body into one string, and lays the same paragraphs out as short
// lines for notes. For the layout, SetEditState first stores the rectangle; Relayout then walks
// the frames in order, places each bullet, gets one width per character from MeasureTabbedWidths
// and passes the widths to WrapNotesText. That method cuts the original text objects into pieces,
// clones an object for each piece and adds it to the frame. The pos pair runs through the whole
// walk as the x and y of the next text.
constexpr int kNotesLineHeight = 18;
constexpr SHORT kNotesTextHeight = 16;
constexpr SHORT kNotesBulletHeight = 10;
constexpr int kNotesMargin = 15;
// Gap characters between runs are placed as in the widest common face.
constexpr double kNotesGapFactor = 1.23;
constexpr LONG kNotesFontHeight = 16;
constexpr size_t kNotesFaceLimit = 32;
constexpr char kNotesDefaultFace[] = "Times New Roman";
constexpr DWORD kNinetyFiveFamily = 0x80000000u;

// Saturates instead of wrapping, so that the later casts to SHORT keep the sign: 40000 becomes
// 32767, not -25536.
int ClampShort(long long v) { return static_cast<int>(std::clamp<long long>(v, SHRT_MIN, SHRT_MAX)); }

// The characters of a text object's own string; 0 without any.
int OwnChars(CPDTextObject* text, const WCHAR** chars) {
    *chars = nullptr;
    if (!text || !(text->GetRecord().flags & kPDTextWideChars)) {
        return 0;
    }
    CPDStringObject* string = text->GetStringObject(nullptr);
    const auto* held = static_cast<const WCHAR*>(text->GetText());
    if (!string || !held) {
        return 0;
    }
    // The smallest of the three counts wins, so a record that claims more characters than its
    // string holds cannot lead a reader past the buffer. The pointer handed out still belongs to
    // the text object.
    const DWORD count = std::min({text->GetRecord().count, string->GetCount(),
                                  static_cast<DWORD>(string->GetTextBytes() / sizeof(WCHAR))});
    *chars = held;
    return static_cast<int>(std::min<DWORD>(count, INT_MAX));
}

bool IsBreakChar(WCHAR c) { return c == u' ' || c == u'\v' || c == u'\t'; }

// The width of a paragraph's gap character; the widths were measured for the text and its
// terminating zero, so an index past them has none.
int WidthAt(const int* widths, int count, int index) { return index >= 0 && index < count ? widths[index] : 0; }

}  // namespace

// Gives the factor that turns a width from MeasureTabbedWidths into the width used for drawing.
// The tests run in order, so the default face gets 1.14 even when it is bold; a missing format
// leaves widths unscaled.
double TextLineFactor(CPDTextObject* text) {
    CPDTextFormatObject* format = text ? text->GetFormatObject(nullptr) : nullptr;
    if (!format) {
        return 1.0;
    }
    const BYTE charset = format->GetRecord().charset;
    // East Asian sets are measured at their drawn width.
    if (charset == 128 || charset == 129 || charset == 134 || charset == 136) {
        return 1.0;
    }
    std::string face;
    PDFormatFaceName(format, nullptr, &face);
    if (face == kNotesDefaultFace) {
        return 1.14;
    }
    if (format->GetRecord().weight == 700) {
        return 1.27;
    }
    return 1.23;
}

// Fills widths with one entry per character by measuring ever longer prefixes and storing the
// differences: extents of 7, 12 and 20 give 7, 5 and 8. Tabs and kerning thus count where they
// occur. A false result leaves widths untouched.
bool MeasureTabbedWidths(HDC* dc, CPDTextFrame* frame, const WCHAR* text, int count, int* widths) {
    if (!dc || !*dc || !frame || !text || count <= 0 || !widths) {
        return false;
    }
    frame->KeepOriginalTextObjects();
    if (frame->GetOriginalTextObjects().empty() || !frame->GetOriginalTextObjects().front()) {
        return false;
    }
    // The font comes from the frame's first original text object, whatever text is passed in, so a
    // bullet is measured in the paragraph's font too.
    CPDTextFormatObject* format = frame->GetOriginalTextObjects().front()->GetFormatObject(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = kNotesFontHeight;
    // Weight is always normal here; bold text is widened afterwards by the factor of
    // TextLineFactor.
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = format ? format->GetRecord().charset : DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    std::string face;
    if (!format || !PDFormatFaceName(format, nullptr, &face) || face.empty()) {
        face = kNotesDefaultFace;
    }
    // Leaves room for the terminating zero, which the copy below includes: at most 31 bytes of
    // name fit in lfFaceName.
    face.resize(std::min(face.size(), kNotesFaceLimit - 1));
    std::memcpy(lf.lfFaceName, face.c_str(), face.size() + 1);
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) {
        return false;
    }
    const int saved = SaveDC(*dc);
    HGDIOBJ old = SelectObject(*dc, font);
    // The high bit of GetVersion is set on the Windows 95 family, where the text is measured
    // through its ANSI form instead.
    if ((GetVersion() & kNinetyFiveFamily) == 0) {
        int before = 0;
        for (int i = 1; i <= count; ++i) {
            const int extent = LOWORD(GetTabbedTextExtentW(*dc, text, i, 0, nullptr));
            widths[i - 1] = extent - before;
            before = extent;
        }
    } else {
        const UINT codePage = static_cast<UINT>(PDCharsetToCodePage(lf.lfCharSet));
        // Two bytes per character cover the double-byte code pages, and the two spare zeros keep
        // the lead byte test below in range once all the text is used.
        std::vector<char> bytes(static_cast<size_t>(count) * 2 + 2, 0);
        const int made = WideCharToMultiByte(codePage, 0, text, count, bytes.data(),
                                             static_cast<int>(bytes.size()), nullptr, nullptr);
        int used = 0;
        int before = 0;
        for (int i = 0; i < count; ++i) {
            // Steps by whole characters, so that a prefix does not end inside a double-byte one: a
            // double-byte character followed by a Latin letter gives prefixes of 2 and 3 bytes.
            used += IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[static_cast<size_t>(used)])) ? 2 : 1;
            // If the conversion failed, made is 0, each prefix stays empty and the widths come out
            // as 0.
            used = std::min(used, std::max(made, 0));
            const int extent = LOWORD(GetTabbedTextExtentA(*dc, bytes.data(), used, 0, nullptr));
            widths[i] = extent - before;
            before = extent;
        }
    }
    // The font must be selected out of the device context before it is deleted, as GDI does not
    // delete an object in use.
    SelectObject(*dc, old);
    DeleteObject(font);
    RestoreDC(*dc, saved);
    return true;
}

// Returns a new PDAlloc block that is not kept here, or null if no frame gives text, the result is
// too long or the allocation fails.
char* CPDTextBody::GetText(bool lineBreak, IPDObjectPage* page) {
    EnsureItems(page);
    std::string joined;
    bool any = false;
    for (CPDTextFrame* frame : m_frames) {
        char* text = frame->GetTextAnsi();
        if (!text) {
            continue;
        }
        // The separator goes in only between frames that returned text: "A", null, "B" gives A and
        // B with one separator. Without lineBreak it is the literal characters #xd#xa, not control
        // codes.
        if (any) {
            joined += lineBreak ? "\r\n" : "#xd#xa";
        }
        joined += text;
        any = true;
        PDFree(text);
    }
    if (!any || joined.size() >= INT_MAX) {
        return nullptr;
    }
    auto* out = static_cast<char*>(PDAlloc(static_cast<DWORD>(joined.size() + 1)));
    if (out) {
        std::memcpy(out, joined.c_str(), joined.size() + 1);
    }
    return out;
}

// Has to run before Relayout, because WrapNotesText takes the line width from the left and right
// edges stored here.
void CPDTextBody::SetEditState(LONG left, LONG top, LONG right, LONG bottom) {
    m_notesRect[0] = left;
    m_notesRect[1] = top;
    m_notesRect[2] = right;
    m_notesRect[3] = bottom;
}

// Rebuilds the lines of each frame from its original text objects. On entry pos holds the top left
// start; on return pos[1] lies below the last wrapped line.
void CPDTextBody::Relayout(HDC* dc, SHORT pos[2]) {
    if (!dc || !pos) {
        return;
    }
    EnsureItems(nullptr);
    const int lineStart = pos[0];
    // The number of the next expected character, counted from 1 as GetFirstChar does. If the first
    // paragraph has 10 characters, counter becomes 11; a second one starting at 13 is moved down
    // two lines, 36 units.
    long long counter = 1;
    for (CPDTextFrame* frame : m_frames) {
        // The originals are kept before the owned objects are deleted, since the new lines are
        // cloned from them.
        frame->KeepOriginalTextObjects();
        frame->DeleteOwnedTextObjects();
        frame->SetOwnsTextObjects(true);
        const std::vector<CPDTextObject*>& originals = frame->GetOriginalTextObjects();
        if (!originals.empty() && originals.front() && originals.front()->GetFirstChar() != counter) {
            // Characters between paragraphs (the notes' own line breaks) are blank lines.
            const long long first = originals.front()->GetFirstChar();
            pos[1] = static_cast<SHORT>(ClampShort(pos[1] + kNotesLineHeight * (first - counter)));
            counter = first;
        }
        counter += LOWORD(frame->GetFrameInfo()->textLength);
        // Each paragraph starts at the left again, because the one before may have left pos[0]
        // behind its bullet.
        pos[0] = static_cast<SHORT>(lineStart);

        CPDTextObject* bullet = frame->GetBulletTextObject();
        const WCHAR* bulletChars = nullptr;
        if (const int n = OwnChars(bullet, &bulletChars); n > 0) {
            std::vector<int> widths(static_cast<size_t>(n), 0);
            if (MeasureTabbedWidths(dc, frame, bulletChars, n, widths.data())) {
                bullet->SetPosition(MAKELONG(static_cast<WORD>(pos[0]), static_cast<WORD>(pos[1])));
                bullet->SetFontHeight(kNotesBulletHeight);
                const double f = TextLineFactor(bullet);
                int x = pos[0];
                for (int w : widths) {
                    // The sum is cut to a whole number after each character, so with a factor of
                    // 1.23 two widths of 6 move x by 7 and then 8.
                    x = ClampShort(static_cast<long long>(x + f * w));
                }
                // The text begins behind the bullet on the same line, and WrapNotesText takes this
                // x as the start of its further lines as well.
                pos[0] = static_cast<SHORT>(x);
            }
        }

        // The text and its terminating zero, as the stored text may lack one.
        const int length = static_cast<int>(frame->GetTextSize() / 2);
        if (!frame->GetText() || length <= 0) {
            continue;
        }
        std::vector<WCHAR> text(frame->GetText(), frame->GetText() + length);
        text.push_back(0);
        std::vector<int> widths(text.size(), 0);
        // If measuring fails, the paragraph gets no lines and pos[1] does not move.
        if (MeasureTabbedWidths(dc, frame, text.data(), static_cast<int>(text.size()), widths.data())) {
            WrapNotesText(frame, widths.data(), static_cast<int>(widths.size()), pos);
        }
    }
}

// Breaks one paragraph into lines. x adds up measured widths and tells whether a line has just
// begun, while px is the scaled position for drawing; y is the current line and py the line of the
// piece being placed.
void CPDTextBody::WrapNotesText(CPDTextFrame* frame, const int* widths, int count, SHORT pos[2]) {
    if (!frame || !widths || !pos) {
        return;
    }
    frame->KeepOriginalTextObjects();
    // A copy of the list, so that adding lines to the frame below cannot disturb the loop over the
    // originals.
    const std::vector<CPDTextObject*> originals = frame->GetOriginalTextObjects();
    const WCHAR* paragraph = frame->GetText();
    const int textLength = paragraph ? static_cast<int>(frame->GetTextSize() / 2) : 0;
    // Widths cover the paragraph text; nothing past what both hold is read.
    const int known = std::min(count, textLength + 1);
    if (originals.empty() || !originals.front() || originals.front()->GetFirstChar() < 1) {
        return;
    }
    const int firstChar = originals.front()->GetFirstChar();
    const int x0 = pos[0];
    const int usable = ClampShort(static_cast<long long>(m_notesRect[2]) - m_notesRect[0] - kNotesMargin);
    // Wide enough that no run of measured widths overflows before it is stored back.
    long long x = pos[0];
    long long y = pos[1];
    long long px = x0;
    long long py = y;
    int previousEnd = -1;
    for (CPDTextObject* source : originals) {
        const WCHAR* chars = nullptr;
        const int n = OwnChars(source, &chars);
        if (n <= 0) {
            continue;
        }
        const double f = TextLineFactor(source);
        const int offset = source->GetFirstChar() - firstChar;
        // A run that does not lie within the paragraph text ends the wrapping before any of its
        // widths, or of the gap before it, is read.
        if (offset < 0 || offset + n > textLength || offset + n > known) {
            break;
        }
        // Characters between two runs take up room but get no object. With usable at 385 and px at
        // 380, a width of 4 gives 384 and fits; another 4 gives 388, so that gap character opens
        // the next line. Before the first run previousEnd is -1 and nothing is added.
        for (int c = previousEnd; c >= 0 && c < offset; ++c) {
            const int w = WidthAt(widths, known, c);
            x += w;
            px = static_cast<long long>(px + w * kNotesGapFactor);
            if (px > usable) {
                x = w;
                px = static_cast<long long>(w * kNotesGapFactor);
                y += kNotesLineHeight;
            }
        }
        const int* own = widths + offset;
        int s = 0;
        while (s < n) {
            py = y;
            // At a line start px is set back, since it still holds the end of the piece drawn
            // last.
            if (x == x0) {
                px = x0;
            }
            const long long startX = x;
            const double room = static_cast<double>(usable - px);
            int k = s;
            // Takes characters until one goes over the room; that one is given back below.
            while (k < n && (x - startX) * f <= room) {
                x += own[k];
                ++k;
            }
            int end = n;
            if ((x - startX) * f > room) {
                if (k > s) {
                    --k;
                    x -= own[k];
                }
                int cut = -1;
                // Looks backwards from the first character that did not fit. With 10 per
                // character, a factor of 1 and room for 100, "hello big world" stops at the w, is
                // cut at index 9 and leaves " world" for the next line. Stopping above s keeps the
                // piece from being empty.
                for (int j = k; j > s; --j) {
                    if (IsBreakChar(paragraph[offset + j])) {
                        cut = j;
                        break;
                    }
                }
                if (cut >= 0) {
                    end = cut;
                    x = x0;
                    y += kNotesLineHeight;
                } else if (k == s && startX == x0) {
                    // Wider than a whole line: it stands alone on its line.
                    end = s + 1;
                    x = x0;
                    y += kNotesLineHeight;
                } else {
                    end = k;
                    long long width = 0;
                    for (int j = s; j < end; ++j) {
                        width += own[j];
                    }
                    // Without a break inside the piece, a space just before the run lets the piece
                    // move to the next line whole. Otherwise it stays on this line and only what
                    // follows moves down.
                    if (offset > 1 && paragraph[offset - 1] == u' ' && startX != 0) {
                        px = x0;
                        py += kNotesLineHeight;
                        y += kNotesLineHeight;
                        x = width;
                    } else {
                        x = x0;
                        y += kNotesLineHeight;
                    }
                }
            }
            // An empty piece occurs when no character fits behind earlier text; s then stays put
            // and the loop tries again on a fresh line.
            if (end > s) {
                long long width = 0;
                for (int j = s; j < end; ++j) {
                    width += own[j];
                }
                CPDTextObject* line = source->CloneWithoutText();
                if (line && line->SetText(chars + s, static_cast<DWORD>(end - s))) {
                    line->SetFrame(frame);
                    // Keeps the piece tied to its place in the whole text, which is counted across
                    // paragraphs.
                    line->SetFirstChar(static_cast<SHORT>(source->GetFirstChar() + s));
                    line->SetFontHeight(kNotesTextHeight);
                    frame->AddTextObject(line);
                    line->SetPosition(MAKELONG(static_cast<WORD>(ClampShort(px)), static_cast<WORD>(ClampShort(py))));
                    std::vector<LONG> advances(static_cast<size_t>(end - s), 0);
                    // The scaled width of the whole piece sits in the first advance and the others
                    // stay 0: widths 6, 7 and 5 at 1.23 give 22, 0, 0. px moves by the same
                    // amount, so the next run joins on.
                    advances[0] = static_cast<LONG>(std::clamp<double>(width * f, INT_MIN, INT_MAX));
                    line->SetCharAdvances(advances.data(), static_cast<DWORD>(advances.size() * sizeof(LONG)));
                    px += advances[0];
                    RECT bounds{};
                    line->GetTextBounds(&bounds);
                } else {
                    // This object was not added to the frame, so it is freed here.
                    delete line;
                }
            }
            s = end;
        }
        previousEnd = offset + n;
    }
    // Hands back the start x and the line below the last one used, ready for the next paragraph.
    pos[0] = static_cast<SHORT>(x0);
    pos[1] = static_cast<SHORT>(ClampShort(y + kNotesLineHeight));
}
