// The web browser control "Shell.Explorer": a WebKitGTK view in a window of its own on the
// X display, kept over the screen area of its hosting window. GLib's main context runs from
// the window layer's message loop, so the control's events reach its sinks on that thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "atl_host.h"
#include "hosted_control.h"
#include "win32/user_loop_source.h"

// Implements a COM browser control around a WebKitGTK view in its own popup window. A static
// object registers the factory, and the first creation starts GTK and hooks PumpBrowser into the
// message loop. On each turn PumpBrowser lets the controls follow their hosts and then runs
// pending GLib work; load signals raised there pass through OnLoadChanged to Fire, which calls the
// advised sinks. Navigate therefore only starts a load, and progress arrives later as events. The
// list of live controls is shared without a lock, so controls must be created, used and released
// on the thread that runs the loop.
const IID IID_IWebBrowser = {0xEAB22AC1, 0x30C1, 0x11CF, {0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B}};
const IID DIID_DWebBrowserEvents = {0xEAB22AC2, 0x30C1, 0x11CF, {0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B}};
const CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

namespace {

constexpr char kWebBrowserProgId[] = "Shell.Explorer";
// Served for every "res:" address: the browser's own pages, of which callers use the
// error page for a malformed address.
constexpr char kResourcePage[] =
    "<html><head><title>Invalid address</title></head>"
    "<body><h1>The address is not valid.</h1></body></html>";
// GLib dispatches at most this many sources per turn of the message loop.
constexpr int kMaxDispatchPerTurn = 64;
constexpr int kScriptDialogId = 100;
constexpr int kScriptDialogText = 1000;

// Lives on OnScriptDialog's stack and reaches the dialog procedure through the init parameter;
// that works because the modal call returns only after the dialog has ended. The message text is
// borrowed from WebKit's dialog object.
struct ScriptDialogRun {
    const char* message;
    HWND host;
    bool question;
};

HINSTANCE KitModule() {
    HMODULE module = nullptr;
    // Looks the module up by this function's own address, so the dialog template is found in the
    // binary that holds this code, even if that is a shared library. The reference count stays
    // unchanged, so there is nothing to free.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&KitModule), &module);
    return module;
}

INT_PTR CALLBACK ScriptDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* run = reinterpret_cast<const ScriptDialogRun*>(lParam);
        SetDlgItemTextA(dialog, kScriptDialogText, run->message ? run->message : "");
        SetPropA(dialog, kPDPageDialogProperty, reinterpret_cast<HANDLE>(run->host));
        // An alert has only one answer, so its Cancel button is hidden.
        if (!run->question) {
            ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        }
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The button's ID becomes the result of DialogBoxParamA, which OnScriptDialog compares
        // with IDOK.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // A window's properties have to be removed before the window is gone.
        RemovePropA(dialog, kPDPageDialogProperty);
    }
    return FALSE;
}

class WebBrowserControl;

// The controls are listed without a reference: the constructor adds each one and the destructor
// takes it out, so a listed pointer is a live object.
struct BrowserThreadState {
    bool tried = false;
    bool ready = false;
    std::vector<WebBrowserControl*> controls;
};

BrowserThreadState& browserState() {
    static BrowserThreadState state;
    return state;
}

void PumpBrowser(void*);

void ServeResource(WebKitURISchemeRequest* request, gpointer) {
    // The page is static data, so the stream gets no free function. The "- 1" leaves out the
    // string's terminating zero.
    GInputStream* stream = g_memory_input_stream_new_from_data(kResourcePage, sizeof kResourcePage - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof kResourcePage - 1, "text/html");
    g_object_unref(stream);
}

// GTK on the calling thread, once; false without a display.
bool EnsureToolkit() {
    auto& state = browserState();
    if (!state.tried) {
        // Set before the attempt, so a failure is remembered and later calls return false without
        // trying GTK again.
        state.tried = true;
        state.ready = gtk_init_check(nullptr, nullptr);
        if (state.ready) {
            webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "res", ServeResource, nullptr,
                                                   nullptr);
            // Added once for the thread, not per control, because PumpBrowser itself walks the
            // whole list.
            PDAddLoopSource(PumpBrowser, nullptr);
        }
    }
    return state.ready;
}

