// The sharing session view: connects the viewer to the meeting's conference through the
// engine's node controller, enrols, joins, attaches and registers the local participant,
// and offers the session's data encoding to the rest of the viewer.
#pragma once

#include <windows.h>

#include <arm_node_controller.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../document/view_base.h"
#include "../document/document_step_sender.h"
#include "../document/page_publisher.h"
#include "../model/ptr_array.h"
#include "../model/sharing_state.h"
#include "session_channel.h"

class IDvSharingApp;
class CPDClientInfo;
class CPDMemArchive;
class CPDMemBlock;
class CPDObject;
class CPDDocument;
class CPDDocumentPdu;
class CPDPagePdu;
class CPDObjectPdu;
class CPDPageCommandPdu;
class CPDPduHeader;
class CPDNodeBase;
class CPDFileHeader;
class CPDPageHeader;
class CPDValueSet;

inline constexpr char kPDArmModuleName[] = "MBCARMCL.DLL";
inline constexpr char kPDArmFactoryName[] = "MBGetArmNodeController";
inline constexpr char kPDSessionProperty[] = "c_session_id";
inline constexpr int kPDArmPathMax = 255;

inline constexpr DWORD kDvNoHostNode = 0xFFFF;
inline constexpr DWORD kDvFixedTarget = 0xFFFF;
inline constexpr DWORD kDvDefaultRegistrationCode = 6;
// Host call-out of a session state change: (0, 202, state, 0).
inline constexpr int kDvHostSessionState = 202;
// Host call-out (0, 3, document id): a received document is the one shown.
inline constexpr int kDvHostDocumentShown = 3;
// Application events.
inline constexpr int kDvEventSessionReady = 10307;
inline constexpr int kDvEventTrafficIn = 10131;
inline constexpr int kDvEventTrafficOut = 10132;
inline constexpr int kDvEventSessionEnded = 10308;
// The snapshot reason of received annotations.
inline constexpr int kDvSnapshotMarks = 4;
inline constexpr int kDvEnrollFailed = 1;
// Sharing-state flags of document and page messages.
inline constexpr WORD kDvShareStateOff = 0x0001;
inline constexpr WORD kDvShareStateOn = 0x0002;
inline constexpr WORD kDvShareStateDocument = 0x0100;
inline constexpr WORD kDvShareStatePage = 0x0200;
inline constexpr WORD kDvShareStateAllPages = 0x2000;
// Session requests of the host: start, stop and publish, stop the recording channel.
inline constexpr int kDvSessionStartRecording = 0;
inline constexpr int kDvSessionStopAndPublish = 1;
inline constexpr int kDvSessionStopRecording = 2;
// Outgoing queues, one per priority; 0 goes first.
inline constexpr int kDvQueueCount = 4;
// The page-shown message asks the receiver not to start the timed advance with this bit.
inline constexpr DWORD kDvPageNoAdvance = 0x80000000u;
// A received title of this length or more is not read.
inline constexpr DWORD kDvTitleLimit = 10000;
// Fax window messages: a text of at most 259 characters, a status, a value.
inline constexpr DWORD kDvFaxText = 32000;
inline constexpr DWORD kDvFaxStatus = 32001;
inline constexpr DWORD kDvFaxValue = 32002;
inline constexpr int kDvFaxTextMax = 259;
// The fax request the application hands to the view.
struct CDvFaxRequest {
    HWND window = nullptr;
    DWORD value = 0;
    std::string text1;
    std::string text2;
    std::string text3;
};
struct CDvViewMove;
// What the application does for the sharing view when a received message asks it.
class IDvSharingHost {
public:
    virtual ~IDvSharingHost() = default;
    virtual bool SwitchToDocument(DWORD id, bool report) = 0;
    virtual bool ClearDocument(DWORD id) = 0;
    // Prints the active document for a remote print request.
    virtual void PrintDocument() = 0;
    // The application context's state (1 to 3; other values are ignored).
    virtual void SetApplicationState(int state) = 0;
    virtual CPDDocBase* GetActiveDocument() = 0;
    // The whiteboard and the documents of the tab list.
    virtual std::vector<CPDDocBase*> GetOpenDocuments() = 0;
    virtual void RaiseEvent(int code, int param) = 0;
    // Whether the application lets a received message change the privileges now.
    virtual bool MayChangePrivileges() { return true; }
    // A document shared by another participant: made empty with the id's value (awaited:
    // the document is the one waiting to be activated) and kept open; null when it cannot be.
    virtual CPDDocument* CreateDocument(DWORD value, bool awaited) {
        (void)value;
        (void)awaited;
        return nullptr;
    }
    // The document CreateDocument made has its id and name now.
    virtual void DocumentArrived(CPDDocument* document) { (void)document; }
    // The document's state (page, page count, moves, annotation) as the host hears it.
    virtual void ReportDocumentState(DWORD documentId) { (void)documentId; }
    // The presenter's list of shared documents: their titles are applied.
    virtual void ApplyDocumentTitles(const std::vector<DWORD>& documents) { (void)documents; }
    // The timed advance started (running, with its two settings) or stopped for the
    // document; the application tells its host (call-outs 13 and 14).
    virtual void SetAutoAdvance(DWORD documentId, bool running, WORD setting1, DWORD setting2) {
        (void)documentId;
        (void)running;
        (void)setting1;
        (void)setting2;
    }
    // The remote pointer's document and page; move: bring the view to (x, y), where
    // (-1, -1) without move hides it.
    virtual void SyncRemotePointer(DWORD documentId, DWORD page, int x, int y, bool move) {
        (void)documentId;
        (void)page;
        (void)x;
        (void)y;
        (void)move;
    }
    // A page command the document's active view performs or records (the page is one of
    // the document's).
    virtual void OnPageCommand(CPDDocument* document, const CPDPageCommandPdu& message, bool fromHost) {
        (void)document;
        (void)message;
        (void)fromHost;
    }
    // An object message for a page of the document (a below its page count).
    virtual void OnRemoteObject(CPDDocument* document, const CPDObjectPdu& message, bool fromHost) {
        (void)document;
        (void)message;
        (void)fromHost;
    }
    // A shared document the local user already has as a file: opened from it with the
    // value; false when no known file matches the header.
    virtual bool OpenLocalCopy(const CPDFileHeader& header, DWORD value) {
        (void)header;
        (void)value;
        return false;
    }
    virtual void RenameDocument(DWORD id, const char* name) {
        (void)id;
        (void)name;
    }
    // Whether a page the presenter shows may be followed in the document: not while the
    // timed advance runs on it.
    virtual bool MayFollowPage(CPDDocument* document) {
        (void)document;
        return true;
    }
    // A page shown that wants the timed advance: the advance's time starts over for it.
    virtual void RefreshAutoAdvance(CPDDocument* document) { (void)document; }
    // Received annotations changed the page: the application's main view is drawn again.
    virtual void InvalidateMainView() {}
    // Between the two stages of a two-stage open: documents are not switched.
    virtual bool IsImportStagePending() { return false; }
    // The host hears the active document's state (its page titles and role record).
    virtual void NotifyActiveDocumentState() {}
    // A switch under way shows the document when it ends, unless another is asked for first.
    virtual bool IsWaitingToBeShown(CPDDocBase* document) {
        (void)document;
        return false;
    }
    // The document id names a document the application opened from its own copy: what the
    // session sends of its pages is not fetched again.
    virtual bool IsKnownObject(DWORD id) {
        (void)id;
        return false;
    }
    // The view record a page view's event 10017 or 10310 names by its parameter; false
    // when the parameter names none.
    virtual bool GetViewMove(int param, CDvViewMove* out) {
        (void)param;
        (void)out;
        return false;
    }
    // The application's own handling of an event (not routed to the frames).
    virtual void HandleEvent(int code, int param) {
        (void)code;
        (void)param;
    }
    // The 1-based place of the document among the open ones; 0 when not open.
    virtual int GetDocumentPosition(CPDDocBase* document) {
        (void)document;
        return 0;
    }
};

