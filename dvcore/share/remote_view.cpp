// The sharing session view: engine loading, the enrolment sequence, the session state
// and leaving.
#include "remote_view.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "sharing_app.h"
#include "../document/host_callback.h"
#include "../model/archive.h"
#include "../document/document.h"
#include "../document/page_animation.h"
#include "../model/log.h"
#include "../model/memory_block.h"
#include "../model/module_globals.h"
#include "client_info.h"
#include "comm.h"
#include "node.h"
#include "pdu.h"
#include "share_globals.h"

namespace {

constexpr WORD kRegisterRecordKind = 1;
// The confirm record must hold the four bytes from offset 12 on: 12 + 4 = 16, which is
// kRegisterRecordMin. The static_assert in OnRegisterConfirm keeps the two constants in step.
constexpr int kRegisterDestinationOffset = 12;
constexpr int kRegisterRecordMin = 16;
// The pump and wake entry points are looked up by these names at run time, so the strings must
// match the module's exports exactly.
constexpr char kArmPumpName[] = "MBArmPump";
constexpr char kArmSetWakeName[] = "MBArmSetWake";
// Also an index into m_queues: SendRun empties the queues from index 0 upwards, so what lies in
// queues 0 and 1 goes out before this.
constexpr int kPresenterPriority = 2;
// Host call-out of the wait for view answers: (3, 203, 1, 3) ends it.
constexpr int kViewWaitType = 3;
constexpr int kViewWaitCommand = 203;
constexpr int kViewWaitEnded = 3;
constexpr int kViewWaitStarted = 2;
// View moves: the kinds of what the message carries, the actions that carry it, and the
// participants that are not awaited (the meeting's host, kind 16).
constexpr int kViewMoveWhole = 1;
constexpr int kViewMovePair = 2;
// The action follows from the kind of the move: kind 1 gives action 4, kind 2 gives 5, any other
// kind gives 7. Action 9 is used by SendViewCheck alone.
constexpr BYTE kViewMovePresent = 4;
constexpr BYTE kViewMoveAnchor = 5;
constexpr BYTE kViewMoveZoom = 7;
constexpr BYTE kViewMoveCheck = 9;
constexpr WORD kViewMovePriority = 2;
constexpr int kViewMoveRecord = 255;
// Documents of this type value resend their per-user steps with a view move.
constexpr DWORD kDvDocumentTypeSteps = 1;


// Module-wide: the views whose session runs, for the page animation's sender.
int g_stepSendingViews = 0;

// One callback serves the whole module, so it finds the right view through the step sender that
// UpdateStepSenders put on the document. A step without a document, or from one whose step sender
// is not a remote view, is dropped.
void SendPageAnimationStep(CPDDocument* document, int page, int kind, CPDValueSet* state, int value) {
    // The document's own view: several viewers may share in one process.
    auto* view = document ? dynamic_cast<CDvRemoteView*>(document->GetStepSender()) : nullptr;
    if (view) {
        view->SendAnimationStep(static_cast<DWORD>(document->GetDocumentId()), page, kind, state, value);
    }
}

}  // namespace

// Assigning a fresh object puts every field back to its default, so a field added later needs no
// line here.
void CDvEnrollParams::Clear() {
    *this = CDvEnrollParams{};
}

// A null text becomes an empty name; building a std::string from a null pointer would be
// undefined.
void CDvEnrollParams::CopyText(const char* text) {
    conferenceName = text ? text : "";
}

// Controllers run code from this module, so the view must have released its controller before the
// loader is destroyed.
CDvArmLoader::~CDvArmLoader() {
    if (m_module) {
        FreeLibrary(m_module);
    }
}

// At most kPDArmPathMax characters are kept, and strnlen allows for a text with no terminator
// inside that range. Load keeps a module that is already there, so a path set after the first
// successful load does not replace it.
void CDvArmLoader::SetArmPath(const char* path) {
    if (!path) {
        return;
    }
    m_path.assign(path, strnlen(path, kPDArmPathMax));
    Load();
}

