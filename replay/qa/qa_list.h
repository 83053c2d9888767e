// The questions-and-answers list: it keeps every record handed to it, replays them against
// the play time into entries in question-and-answer order, and draws the entries in an
// owner-drawn list box; it also writes the transcript of the kept records.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "qa_records.h"

struct QaListEntry {
    char kind = 'Q';  // 'Q', 'A' or 'E'
    DWORD id = 0;
    DWORD questionId = 0;
    DWORD absTime = 0;
    DWORD stamp = 0;
    std::string name;
    std::string text;
    int height = 0;
};

class CQaListModel : public IRVPUICtrl {
public:
    ~CQaListModel() override = default;

    // Keeps the record; a question record whose id a kept question record has is deleted
    // (0), whatever its command.
    int AddItem(CRVPItem* item) override;
    int UpdateWnd(int flag) override;
    int HandleCmd() override;
    // The transcript of the kept records; 0 (and an empty text) when none is kept.
    int ExportTranscript(std::string& out, DWORD scopeStart, DWORD scopeEnd) const;

    int GetRecordPosition(DWORD t) const;
    void DispatchRecord(const QaRecord& record);
    int InsertEntryInOrder(std::unique_ptr<QaListEntry> entry);
    void RemoveEntry(size_t index);
    void ClearEntries(bool emptyControl);

    std::vector<std::unique_ptr<QaRecord>> m_records;
    std::vector<std::unique_ptr<QaListEntry>> m_entries;
    size_t m_next = 0;

protected:
    // What the control does with the model's changes.
    virtual void OnInserted(size_t, bool /*followEnd*/) {}
    virtual void OnRemoved(size_t) {}
    virtual void OnCleared(bool /*emptyControl*/) {}
    virtual void OnRefilled(size_t) {}
    virtual void SetRedraw(bool) {}
    virtual bool ScrolledToEnd() const { return true; }

private:
    int FindEntry(char kind, DWORD id) const;
    bool Shown(char kind, DWORD id) const;
    void ApplyUpTo(int position);

    // Ids of the kept question records, and of the shown questions and answers: the
    // checks made for every record stay cheap in long recordings.
    std::unordered_set<DWORD> m_keptQuestions;
    std::unordered_set<DWORD> m_shownQuestions;
    std::unordered_set<DWORD> m_shownAnswers;
    // Whether the question entries stand in stamp order (a refill may change a stamp).
    bool m_questionsSorted = true;
};

// "HH:MM:SS am" of the list (noon and midnight read 12), "(...)" for questions.
std::string QaTimeLabel(DWORD absTime, bool question, const std::string& am, const std::string& pm);

// One line of wrapped text: characters [start, end) and its height.
struct QaLine {
    int start;
    int end;
    int height;
};

// Cuts `text` into lines of at most `width` pixels in the font selected into `dc`: at
// most 500 lines and less than 3315 pixels in all.
std::vector<QaLine> QaWrapText(HDC dc, const std::string& text, int width);

class CQaListBox : public CQaListModel {
public:
    static constexpr int kControlId = 1801;
    static constexpr COLORREF kNameColor = RGB(0, 102, 204);
    static constexpr COLORREF kQuestionLabelColor = RGB(255, 0, 0);
    static constexpr COLORREF kLeadColor = RGB(33, 69, 107);
    // Commands of the context menu and the keyboard.
    static constexpr UINT kCmdCopy = 20481;
    static constexpr UINT kCmdUnselect = 20482;
    static constexpr UINT kCmdSelectAll = 20484;
    static constexpr UINT kCmdRestoreSelection = 20487;

    CQaListBox();
    ~CQaListBox() override;

    // Takes over the dialog's owner-drawn list box, control 1801.
    int InitializeUI(HWND dialog) override;
    // Draws and measures an entry as the list box asks (also used on a plain DC).
    void DrawEntry(HDC dc, size_t index, const RECT& rc, bool selected);
    int MeasureEntry(HDC dc, size_t index, int width);
    // The control's owner-drawn messages, forwarded by the dialog.
    LRESULT OnOwnerMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool EndsPaneBoxesOnSystemCommand() const override { return true; }
    bool ContainerClosesOnClose() const override { return true; }
    bool PaneSeesEveryMessage() const override { return true; }
    // The message texts of the selected entries, joined by spaces.
    std::string SelectedText() const;
    HFONT BoldFont() const { return m_bold; }

protected:
    void OnInserted(size_t index, bool followEnd) override;
    void OnRemoved(size_t index) override;
    void OnCleared(bool emptyControl) override;
    void OnRefilled(size_t index) override;
    void SetRedraw(bool on) override;
    bool ScrolledToEnd() const override;

private:
    static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnContextMenu(int x, int y);
    void OnCommand(UINT id, WPARAM wParam);
    bool OnKeyDown(WPARAM key);
    void OnResize();
    void OnDestroy();
    void CopySelected();
    std::vector<int> SelectedIndexes() const;
    void CreateFonts();
    void DeleteFonts();
    std::string Label(const QaListEntry& entry) const;

    HFONT m_bold = nullptr;
    HFONT m_small = nullptr;
    HFONT m_normal = nullptr;
    HFONT m_eventFont = nullptr;
    std::string m_am;
    std::string m_pm;
    std::string m_qLabel;
    std::string m_aLabel;
    WNDPROC m_previous = nullptr;
    // The user-interface library: the fonts' character set, and the first say over the
    // owner-drawn messages the list box itself receives.
    HMODULE m_uiLibrary = nullptr;
    // Indexes selected when Ctrl+C copied, given back once the posted command arrives.
    std::vector<int> m_restore;
};

// A message box without owner: title string 3201, text the given string id.
int ShowQaMessage(UINT textId, UINT flags);
