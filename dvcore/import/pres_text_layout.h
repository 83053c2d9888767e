#pragma once
// The converter of one imported text frame, shared by the run, bullet and field layouts.
#include <windows.h>

#include <string>
#include <vector>

#include "pres_records.h"
#include "pres_text_convert.h"
#include "text_frame.h"

// A run's box in twips with the metrics of the largest font on its line.
struct PDRunBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    int baseline = 0;
    double spacing = 1.0;
    TEXTMETRICA tm{};
};

// One word-wrapped piece of a field run, in points.
struct PDFieldFragment {
    std::u16string text;
    float left = 0, top = 0, width = 0, height = 0;
    int line = 0;
    DWORD color = 0;
    LONG runIndex = 0;
    ImportedRun run{};  // the run's record; its text is `text`
};

struct PDRunLayout {
    const ImportedParagraph* para = nullptr;
    const ImportedRun* run = nullptr;
    LONG offset = 0;  // of the run's first character in the frame's text, from 1
    LONG index = 0;
    BYTE set = 0;
    LOGFONTA font{};
    bool complex = false;
    bool shaped = false;
    bool tabbed = false;  // the paragraph holds a tab or vertical tab
    const PDFieldFragment* fragment = nullptr;
};

class PDTextConverter {
public:
    PDTextConverter(const ImportedTextFrame& frame, const ImportedShape& shape, CPDDocument* doc,
                    const PDTextConvertContext& context);
    LONG Convert();

    // Exposed for the bullet and field layouts.
    PDRunBox ComputeRunBox(const ImportedParagraph& para, const ImportedRun& run) const;
    bool ComputeBulletPosition(const ImportedParagraph& para, POINT* at) const;
    int ConvertBulletRun(const ImportedParagraph& para, POINT at, DWORD* color);
    bool IsRightTabAt(const ImportedParagraph& para, LONG index) const;
    const std::vector<PDTextRunRecord>& Entries() const { return m_entries; }

private:
    int AddRuler();
    int AddParagraph(const ImportedParagraph& para);
    const ImportedRulerLevel* Level(const ImportedParagraph& para) const;
    bool ParagraphHasMarker(const ImportedParagraph& para, const ImportedHeadersFooters& s) const;
    BYTE RunCharset(const ImportedParagraph& para, const ImportedRun& run, bool* fromFace) const;
    bool SelectRunFont(const ImportedFont& font, BYTE set, bool arabic, LOGFONTA* measured);
    void ConvertRun(const ImportedParagraph& para, const ImportedRun& run, LONG offset, LONG index,
                    const PDFieldFragment* fragment);
    int BaselinePosition(const ImportedParagraph& para, const PDRunBox& box, const TEXTMETRICA& tm) const;
    void LayoutRun(const PDRunLayout& layout);
    bool LayoutSegment(const PDRunLayout& layout, const WCHAR* chars, int count, LONG at, int left, int right,
                       int across, BYTE flags, BYTE options, DWORD color, int line, HDC dc, bool rtl);
    void AddEntry(LONG start, LONG count, DWORD color, int key);
    void ConvertFieldParagraph(const ImportedParagraph& para, const ImportedHeadersFooters& settings);
    void WrapFieldRun(const ImportedRun& run, int lineBase, std::vector<PDFieldFragment>* out) const;
    void AlignFieldFragments(const ImportedParagraph& para, std::vector<PDFieldFragment>* fragments) const;

    const ImportedTextFrame& m_frame;
    const ImportedShape& m_shape;
    CPDDocument* m_doc;
    PDTextConvertContext m_context;
    bool m_vertical = false;
    int m_angle = 0;
    LONG m_placeholder = 0;
    std::vector<PDTextRunRecord> m_entries;
    std::u16string m_fieldText;  // a field paragraph's text once its markers are replaced
    LONG m_paragraphStart = 1;   // of the paragraph converted, in the frame's text (from 1)
    LONG m_nextChar = 1;         // where the next paragraph starts when its runs do not say
};
