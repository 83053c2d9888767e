// The page view's window messages, commands, document events, keyboard hook and tool site.
#include <win32/common_dialogs.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/object_table.h"
#include "../model/object_types.h"
#include "../model/page_object.h"
#include "../model/page_object_store.h"
#include "../objects/annotation_objects.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "annotation_tools.h"
#include "dv_app.h"
#include "event_records.h"
#include "frames.h"
#include "host_callback.h"
#include "notes_view.h"
#include "page_view.h"
#include "sort_view.h"
#include "../document/recording_sink.h"
#include "view_services.h"
#include "view_window_proc.h"

namespace {
constexpr int kInputRecordingHeadersOnly = 1;
constexpr int kInputSnapshotAnnotation = 4;
constexpr int kInputSnapshotSize = 6;
constexpr int kInputSnapshotShowPage = 2;
constexpr UINT_PTR kInputAnimationTimer = 200001;
constexpr UINT_PTR kInputAdvanceTimer = 2;
constexpr UINT_PTR kInputPointerTimer = 3;
constexpr DWORD kInputAnnotatePrivilege = 256;
constexpr int kInputPointerTool = 2;
constexpr int kInputRecordAction = 3;
constexpr int kInputFullScreenValue = 123;
constexpr char kInputFullScreenProp[] = "AS_FULLSCRINGVIEW";
// Shown when the thumbnail pane is turned on for a document without pages.
constexpr UINT kInputNoPagesText = 11700;
constexpr int kInputNoPage = 0xFFFE;
// The application's information-page state that keeps the host's handler out.
constexpr int kInputInfoPageKept = 2;
// The view-mode flags with which the notes pane shows: notes allowed and chosen.
constexpr int kInputNotesShown = 3;
// Logical units reach no further; an object's area is enlarged by this many pixels.
constexpr LONG kInputLogicalReach = 32767;
constexpr LONG kInputObjectMargin = 4;

// The process's keyboard hook: its handle and the view its keys go to.
HHOOK g_inputHook = nullptr;
CDvWbView* g_inputHookView = nullptr;
HWND g_inputHookWindow = nullptr;

// The user's name as the pointer's label shows it: from the ANSI code page to UTF-16.
std::u16string InputWide(const std::string& text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
        return {};
    }
    const int count = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), count, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::u16string wide(static_cast<size_t>(length), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), count, reinterpret_cast<LPWSTR>(wide.data()), length);
    return wide;
}

const char* InputActionText(int type) {
    switch (type) {
    case kPDTypeAnnoArrowLine:
        return "Draw line";
    case kPDTypeAnnoRect:
        return "Draw rectangle";
    case kPDTypeAnnoEllipse:
        return "Draw ellipse";
    case kPDTypeAnnoCheckMark:
        return "Draw checkmark";
    case kPDTypeAnnoCrossMark:
        return "Draw X checkmark";
    case kPDTypeAnnoFreehand:
        return "Freehand";
    case kPDTypeAnnoHighlighter:
        return "Highliht";
    case kPDTypeAnnoText:
        return "Type text";
    default:
        return nullptr;
    }
}

bool InputIsMouse(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// Painting, sizing, menus, scrolling and input: what the host's information page can take over.
bool InputGoesToInfoPage(UINT message) {
    switch (message) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
    case WM_DESTROY:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_TIMER:
        return true;
    default:
        return InputIsMouse(message);
    }
}

bool InputIsSpecial(CPDDocument* document) {
    return document->GetDocumentId() == kPDWhiteboardDocId || document->GetDocumentId() == kPDQuickStartDocId;
}

bool InputKeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Whether the window under the cursor is the given one.
bool InputCursorOver(HWND window) {
    POINT cursor{};
    return window && GetCursorPos(&cursor) && WindowFromPoint(cursor) == window;
}

LRESULT CALLBACK InputHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const bool firstPress = (static_cast<DWORD>(lParam) & 0xC0000000u) == 0;
    HWND target = g_inputHookWindow;
    if (code != HC_ACTION || !firstPress || !g_inputHookView || !target || !IsWindow(target)) {
        return CallNextHookEx(g_inputHook, code, wParam, lParam);
    }
    HWND focus = GetFocus();
    CDvApp* app = PDGetDvApp();
    const int key = static_cast<int>(wParam);
    bool consume = false;
    if (key == VK_ESCAPE) {
        consume = g_inputHookView->m_viewKind == kDvFullScreenViewKind &&
                  reinterpret_cast<INT_PTR>(GetPropA(focus, kInputFullScreenProp)) != kInputFullScreenValue;
    } else if (key == VK_PRIOR || key == VK_NEXT) {
        consume = (focus == target || IsChild(target, focus)) &&
                  !(app && app->GetCurrentToolType() == kDvTextToolType);
    } else if (key == 'V' || key == 'Y' || key == 'Z') {
        consume = focus == target && InputKeyDown(VK_CONTROL) && !InputKeyDown(VK_SHIFT);
    }
    if (!consume) {
        return CallNextHookEx(g_inputHook, code, wParam, lParam);
    }
    PostMessageA(target, kDvMessageHookKey, wParam, lParam);
    return 1;
}

