// The web page component: construction, the component and notify interfaces, participant
// messages and the meeting states.
#include "web_component.h"

#include <cstring>
#include <new>
#include <strings.h>
#include <win32/com.h>

#include "kvf_values.h"
#include "log.h"
#include "pagehost_module.h"

namespace {

// Holds the state of a web page object and links three sides: the site that stores its name and
// address, the browser that shows the page, and the meeting frame that carries messages and
// participant states. The constructor finds the frame, takes the role and loads the texts; the
// window and browser come later through CreateWnd. The role in m_sharingState decides the
// direction of traffic: a presenter sends addresses and gathers statistics, while an attendee
// follows what the presenter sends. Without a frame the object works alone and the reporting
// methods do nothing. Release ends its life.
constexpr int kWebProgressDone = 100;
constexpr int kWebHostModeMeeting = 0;
constexpr int kWebHostModeNoDeactivateReport = 11;
constexpr int kWebUserListUnchanged = 10;
constexpr int kWebMaxSiteText = 1023;
constexpr SIZE kWebDefaultSize{600, 500};

int g_webLiveComponents = 0;

// Builds the number byte by byte, so the data needs no alignment: 03 00 00 00 gives 3. The caller
// must have checked that four bytes are there.
uint32_t ReadLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A text of a message: up to its terminator, or the end of the bytes received.
std::string BoundedText(const unsigned char* bytes, size_t length) {
    // The search stops at length, so a text without a terminator is not read past its end; with a
    // length of 0 the result is empty.
    const void* end = std::memchr(bytes, '\0', length);
    return std::string(reinterpret_cast<const char*>(bytes),
                       end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) : length);
}

std::string CutSiteText(const std::string& text) {
    const std::string trimmed = TrimmedText(text);
    return trimmed.size() > kWebMaxSiteText ? trimmed.substr(0, kWebMaxSiteText) : trimmed;
}

// A value record holding a copy of the text; type 0 when the copy failed.
KVFValue TextValue(const char* text) {
    KVFValue value{};
    if (PDStrDup(&value.value.text, text)) {
        value.type = kKVFText;
    }
    return value;
}

}  // namespace

CKVFWebComponent::CKVFWebComponent(IKVFSite* site, int mode, const char* source, int reload)
    : m_site(site), m_mode(mode), m_reload(reload) {
    ++g_webLiveComponents;
    // Only a site in meeting mode is asked for a frame. Everywhere else m_frame stays null, and
    // the other methods take that to mean there is no meeting.
    if (m_site && m_site->GetHostMode() == kWebHostModeMeeting) {
        void* frame = nullptr;
        if (m_site->GetInterface(1, &frame) == kKVFOk) {
            m_frame = static_cast<IKVFHostFrame*>(frame);
        }
    }
    if (m_frame) {
        int id = 0;
        if (m_frame->GetMyUserId(&id) == kKVFOk) {
            m_myUserId = id;
            m_myUserIdKnown = true;
        }
        // m_sharingState starts at 0, which is neither role, so this first call always passes the
        // role on to the dialog and the bar.
        OnSharingState(m_frame->GetRole());
    }
    LoadSource(mode, source);
    // A snapshot of the texts as loaded. OnUserData compares against it, so a presenter answers a
    // request just with what has changed since.
    m_loadedAddress = m_addressDlg.Address();
    m_loadedName = m_addressDlg.Name();
    if (m_frame) {
        ReportState(kKVFStateLoaded, 1);
        m_frame->SetProgress(kWebProgressDone, kWebProgressDone);
        m_loadedReported = true;
    }
    // Remembered for Release, which ends the modal dialogs owned by this window.
    m_activeAtStart = GetActiveWindow();
    if (m_frame) {
        m_bar.SetLocked(IsControlLocked());
    }
}