// Tries the configured path first, then the folder of the viewer's module. Success is remembered
// in m_module; after a failure the next call tries both places again.
bool CDvArmLoader::Load() {
    if (m_module) {
        return true;
    }
    if (!m_path.empty()) {
        m_module = LoadLibraryA(m_path.c_str());
    }
    if (!m_module) {
        // Beside the viewer's own module, by its full path: the process's current
        // directory is never changed for it.
        char own[MAX_PATH] = {};
        DWORD length = GetModuleFileNameA(PDGetModuleInstance(), own, MAX_PATH);
        // GetModuleFileNameA returns 0 on failure and the buffer size when the path was cut off.
        // Both leave the folder empty, and the bare module name is used then.
        std::string folder(own, length < MAX_PATH ? length : 0);
        size_t slash = folder.find_last_of("\\/");
        std::string full = slash == std::string::npos ? std::string(kPDArmModuleName)
                                                      : folder.substr(0, slash + 1) + kPDArmModuleName;
        m_module = LoadLibraryA(full.c_str());
    }
    return m_module != nullptr;
}

// A result of 1 says only that the factory was called. It may still have left the output null,
// which is why Enroll tests both the result and the pointer.
int CDvArmLoader::GetNodeController(DWORD key, IArmNodeController** out) {
    if (!Load()) {
        return 0;
    }
    auto factory = reinterpret_cast<PFN_MBGetArmNodeController>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, kPDArmFactoryName)));
    if (!factory) {
        return 0;
    }
    factory(key, out);
    return 1;
}

// Does not load the module itself. A controller handed in through SetNodeController can exist
// without one; the call then reports false and no wake is set.
bool CDvArmLoader::SetWake(IArmNodeController* controller, MBArmWakeFn wake, void* context) {
    if (!controller || !m_module) {
        return false;
    }
    auto set = reinterpret_cast<PFN_MBArmSetWake>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, kArmSetWakeName)));
    return set && set(controller, wake, context) == 0;
}

// A missing module or a module without the pump export counts as nothing pumped, so callers need
// no test of their own.
int CDvArmLoader::Pump(IArmNodeController* controller, int timeoutMs) {
    if (!controller || !m_module) {
        return 0;
    }
    auto pump = reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, kArmPumpName)));
    return pump ? pump(controller, timeoutMs) : 0;
}

// Saves the three module-wide values before it replaces them, and the destructor puts them back,
// so scopes may nest: an inner view's call leaves the outer view's values as they were. A view
// without an app or root node leaves that value unchanged.
CDvSharingScope::CDvSharingScope(CDvRemoteView* view)
    : m_app(PDGetSharingApp()), m_view(PDGetSharingView()), m_root(PDGetSharingRoot()) {
    if (!view) {
        return;
    }
    if (view->GetApp()) {
        PDSetSharingGlobals(view->GetApp());
    }
    if (view->GetRootNode()) {
        PDSetSharingRoot(view->GetRootNode());
    }
    PDSetSharingView(view);
}

CDvSharingScope::~CDvSharingScope() {
    PDSetSharingGlobals(m_app);
    PDSetSharingView(m_view);
    PDSetSharingRoot(m_root);
}

// ResetMembers clears m_app, so it is assigned a second time at the end. The first assignment is
// still needed, since SetSessionState runs inside ResetMembers before m_app is cleared there.
CDvRemoteView::CDvRemoteView(IDvSharingApp* app) : m_app(app) {
    PDSetSharingView(this);
    ResetMembers();
    m_app = app;
}

CDvRemoteView::~CDvRemoteView() {
    Cleanup();
    // With several views in one process a later one may have taken the module-wide place; only the
    // view that still holds it clears it.
    if (PDGetSharingView() == this) {
        PDSetSharingView(nullptr);
    }
}

// Cleanup must come first, because ResetMembers merely forgets the controller pointer, which
// LeaveSession has to release. Afterwards m_app is null as well, so calls that need the
// application, such as SendSessionRequest, fail.
void CDvRemoteView::Reset() {
    Cleanup();
    ResetMembers();
}

void CDvRemoteView::ResetMembers() {
    m_pumpDepth = 0;
    m_controller = nullptr;
    // Must run while m_app is still set: UpdateStepSenders walks the application's documents to
    // take this view off them.
    SetSessionState(0);
    m_app = nullptr;
    m_viewCommandSeen = 0;
    m_presenterNode = 0;
    // While this value stands, SendRun stops at a message for kDvFixedTarget and keeps it queued
    // until OnParticipants learns the host's node.
    m_hostNode = kDvNoHostNode;
    m_replyNode = 0;
    m_remotePrintingSupport = 1;
    m_pendingEvent = 0;
    // Activations remembered in one session are not performed in the next.
    m_pendingActivation = 0;
    m_waitingActivation = {};
    m_awaitedNodes.RemoveAll();
    m_awaiting = 0;
    m_silent = 0;
    m_registered = 0;
    m_viewKind = kDvRemoteViewKind;
    m_registrationCode = kDvDefaultRegistrationCode;
}