// A page of a document: the one whose data was last announced or requested.
// The presenter's view as a view-move or a view-state check gives it: the page, what the
// message carries (kind), the view's anchor and its zoom.
struct CDvViewMove {
    int page = 0;
    int kind = 0;
    LONG x = 0;
    LONG y = 0;
    double zoom = 1.0;
};

struct CDvPageRef {
    DWORD documentId = static_cast<DWORD>(-2);
    WORD page = static_cast<WORD>(-2);
};

struct CDvEnrollParams {
    void Clear();
    // A null or empty text is stored as empty.
    void CopyText(const char* text);

    std::string conferenceName;
    WORD conferenceId = 0;
    DWORD conferenceKey = 0;
    DWORD enrollId = 0;
    DWORD ownNode = 0;
    DWORD defaultDestination = 0;
    DWORD sessionHandle = 0;
    BYTE encoded = 0;
};

// Loads the engine module once and asks it for a node controller.
class CDvArmLoader {
public:
    ~CDvArmLoader();
    // Keeps at most 255 characters; loads when nothing is loaded yet.
    void SetArmPath(const char* path);
    bool Load();
    // 1 when the factory was called.
    int GetNodeController(DWORD key, IArmNodeController** out);
    // Lets the engine make the callbacks that wait for the controller; the number made.
    int Pump(IArmNodeController* controller, int timeoutMs);
    // Asks the engine to call wake when something arrives for the controller (null: no
    // more); false when the engine cannot.
    bool SetWake(IArmNodeController* controller, MBArmWakeFn wake, void* context);

private:
    HMODULE m_module = nullptr;
    std::string m_path;
};

