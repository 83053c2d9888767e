// Info-page fields: a paragraph split at its bracketed fields, and a filled field's value
// laid out in the paragraph's placeholder area, the paragraphs below moved by the growth.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "composite_object.h"
#include "link_popup.h"
#include "shape.h"
#include "memory.h"
#include "object_site.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

namespace {

constexpr WCHAR kInfoOpen = u'[';
constexpr WCHAR kInfoClose = u']';
constexpr WCHAR kInfoEllipsisDot = u'.';
constexpr int kInfoEllipsisLength = 3;
constexpr int kInfoEllipsisMinChars = 4;
constexpr SHORT kInfoFieldWeightRaise = 5;
// Twips: how near the link field lies to the teleconference field, the link box's room
// beyond the text, and how far from the line start a segment may start and still wrap.
constexpr LONG kInfoNearTwips = 40;
constexpr LONG kInfoLinkBoxExtra = 40;
constexpr LONG kInfoWrapSlack = 20;
constexpr int kInfoFieldNameMax = 100;
constexpr char kInfoTeleconferenceField[] = "[teleconference info]";
constexpr char kInfoLinkField[] = "[itfn link]";

DWORD InfoPack(LONG x, LONG y) { return DWORD(WORD(SHORT(x))) | (DWORD(WORD(SHORT(y))) << 16); }

bool InfoFieldIs(const WCHAR* text, const char* field) {
    if (!text) {
        return false;
    }
    WCHAR wide[kInfoFieldNameMax + 1] = {};
    const int made = MultiByteToWideChar(PDCharsetToCodePage(0), 0, field, -1, wide, kInfoFieldNameMax + 1);
    if (made <= 0) {
        return false;
    }
    int i = 0;
    while (wide[i] && text[i] == wide[i]) {
        ++i;
    }
    return wide[i] == 0 && text[i] == 0;
}

// The characters of a text object, 8-bit ones widened; empty when it has none.
std::u16string InfoChars(CPDTextObject* text) { return text->GetWideText(nullptr); }

// Measures the text anew; its bounds follow the new advances.
void InfoMeasure(CPDTextObject* text) {
    text->ComputeAdvances();
    if (text->GetCharAdvances()) {
        PDTextRecord r = text->GetRecord();
        r.flags |= kPDTextHasAdvances;
        text->SetRecord(r);
    }
}

RECT InfoBounds(CPDTextObject* text) {
    RECT r{};
    text->GetRunBounds(&r);
    return r;
}

}  // namespace

bool IsTeleconferenceInfoField(const WCHAR* text) {
    return InfoFieldIs(text, kInfoTeleconferenceField);
}

bool IsItfnLinkField(const WCHAR* text) {
    return InfoFieldIs(text, kInfoLinkField);
}

void CPDTextFrame::DropTextObject(size_t index) {
    if (index >= m_textObjects.size()) {
        return;
    }
    CPDTextObject* text = m_textObjects[index];
    m_textObjects.erase(m_textObjects.begin() + static_cast<long>(index));
    // Objects the page holds are only taken out of the list.
    if (text && m_ownsTextObjects) {
        text->SetFormatObject(nullptr);
        delete text;
    }
}

void CPDTextFrame::SplitBracketFields() {
    if (!m_textObjects.empty()) {
        return;
    }
    SHORT fieldIndex = 0;
    for (CPDTextObject* source : m_originalTextObjects) {
        if (!source) {
            continue;
        }
        const std::u16string chars = InfoChars(source);
        const size_t count = chars.size();
        if (count == 0) {
            continue;
        }
        auto clone = [&](size_t first, size_t last) -> CPDTextObject* {
            CPDTextObject* made = source->CloneRange(static_cast<int>(first), static_cast<int>(last));
            if (made) {
                m_textObjects.push_back(made);
            }
            return made;
        };
        size_t start = 0;
        while (start < count) {
            const size_t open = chars.find(kInfoOpen, start);
            const size_t close = open == std::u16string::npos ? open : chars.find(kInfoClose, open + 1);
            if (close == std::u16string::npos) {
                // No field (further on): the rest is kept as it stands.
                clone(start, count - 1);
                break;
            }
            if (open > start) {
                clone(start, open - 1);
            }
            if (CPDTextObject* field = clone(open, close)) {
                field->SetFieldName(chars.data() + open, static_cast<SHORT>(close - open + 1), fieldIndex);
                // The field keeps its own string.
                PDTextRecord r = field->GetRecord();
                r.stringKey = 0;
                field->SetRecord(r);
            }
            ++fieldIndex;
            start = close + 1;
        }
    }
    for (CPDTextObject* text : m_textObjects) {
        if (text->GetFieldName()) {
            text->SetFontWeight(static_cast<SHORT>(text->GetFontWeight() + kInfoFieldWeightRaise));
        }
    }
}

