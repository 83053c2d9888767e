// The recording file that the stand-in modules serve, and the conference records of its
// reader. All integers are least significant byte first.
//
// Recording file:
//   8 bytes   "ORVREC2\n"
//   u32       start of the recording, seconds since 1970 (the provider's answer to Query)
//   u32       number of blocks
//   per block u32 length, then one provider data block as the engine reads it; the
//             provider hands the blocks over in order once the engine has had time to load
//             its sessions after the join.
//   u32       CRC-32 (as zlib computes it) of every byte before it: a file damaged on its way
//             is refused, as a provider refuses a recording it cannot serve whole (the
//             engine and the plug-ins pass over records they cannot read without a word).
// Files of "ORVREC1\n" are the same without the CRC-32.
//
// Conference records (what the recording reader is fed from the conference data, session
// type 100): steps of an 8-bit code and a u32 argument; codes 1 and 6 are followed by a
// text of an 8-bit length:
//   1 conference parameters (argument: conference id; text: its name)
//   2 user joined, 3 user left (argument: user id)
//   4 session started, 5 session ended (argument: session type)
//   6 user (argument: user id; text: the user's name)
//   7 record version (argument: the version times ten)
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "rvpmods/provider_modules.h"

struct RVPRecording {
    DWORD startTime = 0;
    std::vector<std::vector<BYTE>> blocks;
};

constexpr char kRVPRecordingMagic[] = "ORVREC2\n";
constexpr char kRVPRecordingMagicUnchecked[] = "ORVREC1\n";

// False (with the reason) for a file that cannot be read, does not hold whole blocks or whose
// CRC-32 does not match its bytes.
bool RVPReadRecording(const std::vector<BYTE>& bytes, RVPRecording& out, std::string& error);
bool RVPLoadRecording(const char* path, RVPRecording& out, std::string& error);
std::vector<BYTE> RVPWriteRecording(const RVPRecording& recording);

enum RVPConferenceStep : BYTE {
    kRVPStepParams = 1,
    kRVPStepUserJoined = 2,
    kRVPStepUserLeft = 3,
    kRVPStepSessionStarted = 4,
    kRVPStepSessionEnded = 5,
    kRVPStepUser = 6,
    kRVPStepVersion = 7,
};

// Plays conference records to the reader's sink; false at the first step that is cut
// short or unknown (the steps before it are played).
bool RVPPlayConference(const BYTE* data, DWORD length, IRVPArmReaderSink& sink);
