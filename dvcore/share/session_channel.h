// The recording channel of the sharing view: while it is started, what the viewer sends
// is mirrored into the meeting's recording; starting and stopping reset the documents'
// sent and published marks so that the recording gets everything again.
#pragma once

#include <windows.h>

#include <string>

class IDvSharingApp;
class CDvRemoteView;

inline constexpr DWORD kDvChannelAllPages = 1;
inline constexpr DWORD kDvChannelPublishPages = 0x10;
inline constexpr DWORD kDvChannelRefuseDataIds = 0x20;
inline constexpr DWORD kDvChannelDefaultFlags = kDvChannelAllPages | kDvChannelPublishPages;

class CPDArchive;

// A sent message as the meeting's recording keeps it: a small typed header around its bytes.
struct CPDShareRecord {
    // Writes the record and its length; false (archive back at its start) when it cannot.
    bool Write(CPDArchive& ar);

    DWORD m_length = 0;
    BYTE m_kind = 0;
    std::string m_text;
    BYTE m_code = 0;
    BYTE m_flags = 0;
    DWORD m_values[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Referenced, not owned.
    const BYTE* m_data = nullptr;
    int m_size = 0;
};

class CDvSessionChannel {
public:
    virtual ~CDvSessionChannel() = default;

    // Clears the sent and published marks of every document of the application and, in
    // a session, announces the active document.
    void Start(int value, CDvRemoteView* view, IDvSharingApp* app);
    // Marks every document not sent and published, then stops.
    void StopAndPublish(int value, CDvRemoteView* view, IDvSharingApp* app);
    void Stop();
    // False unless started with a view and an application; true (nothing sent) without an
    // active document or when the viewer is not presenting.
    bool SendActiveDocument(int value, CDvRemoteView* view, IDvSharingApp* app);
    // Sends the record through the engine to the recording; false without a view, a
    // controller, or when the engine refuses. Send ignores the result.
    bool SendRecord(CPDShareRecord& record, int priority);
    bool Send(CPDShareRecord& record, int priority) {
        SendRecord(record, priority);
        return true;
    }
    // Tells the engine that the next shared block is to be recorded.
    bool MarkSharedDataRecorded();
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
    void MarkDocuments(IDvSharingApp* app, bool sent, bool published);

    int m_recordedDocument = -1;
    DWORD m_flags = kDvChannelDefaultFlags;
    CDvRemoteView* m_view = nullptr;
    BYTE m_playback = 0;
    BYTE m_started = 0;
    int m_channelValue = -1;
};