class CDvRemoteView : public CDvViewBase,
                      public IArmEnrollSink,
                      public IArmConferenceSink,
                      public IArmAttachSink,
                      public IArmSharedDataSink,
                      public IPDSharingState,
                      public IPDStepSender,
                      public IPDPagePublisher {
public:
    explicit CDvRemoteView(IDvSharingApp* app);
    ~CDvRemoteView() override;
    CDvRemoteView(const CDvRemoteView&) = delete;
    CDvRemoteView& operator=(const CDvRemoteView&) = delete;

    void Reset();
    void ResetMembers();
    void Cleanup();
    void LeaveSession();
    // Sends what waits in the outgoing queues until the engine refuses an item; run after
    // each queued message and from the host window's 500 ms timer.
    void PumpOutgoing();
    // Copies the bytes into the queue of the priority; 0 when nothing was queued (no item,
    // a priority without queue, or a queue that could not grow). Destination 0 is the
    // session's default destination, 0xFFFF the host node.
    int QueueOutgoing(const void* data, int size, WORD priority, DWORD destination, bool pumpNow);
    void DeleteQueued(int priority);
    int GetQueuedCount(int priority) const;
    // Nested pump runs refused so far (each sounds the warning beep).
    int GetBeepCount() const { return m_beeps; }
    // A document's page turn (undone or redone) to the participants.
    void SendPageTurn(DWORD documentId, int page, int rotation, int previous) override {
        SendPageUpdate(documentId, page, rotation, previous);
    }
    // The engine's data operations; 1 (or -1 for SendQueued) without a session.
    int SendQueued(int priority, const void* data, int size, DWORD destination);
    int PublishBlock(DWORD dataId, MBMEMHANDLE block, DWORD value, bool record);
    int AnnounceData(DWORD dataId);
    int RequestSharedBlock(DWORD dataId);
    int RequestData(DWORD dataId);
    int RemoveDocumentData(DWORD documentId) override;
    int ReleaseDocumentData(DWORD documentId) override;
    void ReleaseAllData();
    // The queues take the blocks (null is refused with 0).
    int AddPublishBlock(CPDMemBlock* block);
    int AddRequestBlock(CPDMemBlock* block);
    void DeleteBlocks();
    // Announces or requests the data ids of a page once per page in a row; false when the
    // document or page is not there.
    bool AnnouncePageData(DWORD documentId, WORD page);
    bool RequestPageData(DWORD documentId, WORD page);

    // Local changes of a shared document become sharing messages (0 while a received
    // message is being applied, else 1).
    int OnDocumentEvent(int code, int param) override;
    // The application tells the view of its timed advance directly (event 10304).
    bool OnEvent(int code, int param) override;
    // The page the presenter shows (shown: the page-shown event, which asks for no advance).
    void SendPageShown(DWORD documentId, int page, bool shown, DWORD destination = 0);
    // The presenter's page of the document (event 10026): while recording it is published.
    void SendPresenterPage(DWORD documentId, int page);
    void SendObjectAdded(int page, WORD priority, CPDObject* object, DWORD documentId);
    void SendObjectRemoved(int page, CPDObject* object, DWORD documentId);
    void SendPointer(int x, int y, bool shown);
    void SendPageUpdate(DWORD documentId, int page, int rotation, int value);
    void SendDocumentActivation(DWORD documentId, int flag, DWORD destination = 0);
    // The whole document for every participant: its message with file header and name;
    // its pages follow as they are published.
    bool SendDocument(DWORD documentId);
    // A newcomer gets every document shared so far as it stands: its description, its
    // pages with their annotations, and the active document with the page it shows.
    void SendSharedDocumentsTo(DWORD node);
    // The other side: the document made from that message (the archive after the message).
    CPDDocument* ReceiveDocument(const CPDDocumentPdu& message, CPDMemArchive& ar, DWORD sender);
    // The recording path: what the recording channel gets of a document, page, clearing or
    // view state; nothing is queued for the session.
    bool SendDocumentInfo(CPDDocument* document, bool announce) override;
    // A page into the recording channel, its blocks published as usual (mode: announce);
    // false without controller, document or recording; true for a page already sent.
    bool PublishPage(CPDDocument* document, int page, int mode) override;
    // A document's page command, in the latest form, on the document queue.
    void QueuePageCommand(const DWORD fields[6]) override;
    // publish: the page itself goes into the recording first.
    void RecordPage(DWORD documentId, int page, bool announce, bool publish = false);
    // The recording hears that the document became the active one; publish: its header and
    // pages (all of them with the channel's flag bit 0, else the current one) go first.
    bool RecordDocumentActivation(DWORD documentId, bool publish, bool announce);
    void RecordDocumentCleared(DWORD documentId);
    void RecordViewState(float zoom);
    void SendPageCommand(BYTE action, int page, DWORD documentId, DWORD a, DWORD b, DWORD c);
    // An object change with a copy of the value set, to the host node.
    void SendObjectPdu(DWORD b, DWORD a, BYTE action, const CPDValueSet* set, DWORD c) override;
    // A presenter's animation step of a page, as the page announces it: for every participant.
    void SendAnimationStep(DWORD documentId, int page, int kind, const CPDValueSet* state, int value);
    // While the session runs the document's page commands and animation steps go through
    // this view; afterwards they go nowhere.
    void AttachStepSender(CPDDocument* document);
    // The view-state check: answered to the node (0: the presenter node); an answer ends
    // the wait for that node.
    void AnswerViewCheck(DWORD node);
    void OnViewAnswer(DWORD node);
    // The presenter's view moved (to the reply node, 0: everyone): the participants that
    // show documents are then awaited to answer.
    void SendViewMoved(const CDvViewMove& move);
    // Asks the presenter whether this view shows what it shows; the answer ends the wait.
    void SendViewCheck(const CDvViewMove& move);
    // The nodes whose answer is awaited.
    const CPDDWordArray& GetAwaitedNodes() const { return m_awaitedNodes; }
    void SendPageVisibility(DWORD documentId, WORD pageCount, BYTE flags, const std::vector<WORD>& pages);
    // A page's zoom changed: the zoom the participants take (below) goes out with the page.
    void SendZoomChanged(int page);
    // The tab list's order (10303) and the presenter's timed advance (10304).
    void SendTitleOrder();
    void SendTimedAdvance();
    // The zoom a document's page is shared with: its view-mode setting when it has one,
    // else the zoom stored for the page.
    static float SharedZoom(const CPDDocument& document, int page);
    // Publishes a page added to a shared document: its page message with header and title,
    // then its object store when it holds anything.
    // The page's tables and data go out as blocks first, under new data ids.
    // destination: one participant's copy of a page published before (nothing recorded).
    // A page whose tables or data got no data id goes later with its table list, never as a
    // blank page; the presenter's turn to it waits for it.
    void PublishNewPage(DWORD documentId, WORD page, DWORD destination = 0);
    // The page's object store, for every participant.
    bool SendPageStore(DWORD documentId, WORD page);
    // The text a recording shows for a page: its title, else "page <n>" of the document's name.
    static std::string PageRecordText(const char* name, const char* title, int page);
    // The fax exchange with a local window.
    void OnFaxRequest(const CDvFaxRequest& request);
    void SendFaxStatus(DWORD status);
    void SendFaxMessage(const char* text);
    void SendFaxInfo(DWORD a, DWORD b, const char* text);
    void SendFaxNotice(DWORD value);
    // Where kind-0 fax documents are written (the module's folder unless set).
    void SetFaxFolder(const std::string& folder) { m_faxFolder = folder; }
    static void ResetFaxCounter();
    // Opens a received fax document; without one, fax documents are written but not opened.
    // The opener answers the document it made, or null.
    void SetFaxOpener(std::function<CPDDocBase*(const std::string&)> opener) { m_faxOpener = std::move(opener); }
    // The page-step marker of key navigation: the next page message carries it once.
    void SetPageStepMarker(DWORD value) { m_pageStepMarker = value; }

    // 1 without a node controller, 0 while under way or done, else the engine's code.
    int Enroll(DWORD controllerKey, WORD conferenceId, DWORD conferenceKey, DWORD enrollId,
               const char* conferenceName);
    bool SetNodeController(IArmNodeController* controller);
    // The controller call the document services pass on: the session view takes it and
    // answers 0; nothing reaches the engine.
    virtual int CallNodeController(DWORD a, DWORD b, DWORD c, DWORD d) {
        (void)a;
        (void)b;
        (void)c;
        (void)d;
        return 0;
    }
    void SetSessionState(int state);
    // Where the engine's arrivals are told: the message posted to the window runs the pump
    // there, at once rather than at its next turn (the engine's own thread posts it).
    void SetWakeTarget(HWND window, UINT message);
    int RepublishParticipant();
    CDvArmLoader& GetLoader() { return m_loader; }

    // Sinks of the node controller.
    int OnEnrollConfirm(uint16_t status, uint32_t value) override;
    int OnTraffic(uint16_t kind, uint32_t amount) override;
    int OnJoinConfirm(uint16_t conferenceId, const char* name, uint16_t status,
                      uint32_t value) override;
    int OnAttachConfirm(uint32_t handle, uint16_t status, uint32_t ownNode) override;
    int OnRegisterConfirm(uint32_t value, uint16_t status, uint16_t count,
                          const void* record) override;
    int OnSessionData(uint32_t value, uint32_t sender, uint32_t value2, uint32_t priority,
                      const void* data, uint32_t size) override;
    int OnSessionClosed(uint32_t value, uint32_t reason) override;
    int OnParticipants(uint16_t added, const ArmParticipant* addedList, uint16_t removed,
                       const uint32_t* removedNodes) override;
    // A requested block arrived: the page entry waiting for it has it now.
    int SharedDataReceived(uint32_t value, uint32_t dataId, MBMEMHANDLE block, uint32_t status) override;
    // In remote-printing mode: prints once every page has arrived and nothing is awaited, or,
    // without support for it, says so once per request.
    void CheckRemotePrint();
    static void ResetRemotePrint();

    // One received sharing message; -1 for no data and for a message that fails.
    virtual int OnSharingData(int priority, const void* data, DWORD size, DWORD sender);
    virtual int OnDisconnect(int reason);

    // Session data encoding through the node controller (module-wide).
    static IArmNodeController* GetNodeControllerGlobal();
    IArmNodeController* GetNodeController() const { return m_controller; }
    static bool IsDataEncoded();
    static void QueryEncoding();
    static void SetEncoding(bool on);
    static bool EncodeData(const void* data, int size, void** out, int* outSize);
    static bool DecodeData(const void* data, int size, void** out, int* outSize);
    static void FreeCodecBuffer(void* buffer);
    static bool DecodeText(const void* data, int size, char** text);
    static void FreeDecoded(char* text);
    // A text after a message: its 32-bit byte count and its bytes without terminator; while
    // the session encodes, the encoded bytes and their count (0 when they do not encode).
    static void WriteSessionText(CPDArchive& ar, const char* text);
    // length bytes of such a text, decoded while the session encodes; empty when they do
    // not decode or the archive does not hold them.
    static std::string ReadSessionText(CPDArchive& ar, DWORD length);

    // Participants of the session other than this viewer.
    int FindParticipant(DWORD node) const;
    CPDClientInfo* GetParticipant(DWORD node) const;
    int GetLastParticipantIndex() const;
    int GetParticipantCount() const { return m_participants.GetSize(); }
    CPDClientInfo* GetParticipantAt(int index) const;
    // Tells the tree of a participant that joined (0) or left (1), and of the host.
    void NotifyParticipant(CPDClientInfo* record, int left);
    void NotifyHostJoined(int value);

    // The view's document when it is a full document; null otherwise.
    CPDDocument* GetCurrentDocument() const;
    // The current document when its id matches, else the application's document.
    CPDDocBase* FindDocument(DWORD id) const;
    // The whiteboard and the quick-start document.
    static bool IsSpecialDocument(DWORD id);
    // Sets the sent marks as a received message says; false for a null document.
    bool ApplySharingState(CPDDocument* document, WORD flags, int page);
    bool ApplyDocumentSharingState(CPDDocument* document, const CPDDocumentPdu& message);
    bool ApplyPageSharingState(CPDDocument* document, const CPDPagePdu& message);

    // The host's recording requests (kDvSession*); -1 without an application.
    int SendSessionRequest(int request);
    void SetRemotePrintingSupport(DWORD value) { m_remotePrintingSupport = value; }
    DWORD GetRemotePrintingSupport() const { return m_remotePrintingSupport; }
    CDvSessionChannel& GetChannel() { return m_channel; }
    CPDMemBlockArray& GetPublishBlocks() { return m_publishBlocks; }
    CPDMemBlockArray& GetRequestBlocks() { return m_requestBlocks; }
    CDvPageRef& GetLastAnnouncedPage() { return m_lastAnnounced; }
    CDvPageRef& GetLastRequestedPage() { return m_lastRequested; }
    IDvSharingApp* GetApp() const { return m_app; }
    void SetSharingHost(IDvSharingHost* host) { m_sharingHost = host; }
    void SetApp(IDvSharingApp* app) { m_app = app; }
    // The root of the application's sharing tree, told of participants.
    CPDNodeBase* GetRootNode() const { return m_root; }
    void SetRootNode(CPDNodeBase* root) { m_root = root; }

    DWORD GetSelfNodeData() const override { return m_enroll.ownNode; }
    DWORD GetEnrollID() const { return m_enroll.enrollId; }
    CDvEnrollParams& GetEnrollParams() { return m_enroll; }
    int GetSessionState() const { return m_sessionState; }
    bool IsRegistered() const { return m_registered != 0; }
    DWORD GetHostNode() const { return m_hostNode; }
    DWORD GetPresenterNode() const { return m_presenterNode; }
    void SetPresenterNode(DWORD node) { m_presenterNode = node; }
    DWORD GetFixedTarget() const { return m_fixedTarget; }
    DWORD GetReplyNode() const { return m_replyNode; }
    void SetReplyNode(DWORD node) { m_replyNode = node; }
    void SetHostNode(DWORD node) { m_hostNode = node; }
    int IsAwaiting() const { return m_awaiting; }
    // The document id a received activation named before the document existed.
    DWORD GetPendingActivation() const { return m_pendingActivation; }
    // A document switch ended with the document shown (null: none).
    void OnSwitchEnded(CPDDocBase* shown);
    // The document a received activation waits to show behind a switch under way (0: none).
    DWORD GetWaitingActivation() const { return m_waitingActivation.documentId; }
    // An event the view takes once it is done with the received data it applies: it ignores
    // events meanwhile.
    bool IsApplying() const { return m_applying > 0; }
    void DeferEvent(int code) { m_pendingEvent = code; }
    // The application's presenter flag; without one, the current document's.
    bool IsPresenting() const;
    void SetPresenting(bool on) { m_presenting = on; }
    void SetSilentParticipant(bool on) { m_silent = on ? 1 : 0; }
    void SetRegistrationCode(DWORD code) { m_registrationCode = code; }
    void SetPlayback(bool on) { m_channel.SetPlayback(on); }
    bool IsRecordingChannelOn() const override { return m_channel.IsStarted(); }
    bool AreBuildsOff() const override { return m_buildsOff != 0; }
    bool AreAnimationsAllowed() const override { return m_animationsOn != 0; }

    // Set from the presenter's messages: builds off for the session; animations allowed.
    BYTE m_buildsOff = 0;
    BYTE m_animationsOn = 1;

private:
    bool RegisterParticipant(DWORD kind);
    // A new data id from the engine; 0 when none.
    DWORD NewDataId();
    // Publishes the page's tables the participants lack and writes the table list of the
    // page into list; false when the page has no tables. recordCopies: the blocks ask the
    // engine for copies in the recording. *refused: a table got no data id from the engine.
    bool PublishPageTables(CPDDocument* document, const CPDPageHeader* header, WORD page, CPDMemArchive& list,
                           bool recordCopies, bool* refused = nullptr);
    // The page's object store message (action 6); false when the store is missing or empty.
    // The page message (marked for the session's encoding), the page header and the title.
    bool WritePageMessage(CPDDocument* document, CPDPageHeader* header, CPDPagePdu& message, const char* title,
                          CPDMemArchive& ar);
    bool WritePageStore(CPDDocument* document, WORD page, CPDMemArchive& ar);
    void DeleteQueued();
    // Writes the message in its latest form and queues it (pump now).
    // With a record kind (0 to 255) and the recording channel on, the same bytes also go
    // to the recording with the two values.
    bool Queue(CPDPduHeader& message, WORD priority, DWORD destination, const void* trailing = nullptr,
               int trailingSize = 0, int recordKind = -1, DWORD value1 = 0xFFFFFFFFu, DWORD value2 = 0xFFFFFFFFu);
    void Record(const CPDMemArchive& bytes, BYTE code, int kind, WORD priority, DWORD value1, DWORD value2,
                DWORD value3 = 0xFFFFFFFFu, DWORD value4 = 0xFFFFFFFFu, const char* text = nullptr);
    // The send steps of a pump run; false when an item was refused or could not go yet.
    void SendRun();
    // Whether the sender may send what only the host node (and the presenter) may.
    bool FromHostOrPresenter(DWORD sender) const;
    int Dispatch(BYTE code, CPDMemArchive& ar, int priority, DWORD sender, bool* shared);
    int OnDocumentMessage(CPDMemArchive& ar, DWORD sender, bool* shared);
    int OnDocumentActivated(const CPDDocumentPdu& message, CPDDocument* document, DWORD sender);
    int OnPageMessage(CPDMemArchive& ar, DWORD sender);
    int OnPageObjectMessage(CPDMemArchive& ar, int priority);
    int OnLooseObjectMessage(CPDMemArchive& ar, int priority);
    // After a received annotation change: snapshot reason and the main view repainted.
    void ShowReceivedMarks();
    int OnTableListMessage(CPDMemArchive& ar);
    int OnDocumentListMessage(CPDMemArchive& ar);
    int OnPageCommandMessage(CPDMemArchive& ar, DWORD sender);
    int OnAutoAdvanceMessage(CPDMemArchive& ar);
    int OnPointerMessage(CPDMemArchive& ar);
    int OnViewCommandMessage(CPDMemArchive& ar, DWORD sender);
    // The document's step sender and the module's animation sender follow the session.
    void UpdateStepSenders(bool on);
    int ReceiveObjectPdu(CPDMemArchive& ar, bool fromHost);
    int OnPresenterMessage(CPDMemArchive& ar, DWORD sender);
    int OnFaxMessageCode(BYTE code, CPDMemArchive& ar);
    void OnFaxData(BYTE* data, int size, DWORD kind, DWORD value, const std::string& text);
    void ToFaxWindow(DWORD id, const void* data, DWORD size);
    // Shows the page clamped to the document's pages; the page shown.
    int ShowPage(CPDDocument* document, int page, bool record = false);

    IDvSharingApp* m_app;
    CPDNodeBase* m_root = nullptr;
    int m_pumpDepth = 0;
    CPDPtrArray m_queues[4];
    CPDPtrArray m_participants;
    DWORD m_registrationCode = kDvDefaultRegistrationCode;
    DWORD m_hostNode = kDvNoHostNode;
    DWORD m_presenterNode = 0;
    DWORD m_replyNode = 0;
    DWORD m_remotePrintingSupport = 1;
    int m_pendingEvent = 0;
    CPDDWordArray m_awaitedNodes;
    int m_awaiting = 0;
    int m_silent = 0;
    int m_registered = 0;
    int m_sessionState = 0;
    CDvEnrollParams m_enroll;
    IArmNodeController* m_controller = nullptr;
    BYTE m_viewCommandSeen = 0;
    CDvArmLoader m_loader;
    CPDMemBlockArray m_publishBlocks;
    CPDMemBlockArray m_requestBlocks;
    CDvPageRef m_lastAnnounced;
    CDvPageRef m_lastRequested;
    CDvSessionChannel m_channel;
    DWORD m_fixedTarget = kDvFixedTarget;
    IDvSharingHost* m_sharingHost = nullptr;
    int m_beeps = 0;
    bool m_enginePumping = false;
    // Pages with data that got no data id yet (the engine had none to give): published
    // again by the next pump.
    struct CDvUnsentPage {
        DWORD documentId;
        WORD page;
        DWORD destination;
        bool operator==(const CDvUnsentPage&) const = default;
    };
    std::vector<CDvUnsentPage> m_unsentPages;
    bool m_sendingUnsent = false;
    // The presenter's go-to-page for a page still kept back: the pump sends it once the page
    // has gone, else the receivers, lacking the page, would stay on the one before.
    struct CDvHeldShow {
        DWORD documentId;
        WORD page;
        DWORD destination;
        WORD priority;
        std::vector<BYTE> bytes;
    };
    std::vector<CDvHeldShow> m_heldShows;
    bool IsPageKeptBack(DWORD documentId, WORD page, DWORD destination) const;
    // Pages the recording lacks for want of a data id: recorded by the pump once the ids are
    // there (a replay would show them blank for good); mode as the last attempt had it.
    struct CDvUnrecordedPage {
        DWORD documentId;
        int page;
        int mode;
    };
    std::vector<CDvUnrecordedPage> m_unrecordedPages;
    bool IsPageUnrecorded(DWORD documentId, int page) const;
    // The page-shown record of the last turn to such a page: recorded after the page.
    struct CDvHeldPageRecord {
        DWORD documentId;
        int page;
        bool announce;
    };
    std::optional<CDvHeldPageRecord> m_heldPageRecord;
    // Records the pages the recording lacks, then the held page-shown record once its page
    // is recorded.
    void RecordUnrecordedPages(const std::optional<CDvHeldPageRecord>& held);
    HWND m_wakeWindow = nullptr;
    UINT m_wakeMessage = 0;
    // Set while a wake is posted and not yet pumped: the engine's arrivals post one.
    std::atomic<bool> m_wakePosted{false};
    static void WakeFromEngine(void* view);
    // Has the engine wake the pump (or stop) for the controller held.
    void UpdateWake(bool on);
    DWORD m_pageStepMarker = 0;
    DWORD m_pendingActivation = 0;
    // A received activation left waiting behind a switch under way: what it asks of its page
    // is done when that switch shows it.
    struct WaitingActivation {
        DWORD documentId = 0;
        bool applyEntries = false;
        bool fromHost = false;
    } m_waitingActivation;
    // The documents shared with the session, in the order they were.
    std::vector<DWORD> m_sharedDocuments;
    std::string m_faxFolder;
    std::function<CPDDocBase*(const std::string&)> m_faxOpener;
    // Without an application or a document: what a test sets.
    bool m_presenting = false;
    bool m_stepSending = false;
};

// Makes an application's sharing view, root and application the module's sharing
// globals while it works, so that several viewers can live in one process; restores the
// previous ones after.
class CDvSharingScope {
public:
    explicit CDvSharingScope(CDvRemoteView* view);
    ~CDvSharingScope();
    CDvSharingScope(const CDvSharingScope&) = delete;
    CDvSharingScope& operator=(const CDvSharingScope&) = delete;

private:
    IDvSharingApp* m_app;
    CDvRemoteView* m_view;
    CPDNodeBase* m_root;
};