size_t CPDTextFrame::BreakIntoSegments(size_t index, LONG* x, LONG* y, LONG* lineStart, const RECT& area,
                                       LONG firstBottom) {
    CPDTextObject* text = m_textObjects[index];
    const std::u16string chars = InfoChars(text);
    const int count = static_cast<int>(chars.size());
    if (!text->GetCharAdvances()) {
        InfoMeasure(text);
    }
    const LONG* advances = text->GetCharAdvances();
    const int held = static_cast<int>(text->GetCharAdvancesSize() / sizeof(LONG));
    auto advance = [&](int k) -> LONG { return advances && k < held ? advances[k] : 0; };
    const LONG lineHeight = GetLineHeight();
    // A "%" field starts the lines of what follows it too, not only its own.
    if (text->FieldNameHasPercent()) {
        *lineStart = InfoBounds(text).left;
    }
    size_t made = 0;
    bool ended = false;
    // Makes the segment a text object at the running position; true when it took the ellipsis.
    auto emit = [&](int first, int last) {
        CPDTextObject* segment = text->CloneRange(first, last);
        if (!segment) {
            return false;
        }
        const int length = last - first + 1;
        bool ellipsis = false;
        if (length >= kInfoEllipsisMinChars && *y + 2 * lineHeight > firstBottom) {
            std::u16string shown = chars.substr(static_cast<size_t>(first), static_cast<size_t>(length));
            std::fill(shown.end() - kInfoEllipsisLength, shown.end(), kInfoEllipsisDot);
            segment->SetText(shown.data(), static_cast<DWORD>(shown.size()));
            InfoMeasure(segment);
            ellipsis = true;
        }
        segment->SetPosition(InfoPack(*x, *y));
        m_textObjects.insert(m_textObjects.begin() + static_cast<long>(index + made), segment);
        ++made;
        *x = InfoBounds(segment).right;
        return ellipsis;
    };
    int first = 0;
    LONG width = 0;
    bool wrapped = false;
    for (int k = 0; k < count && !ended;) {
        const LONG grown = width + advance(k);
        if (grown <= area.right - *x) {
            width = grown;
            ++k;
            continue;
        }
        if (k == first && !wrapped && *x - *lineStart > kInfoWrapSlack) {
            *x = *lineStart;
            *y += lineHeight;
            wrapped = true;
            width = 0;
            continue;
        }
        // A character wider than the whole room goes alone, so that the breaking ends.
        const int last = k > first ? k - 1 : k;
        ended = emit(first, last);
        first = last + 1;
        k = first;
        width = 0;
        wrapped = false;
    }
    if (!ended && first < count) {
        emit(first, count - 1);
    }
    if (made == 0) {
        return index;
    }
    DropTextObject(index + made);
    return index + made - 1;
}