CKVFWebComponent::~CKVFWebComponent() {
    // The window goes before the browser host is deleted, because its WM_DESTROY handler still
    // calls Destroy on that host.
    if (m_hwnd && IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
    if (m_browser) {
        m_browser->Delete();
    }
    --g_webLiveComponents;
}

int CKVFWebComponent::LiveCount() {
    return g_webLiveComponents;
}

// Fills the address dialog according to the mode: 0 reads the site's stored properties, 1 and 2
// use the given source as both address and name, and 3 asks the user. Other modes leave the texts
// as they are.
void CKVFWebComponent::LoadSource(int mode, const char* source) {
    if (mode == 0) {
        for (const int id : {kKVFPropertyName, kKVFPropertyAddress}) {
            KVFValue value{};
            if (m_site->GetProperty(id, &value) == kKVFOk) {
                m_addressDlg.SetValue(id, &value);
                // The site filled this value, so the site frees it; values made by TextValue go to
                // PDFreeKVFValue instead.
                m_site->FreeValue(&value);
            }
        }
    } else if (mode == 1 || mode == 2) {
        if (source) {
            const std::string trimmed = TrimmedText(source);
            KVFValue value{};
            value.type = kKVFText;
            // The value borrows the characters of trimmed and is therefore not freed here.
            value.value.text = const_cast<char*>(trimmed.c_str());
            m_addressDlg.SetValue(kKVFPropertyAddress, &value);
            m_addressDlg.SetValue(kKVFPropertyName, &value);
        }
    } else if (mode == 3) {
        // The object counts as declined until the user confirms with OK; after that it goes on as
        // mode 0, with the texts stored in the site.
        m_declined = true;
        CKVFAddressDlg ask(nullptr);
        if (ask.RunModal(GetActiveWindow()) == IDOK) {
            m_declined = false;
            m_mode = 0;
            const std::string name = CutSiteText(ask.Name());
            const std::string address = CutSiteText(ask.Address());
            for (const auto& [id, text] : {std::pair{kKVFPropertyName, &name}, std::pair{kKVFPropertyAddress, &address}}) {
                KVFValue value = TextValue(text->c_str());
                if (value.type == kKVFText) {
                    m_site->SetProperty(id, &value);
                    m_addressDlg.SetValue(id, &value);
                }
                PDFreeKVFValue(&value);
            }
        }
    }
}

void CKVFWebComponent::ReportState(int code, int value) {
    if (m_frame) {
        m_frame->SetMyState(code, value, nullptr);
    }
}

// Reports the loaded state at most once; m_loadedReported is shared with the constructor and
// OnObjectEvent.
void CKVFWebComponent::ReportLoaded() {
    if (m_frame && !m_loadedReported) {
        ReportState(kKVFStateLoaded, 1);
        m_loadedReported = true;
    }
}

bool CKVFWebComponent::IsControlLocked() const {
    return m_frame && !m_frame->IsControlAllowed();
}

// Each cast picks a different base of the object, whose address can differ from that of the
// others. The caller must therefore turn the void pointer back into exactly the interface it asked
// for.
LONG CKVFWebComponent::GetInterface(int kind, void** out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    switch (kind) {
    case 3:
        *out = static_cast<IKVFComponent*>(this);
        return kKVFOk;
    case 4:
        *out = static_cast<IKVFComponentView*>(this);
        return kKVFOk;
    case 5:
        *out = static_cast<IKVFComponentNotify*>(this);
        return kKVFOk;
    default:
        *out = nullptr;
        return kKVFNoInterface;
    }
}

void CKVFWebComponent::Release() {
    // The window goes first, while the object is still whole, since its messages call back into
    // it. After the delete below, no member may be touched.
    if (m_hwnd) {
        DestroyWnd();
    }
    CloseOwnedDialogs(nullptr);
    delete this;
}

BOOL CKVFWebComponent::SetHostMode(int mode) {
    m_hostMode = mode;
    return FALSE;
}

void CKVFWebComponent::Activate(int again) {
    // CreateBrowser reads this later: non-zero reopens the address last shown instead of the
    // dialog's.
    m_reload = again;
    if (m_hwnd) {
        ShowWindow(m_hwnd, SW_SHOW);
        if (m_browser) {
            m_browser->Show(true);
        }
        if (m_bar.GetHwnd()) {
            ShowWindow(m_bar.GetHwnd(), SW_SHOW);
        }
    }
    if (m_frame && again) {
        ReportState(kKVFStateDeactivated, 0);
    }
}

void CKVFWebComponent::Deactivate() {
    if (m_frame && m_hostMode != kWebHostModeNoDeactivateReport) {
        // Loaded must be reported before deactivated, because SetStatisticStatus looks at the
        // deactivated state only of participants that are loaded.
        if (!m_loadedReported) {
            ReportLoaded();
            m_frame->SetProgress(kWebProgressDone, kWebProgressDone);
        }
        ReportState(kKVFStateDeactivated, 1);
    }
    if (m_hwnd) {
        m_addressDlg.Close(0);
        m_statistics.Destroy();
        // Brings the browser back from the full-screen popup, which would otherwise stay on the
        // screen after the component window is hidden.
        DestroyFullScreen();
        ShowWindow(m_hwnd, SW_HIDE);
    }
}

void CKVFWebComponent::DestroyWnd() {
    m_addressDlg.Close(0);
    m_statistics.Destroy();
    if (m_hwnd && IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
    // The browser host object is kept; a later CreateWnd uses it again.
    m_hwnd = nullptr;
    // In a meeting the page's in-process servers go once nothing of them is left.
    if (m_site && m_site->GetHostMode() == kWebHostModeMeeting) {
        CoFreeUnusedLibraries();
    }
}

void CKVFWebComponent::MoveWnd(const RECT* rect) {
    if (m_hwnd && rect) {
        MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    }
}

void CKVFWebComponent::SetParentWnd(HWND parent) {
    if (!m_hwnd || GetParent(m_hwnd) == parent) {
        return;
    }
    // The parent changes before full screen ends, so that SetFullScreen gives the focus to the new
    // parent.
    SetParent(m_hwnd, parent);
    if (m_isFullScreen) {
        SetFullScreen(false);
    }
}

LONG CKVFWebComponent::ShowProperties() {
    if (m_hwnd) {
        m_addressDlg.ShowModeless(m_hwnd);
    }
    return kKVFNotAvailable;
}

void CKVFWebComponent::GetDefaultSize(SIZE* out) {
    if (out) {
        *out = kWebDefaultSize;
    }
}

void CKVFWebComponent::Send(const void* data, int length, int target) {
    if (m_frame) {
        m_frame->SendToUser(data, length, target, 0);
    }
}

// The message is the four bytes of the kind, the text and a zero byte: kind 1 with "ab" makes 7
// bytes. It goes out only from a presenter.
void CKVFWebComponent::SendTextToAll(uint32_t kind, const char* text) {
    if (!m_frame || m_sharingState != kWebRolePresenter || !text) {
        return;
    }
    std::string message(4, '\0');
    std::memcpy(message.data(), &kind, 4);
    message.append(text);
    message.push_back('\0');
    m_frame->SendToAll(message.data(), static_cast<int>(message.size()), 0);
}

// Does not check the role itself; both callers do so before they call.
void CKVFWebComponent::SendFullScreenFlag() {
    if (!m_frame) {
        return;
    }
    const uint32_t message[2] = {kKVFMessageFullScreen, m_isFullScreen ? 1u : 0u};
    m_frame->SendToAll(message, sizeof message, 0);
}

void CKVFWebComponent::SendAddressTo(int target) {
    const std::string& address = m_addressDlg.Address();
    // Without an address nothing is sent, so the receiver keeps its page.
    if (address.empty()) {
        return;
    }
    std::string message(4, '\0');
    std::memcpy(message.data(), &kKVFMessageAddress, 4);
    message.append(address);
    message.push_back('\0');
    Send(message.data(), static_cast<int>(message.size()), target);
}

void CKVFWebComponent::OnUserData(const void* data, int length, int sender, int) {
    // Every message starts with a four-byte kind; anything shorter is dropped before it is read.
    if (!data || length < 4) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t kind = ReadLittleEndian32(bytes);
    const unsigned char* payload = bytes + 4;
    const size_t payloadLength = static_cast<size_t>(length) - 4;
    // An attendee sends this request when its browser is created. The presenter answers that
    // sender alone, and with nothing if both texts are still as loaded.
    if (kind == kKVFMessageRequest) {
        if (m_sharingState == kWebRolePresenter && m_frame) {
            if (m_addressDlg.Address() != m_loadedAddress) {
                SendAddressTo(sender);
            }
            if (m_addressDlg.Name() != m_loadedName) {
                std::string message(4, '\0');
                std::memcpy(message.data(), &kKVFMessageName, 4);
                message.append(m_addressDlg.Name());
                message.push_back('\0');
                Send(message.data(), static_cast<int>(message.size()), sender);
            }
        }
        return;
    }
    // Only the presenter steers the attendees' pages.
    if (m_sharingState != kWebRoleAttendee || !m_frame) {
        return;
    }
    int presenter = 0;
    // Being an attendee is not enough: the sender must also be the current presenter, so other
    // participants cannot steer this page.
    if (m_frame->GetPresenterId(&presenter) != kKVFOk || presenter != sender) {
        return;
    }
    if (kind == kKVFMessageAddress || kind == kKVFMessageName) {
        if (!m_browser) {
            return;
        }
        const std::string text = BoundedText(payload, payloadLength);
        KVFValue value{};
        value.type = kKVFText;
        value.value.text = const_cast<char*>(text.c_str());
        if (kind == kKVFMessageAddress) {
            m_addressDlg.SetValue(kKVFPropertyAddress, &value);
            // The host can outlive its window. The address is then kept for CreateBrowser, which
            // opens it when m_reload is set.
            if (!m_hwnd) {
                m_currentAddress = text;
            }
        } else {
            m_addressDlg.SetValue(kKVFPropertyName, &value);
        }
    } else if (kind == kKVFMessageFullScreen && payloadLength >= 4) {
        SetFullScreen(ReadLittleEndian32(payload) != 0);
    }
}

void CKVFWebComponent::OnSharingState(int role) {
    // Only the lowest bit counts: role 3 means presenter, role 2 attendee.
    const int state = (role & 1) ? kWebRolePresenter : kWebRoleAttendee;
    if (state != m_sharingState) {
        m_sharingState = state;
        m_addressDlg.SetSharingState(state);
        m_bar.SetSharingState(state);
    }
    if (state == kWebRolePresenter) {
        // Full screen is announced only if it was ever switched here; the attendees then match
        // this presenter's current state.
        if (m_fullScreenUsed) {
            SendFullScreenFlag();
        }
        SetStatisticStatus(2);
    } else {
        m_statistics.Destroy();
    }
}

void CKVFWebComponent::OnUserListChanged(int value, int) {
    if (m_sharingState == kWebRolePresenter && value != kWebUserListUnchanged) {
        SetStatisticStatus(1);
    }
}

void CKVFWebComponent::OnUserStateChanged(int user, int, int, const void*) {
    if (m_sharingState != kWebRolePresenter || !m_frame) {
        return;
    }
    if (!m_myUserIdKnown && m_frame->GetMyUserId(&m_myUserId) == kKVFOk) {
        m_myUserIdKnown = true;
    }
    // The object's own state changes are skipped, since the statistics leave out the local user.
    // Mode 0 reuses the stored user count.
    if (user != m_myUserId) {
        SetStatisticStatus(0);
    }
}

void CKVFWebComponent::OnObjectEvent(int kind, const int* record) {
    // The record must hold at least three ints, as its third is read.
    if (kind == 1 && record && record[0] == 1 && record[2] != 0) {
        ReportState(kKVFStateLoaded, 1);
        m_loadedReported = true;
    }
}

// Counts the other participants by their reported states and hands the sums to the statistics
// dialog. A non-zero mode first reads the number of users again. With 5 users, 3 of the others
// loaded and 1 of those deactivated, the dialog gets a total of 4, 1 not loaded, 1 deactivated and
// 0 failed.
void CKVFWebComponent::SetStatisticStatus(int mode) {
    if (!m_frame) {
        return;
    }
    if (mode != 0) {
        m_userCount = m_frame->GetUserCount();
    }
    const int total = m_userCount > 0 ? m_userCount - 1 : 0;
    if (!m_myUserIdKnown && m_frame->GetMyUserId(&m_myUserId) == kKVFOk) {
        m_myUserIdKnown = true;
    }
    int loaded = 0;
    int deactivated = 0;
    int failed = 0;
    for (int index = 0; index < m_userCount; ++index) {
        int user = 0;
        if (m_frame->GetUserId(&user, index) != kKVFOk || (m_myUserIdKnown && user == m_myUserId)) {
            continue;
        }
        int value = 0;
        if (m_frame->GetUserState(user, kKVFStateLoaded, &value) != kKVFOk || value != 1) {
            continue;
        }
        ++loaded;
        if (m_frame->GetUserState(user, kKVFStateDeactivated, &value) == kKVFOk && value == 1) {
            ++deactivated;
        }
        if (m_frame->GetUserState(user, kKVFStateBrowserFailed, &value) == kKVFOk && value == 1) {
            ++failed;
        }
    }
    // A participant can be both deactivated and failed and then counts twice. If the two sums
    // together exceed the loaded ones, the dialog keeps its earlier numbers.
    if (loaded >= deactivated + failed) {
        m_statistics.SetCounts(total, total - loaded, deactivated, failed, 0);
    }
}

void CKVFWebComponent::OnNavigateComplete(const char* address, int flag) {
    // With the flag set, the dialog's address is recorded instead of the reported one, so
    // OnAddressChanged does not navigate again when that same address is confirmed.
    m_currentAddress = flag ? m_addressDlg.Address() : (address ? address : "");
    if (m_hwnd) {
        SetFocus(GetParent(m_hwnd));
    }
}

void CKVFWebComponent::FocusViewer() {
    if (m_hwnd) {
        SetFocus(GetParent(m_hwnd));
    }
}

void CKVFWebComponent::OnLocalPageLoaded() {
    if (!m_browser || !m_hwnd) {
        return;
    }
    RECT browser{};
    RECT bar{};
    BrowserArea(browser, bar);
    // One pixel taller and back again: the browser ends in the same area but goes through two real
    // size changes.
    RECT taller = browser;
    ++taller.bottom;
    m_browser->Move(taller);
    m_browser->Move(browser);
}

// Every site keeps the texts the user confirms, a meeting's and an offline node's as well as
// a plain site's: the document saves them, and the page reopens at the confirmed address.
void CKVFWebComponent::WriteSiteText(int id, const char* text) {
    if (!m_site) {
        return;
    }
    KVFValue value = TextValue(text);
    if (value.type != kKVFText) {
        return;
    }
    m_site->SetProperty(id, &value);
    PDFreeKVFValue(&value);
    // Only a name tells the site of the change; an address is stored without a notice.
    if (id == kKVFPropertyName) {
        m_site->NotifyChanged();
    }
}

void CKVFWebComponent::OnAddressChanged(int id, const char* value) {
    // The comparison ignores case, and an address equal to the current one does not load the page
    // again.
    if (id == kKVFPropertyAddress && m_browser && value && strcasecmp(value, m_currentAddress.c_str()) != 0) {
        m_browser->Navigate(value, 1);
    }
    if (m_frame) {
        m_frame->MarkChanged();
    }
}

namespace {

struct OwnedDialogSweep {
    HWND owner;
};

// Ends a window only if it is a visible popup, has both dialog styles and belongs to the wanted
// owner. It returns TRUE in every case so that the enumeration reaches the remaining windows.
BOOL CALLBACK EndOwnedDialog(HWND window, LPARAM data) {
    const auto* sweep = reinterpret_cast<const OwnedDialogSweep*>(data);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG modal = DS_MODALFRAME | DS_NOIDLEMSG;
    if (IsWindowVisible(window) && (style & WS_POPUP) && (style & modal) == modal &&
        GetWindow(window, GW_OWNER) == sweep->owner) {
        EndDialog(window, 0);
    }
    return TRUE;
}

}  // namespace

void CKVFWebComponent::CloseOwnedDialogs(HWND owner) {
    OwnedDialogSweep sweep{owner ? owner : m_activeAtStart};
    // A null owner would match every top-level dialog that has no owner, so the sweep must not
    // start.
    if (!sweep.owner) {
        return;
    }
    // EnumWindows returns only after the last callback, so the sweep can live on the stack.
    EnumWindows(EndOwnedDialog, reinterpret_cast<LPARAM>(&sweep));
}
