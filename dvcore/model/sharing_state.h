// What a document asks of its sharing view during a slide show; the sharing view answers.
#pragma once

#include <windows.h>

class IPDSharingState {
public:
    virtual ~IPDSharingState() = default;
    // Composite builds are off for the session: pages show every build finished.
    virtual bool AreBuildsOff() const = 0;
    // The session lets pages animate.
    virtual bool AreAnimationsAllowed() const = 0;
    // The session is being recorded: a leaving document's data stays with the session, and
    // the fit the document was recorded with stays as its pages arrive.
    virtual bool IsRecordingChannelOn() const { return false; }
    // The session lets go of the document's data, then forgets it.
    virtual int ReleaseDocumentData(DWORD) { return 1; }
    virtual int RemoveDocumentData(DWORD) { return 1; }
};
