// The notes view of the notes pane: the speaker notes of the shown page, scrolled by lines.
#pragma once

#include "../document/view_base.h"

// Pixels per notes line; the scroll unit.
inline constexpr int kDvNotesLineHeight = 18;
inline constexpr char kDvNoNotesText[] = " (No note for this slide)";
inline constexpr COLORREF kDvNoNotesColor = 0x999999;

class CDvWbNotesView : public CDvViewBase {
public:
    CDvWbNotesView();
    ~CDvWbNotesView() override;
    CDvWbNotesView(const CDvWbNotesView&) = delete;
    CDvWbNotesView& operator=(const CDvWbNotesView&) = delete;

    // With a main frame, its notes pane takes the view and the focus.
    void SetSourceView(CDvViewBase* view);
    CDvViewBase* GetSourceView() const { return m_sourceView; }
    int GetScrollY() const { return m_scrollY; }
    void SetScrollY(int offset);
    int GetLineCount() const { return m_lineCount; }
    // The count the shown page reported; a change updates the bars.
    void SetLineCount(int lines);

    // Lays the display page's notes out in the client rectangle and draws them, or the
    // text for a page without notes.
    void DrawNotes(HDC* dc);
    void UpdateScrollBars();
    void SetDrawMapping(HDC dc) override;
    void ResetDrawMapping(HDC dc) override;
    void OnAttach(CPDBase* frame) override;
    int OnDocumentEvent(int code, int param) override;
    bool OnEvent(int code, int param) override;
    WNDPROC GetViewWindowProc() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

private:
    void OnPaint();
    void OnVScroll(WPARAM wParam);
    void Repaint();

    int m_scrollY = 0;
    int m_lineCount = 2;
    int m_lineHeight = kDvNotesLineHeight;
    CDvViewBase* m_sourceView = nullptr;
};