// Leaves the session first, while everything the engine may still refer to exists, then deletes
// what the view owns. Participants sit in the array as untyped pointers, so each is cast back
// before it is deleted.
void CDvRemoteView::Cleanup() {
    LeaveSession();
    for (int i = m_participants.GetSize() - 1; i >= 0; --i) {
        delete static_cast<CPDClientInfo*>(m_participants[i]);
    }
    m_participants.RemoveAll();
    DeleteQueued();
    m_unsentPages.clear();
    m_heldShows.clear();
    m_unrecordedPages.clear();
    m_heldPageRecord.reset();
}

// Empties each priority queue and both block lists; the items and blocks belong to the view and
// are deleted unsent.
void CDvRemoteView::DeleteQueued() {
    for (int priority = 0; priority < kDvQueueCount; ++priority) {
        DeleteQueued(priority);
    }
    DeleteBlocks();
}

// Undoes the enrolment in reverse: data, session, conference, enrolment, and last the controller
// itself. A second call finds no controller and does little more than report state 0 again.
void CDvRemoteView::LeaveSession() {
    // Has to come before the state goes to 0, because ReleaseAllData does nothing once the session
    // state is 0.
    ReleaseAllData();
    SetSessionState(0);
    if (!m_controller) {
        return;
    }
    if (m_enroll.sessionHandle) {
        m_controller->DetachSession(m_enroll.sessionHandle);
    }
    m_controller->LeaveConference(m_enroll.conferenceName.c_str(), m_enroll.conferenceId, this);
    m_controller->Unenroll(this, 1);
    // The engine holds this view as a raw context pointer for its wake, so the wake is taken off
    // while the controller is still there to be told.
    UpdateWake(false);
    m_controller->Release();
    m_controller = nullptr;
}

// The wake is switched off while the window and message change, because WakeFromEngine reads both
// on the engine's thread.
void CDvRemoteView::SetWakeTarget(HWND window, UINT message) {
    UpdateWake(false);
    m_wakeWindow = window;
    m_wakeMessage = message;
    UpdateWake(true);
}

// Without a controller nothing happens, so a target set before enrolment takes effect when Enroll
// calls this again. Without a window the wake is set to null even if on is true.
void CDvRemoteView::UpdateWake(bool on) {
    if (m_controller) {
        on = on && m_wakeWindow;
        m_loader.SetWake(m_controller, on ? &CDvRemoteView::WakeFromEngine : nullptr, on ? this : nullptr);
    }
}

void CDvRemoteView::WakeFromEngine(void* context) {
    // On the engine's thread: only a message to the window, and only one at a time.
    auto* view = static_cast<CDvRemoteView*>(context);
    // The exchange lets one wake through until PumpOutgoing clears the flag just before it pumps.
    // If the message cannot be posted, the flag is cleared here; otherwise no later wake would get
    // through.
    if (!view->m_wakePosted.exchange(true) && !PostMessageA(view->m_wakeWindow, view->m_wakeMessage, 0, 0)) {
        view->m_wakePosted = false;
    }
}

// The host is told on each call, even when the state is the same as before; the step senders
// change only when sending starts or stops.
void CDvRemoteView::SetSessionState(int state) {
    m_sessionState = state;
    UpdateStepSenders(state != 0);
    PDCallHost(0, kDvHostSessionState, static_cast<DWORD_PTR>(state), 0);
}

// Accepted only while the channel plays back. A null controller ends the session state; an earlier
// controller is simply replaced here, not released.
bool CDvRemoteView::SetNodeController(IArmNodeController* controller) {
    if (!m_channel.IsPlayback()) {
        return false;
    }
    m_controller = controller;
    SetSessionState(controller ? 1 : 0);
    // A value other than 0 keeps OnParticipants from taking a presenter's node out of the
    // participant list.
    m_presenterNode = 0xFFFFFFFFu;
    return true;
}

