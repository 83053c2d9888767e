// The text tool: a small multi-line editor of ANSI bytes drawn straight into the view's
// window, whose lines become text annotations when editing ends.
#pragma once

#include <windows.h>

#include "../model/ptr_array.h"
#include "tool_set.h"

// The face field keeps at most this many characters and its terminator.
inline constexpr int kDvTextFaceSize = 32;
inline constexpr int kDvTextLineSize = 256;
inline constexpr int kDvTextLineGrowth = 16;
// The keyboard layout on which half-width katakana switch to the system character set.
inline constexpr char kDvJapaneseLayout[] = "e0010411";

// One line: a zero-filled buffer holding NUL-terminated bytes.
struct CDvTextLine {
    char* bytes = nullptr;
    int capacity = 0;
};

class CDvTextTool : public CDvTool {
public:
    CDvTextTool(int type, UINT cursorId);
    ~CDvTextTool() override;
    LRESULT OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM lParam,
                          BOOL* handled) override;
    void Deactivate() override;
    // Draws the typed lines into the view's paint DC (a repaint while typing keeps them) and
    // puts the caret back.
    void DrawInto(HDC dc) override;
    // Starts editing at a client point of the site's window.
    void BeginDrag(CDvViewToolSite* site, int x, int y);
    bool IsEditing() const { return m_site != nullptr; }
    int GetLineCount() const { return m_lines.GetSize(); }
    const char* GetLine(int index) const;
    int GetLineHeight() const;
    POINT GetOrigin() const { return m_origin; }
    bool UsesSystemCharset() const { return m_systemCharset != 0; }
    const char* GetFace() const { return m_face; }

private:
    void OnKey(UINT key);
    void Insert(BYTE c);
    void Split();
    void Delete();
    void MoveLeft();
    void MoveRight();
    void DrawLine(int index, bool invalidate);
    void DrawLinesFrom(int index, bool erase);
    void PlaceCaret();
    void SwitchToSystemCharset();
    HFONT MakeFont(bool systemCharset, const char* face) const;
    // The width of the first count bytes of a line, tabs expanded from the origin.
    int Extent(const char* bytes, int count) const;
    bool AllEmpty() const;
    void ResetText();
    void ReleaseContext();
    bool AddLine(int index, int capacity);
    void FreeLines();
    CDvTextLine* Line(int index) const { return static_cast<CDvTextLine*>(m_lines.GetAt(index)); }

    CPDPtrArray m_lines;
    int m_line = 0;
    int m_column = 0;
    POINT m_origin = {};
    CDvViewToolSite* m_site = nullptr;
    HWND m_window = nullptr;
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    char m_face[kDvTextFaceSize] = {};
    int m_savedState = -1;
    BYTE m_awaitingTrail = 0;
    BYTE m_systemCharset = 0;
};
