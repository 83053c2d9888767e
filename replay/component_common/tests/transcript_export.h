// A host that keeps what a plug-in's transcript export hands it, and a check of the exported
// XML by an independent reader (xmllint).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "rvp_interfaces.h"

class TranscriptHost : public IRVPCCHost {
public:
    int OnDataRequest(DWORD, const RVPDataRequest*) override { return 1; }
    int OnExport(DWORD kind, DWORD length, const BYTE* data) override {
        kinds.push_back(kind);
        text.assign(reinterpret_cast<const char*>(data), length);
        return answer;
    }
    std::vector<DWORD> kinds;
    std::string text;
    // What the export is answered: 0 refuses it.
    int answer = 1;
};

inline bool TranscriptXmlWellFormed(const std::string& text) {
    char path[] = "/tmp/replay_transcript_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    const int status = std::system((std::string("xmllint --noout ") + path + " 2>/dev/null").c_str());
    std::remove(path);
    return status == 0;
}