// Starts a chain that the engine's confirmations carry on: OnEnrollConfirm joins the conference,
// OnJoinConfirm attaches the session, OnAttachConfirm registers the participant, and
// OnRegisterConfirm sets session state 1. A result of 0 therefore does not yet mean that the
// session is ready.
int CDvRemoteView::Enroll(DWORD controllerKey, WORD conferenceId, DWORD conferenceKey,
                          DWORD enrollId, const char* conferenceName) {
    CDvSharingScope scope(this);
    // A controller of an earlier enrolment leaves its conference and is given back: its
    // node must not stay among the participants, nor it go on waiting for its server.
    if (m_controller) {
        LeaveSession();
    }
    m_enroll.conferenceKey = conferenceKey;
    m_enroll.conferenceId = conferenceId;
    m_enroll.CopyText(conferenceName);
    m_enroll.enrollId = enrollId;
    // A controller given up here no longer wakes this view.
    UpdateWake(false);
    m_controller = nullptr;
    IArmNodeController* controller = nullptr;
    if (!m_loader.GetNodeController(controllerKey, &controller) || !controller) {
        PDDebugInfo("The engine gave no node controller");
        return kDvEnrollFailed;
    }
    // Stored before the controller's Enroll is called, because the confirmation handlers work
    // through m_controller and do nothing useful without it.
    m_controller = controller;
    UpdateWake(true);
    CPDComm::ResetSpareId();
    int result = m_controller->Enroll(this, 0, 0, 0, 0);
    // An engine that already has this node enrolled is treated as confirmed, and the chain goes on
    // at once from here. OnEnrollConfirm does the same with kArmAlreadyJoined.
    if (result == kArmAlreadyEnrolled) {
        OnEnrollConfirm(0, m_enroll.enrollId);
        return 0;
    }
    return result;
}

int CDvRemoteView::OnEnrollConfirm(uint16_t status, uint32_t value) {
    if (status == 0 && m_controller) {
        int result = m_controller->JoinConference(m_enroll.conferenceName.c_str(),
                                                  m_enroll.conferenceId, this, 3);
        if (result == kArmAlreadyJoined) {
            OnJoinConfirm(m_enroll.conferenceId, m_enroll.conferenceName.c_str(), 0, value);
        }
    }
    QueryEncoding();
    return 0;
}

int CDvRemoteView::OnTraffic(uint16_t kind, uint32_t) {
    if (m_app && (kind == 1 || kind == 2)) {
        m_app->RouteAppEvent(kind == 1 ? kDvEventTrafficIn : kDvEventTrafficOut, 0);
    }
    return 0;
}

int CDvRemoteView::OnJoinConfirm(uint16_t, const char*, uint16_t status, uint32_t) {
    if (status == 0 && m_controller) {
        // The handle goes into a local and is kept only on success, so a refused attach leaves the
        // stored session handle as it was.
        uint32_t handle = 0;
        const int result = m_controller->AttachSession(this, m_enroll.conferenceName.c_str(),
                                                       m_enroll.conferenceId, &handle);
        if (result == 0) {
            m_enroll.sessionHandle = handle;
        } else {
            PDDebugInfo("The engine did not attach the session: %d", result);
        }
    }
    return 0;
}

// Writes this viewer's own record (kind, user id, node) into an archive and registers its bytes as
// a session property. It needs the session handle and own node that OnAttachConfirm stores, and is
// true only when the engine answers 0.
bool CDvRemoteView::RegisterParticipant(DWORD kind) {
    if (!m_controller) {
        return false;
    }
    CPDLocalClientInfo info;
    info.SetKind(kind);
    info.SetUserId(m_enroll.enrollId);
    info.SetNode(m_enroll.ownNode);
    CPDMemArchive ar;
    info.Write(ar);
    ArmPropertyRecord property{1, kPDSessionProperty, 1, 0};
    // The roster state is the current document's; none is kept without one.
    auto* document = m_app ? dynamic_cast<CPDDocument*>(m_app->GetActiveDocument()) : nullptr;
    auto roster = static_cast<uint32_t>(document ? document->GetRosterState() : 0);
    return m_controller->RegisterProperty(m_enroll.sessionHandle, m_registrationCode, m_enroll.conferenceKey,
                                   0, 1, &property, ar.GetData(), static_cast<uint32_t>(ar.GetLength()),
                                   roster) == 0;
}

