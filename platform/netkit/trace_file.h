// COrvTraceFile: the framework's trace file, one record per trace line.
#pragma once

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

class COrvTraceFormator;

class COrvTraceFile {
public:
    COrvTraceFile() = default;
    ~COrvTraceFile();
    COrvTraceFile(const COrvTraceFile&) = delete;
    COrvTraceFile& operator=(const COrvTraceFile&) = delete;

    // Appends later records to the file as text lines; false when it cannot be opened.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const;

    void WriteTrace(DWORD module, BYTE level, BYTE category, const COrvTraceFormator& record);

    // Records handed over since start; the last one rendered as text.
    DWORD GetRecordCount() const;
    std::string GetLastLine() const;

private:
    mutable std::mutex m_mutex;
    FILE* m_file = nullptr;
    DWORD m_records = 0;
    std::string m_lastLine;
};

// The setting that names the file the streaming and audio traces go to: read once, when the
// first trace line is handed over; without it the framework's file stays closed until a host
// opens it, and records are only counted.
constexpr const char kNetkitTraceFileVariable[] = "ORV_NETKIT_TRACE_FILE";

COrvTraceFile& OrvTraceFileMMP();
#define g_orv_tracefile_MMP (OrvTraceFileMMP())