// Centres the font dialog on the screen as it opens.
UINT_PTR CALLBACK InputFontDialogHook(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) {
        return 0;
    }
    RECT area = {};
    GetWindowRect(dialog, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width > 0 && height > 0) {
        SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        InvalidateRect(dialog, nullptr, TRUE);
    }
    return 0;
}
}  // namespace

WNDPROC CDvWbView::GetViewWindowProc() { return &DvViewWindowProc<CDvWbView>; }

// Keyboard hook.

bool CDvWbView::InstallKeyboardHook(CDvWbView* view) {
    RemoveKeyboardHook();
    if (!view || !view->m_hWnd || !IsWindow(view->m_hWnd)) {
        return false;
    }
    g_inputHookView = view;
    g_inputHookWindow = view->m_hWnd;
    g_inputHook = SetWindowsHookExA(WH_KEYBOARD, &InputHookProc, nullptr, GetCurrentThreadId());
    return g_inputHook != nullptr;
}

bool CDvWbView::RemoveKeyboardHook() {
    const bool installed = g_inputHook != nullptr;
    if (installed) {
        UnhookWindowsHookEx(g_inputHook);
    }
    g_inputHook = nullptr;
    g_inputHookView = nullptr;
    g_inputHookWindow = nullptr;
    return installed;
}

void CDvWbView::SetKeyboardHookTarget(CDvWbView* view) {
    const bool live = view && view->m_hWnd && IsWindow(view->m_hWnd);
    g_inputHookView = live ? view : nullptr;
    g_inputHookWindow = live ? view->m_hWnd : nullptr;
}

CDvWbView* CDvWbView::GetKeyboardHookTarget() { return g_inputHookView; }

// Window messages.

void CDvWbView::SetBorderFocus(bool on) {
    if (m_viewKind != kDvPageViewKind) {
        return;
    }
    if (auto* frame = dynamic_cast<CDvMainFrame*>(m_parentFrame)) {
        frame->GetBorder().SetFocusHighlight(on);
    }
}

bool CDvWbView::OfferToInfoPage(UINT message, WPARAM wParam, LPARAM lParam) {
    CDvApp* app = App();
    CPDDocument* document = Document();
    if (!app || !document || document->GetDocumentId() != kPDWhiteboardDocId ||
        app->m_infoPageState == kInputInfoPageKept || !InputGoesToInfoPage(message)) {
        return false;
    }
    return PDCallInfoPageHandler(message, static_cast<unsigned>(wParam), static_cast<long>(lParam));
}

LRESULT CDvWbView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    CDvApp* app = App();
    // While the whiteboard shows the information page, the host may take the message.
    if (OfferToInfoPage(message, wParam, lParam)) {
        return 0;
    }
    switch (message) {
    case WM_DESTROY:
        OnInput(message, wParam, lParam, handled);
        if (app) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        *handled = false;
        return 0;
    case WM_SIZE:
        if (app) {
            app->SetSnapshotReason(kInputSnapshotSize);
            if (app->GetCurrentToolType() == kDvTextToolType) {
                app->GetToolSet().DeactivateCurrentTool();
            }
        }
        if (CPDPage* page = GetDisplayPage()) {
            page->ReleaseBackgroundBitmap(false);
        }
        // The quick-start page is laid out by the application for its new size.
        if (CPDDocument* document = Document(); app && document && document->GetDocumentId() == kPDQuickStartDocId) {
            app->RouteEvent(kDvEventLayout, document->GetDocumentId());
        }
        return 0;
    case WM_SETFOCUS:
        SetBorderFocus(true);
        OnInput(message, wParam, lParam, handled);
        return 0;
    case WM_KILLFOCUS:
        SetBorderFocus(false);
        // A control the pointer was over is left with the focus.
        if (CPDPage* page = GetDisplayPage()) {
            page->LeaveHoverControl();
        }
        OnInput(message, wParam, lParam, handled);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ACTIVATE:
        *handled = OnActivate(wParam);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MEASUREITEM:
        if (OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
            return 1;
        }
        *handled = false;
        return 0;
    case WM_DRAWITEM:
        if (OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) {
            return 1;
        }
        *handled = false;
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            return OnInput(message, wParam, lParam, handled);
        }
        *handled = false;
        return 0;
    case WM_COMMAND:
        if (!OnWindowCommand(wParam, lParam)) {
            *handled = false;
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        return OnScroll(message, wParam, lParam);
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam);
        return 0;
    case kDvMessageReleaseImporter:
        // The add-in is done with the presentation: the program and the copy it read go.
        if (CDvApp* app = App()) {
            app->ReleaseImporter();
            app->DeleteImportCopy();
        }
        return 0;
    case kDvMessageHookKey:
        return OnHookKey(wParam, lParam, handled);
    case WM_TIMER:
        if (wParam == kInputAdvanceTimer || wParam == kInputPointerTimer) {
            OnTimer(wParam);
            return 0;
        }
        m_toolSite.FlushHeldAnnotations();
        return OnInput(message, wParam, lParam, handled);
    case WM_CANCELMODE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        return OnInput(message, wParam, lParam, handled);
    default:
        if (InputIsMouse(message)) {
            return OnInput(message, wParam, lParam, handled);
        }
        *handled = false;
        return 0;
    }
}

