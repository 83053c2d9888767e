// The page's dispatcher of quick-start control events: it shows, hides, greys and recolours
// the children of the composite that hosts the controls, and redraws that composite on the
// page window at once, without a repaint of the whole page.
#pragma once

#include <windows.h>

#include <memory>

#include "../objects/anim_target.h"

class CPDAnimSequence;
class CPDCompositeObject;
class CPDDocument;
class CPDPage;

// What the dispatcher needs of the application, which implements it.
class IPDPageEventHost {
public:
    // False without an application or without an active document.
    virtual bool GetActiveDocumentId(int* id) = 0;
    // The document's page view renders the page once for its controls' redraws; nothing
    // without a page view.
    virtual void PreparePageRedraw(CPDDocument* document, CPDPage* page) = 0;

protected:
    ~IPDPageEventHost() = default;
};

IPDPageEventHost* PDGetPageEventHost();
void PDSetPageEventHost(IPDPageEventHost* host);

// Dispatcher events, by the control notification the page maps to each.
inline constexpr int kPDPageEventEnabled = 0;
inline constexpr int kPDPageEventVisible = 1;
inline constexpr int kPDPageEventHover = 2;
inline constexpr int kPDPageEventHoverTextColor = 3;
inline constexpr int kPDPageEventTextColor = 4;
inline constexpr int kPDPageEventChecked = 5;
inline constexpr int kPDPageEventFirstSavedColor = 6;
inline constexpr int kPDPageEventNone = 7;
inline constexpr int kPDPageEventThirdSavedColor = 8;
inline constexpr int kPDPageEventThirdTextColor = 9;

class CPDPageEventDispatcher {
public:
    CPDPageEventDispatcher();
    virtual ~CPDPageEventDispatcher();
    CPDPageEventDispatcher(const CPDPageEventDispatcher&) = delete;
    CPDPageEventDispatcher& operator=(const CPDPageEventDispatcher&) = delete;

    // False for no page; true otherwise, also when no sequence could be made.
    bool Attach(CPDPage* page);
    // The page's bitmaps as they are set and released; the page owns them.
    void SetAnimationBitmap(HBITMAP bitmap);
    void SetSequenceTarget(HBITMAP bitmap);
    // data: the notification's value (a byte or a pointer to 3-byte colours); value: its extra.
    void OnEvent(CPDCompositeObject* composite, int event, DWORD_PTR data, DWORD_PTR value);

    CPDAnimSequence* GetSequence() const { return m_sequence.get(); }
    CPDCompositeObject* GetCurrentComposite() const { return m_composite; }

private:
    void ApplyEnabled(DWORD_PTR data);
    void ApplyVisible(DWORD_PTR data, DWORD_PTR value);
    void ApplyHover(DWORD_PTR data);
    // Recolours the text of child 0: the whole text (event 3) or its first item (event 4).
    void ApplyTextColors(DWORD_PTR data, DWORD_PTR value, bool wholeText);
    void ApplyChecked(DWORD_PTR data);
    void SetChildTextColor(int child, const BYTE* rgb, bool saved);
    void BeginRedraw(int event);
    void DrawTarget();
    void EndRedraw();
    // The page's running animation lends the redraw its frame for the event, and gets it
    // back before it draws again.
    void TakeAnimationFrame();
    HBITMAP LentFrame() const;
    void GiveBackAnimationFrame();

    CPDPage* m_page = nullptr;
    CPDCompositeObject* m_composite = nullptr;
    std::unique_ptr<CPDAnimSequence> m_sequence;
    CPDAnimTarget m_target{0, 0, 0, 0, nullptr};
    bool m_targetAdded = false;
    CPDAnimSequence* m_lender = nullptr;
    HBITMAP m_lentFrame = nullptr;
};