std::u16string Widen(const char* text) {
    std::u16string out;
    if (!text) {
        return out;
    }
    // The address is UTF-8; the event carries UTF-16.
    glong written = 0;
    // The count is in UTF-16 units without the terminator, so a character outside the basic plane
    // counts as 2. Invalid UTF-8 yields null and thus an empty string.
    gunichar2* wide = g_utf8_to_utf16(text, -1, nullptr, &written, nullptr);
    if (wide) {
        out.assign(reinterpret_cast<const char16_t*>(wide), static_cast<size_t>(written));
        g_free(wide);
    }
    return out;
}

// One object with one reference count stands behind all four interfaces. It is its own connection
// point, so a caller holding the point keeps the whole control alive. A new object starts with one
// reference, which belongs to its creator.
class WebBrowserControl final : public IWebBrowser, public IConnectionPointContainer, public IConnectionPoint,
                                public IPDHostedControl {
public:
    WebBrowserControl() {
        // On X a popup window bypasses the window manager: it gets no frame, and Follow can place
        // it exactly over the host.
        m_window = gtk_window_new(GTK_WINDOW_POPUP);
        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        // The handlers get a bare pointer without a reference, so the destructor must disconnect
        // them before the object's memory goes.
        g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
        g_signal_connect(m_view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
        browserState().controls.push_back(this);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        // Each base has its own IUnknown part. IUnknown is answered through the same base every
        // time, because COM callers compare that pointer to tell whether two interfaces belong to
        // one object.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser)) {
            *ppv = static_cast<IWebBrowser*>(this);
        } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
            *ppv = static_cast<IConnectionPointContainer*>(this);
        } else if (IsEqualIID(riid, IID_PDHostedControl)) {
            *ppv = static_cast<IPDHostedControl*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, since no member may be read after the delete.
        const ULONG left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch: the control is driven through its interface, not by names.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo) {
            *pctinfo = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    // IWebBrowser
    HRESULT STDMETHODCALLTYPE GoBack() override { return Run(webkit_web_view_go_back); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return Run(webkit_web_view_go_forward); }
    HRESULT STDMETHODCALLTYPE GoHome() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoSearch() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
        if (!m_view || !URL) {
            return E_INVALIDARG;
        }
        // The length comes from the BSTR's own prefix, not from a search for a zero. Text that is
        // not valid UTF-16, such as a lone surrogate, converts to null and is refused below.
        gchar* address = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(URL), SysStringLen(URL), nullptr,
                                         nullptr, nullptr);
        if (!address) {
            return E_INVALIDARG;
        }
        webkit_web_view_load_uri(m_view, address);
        g_free(address);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Refresh() override { return Run(webkit_web_view_reload); }
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT*) override { return Refresh(); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Run(webkit_web_view_stop_loading); }

    // IConnectionPointContainer: one point, for the browser's events.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(void**) override { return E_NOTIMPL; }
    // Gives out this object itself with a further reference, which FindPoint's callers release
    // after Advise or Unadvise.
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP) {
            return E_POINTER;
        }
        *ppCP = nullptr;
        if (!IsEqualIID(riid, DIID_DWebBrowserEvents)) {
            return CONNECT_E_NOCONNECTION;
        }
        *ppCP = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }

    // IConnectionPoint
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* piid) override {
        if (!piid) {
            return E_POINTER;
        }
        *piid = DIID_DWebBrowserEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(void** ppCPC) override {
        return QueryInterface(IID_IConnectionPointContainer, ppCPC);
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        if (!pUnkSink || !pdwCookie) {
            return E_POINTER;
        }
        IDispatch* sink = nullptr;
        // The sink must answer to the event interface itself; one that knows only IDispatch is
        // refused. The reference gained here is kept in m_sinks until Unadvise or the destructor
        // releases it.
        if (FAILED(pUnkSink->QueryInterface(DIID_DWebBrowserEvents, reinterpret_cast<void**>(&sink))) || !sink) {
            return CONNECT_E_CANNOTCONNECT;
        }
        *pdwCookie = ++m_lastCookie;
        // The first cookie is 1, and a cookie freed by Unadvise is not handed to the next sink.
        m_sinks.emplace_back(*pdwCookie, sink);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override {
        const auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& s) { return s.first == dwCookie; });
        if (it == m_sinks.end()) {
            return CONNECT_E_NOCONNECTION;
        }
        IDispatch* sink = it->second;
        // Erased before the release: releasing may run the sink's code, which could call back into
        // this control and change the vector under the iterator.
        m_sinks.erase(it);
        sink->Release();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(void**) override { return E_NOTIMPL; }

    // IPDHostedControl
    void STDMETHODCALLTYPE AttachHost(HWND host) override {
        m_host = host;
        Follow();
    }

    // Keeps the view's window over the host window's screen area, shown while the host is.
    void Follow() {
        if (!m_window) {
            return;
        }
        RECT area{};
        // The tests run in order, so the rectangle is read only from an existing, visible window.
        // An empty rectangle counts as hidden, which also keeps zero sizes from gtk_window_resize.
        const bool visible = m_host && IsWindow(m_host) && IsWindowVisible(m_host) && GetWindowRect(m_host, &area) &&
                             area.right > area.left && area.bottom > area.top;
        // This runs on every loop turn, so the window is moved only when the area differs from the
        // last one. A host at (100, 50)-(740, 530) gives a move to 100, 50 and a size of 640 by
        // 480. The initial all-zero m_placed can't equal a visible area, so the first showing
        // always places the window.
        if (visible && !EqualRect(&area, &m_placed)) {
            gtk_window_move(GTK_WINDOW(m_window), area.left, area.top);
            gtk_window_resize(GTK_WINDOW(m_window), area.right - area.left, area.bottom - area.top);
            m_placed = area;
        }
        // Placing comes before showing, so the view doesn't first appear at an old position.
        if (visible != m_shown) {
            if (visible) {
                gtk_widget_show_all(m_window);
            } else {
                gtk_widget_hide(m_window);
            }
            m_shown = visible;
        }
    }

private:
    // Private, so the object can end only through Release. Leaving the list first keeps
    // PumpBrowser from calling Follow on a dead control, and the signals are disconnected because
    // the view outlives this object until DestroyLater runs.
    ~WebBrowserControl() {
        auto& controls = browserState().controls;
        controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
        for (auto& [cookie, sink] : m_sinks) {
            sink->Release();
        }
        if (m_view) {
            g_signal_handlers_disconnect_by_data(m_view, this);
        }
        if (m_window) {
            // Later, from the main context: the control may go inside one of the view's own
            // signals, which still uses the view when the handler returns.
            gtk_widget_hide(m_window);
            g_idle_add(DestroyLater, m_window);
        }
    }

    static gboolean DestroyLater(gpointer window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        // Removes the idle source after one run; a second run would destroy the same window again.
        return G_SOURCE_REMOVE;
    }

    // Serves the WebKit operations that take just the view. S_OK means the call was made, not that
    // it had an effect: going back with no history changes nothing.
    HRESULT Run(void (*operation)(WebKitWebView*)) {
        if (!m_view) {
            return E_FAIL;
        }
        operation(m_view);
        return S_OK;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebBrowserControl*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
            // At commit the view's address is the one actually being loaded, after any redirects,
            // and so may differ from the one given to Navigate.
            self->Fire(DISPID_NAVIGATECOMPLETE, webkit_web_view_get_uri(view), true);
        } else if (event == WEBKIT_LOAD_FINISHED) {
            // Also after a failed load, which WebKit ends with this event as well.
            self->Fire(DISPID_DOWNLOADCOMPLETE, nullptr, false);
        }
    }

    // A script's message box runs as a modal dialog of the host's window, marked as the page's.
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<WebBrowserControl*>(data);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        ScriptDialogRun run{webkit_script_dialog_get_message(dialog), self->m_host, type != WEBKIT_SCRIPT_DIALOG_ALERT};
        // The dialog runs a message loop of its own, in which the host may be destroyed and drop
        // its reference. This one keeps the control alive until the dialog has returned.
        self->AddRef();
        const INT_PTR result = DialogBoxParamA(KitModule(), MAKEINTRESOURCEA(kScriptDialogId), self->m_host,
                                               ScriptDialogProc, reinterpret_cast<LPARAM>(&run));
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Only IDOK confirms. Cancel counts as a refusal, and so does a dialog that could not
            // be opened, whose result is 0 or -1.
            webkit_script_dialog_confirm_set_confirmed(dialog, result == IDOK);
        }
        self->Release();
        // TRUE tells WebKit the dialog was handled, so it doesn't show its own.
        return TRUE;
    }

    void Fire(DISPID id, const char* address, bool withAddress) {
        // A sink may unadvise, or release the control, while it is told.
        AddRef();
        // Works on a copy with its own references, because Unadvise during a call would invalidate
        // an iteration over m_sinks. A sink removed midway therefore still gets this event, and
        // one added midway waits for the next.
        auto sinks = m_sinks;
        for (auto& [cookie, sink] : sinks) {
            sink->AddRef();
        }
        // Converted before the first sink is called: the address belongs to the view, and a sink
        // that starts another navigation may change it.
        const std::u16string wide = Widen(address);
        for (auto& [cookie, sink] : sinks) {
            VARIANT argument;
            VariantInit(&argument);
            DISPPARAMS params{};
            if (withAddress) {
                argument.vt = VT_BSTR;
                // Each sink gets its own string, freed by VariantClear after the call. Without an
                // address the variant stays empty and clearing it does nothing.
                argument.bstrVal = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
                params.rgvarg = &argument;
                params.cArgs = 1;
            }
            sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
            VariantClear(&argument);
        }
        for (auto& [cookie, sink] : sinks) {
            sink->Release();
        }
        // May delete this object, so nothing after it may touch a member.
        Release();
    }

    std::atomic<ULONG> m_refs{1};
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    HWND m_host = nullptr;
    RECT m_placed{};
    bool m_shown = false;
    DWORD m_lastCookie = 0;
    std::vector<std::pair<DWORD, IDispatch*>> m_sinks;
};

