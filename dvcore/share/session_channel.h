// The recording channel of the sharing view: while it is started, what the viewer sends
// is mirrored into the meeting's recording; starting and stopping reset the documents'
// sent and published marks so that the recording gets everything again.
#pragma once

#include <windows.h>

class CDvApp;
class CDvRemoteView;

inline constexpr DWORD kDvChannelAllPages = 1;
inline constexpr DWORD kDvChannelPublishPages = 0x10;
inline constexpr DWORD kDvChannelRefuseDataIds = 0x20;
inline constexpr DWORD kDvChannelDefaultFlags = kDvChannelAllPages | kDvChannelPublishPages;

class CDvSessionChannel {
public:
    virtual ~CDvSessionChannel() = default;

    // Clears the sent and published marks of every document of the application and, in
    // a session, announces the active document.
    void Start(int value, CDvRemoteView* view, CDvApp* app);
    // Marks every document not sent and published, then stops.
    void StopAndPublish(int value, CDvRemoteView* view, CDvApp* app);
    void Stop();
    // False unless started with a view and an application; true (nothing sent) without an
    // active document or when the viewer is not presenting.
    bool SendActiveDocument(int value, CDvRemoteView* view, CDvApp* app);
    bool NoteDataId(DWORD) const { return (m_flags & kDvChannelRefuseDataIds) == 0; }

    bool IsStarted() const { return m_started != 0; }
    bool IsPlayback() const { return m_playback != 0; }
    void SetPlayback(bool on) { m_playback = on ? 1 : 0; }
    int GetRecordedDocument() const { return m_recordedDocument; }
    void SetRecordedDocument(int id) { m_recordedDocument = id; }
    DWORD GetFlags() const { return m_flags; }
    void SetFlags(DWORD flags) { m_flags = flags; }
    int GetChannelValue() const { return m_channelValue; }
    CDvRemoteView* GetView() const { return m_view; }

private:
    void MarkDocuments(CDvApp* app, bool sent, bool published);

    int m_recordedDocument = -1;
    DWORD m_flags = kDvChannelDefaultFlags;
    CDvRemoteView* m_view = nullptr;
    BYTE m_playback = 0;
    BYTE m_started = 0;
    int m_channelValue = -1;
};