int CDvRemoteView::OnAttachConfirm(uint32_t handle, uint16_t status, uint32_t ownNode) {
    if (status == 0) {
        m_enroll.ownNode = ownNode;
        // OnJoinConfirm stores the handle only after AttachSession returns; a confirmation handled
        // inside that call finds 0 here and supplies it, since registering needs it.
        if (!m_enroll.sessionHandle) {
            m_enroll.sessionHandle = handle;
        }
        DWORD kind = kPDClientAttendee;
        if (IsPresenting()) {
            kind = kPDClientPresenter;
            m_presenterNode = ownNode;
        } else if (m_silent) {
            kind = kPDClientSilent;
        }
        // A participant record the engine refused leaves the session not ready.
        m_registered = RegisterParticipant(kind) ? 1 : 0;
        return 0;
    }
    m_registered = 0;
    return 0;
}

// Registers the record again with the role of the moment, for example after presenting has changed
// hands. The result tells only whether there was a controller.
int CDvRemoteView::RepublishParticipant() {
    if (!m_controller) {
        return 0;
    }
    RegisterParticipant(IsPresenting() ? kPDClientPresenter : kPDClientAttendee);
    return 1;
}

int CDvRemoteView::OnRegisterConfirm(uint32_t, uint16_t status, uint16_t count, const void* record) {
    if (status != 0) {
        return 0;
    }
    auto* bytes = static_cast<const BYTE*>(record);
    if (count > 0 && bytes) {
        WORD kind = 0;
        // The record comes as raw bytes, so its fields are copied out with memcpy and not read
        // through a cast pointer that might be misaligned.
        std::memcpy(&kind, bytes, sizeof(kind));
        if (kind == kRegisterRecordKind) {
            static_assert(kRegisterDestinationOffset + 4 <= kRegisterRecordMin);
            // Set before the session state becomes 1: messages queued earlier without a
            // destination hold 0, and SendRun replaces that 0 with this value, or stops if it is
            // still 0.
            std::memcpy(&m_enroll.defaultDestination, bytes + kRegisterDestinationOffset, 4);
        }
    }
    SetSessionState(1);
    if (m_app) {
        m_app->RouteAppEvent(kDvEventSessionReady, static_cast<int>(m_enroll.ownNode));
    }
    if (m_channel.IsStarted()) {
        m_channel.SendActiveDocument(0, this, m_app);
    }
    return 0;
}

int CDvRemoteView::OnSessionData(uint32_t, uint32_t sender, uint32_t, uint32_t priority,
                                 const void* data, uint32_t size) {
    OnSharingData(static_cast<int>(priority), data, size, sender);
    return 0;
}

int CDvRemoteView::OnSessionClosed(uint32_t, uint32_t reason) {
    PDDebugInfo("Session closed by the engine, reason %u", reason);
    // With the handle at 0, a later LeaveSession skips DetachSession for a session the engine has
    // already closed, but still leaves the conference and releases the controller.
    m_enroll.sessionHandle = 0;
    OnDisconnect(static_cast<int>(reason));
    return 0;
}

// The controller stays. With state 0 PumpOutgoing sends nothing from the queues but still pumps
// the engine, and what is queued stays queued.
int CDvRemoteView::OnDisconnect(int) {
    SetSessionState(0);
    if (m_app) {
        m_app->RouteAppEvent(kDvEventSessionEnded, 0);
    }
    return 0;
}

// The application's answer counts first, then the current document's; the view's own flag decides
// only when there is neither.
bool CDvRemoteView::IsPresenting() const {
    if (m_app) {
        return m_app->IsLocalPresenter();
    }
    if (CPDDocument* document = GetCurrentDocument()) {
        return document->IsPresenter();
    }
    return m_presenting;
}

CPDDocument* CDvRemoteView::GetCurrentDocument() const { return dynamic_cast<CPDDocument*>(m_document); }

// Looks in the view's own document, then the application, then the sharing host's open documents;
// the first match wins. The result may be null, or a type that is not a CPDDocument, so callers
// cast and test it.
CPDDocBase* CDvRemoteView::FindDocument(DWORD id) const {
    if (m_document && static_cast<DWORD>(m_document->GetDocumentId()) == id) {
        return m_document;
    }
    if (CPDDocBase* found = m_app ? m_app->FindDocument(id) : nullptr) {
        return found;
    }
    if (m_sharingHost) {
        for (CPDDocBase* document : m_sharingHost->GetOpenDocuments()) {
            if (document && static_cast<DWORD>(document->GetDocumentId()) == id) {
                return document;
            }
        }
    }
    return nullptr;
}

