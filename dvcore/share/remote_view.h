// The sharing session view: connects the viewer to the meeting's conference through the
// engine's node controller, enrols, joins, attaches and registers the local participant,
// and offers the session's data encoding to the rest of the viewer.
#pragma once

#include <windows.h>

#include <arm_node_controller.h>

#include <string>

#include "../app/view_base.h"
#include "../model/ptr_array.h"
#include "../model/sharing_state.h"
#include "session_channel.h"

class CDvApp;
class CPDClientInfo;
class CPDDocument;
class CPDDocumentPdu;
class CPDPagePdu;
class CPDPduHeader;
class CPDNodeBase;

inline constexpr char kPDArmModuleName[] = "MBCARMCL.DLL";
inline constexpr char kPDArmFactoryName[] = "MBGetArmNodeController";
inline constexpr char kPDSessionProperty[] = "c_session_id";
inline constexpr int kPDArmPathMax = 255;

inline constexpr DWORD kDvNoHostNode = 0xFFFF;
inline constexpr DWORD kDvFixedTarget = 0xFFFF;
inline constexpr DWORD kDvDefaultRegistrationCode = 6;
// Host call-out of a session state change: (0, 202, state, 0).
inline constexpr int kDvHostSessionState = 202;
// Application events.
inline constexpr int kDvEventSessionReady = 10307;
inline constexpr int kDvEventTrafficIn = 10131;
inline constexpr int kDvEventTrafficOut = 10132;
inline constexpr int kDvEventSessionEnded = 10308;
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
// A page of a document: the one whose data was last announced or requested.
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

private:
    HMODULE m_module = nullptr;
    std::string m_path;
};

class CDvRemoteView : public CDvViewBase,
                      public IArmEnrollSink,
                      public IArmConferenceSink,
                      public IArmAttachSink,
                      public IArmSharedDataSink,
                      public IPDSharingState {
public:
    explicit CDvRemoteView(CDvApp* app);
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

    // 1 without a node controller, 0 while under way or done, else the engine's code.
    int Enroll(DWORD controllerKey, WORD conferenceId, DWORD conferenceKey, DWORD enrollId,
               const char* conferenceName);
    bool SetNodeController(IArmNodeController* controller);
    void SetSessionState(int state);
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
    int SharedDataReceived(uint32_t, uint32_t, MBMEMHANDLE, uint32_t) override { return 0; }

    virtual void OnSharingData(int priority, const void* data, DWORD size, DWORD sender);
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

    // Participants of the session other than this viewer.
    int FindParticipant(DWORD node) const;
    CPDClientInfo* GetParticipant(DWORD node) const;
    int GetLastParticipantIndex() const;
    int GetParticipantCount() const { return m_participants.GetSize(); }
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
    CDvApp* GetApp() const { return m_app; }
    void SetApp(CDvApp* app) { m_app = app; }
    // The root of the application's sharing tree, told of participants.
    CPDNodeBase* GetRootNode() const { return m_root; }
    void SetRootNode(CPDNodeBase* root) { m_root = root; }

    DWORD GetSelfNodeData() const { return m_enroll.ownNode; }
    DWORD GetEnrollID() const { return m_enroll.enrollId; }
    CDvEnrollParams& GetEnrollParams() { return m_enroll; }
    int GetSessionState() const { return m_sessionState; }
    bool IsRegistered() const { return m_registered != 0; }
    DWORD GetHostNode() const { return m_hostNode; }
    DWORD GetPresenterNode() const { return m_presenterNode; }
    void SetPresenterNode(DWORD node) { m_presenterNode = node; }
    DWORD GetFixedTarget() const { return m_fixedTarget; }
    // The application's presenter flag; without one, the current document's.
    bool IsPresenting() const;
    void SetPresenting(bool on) { m_presenting = on; }
    void SetSilentParticipant(bool on) { m_silent = on ? 1 : 0; }
    void SetRegistrationCode(DWORD code) { m_registrationCode = code; }
    void SetPlayback(bool on) { m_channel.SetPlayback(on); }
    bool IsRecordingChannelOn() const { return m_channel.IsStarted(); }
    bool AreBuildsOff() const override { return m_buildsOff != 0; }
    bool AreAnimationsAllowed() const override { return m_animationsOn != 0; }

    // Set from the presenter's messages: builds off for the session; animations allowed.
    BYTE m_buildsOff = 0;
    BYTE m_animationsOn = 1;

private:
    bool RegisterParticipant(DWORD kind);
    void DeleteQueued();
    // Sends a message to one node at once; false when the engine refused it.
    bool SendNow(CPDPduHeader& message, DWORD target);

    CDvApp* m_app;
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
    // Without an application or a document: what a test sets.
    bool m_presenting = false;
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
    CDvApp* m_app;
    CDvRemoteView* m_view;
    CPDNodeBase* m_root;
};