void PumpBrowser(void*) {
    // Positions are updated before GLib runs, so redraws triggered by a move can be handled in the
    // same turn.
    for (WebBrowserControl* control : browserState().controls) {
        control->Follow();
    }
    // FALSE means don't wait: the loop ends as soon as an iteration finds nothing to dispatch. The
    // cap hands control back to the window messages even when a page keeps producing work.
    for (int i = 0; i < kMaxDispatchPerTurn && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

HRESULT CreateWebBrowser(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Must come before the constructor, which already creates GTK widgets.
    if (!EnsureToolkit()) {
        return E_FAIL;
    }
    auto* control = new WebBrowserControl;
    const HRESULT hr = control->QueryInterface(riid, ppv);
    // Drops the creator's reference. After a successful query the count goes from 2 to 1, the
    // caller's; after a failed one it goes from 1 to 0 and the control is deleted.
    control->Release();
    return hr;
}

struct WebBrowserRegistration {
    WebBrowserRegistration() { PDRegisterComClass(kWebBrowserProgId, CLSID_WebBrowser, CreateWebBrowser); }
    ~WebBrowserRegistration() { PDUnregisterComClass(kWebBrowserProgId); }
};

// Registers when the module's static objects are constructed and unregisters when they are
// destroyed. GTK stays untouched until a control is first requested.
WebBrowserRegistration g_webBrowserRegistration;

}  // namespace