bool CDvRemoteView::IsSpecialDocument(DWORD id) {
    return id == static_cast<DWORD>(kPDWhiteboardDocId) || id == static_cast<DWORD>(kPDQuickStartDocId);
}

int CDvRemoteView::FindParticipant(DWORD node) const {
    for (int i = m_participants.GetSize() - 1; i >= 0; --i) {
        if (static_cast<CPDClientInfo*>(m_participants[i])->GetNode() == node) {
            return i;
        }
    }
    return -1;
}

CPDClientInfo* CDvRemoteView::GetParticipant(DWORD node) const {
    int index = FindParticipant(node);
    return index < 0 ? nullptr : static_cast<CPDClientInfo*>(m_participants[index]);
}

// An index outside the list gives null, so callers may pass one without testing it.
CPDClientInfo* CDvRemoteView::GetParticipantAt(int index) const {
    return index >= 0 && index < m_participants.GetSize() ? static_cast<CPDClientInfo*>(m_participants[index])
                                                          : nullptr;
}

// Three participants give 2 and one gives 0, but an empty list gives 0 too; GetParticipantAt(0)
// tells the last two apart by returning null.
int CDvRemoteView::GetLastParticipantIndex() const {
    int count = m_participants.GetSize();
    return count > 0 ? count - 1 : 0;
}

// False means only that there was no document; flags of 0 count as handled and change nothing.
bool CDvRemoteView::ApplySharingState(CPDDocument* document, WORD flags, int page) {
    if (!document) {
        return false;
    }
    if (flags == 0) {
        return true;
    }
    // Off applies only when the off flag stands without the on flag. Both flags together, or
    // neither of them, mean on.
    bool on = !((flags & kDvShareStateOff) && !(flags & kDvShareStateOn));
    // This flag covers the whole document and ends the call, so document and page flags in the
    // same message are ignored. Those two can act together.
    if (flags & kDvShareStateAllPages) {
        document->SetAllPagesSent(on);
        return true;
    }
    if (flags & kDvShareStateDocument) {
        document->SetSent(on);
    }
    if (flags & kDvShareStatePage) {
        // A page the document has no entry for is left alone.
        document->SetPageSent(page, on);
    }
    return true;
}

bool CDvRemoteView::ApplyDocumentSharingState(CPDDocument* document, const CPDDocumentPdu& message) {
    return ApplySharingState(document, message.m_sharingFlags, static_cast<int>(message.m_page));
}

bool CDvRemoteView::ApplyPageSharingState(CPDDocument* document, const CPDPagePdu& message) {
    return ApplySharingState(document, message.m_sharingFlags, static_cast<int>(message.m_page));
}

int CDvRemoteView::SendSessionRequest(int request) {
    if (!m_app) {
        return -1;
    }
    switch (request) {
    case kDvSessionStartRecording:
        m_channel.Start(0, this, m_app);
        break;
    case kDvSessionStopAndPublish:
        m_channel.StopAndPublish(0, this, m_app);
        break;
    case kDvSessionStopRecording:
        m_channel.Stop();
        break;
    // An unknown request is ignored and still returns 0; -1 is kept for a view without an
    // application.
    default:
        break;
    }
    return 0;
}

void CDvRemoteView::NotifyParticipant(CPDClientInfo* record, int left) {
    if (m_root) {
        // The components hear which participant came or went by its node.
        m_root->OnPageEvent(record ? static_cast<int>(record->GetNode()) : 0, left);
    }
}

void CDvRemoteView::NotifyHostJoined(int value) {
    if (m_root) {
        m_root->OnHostJoined(value);
    }
}

