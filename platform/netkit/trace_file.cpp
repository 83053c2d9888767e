/*
 * Turns trace records into text lines and appends them to a file under one mutex. WriteTrace
 * renders the record, counts it, writes it if a file is open and keeps the line for GetLastLine.
 * OrvTraceFileMMP holds the shared instance, which it opens from the environment on first use;
 * Open can later point it at another file.
 */
#include "trace_file.h"

#include <cinttypes>
#include <cstdlib>

#include "netkit/trace_formator.h"

namespace {

// The level, a tab, then the fields parted by spaces: level 2 with the text abc and the number 5
// gives 2, tab, abc 5. A null text adds nothing but its separator.
std::string RenderRecord(BYTE level, const COrvTraceFormator& record) {
    std::string line = std::to_string(level);
    char hex[24];
    for (WORD i = 0; i < record.GetCount(); ++i) {
        line += i == 0 ? '\t' : ' ';
        ULONG_PTR value = record.GetValue(i);
        switch (record.GetFieldType(i)) {
        case COrvTraceFormator::kInteger:
            line += std::to_string(value);
            break;
        case COrvTraceFormator::kText:
            if (value)
                line += reinterpret_cast<const char*>(value);
            break;
        case COrvTraceFormator::kBinary: {
            const auto* bytes = reinterpret_cast<const unsigned char*>(value);
            for (DWORD b = 0; bytes && b < record.GetFieldLength(i); ++b) {
                std::snprintf(hex, sizeof hex, "%02x", bytes[b]);
                line += hex;
            }
            break;
        }
        default:
            break;
        }
    }
    return line;
}

}  // namespace

COrvTraceFile::~COrvTraceFile() { Close(); }

bool COrvTraceFile::Open(const char* path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = path ? std::fopen(path, "a") : nullptr;
    return m_file != nullptr;
}

void COrvTraceFile::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool COrvTraceFile::IsOpen() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file != nullptr;
}

void COrvTraceFile::WriteTrace(DWORD, BYTE level, BYTE, const COrvTraceFormator& record) {
    // Rendered before the lock is taken, which keeps the formatting out of the time other threads
    // wait.
    std::string line = RenderRecord(level, record);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_records;
    if (m_file) {
        std::fputs(line.c_str(), m_file);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }
    m_lastLine = std::move(line);
}

DWORD COrvTraceFile::GetRecordCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

std::string COrvTraceFile::GetLastLine() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastLine;
}

COrvTraceFile& OrvTraceFileMMP() {
    static COrvTraceFile file;
    // A static initialiser runs once, even with several threads calling, so the variable is not
    // read again and a later Open by a host stands.
    static const bool named = [] {
        const char* path = std::getenv(kNetkitTraceFileVariable);
        return path && *path && file.Open(path);
    }();
    (void)named;
    return file;
}