bool CPDTextFrame::RelayoutInfoField(const WCHAR* fieldName, const WCHAR* text) {
    if (!fieldName || !text || !HasBracketField()) {
        return false;
    }
    // Once split, a paragraph without a field of that name is laid out as it stands: it keeps
    // the pieces a word or letter effect is playing.
    if (m_originalsKept && std::none_of(m_textObjects.begin(), m_textObjects.end(), [fieldName](CPDTextObject* t) {
            return t->FieldNameEquals(fieldName);
        })) {
        return false;
    }
    // Pieces a word or letter effect cut the paragraph into still hold the old texts: they are
    // cut again, by the same unit, from the texts the fill leaves.
    // The words and letters a build takes the paragraph in by are cut again on their next
    // need, and counted again.
    struct Recut {
        CPDTextFrame* frame;
        int kind;
        ~Recut() {
            frame->m_wordCount = 0;
            frame->m_letterCount = 0;
            if (kind != 0) {
                frame->SplitItems(kind);
            }
        }
    } recut{this, m_items.empty() ? 0 : m_itemsKind};
    DeleteWords();
    DeleteLetters();
    DeleteItems();
    RECT before{};
    GetTextBounds(&before);
    const LONG firstBottom = before.bottom;
    if (!m_originalsKept) {
        KeepOriginalTextObjects();
        DeleteOwnedTextObjects();
        SplitBracketFields();
        SetOwnsTextObjects(true);
    }
    DWORD length = 0;
    while (text[length]) {
        ++length;
    }
    // Fill the field, dropping the pieces an earlier value of it was broken into.
    for (size_t i = 0; i < m_textObjects.size(); ++i) {
        CPDTextObject* field = m_textObjects[i];
        if (!field->FieldNameEquals(fieldName)) {
            continue;
        }
        field->SetText(text, length);
        InfoMeasure(field);
        while (i + 1 < m_textObjects.size() && m_textObjects[i + 1]->GetFieldName() &&
               m_textObjects[i + 1]->GetFieldIndex() == field->GetFieldIndex() &&
               m_textObjects[i + 1]->FieldNameEquals(fieldName)) {
            DropTextObject(i + 1);
        }
    }
    if (m_textObjects.empty()) {
        return true;
    }
    LONG x = m_textObjects.front()->GetRecord().x;
    LONG y = m_textObjects.front()->GetRecord().y;
    RECT area{};
    GetPlaceholderArea(&area);
    const LONG lineHeight = GetLineHeight();
    LONG lineStart = area.left;
    bool fieldSeen = false;
    for (size_t i = 0; i < m_textObjects.size(); ++i) {
        CPDTextObject* object = m_textObjects[i];
        const WCHAR* name = object->GetFieldName();
        const bool matches = object->FieldNameEquals(fieldName);
        if (IsItfnLinkField(name)) {
            if (matches) {
                const RECT own = InfoBounds(object);
                x = own.left;
                y += lineHeight;
                for (CPDTextObject* other : m_textObjects) {
                    if (IsTeleconferenceInfoField(other->GetFieldName()) &&
                        std::abs(other->GetRecord().y - object->GetRecord().y) < kInfoNearTwips) {
                        x = InfoBounds(other).left;
                        y += lineHeight;
                        break;
                    }
                }
                object->SetPosition(InfoPack(x, y));
                const DWORD box = InfoPack(own.right - own.left + kInfoLinkBoxExtra, lineHeight);
                auto* document = dynamic_cast<CPDObjectDocument*>(m_document);
                IDvPageViewText* view = document ? document->GetPageViewText() : nullptr;
                const char* link = view ? view->GetMeetingLinkText() : nullptr;
                object->ShowLinkPopup(m_document, box, InfoPack(x, y), link ? link : "");
                static const WCHAR kNoChars[1] = {};
                object->SetText(kNoChars, 0);
            } else {
                object->SetPosition(InfoPack(x, y));
            }
            x = InfoBounds(object).right;
            fieldSeen = true;
            continue;
        }
        if (IsTeleconferenceInfoField(name)) {
            if (!matches) {
                x = InfoBounds(object).right;
                fieldSeen = true;
                continue;
            }
            const std::u16string value = InfoChars(object);
            std::vector<WCHAR*> lines;
            CPDTextObject::SplitAtSeparator(value.c_str(), &lines, false);
            const LONG left = InfoBounds(object).left;
            size_t made = 0;
            for (WCHAR* line : lines) {
                DWORD count = 0;
                while (line && line[count]) {
                    ++count;
                }
                CPDTextObject* copy = object->CloneRange(0, 0);
                if (copy && copy->SetText(line, count)) {
                    InfoMeasure(copy);
                    copy->SetPosition(InfoPack(left, y));
                    m_textObjects.insert(m_textObjects.begin() + static_cast<long>(i + made), copy);
                    ++made;
                    y += lineHeight;
                } else {
                    delete copy;
                }
                PDFree(line);
            }
            x = area.left;
            if (made > 0) {
                DropTextObject(i + made);
                i += made - 1;
            }
            fieldSeen = true;
            continue;
        }
        if (fieldSeen || name) {
            const RECT own = InfoBounds(object);
            if (x + (own.right - own.left) < area.right) {
                object->SetPosition(InfoPack(x, y));
                x = InfoBounds(object).right;
            } else {
                i = BreakIntoSegments(i, &x, &y, &lineStart, area, firstBottom);
            }
            // The text after a field follows its value, shorter or longer than its name.
            fieldSeen = true;
            continue;
        }
        x = InfoBounds(object).right;
    }
    // The paragraphs below move by the growth.
    m_textBounds = {};
    RECT after{};
    GetTextBounds(&after);
    const LONG growth = after.bottom - firstBottom;
    if (growth == 0 || !m_body) {
        return true;
    }
    for (CPDTextFrame* other : m_body->GetFrames()) {
        if (!other || other == this) {
            continue;
        }
        RECT r{};
        other->GetTextBounds(&r);
        if (r.top > before.top) {
            other->ShiftAllText(InfoPack(0, growth));
        }
    }
    return true;
}

int CPDTextBody::ReplaceFieldText(const WCHAR* fieldName, const WCHAR* value, bool* changed) {
    // A page just read has not bound its paragraphs yet: the fields are in them.
    EnsureItems(nullptr);
    bool any = false;
    for (CPDTextFrame* frame : GetFrames()) {
        if (frame && frame->RelayoutInfoField(fieldName, value)) {
            any = true;
        }
    }
    if (changed) {
        *changed = any;
    }
    if (!any) {
        return GetItemCount();
    }
    // The paragraphs' words and letters are counted again from the filled texts, and the
    // whole text measured again: a build that played before the fill kept the name's extent.
    m_wordCount = 0;
    m_letterCount = 0;
    m_wholeBounds = {};
    m_anchorBox = {};
    return GetItemCount();
}

bool CPDCompositeObject::ReplaceFieldText(const WCHAR* fieldName, const WCHAR* value) {
    bool laidOut = false;
    for (WORD i = 0; i < GetChildCount(); ++i) {
        auto* shape = dynamic_cast<CPDShape*>(GetChildAt(i)->object);
        if (CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody() : nullptr) {
            // Only texts laid out anew have their word and letter effects counted again:
            // a fill of another field leaves the units being played as they are.
            bool changed = false;
            body->ReplaceFieldText(fieldName, value, &changed);
            laidOut = laidOut || changed;
        }
    }
    return laidOut;
}