// Takes in the arrivals, then the departures, then goes once over the remaining list to fill in
// the host's and presenter's nodes. The list owns each record it holds, and a node appears in it
// once.
int CDvRemoteView::OnParticipants(uint16_t added, const ArmParticipant* addedList, uint16_t removed,
                                  const uint32_t* removedNodes) {
    if (added == 0 && removed == 0) {
        return 0;
    }
    for (uint16_t i = 0; addedList && i < added; ++i) {
        const ArmParticipant& item = addedList[i];
        // Only the records of this conference count.
        if (item.conferenceKey != m_enroll.conferenceKey || !item.record || item.size == 0 ||
            item.size > static_cast<uint32_t>(INT_MAX)) {
            continue;
        }
        auto* record = new CPDClientInfo;
        CPDMemArchive ar(const_cast<void*>(item.record), static_cast<int>(item.size), false);
        // Unreadable records, silent participants and nodes already listed are deleted here. For a
        // node reported twice the first record stays, and no second notification goes out.
        if (!record->Read(ar) || record->GetKind() == kPDClientSilent || FindParticipant(record->GetNode()) >= 0) {
            delete record;
            continue;
        }
        m_participants.Add(record);
        DWORD node = record->GetNode();
        if (record->GetKind() == kPDClientHost) {
            // Must be set before the pump runs, since SendRun puts this node in place of
            // kDvFixedTarget.
            m_hostNode = node;
            // What waited for the meeting host goes to it now, not on the next tick.
            PumpOutgoing();
            NotifyHostJoined(1);
            continue;
        }
        NotifyParticipant(record, 0);
        // The application's role, not the module-wide one: viewers in one process differ.
        if (IsPresenting() && node != m_presenterNode) {
            // The newcomer learns who presents.
            CPDPresenterPdu presenter(0);
            presenter.m_node = m_presenterNode;
            Queue(presenter, kPresenterPriority, node);
            // ... and gets what is shared as it stands: it may have come after all of it.
            SendSharedDocumentsTo(node);
        }
    }
    for (uint16_t i = 0; removedNodes && i < removed; ++i) {
        int index = FindParticipant(removedNodes[i]);
        if (index < 0) {
            continue;
        }
        auto* record = static_cast<CPDClientInfo*>(m_participants[index]);
        // Taken off the list first, so whatever the notifications call no longer finds the node.
        // The record itself is still read below and deleted last.
        m_participants.RemoveAt(index);
        if (record->GetKind() != kPDClientHost) {
            NotifyParticipant(record, 1);
        }
        // A participant that left answers no view check: it is no longer waited for.
        if (IsPresenting() && m_awaiting) {
            OnViewAnswer(record->GetNode());
        }
        delete record;
    }
    for (int i = 0; i < m_participants.GetSize(); ++i) {
        auto* record = static_cast<CPDClientInfo*>(m_participants[i]);
        if (record->GetKind() & kPDClientHost) {
            m_hostNode = record->GetNode();
        } else if ((record->GetKind() & kPDClientPresenter) && m_presenterNode == 0) {
            m_presenterNode = record->GetNode();
        }
    }
    return 0;
}

// The early return makes each view count once in g_stepSendingViews, however often the state is
// set. With two views in session the count is 2; when one leaves it is 1 and the sender stays; at
// 0 the sender is removed.
void CDvRemoteView::UpdateStepSenders(bool on) {
    if (on == m_stepSending) {
        return;
    }
    m_stepSending = on;
    // The application's documents; its sharing host may already be gone when the view dies.
    std::vector<CPDDocBase*> documents{m_document};
    if (m_app) {
        documents.push_back(m_app->GetWhiteboard());
        documents.insert(documents.end(), m_app->GetDocuments().begin(), m_app->GetDocuments().end());
    }
    for (CPDDocBase* base : documents) {
        auto* document = dynamic_cast<CPDDocument*>(base);
        if (!document) {
            continue;
        }
        if (on) {
            document->SetStepSender(this);
        } else if (document->GetStepSender() == this) {
            document->SetStepSender(nullptr);
        }
    }
    g_stepSendingViews += on ? 1 : -1;
    PDSetAnimationStepSender(g_stepSendingViews > 0 ? &SendPageAnimationStep : nullptr);
}