void CDvWbView::OnTimer(UINT_PTR id) {
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (id == kInputAdvanceTimer) {
        // The application counts the auto-advance seconds and turns the page.
        if (app) {
            app->AutoAdvanceTick();
        }
        return;
    }
    if (id != kInputPointerTimer || !document || !app) {
        return;
    }
    if (app->GetCurrentToolType() == kInputPointerTool && document->GetActiveView() == this &&
        (m_localPointer.x != m_sentPointer.x || m_localPointer.y != m_sentPointer.y)) {
        if (CDvRemoteView* remote = app->GetRemoteView()) {
            remote->SendPointer(m_localPointer.x, m_localPointer.y, true);
        }
        m_sentPointer = m_localPointer;
    }
}

LRESULT CDvWbView::OnInput(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = false;
    LRESULT result = 0;
    if (message == WM_LBUTTONDOWN && m_hWnd) {
        SetFocus(m_hWnd);
    }
    if (message == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) != m_hWnd) {
        return 0;
    }
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (app && document && !InputIsSpecial(document) && document->GetPageCount() != 0 &&
        document->GetCurrentPageNumber() != -1) {
        if (CDvTool* tool = app->GetToolSet().GetCurrentTool()) {
            BOOL taken = FALSE;
            result = tool->OnToolMessage(&m_toolSite, message, wParam, lParam, &taken);
            *handled = taken != FALSE;
        }
    }
    CPDPage* page = GetDisplayPage();
    if (!*handled && message == WM_TIMER && wParam == kInputAnimationTimer && document &&
        document->GetActiveView() == this && page) {
        *handled = page->OnAnimationTimer(this, static_cast<UINT>(kInputAnimationTimer), static_cast<int>(lParam)) != 0;
    }
    if (*handled || !document || !page) {
        return result;
    }
    const bool quickStart = document->GetDocumentId() == kPDQuickStartDocId;
    // The view's own timer ticks the page's timed builds and its build auto-advance.
    const bool buildTick = message == WM_TIMER && wParam != kInputAnimationTimer && document->GetActiveView() == this;
    if (!document->HasPrivilege(document->IsPresenter(), kInputAnnotatePrivilege) && !quickStart) {
        // An attendee's builds go on while the second stage of an import is awaited.
        if (buildTick && app && !document->IsPresenter() && app->m_twoStagePending) {
            *handled = page->OnBuildTimer(this, static_cast<int>(wParam), static_cast<int>(lParam));
        }
        return result;
    }
    // A quick-start control is left once the pointer has gone from the view's window.
    if (message == WM_TIMER && quickStart && wParam != kInputAnimationTimer && document->GetActiveView() == this &&
        !InputCursorOver(m_hWnd)) {
        page->LeaveHoverControl();
    }
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        *handled = page->OnKeyDown(this, static_cast<UINT>(wParam), message == WM_KEYUP, 0);
        break;
    case WM_TIMER:
        if (buildTick && (document->IsPresenter() || (!quickStart && document->m_buildTimerFlag))) {
            *handled = page->OnBuildTimer(this, static_cast<int>(wParam), static_cast<int>(lParam));
        }
        break;
    default:
        if (InputIsMouse(message)) {
            const POINT at = ClientToLogical(lParam);
            int action = 4;
            int button = 1;
            switch (message) {
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
                action = 2;
                break;
            case WM_LBUTTONUP:
            case WM_RBUTTONUP:
            case WM_MBUTTONUP:
                action = 1;
                break;
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                action = 3;
                break;
            default:
                break;
            }
            if (message >= WM_RBUTTONDOWN && message <= WM_RBUTTONDBLCLK) {
                button = 3;
            } else if (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDBLCLK) {
                button = 2;
            }
            *handled = page->OnMouse(this, action, button, at.x, at.y, 0);
        }
        break;
    }
    return result;
}

bool CDvWbView::OnWindowCommand(WPARAM wParam, LPARAM lParam) {
    const int command = LOWORD(wParam);
    CPDDocument* document = Document();
    if (document && (command == 10105 || command == 10106 || command == 10107 || command == 10108)) {
        document->GoToPageRelative(command, 0);
        if ((command == 10105 || command == 10106) && m_hWnd) {
            SetFocus(m_hWnd);
        }
        return true;
    }
    if (document && command == 10151) {
        document->GoToPageRelative(command, static_cast<int>(lParam));
        return true;
    }
    if (command >= 10100 && command <= 20000) {
        RouteEvent(command, 0);
        return true;
    }
    return command > 20000 && command <= 22000;
}