// Queues a move of the view for m_replyNode, or for everybody when that is 0, and in the latter
// case starts waiting for the answers. Without a current document the message still goes out, with
// document id 0.
void CDvRemoteView::SendViewMoved(const CDvViewMove& move) {
    CPDDocument* document = GetCurrentDocument();
    if (!m_controller) {
        return;
    }
    const DWORD documentId = document ? static_cast<DWORD>(document->GetDocumentId()) : 0;
    CPDViewCommandPdu message;
    message.m_page = static_cast<DWORD>(move.page);
    message.m_documentId = documentId;
    message.m_value = m_replyNode;
    CPDMemArchive trailing;
    LONG x = move.x;
    LONG y = move.y;
    const float zoom = static_cast<float>(move.zoom);
    // A whole move carries no trailing bytes. A pair carries x and y, 4 + 4 = 8 bytes; any other
    // kind adds the zoom as a float, 12 bytes. The receiver has to read them in this order.
    if (move.kind == kViewMoveWhole) {
        message.m_action = kViewMovePresent;
    } else {
        message.m_action = move.kind == kViewMovePair ? kViewMoveAnchor : kViewMoveZoom;
        trailing.Write(&x, sizeof x);
        trailing.Write(&y, sizeof y);
        if (move.kind != kViewMovePair) {
            trailing.Write(&zoom, sizeof zoom);
        }
    }
    Queue(message, kViewMovePriority, m_replyNode, trailing.GetData(), trailing.GetLength(), kViewMoveRecord,
          documentId, static_cast<DWORD>(move.page));
    if (m_replyNode == 0) {
        // Everyone who shows documents answers: not the meeting's host nor the kind-16 nodes.
        m_awaitedNodes.RemoveAll();
        for (int i = 0; i < m_participants.GetSize(); ++i) {
            auto* participant = static_cast<CPDClientInfo*>(m_participants[i]);
            const DWORD kind = participant->GetKind();
            if (participant->GetNode() != m_enroll.ownNode && kind != kPDClientHost && kind != kPDClientSilent) {
                m_awaitedNodes.Add(participant->GetNode());
            }
        }
        // With nobody to answer, the host is not told of a wait, as no answer would come to end
        // it.
        if (m_awaitedNodes.GetSize() > 0) {
            PDCallHost(kViewWaitType, kViewWaitCommand, 1, kViewWaitStarted);
            m_awaiting = 1;
        }
    }
    // A presenter's per-user steps and remote objects go again with the view.
    auto* active = m_sharingHost ? dynamic_cast<CPDDocument*>(m_sharingHost->GetActiveDocument()) : nullptr;
    if (active && active->IsPresenter() && active->m_typeValue == kDvDocumentTypeSteps) {
        active->SendUserEntry2();
        active->SendPendingUserEntries();
        active->SendUserEntry();
        active->ResendRemoteObjects();
    }
    if (document && IsRecordingChannelOn()) {
        RecordDocumentActivation(documentId, false, false);
        RecordPage(documentId, move.page, false);
    }
}

// The kind travels in m_value and decides the trailing bytes: kind 2 has x and y, kind 0 has x, y
// and zoom, other kinds have none.
void CDvRemoteView::SendViewCheck(const CDvViewMove& move) {
    CPDDocument* document = GetCurrentDocument();
    if (!m_controller) {
        return;
    }
    CPDViewCommandPdu message;
    message.m_action = kViewMoveCheck;
    message.m_page = static_cast<DWORD>(move.page);
    message.m_documentId = document ? static_cast<DWORD>(document->GetDocumentId()) : 0;
    message.m_value = static_cast<DWORD>(move.kind);
    CPDMemArchive trailing;
    LONG x = move.x;
    LONG y = move.y;
    const float zoom = static_cast<float>(move.zoom);
    if (move.kind == kViewMovePair || move.kind == 0) {
        trailing.Write(&x, sizeof x);
        trailing.Write(&y, sizeof y);
        if (move.kind == 0) {
            trailing.Write(&zoom, sizeof zoom);
        }
    }
    Queue(message, kViewMovePriority, 0, trailing.GetData(), trailing.GetLength());
    m_awaiting = 1;
    PDCallHost(kViewWaitType, kViewWaitCommand, 1, kViewWaitStarted);
}

// Called for an answer and also, from OnParticipants, for a participant that left. When nodes 5
// and 7 are awaited, 5 only shortens the list; 7 empties it, the host hears (3, 203, 1, 3) and
// m_awaiting returns to 0. A viewer that does not present ends the wait at the first call.
void CDvRemoteView::OnViewAnswer(DWORD node) {
    if (!m_sharingHost || !m_sharingHost->GetActiveDocument()) {
        return;
    }
    if (IsPresenting()) {
        int index = m_awaitedNodes.Find(node);
        if (index >= 0) {
            m_awaitedNodes.RemoveAt(index);
        }
        if (m_awaitedNodes.GetSize() > 0) {
            return;
        }
    }
    PDCallHost(kViewWaitType, kViewWaitCommand, 1, kViewWaitEnded);
    m_awaiting = 0;
}