LRESULT CDvWbView::OnHookKey(WPARAM key, LPARAM lParam, bool* handled) {
    CDvApp* app = App();
    if (!app) {
        return 0;
    }
    CPDDocument* document = Document();
    auto* active = dynamic_cast<CPDDocument*>(app->GetActiveDocument());
    switch (key) {
    case VK_ESCAPE:
        for (CDvViewBase* view : app->GetViewList()) {
            if (view->m_viewKind == kDvFullScreenViewKind && view->m_hWnd && IsWindowVisible(view->m_hWnd)) {
                view->OnEvent(10110, 1);
            }
        }
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (document && GetDisplayPage() &&
            document->HasPrivilege(document->IsPresenter(), kInputAnnotatePrivilege)) {
            *handled = GetDisplayPage()->OnKeyDown(this, static_cast<UINT>(key), false, 0);
        }
        break;
    case 'V':
        if (app->GetPastePageState()) {
            app->NewPastePage();
        }
        break;
    case 'Y':
        if (active && active->CanRedo()) {
            active->Redo();
        }
        app->SetSnapshotReason(kInputSnapshotAnnotation);
        break;
    case 'Z': {
        BOOL taken = FALSE;
        if (CDvTool* tool = app->GetToolSet().GetCurrentTool()) {
            tool->OnToolMessage(&m_toolSite, kDvMessageHookKey, key, lParam, &taken);
        }
        if (!taken && active && active->CanUndo()) {
            active->Undo();
        }
        app->SetSnapshotReason(kInputSnapshotAnnotation);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Internal commands and document events.

namespace {
// The viewport record being sent, while its event runs.
const CDvViewportRecord* g_viewportRecord = nullptr;
}  // namespace

const CDvViewportRecord* CDvGetViewportRecord(int param) {
    return param == kDvViewportParam ? g_viewportRecord : nullptr;
}

bool CDvWbView::OnEvent(int code, int param) { return OnCommand(code, param); }

bool CDvWbView::OnCommand(int code, int param) {
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (!document) {
        return false;
    }
    switch (code) {
    case 10105:
    case 10106:
    case 10107:
    case 10108:
        // The page list beside the page moves its selection with the page.
        if (auto* frame = app ? dynamic_cast<CDvMainFrame*>(app->GetMainFrame()) : nullptr;
            frame && frame->IsThumbnailPaneOn()) {
            if (CDvViewBase* pane = frame->GetThumbnailFrame().GetAttachedView()) {
                pane->OnEvent(code, 0);
            }
        }
        if (param < 0x10000 && m_hWnd) {
            SetFocus(m_hWnd);
        }
        document->GoToPageRelative(code, LOWORD(param));
        return true;
    case kDvEventAttachView: {
        // Starts or ends the show: the show's own view ends it, the page view starts it by
        // telling the other views (the sharing view tells the participants) and handing
        // the show's view to the frames. A recording that reads page headers only shows none.
        if (!app || app->m_serverSideRecordingStatus == kInputRecordingHeadersOnly) {
            return false;
        }
        if (m_viewKind == kDvFullScreenViewKind) {
            OnEvent(10110, 1);
            return true;
        }
        if (param != 0) {
            return false;
        }
        CDvViewBase* full = app->GetViewOfKind(kDvFullScreenViewKind);
        if (!full) {
            return true;
        }
        document->NotifyViews(this, 10007, 0);
        CDvEventRecord view(CDvRecordKind::View, full);
        return RouteEvent(kDvEventAttachView, view.Key()) || app->OnEvent(kDvEventAttachView, view.Key());
    }
    case 10110: {
        // The show's own window ends it; the host hears of the show's state and modes.
        CDvViewBase* full = app ? app->GetViewOfKind(kDvFullScreenViewKind) : nullptr;
        if (param != 0) {
            if (!full) {
                return false;
            }
            if (full->m_hWnd && IsWindow(full->m_hWnd)) {
                const auto id = static_cast<DWORD>(document->GetDocumentId());
                SendMessageA(full->m_hWnd, WM_COMMAND, 10110, reinterpret_cast<LPARAM>(full));
                // The host hears the show's end and may close the document there: nothing
                // more is told of a closed one.
                if (app->FindDocument(id) != document) {
                    return true;
                }
                long fullScreen = 0;
                long flags = 0;
                app->GetViewMode(&fullScreen, &flags);
                app->CallHost(3, 101, static_cast<DWORD_PTR>(id),
                              static_cast<DWORD_PTR>((static_cast<DWORD>(fullScreen) << 16) | (flags & 0xFFFF)));
            }
            return true;
        }
        if (app && app->m_presenter && full) {
            document->NotifyViews(this, 10021, 0);
        }
        return false;
    }
    case 10123: {
        // The presenter shows the others where its view is; an attendee asked by the
        // presenter (parameter 0) answers with its own.
        CDvViewportRecord record;
        record.page = GetPageNumber();
        record.fitMode = document->m_fitMode;
        record.offsetX = m_docOffsetX;
        record.offsetY = m_docOffsetY;
        record.zoom = document->GetZoom();
        const CDvViewportRecord* previous = g_viewportRecord;
        g_viewportRecord = &record;
        if (app && app->m_presenter) {
            document->NotifyViews(this, 10017, kDvViewportParam);
        } else if (param == 0) {
            document->OnEvent(10310, kDvViewportParam);
        }
        g_viewportRecord = previous;
        return true;
    }
    case 10111:
    case 10112:
        // The shown page's own zoom; the document's zoom stays.
        ClearZoomHistory();
        document->ZoomPageEntry(document->GetDisplayPageNumber(), code);
        return true;
    case 10113:
        RestoreZoomState();
        return false;
    case 10114:
        document->SetFollowFlag(!document->GetFollowFlag());
        if (document->GetFollowFlag()) {
            document->ApplyShownPage();
        }
        return true;
    case 10117:
    case 10118:
    case 10119:
        if (app) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        if (code == 10117) {
            document->ClearPageStore(GetPageNumber());
        } else if (code == 10118) {
            document->ClearAllPageStores();
        } else {
            // The user's pointer leaves the page; the views hear of it and repaint.
            document->RemoveLocalPointer();
        }
        return true;
    case kDvEventEraseAt:
        EraseAt(CDvGetEraseRecord(param));
        return true;
    case 10135:
    case 10136:
        ZoomWithHistory(code == 10135);
        return false;
    case 10138:
        // The record names the document and the mode to fit it by; a bare document id fits
        // by the mode the document keeps.
        if (const auto* layout = CDvEventRecordOf<CDvLayoutRecord>(param, CDvRecordKind::Layout)) {
            FitPage(static_cast<int>(layout->documentId), layout->fitMode);
        } else {
            FitPage(param, document->m_fitMode);
        }
        return true;
    case 10142:
        document->OnEvent(code, param);
        return true;
    case 10116:
        ChooseTextFont();
        return true;
    case 10143:
    case 10314:
    case 11218:
        return true;
    case 10154:
        // Page keys: a slide show steps through the page's builds, other documents turn.
        if (param == 10105 || param == 10106) {
            CPDPage* page = GetDisplayPage();
            if (document->IsPresentation() && page && page->GetPageNumber() != kInputNoPage) {
                page->OnKeyDown(this, param == 10106 ? VK_UP : VK_DOWN, false, 0);
            } else if (OnCommand(param, 0) && !document->IsPresenter()) {
                // An attendee turning pages by the keys lets the view tick the page's builds.
                document->m_buildTimerFlag = 1;
            }
        }
        return true;
    case 10120:
        ToggleThumbnailPane();
        return true;
    case 10155:
        if ((m_viewKind == kDvPageViewKind || m_viewKind == kDvFullScreenViewKind) && m_hWnd) {
            if (auto* frame = dynamic_cast<CDvFrameBase*>(m_parentFrame)) {
                frame->RecalcLayout();
            }
            // The show has a notes view of its own, in the show's frame.
            CDvViewBase* notes = m_viewKind == kDvFullScreenViewKind ? document->GetAppNotesView()
                                                                     : document->GetNotesView();
            auto* notesView = dynamic_cast<CDvWbNotesView*>(notes);
            // While the notes pane shows (notes allowed and chosen) it takes this view's page
            // notes and the focus; else the focus stays with the page.
            if (app && app->m_frameViewMode == kInputNotesShown && notesView) {
                notesView->SetSourceView(this);
                Invalidate();
            } else {
                SetFocus(m_hWnd);
            }
            if (app) {
                const bool shown = notes && notes->m_hWnd && IsWindowVisible(notes->m_hWnd);
                app->CallHost(3, shown ? 105 : 104, 4, 0);
            }
        }
        return true;
    case 10201:
        document->SetCurrentPage(param);
        if (m_hWnd) {
            SetFocus(m_hWnd);
        }
        return true;
    case 10210:
    case 10211:
    case 10212:
    case 10313:
        if (app) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        return false;
    case 11213:
        ResetFollowCell();
        return false;
    case 11600:
        // Announces the zoom change, as the zoom commands do.
        RouteEvent(kDvEventPresentOff, 0);
        ClearZoomHistory();
        document->SetZoom(param * 0.0001);
        ResetOffsetsIfFits();
        m_fitOverride = 0;
        document->RequestRedraw();
        return false;
    case 20000:
        // For the host's own window: the viewer's window would route the command back here.
        if (app && app->m_hostContainer) {
            PostMessageA(app->m_hostContainer, WM_COMMAND, 20000, param);
        }
        return true;
    default:
        return false;
    }
}

void CDvWbView::ChooseTextFont() {
    CDvApp* app = App();
    if (!app || m_fontDialogOpen) {
        return;
    }
    m_fontDialogOpen = 1;
    LOGFONTA font = {};
    app->GetToolSet().GetTextFont(&font);
    char face[LF_FACESIZE] = {};
    std::memcpy(face, font.lfFaceName, sizeof face);
    face[LF_FACESIZE - 1] = '\0';
    // The tool keeps twips; the dialog shows pixels of the screen.
    int dpi = 96;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    font.lfHeight = static_cast<LONG>(std::abs(static_cast<double>(font.lfHeight)) * dpi * (-1.0 / 1440));
    CHOOSEFONTA record = {};
    record.lStructSize = sizeof record;
    record.hwndOwner = GetFocus();
    record.lpLogFont = &font;
    record.Flags = CF_TTONLY | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | CF_BOTH;
    record.lpfnHook = &InputFontDialogHook;
    CDvApp::EnterModuleLoop();
    const BOOL chosen = ChooseFontA(&record);
    CDvApp::ExitModuleLoop();
    if (chosen) {
        font.lfHeight = -(record.iPointSize * 2);
        if (font.lfFaceName[0] == '\0') {
            std::memcpy(font.lfFaceName, face, sizeof face);
        }
        app->GetToolSet().SetTextFont(&font);
    }
    m_fontDialogOpen = 0;
}

void CDvWbView::ToggleThumbnailPane() {
    CPDDocument* document = Document();
    CDvApp* app = App();
    auto* frame = app ? dynamic_cast<CDvMainFrame*>(app->GetMainFrame()) : nullptr;
    if (!document || !frame) {
        return;
    }
    const bool on = !frame->IsThumbnailPaneOn();
    frame->SetThumbnailPane(on);
    frame->RecalcLayout();
    app->UpdateViewLayout(0);
    auto* sorter = dynamic_cast<CDvWbSortView*>(document->GetSortView());
    if (on) {
        // The page navigation works on; -1 and -2 name no page.
        const int current = document->GetCurrentPageIndex();
        if (document->GetPageCount() <= 0) {
            PDMessageBoxId(kInputNoPagesText, MB_OK | MB_ICONINFORMATION);
        } else if (current >= 0 && sorter) {
            // The pane opens on the page shown here.
            sorter->SetSelectedPage(current);
            app->GetToolSet().DeactivateCurrentTool();
            sorter->SetSourceView(this);
            if (CPDPage* page = GetDisplayPage()) {
                page->ReleaseBackgroundBitmap(false);
            }
            Invalidate();
        }
    } else {
        // The hidden pane keeps no view: nothing routes to a sorter out of sight.
        if (sorter && sorter->GetSourceView() == this) {
            sorter->Detach();
        }
        if (m_hWnd) {
            SetFocus(m_hWnd);
        }
    }
    app->CallHost(3, on ? 105 : 104, 2, 0);
}

void CDvWbView::OnRemoteObject(int page, int code, CPDValueSet* target, int arg) {
    CPDDocument* document = Document();
    // A step for another page turns no page: the document keeps it and plays it when that
    // page is shown, so a participant looking at another page is not moved away from it.
    if (!document || page != document->GetCurrentPageNumber()) {
        return;
    }
    if (CPDPage* shown = document->GetCurrentPage()) {
        shown->NotifyAnimationTarget(code, target, arg);
    }
}

int CDvWbView::OnDocumentEvent(int code, int param) {
    if (m_applying != 0) {
        return 0;
    }
    m_toolSite.FlushHeldAnnotations();
    CPDDocument* document = Document();
    CDvApp* app = App();
    switch (code) {
    case 10001:
        if (HIWORD(param) != 1) {
            if (CPDPage* page = GetDisplayPage()) {
                page->RestoreFocusObject();
            }
        }
        Invalidate();
        return 1;
    case 10002:
    case 10042:
        Invalidate();
        return 1;
    case 10004:
    case 10008:
    case 10018:
        if (param == GetPageNumber()) {
            Invalidate();
        }
        return 1;
    case 10005:
        PrepareTransitionSource();
        return 1;
    case 10022:
        return 1;
    case 10006:
        if (m_hWnd && IsWindowVisible(m_hWnd)) {
            PrepareTransitionSource();
        }
        if (app) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        return 1;
    case 10009:
        Invalidate();
        return 1;
    case kPDEventObjectAdded: {
        CPDObject* object = nullptr;
        if (const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr) {
            object = record->object;
        } else if (document) {
            if (CPDPageObjectStore* store = document->FindPageObjectStore(param)) {
                if (CPDObjectTable* table = store->GetCurrentTable(); table && table->GetObjectCount() > 0) {
                    object = table->GetEntry(table->GetObjectCount() - 1)->object;
                }
            }
        }
        OnAnnotationAdded(param, object, document ? document->GetDocumentId() : 0);
        return 1;
    }
    case kPDEventObjectRemoved: {
        // Only where the object lay is drawn again.
        const PDObjectEventRecord* record = document ? document->GetObjectEvent() : nullptr;
        RECT area{};
        if (record && record->object && m_hWnd && DeviceAreaOf(record->object, &area)) {
            ++m_repaints;
            InvalidateRect(m_hWnd, &area, FALSE);
        } else {
            Invalidate();
        }
        return 1;
    }
    case 10007:
        // The show of the document starts: its full-screen view goes to the frames.
        if (param == 0 && document && app) {
            CDvEventRecord view(CDvRecordKind::View, app->GetViewOfKind(kDvFullScreenViewKind));
            // What the frames do not take goes on to the application, which attaches the view.
            if (!RouteEvent(kDvEventAttachView, view.Key())) {
                app->OnEvent(kDvEventAttachView, view.Key());
            }
        }
        return 1;
    case 10015:
        if (document) {
            CDvEventRecord shown(CDvRecordKind::Document, document);
            RouteEvent(10203, shown.Key());
        }
        return 1;
    case 10013:
        if (app) {
            app->GetToolSet().DeactivateCurrentTool();
        }
        ClearZoomHistory();
        RouteEvent(10200, param);
        return 1;
    case 10014:
        // The quick-start page shows no scroll bar while its pages come in.
        if (document && document->GetDocumentId() == kPDQuickStartDocId) {
            for (int bar : {kDvHorizontalBar, kDvVerticalBar}) {
                if (IsScrollBarShown(bar) || IsScrollBarWanted(bar)) {
                    ShowScrollBar(bar, false);
                    SetWantedScrollBar(bar, false);
                }
            }
        }
        if (document && document->GetActiveView() == this) {
            // The first page of a document that had none: a pane switched on meanwhile
            // showed nothing, and its layout is made again; the document is laid out (fitted)
            // for its first page.
            auto* frame = app ? dynamic_cast<CDvMainFrame*>(app->GetMainFrame()) : nullptr;
            if (param == 0 && frame && frame->IsThumbnailPaneOn() && !app->IsSortViewVisible()) {
                frame->RecalcLayout();
            }
            if (param == 0 && app) {
                app->OnEvent(kDvEventFitChanged, document->GetDocumentId());
            }
            RouteEvent(10209, param);
            // The host's page list learns the loaded page's title.
            RouteEvent(50001, param);
        }
        return 1;
    case kPDEventRedraw:
        if (m_hWnd) {
            if (CPDPage* page = GetDisplayPage()) {
                page->ReleaseBackgroundBitmap(false);
            }
            UpdateScrollBars();
            Invalidate();
            // The components on the page take their new size and place with it.
            if (app) {
                if (CPDNodeDocument* node = PDGetDocumentNode(dynamic_cast<CPDDocument*>(app->GetActiveDocument()))) {
                    node->OnSize();
                }
            }
        }
        return 1;
    case 10043:
        // The shown page's data is all here: it is drawn again whole, without a transition.
        if (m_hWnd && param == GetPageNumber()) {
            m_transitionPending = 0;
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        return 1;
    case 10017: {
        // The presenter's viewport: a following view on that page shows it again.
        const CDvViewportRecord* record = CDvGetViewportRecord(param);
        if (record && document && document->GetFollowFlag() && m_hWnd && record->page == GetPageNumber()) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        return 1;
    }
    case kDvEventShowPageRequest: {
        // Only the view the sorter serves follows its pick.
        const CDvShowPageRecord* record = CDvGetShowPageRecord(param);
        if (!record || record->view != this || !document) {
            return 0;
        }
        document->SetCurrentPage(record->page);
        if (app) {
            app->SetSnapshotReason(kInputSnapshotShowPage);
        }
        return 1;
    }
    default:
        return 0;
    }
}

void CDvWbView::OnAnnotationAdded(int page, CPDObject* object, int documentId) {
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (!app || !document || app->m_serverSideRecordingStatus == kInputRecordingHeadersOnly ||
        documentId != document->GetDocumentId() || page != document->GetCurrentPageNumber()) {
        return;
    }
    if (m_hWnd && IsWindow(m_hWnd)) {
        if (Rotation() != 0 || !object) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        } else if (HDC dc = GetDrawingDC()) {
            object->Draw(&dc, 1);
            ReleaseDrawingDC(dc);
        }
    }
    // Both slide views hear of it; the one on screen reports it.
    if (document->GetActiveView() != this) {
        return;
    }
    const int status = app->m_serverSideRecordingStatus;
    const char* text = object ? InputActionText(object->GetType()) : nullptr;
    if ((status == 2 || status == 3) && text && app->m_recordingSink) {
        app->m_recordingSink->RecordAction(kInputRecordAction, text);
    }
}

bool CDvWbView::DeviceAreaOf(CPDObject* object, RECT* area) {
    RECT bounds{};
    object->GetBoundRect(&bounds);
    const auto clamp = [](LONG value) { return std::clamp<LONG>(value, -kInputLogicalReach, kInputLogicalReach); };
    POINT corners[2] = {{clamp(bounds.left), clamp(bounds.top)}, {clamp(bounds.right), clamp(bounds.bottom)}};
    HDC measure = CreateCompatibleDC(nullptr);
    if (!measure) {
        return false;
    }
    SetDrawMapping(measure);
    LPtoDP(measure, corners, 2);
    DeleteDC(measure);
    // A turned page is drawn unturned and turned as a whole: the corners turn with it.
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int degrees = Rotation();
    const LONG width = degrees == 90 || degrees == 270 ? client.bottom : client.right;
    const LONG height = degrees == 90 || degrees == 270 ? client.right : client.bottom;
    for (POINT& corner : corners) {
        const POINT unturned = corner;
        switch (degrees) {
        case 90:
            corner = {height - 1 - unturned.y, unturned.x};
            break;
        case 180:
            corner = {width - 1 - unturned.x, height - 1 - unturned.y};
            break;
        case 270:
            corner = {unturned.y, width - 1 - unturned.x};
            break;
        default:
            break;
        }
    }
    *area = {std::min(corners[0].x, corners[1].x) - kInputObjectMargin,
             std::min(corners[0].y, corners[1].y) - kInputObjectMargin,
             std::max(corners[0].x, corners[1].x) + kInputObjectMargin,
             std::max(corners[0].y, corners[1].y) + kInputObjectMargin};
    return true;
}

void CDvWbView::EraseAt(const CDvEraseRecord* point) {
    CPDDocument* document = Document();
    CDvApp* app = App();
    CPDPageObjectStore* store = document && point ? document->GetCurrentPageObjectStore() : nullptr;
    if (!store) {
        return;
    }
    if (CPDObject* hit = store->HitTest(point->x, point->y)) {
        const int page = document->GetCurrentPageNumber();
        // A pointer is not the user's drawing: taking it away is not undone.
        if (hit->GetType() != kPDTypeAnnoPointer) {
            document->ClearRedo();
            document->PushUndo(kPDUndoRemoved, page, hit);
        }
        // The views hear of the removal (10012) before the object goes.
        document->RemoveObjectFromStore(page, hit);
        Invalidate();
    }
    if (app) {
        app->SetSnapshotReason(kInputSnapshotAnnotation);
    }
}

// Tool site.

CDvViewToolSite::~CDvViewToolSite() {
    for (CPDObject* object : m_held) {
        delete object;
    }
}

bool CDvViewToolSite::RouteEvent(int code, int param) { return m_owner->RouteEvent(code, param); }

HWND CDvViewToolSite::SetCapture() { return m_owner->m_hWnd ? ::SetCapture(m_owner->m_hWnd) : nullptr; }

void CDvViewToolSite::ReleaseCapture() { ::ReleaseCapture(); }

HWND CDvViewToolSite::GetWindow() { return m_owner->m_hWnd; }

void CDvViewToolSite::SetDrawMapping(HDC dc) { m_owner->SetDrawMapping(dc); }

void CDvViewToolSite::RepaintNow(const RECT* area, bool erase) {
    m_owner->SetSyncRepaint(true);
    if (m_owner->m_hWnd) {
        InvalidateRect(m_owner->m_hWnd, area, erase);
        UpdateWindow(m_owner->m_hWnd);
    }
    m_owner->SetSyncRepaint(false);
}

bool CDvViewToolSite::SharingIsApplying() const {
    auto* document = dynamic_cast<CPDDocument*>(m_owner->m_document);
    CDvApp* app = document ? DvAppOf(document->GetApp()) : nullptr;
    CDvRemoteView* remote = app ? app->GetRemoteView() : nullptr;
    return remote && remote->m_applying != 0;
}

void CDvViewToolSite::AddAnnotation(CPDObject* object) {
    if (!object) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(m_owner->m_document);
    if (!document || !document->GetApp()) {
        delete object;
        return;
    }
    FlushHeldAnnotations();
    if (object->GetType() == kPDTypeAnnoText && SharingIsApplying()) {
        // Typed text is not lost to a page message arriving meanwhile.
        m_held.push_back(object);
        return;
    }
    Add(object);
}

void CDvViewToolSite::FlushHeldAnnotations() {
    if (m_held.empty() || SharingIsApplying()) {
        return;
    }
    std::vector<CPDObject*> held;
    held.swap(m_held);
    for (CPDObject* object : held) {
        Add(object);
    }
}

void CDvViewToolSite::Add(CPDObject* object) {
    auto* document = dynamic_cast<CPDDocument*>(m_owner->m_document);
    CDvApp* app = document ? DvAppOf(document->GetApp()) : nullptr;
    if (!app) {
        delete object;
        return;
    }
    object->SetDocument(document);
    object->AttachDocument(document);
    object->SetOwnerId(document->GetLocalUser());
    const int type = object->GetType();
    if (auto* pointer = type == kPDTypeAnnoPointer ? dynamic_cast<CPDAnnoPointer*>(object) : nullptr) {
        // The others see whose pointer it is, in the user's colour.
        pointer->SetColor(app->GetToolSet().m_secondColor);
        pointer->SetName(InputWide(app->GetNodeName()));
    }
    if (document->AddObjectToCurrentPage(object) == 0) {
        delete object;
        return;
    }
    app->SetSnapshotReason(kInputSnapshotAnnotation);
    if ((type == kPDTypeAnnoFreehand || type == kPDTypeAnnoHighlighter || type == kPDTypeAnnoText) &&
        app->IsSnapshotDue()) {
        app->SendViewSnapshot(nullptr);
    }
}
