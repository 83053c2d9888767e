// Records that an internal event hands over. The event's parameter is 32 bits wide and cannot
// carry an address here, so the sender registers the record for the length of its call and
// passes the record's key; the receiver resolves the key while the call runs.
#pragma once

#include <windows.h>

// What a key stands for: a receiver only takes a record of the kind it expects.
enum class CDvRecordKind : int {
    View = 1,
    Document = 2,
    Layout = 3,
    // A 32-bit value the receiver answers into.
    Value = 4,
};

// The layout event's record: the document to lay out and the fit mode to lay it out by.
struct CDvLayoutRecord {
    DWORD documentId = 0;
    int fitMode = 0;
};

// Registers the record on construction and forgets it on destruction (scoped to the sending
// call). Records are kept per thread: events run on the thread that sends them.
class CDvEventRecord {
public:
    CDvEventRecord(CDvRecordKind kind, void* record);
    ~CDvEventRecord();
    CDvEventRecord(const CDvEventRecord&) = delete;
    CDvEventRecord& operator=(const CDvEventRecord&) = delete;
    // The event parameter that names the record; 0 for a null record.
    int Key() const { return m_key; }

private:
    int m_key = 0;
};

// The record the parameter names when it is a live key of that kind; null otherwise.
void* CDvResolveEventRecord(int param, CDvRecordKind kind);
template <typename T>
T* CDvEventRecordOf(int param, CDvRecordKind kind) {
    return static_cast<T*>(CDvResolveEventRecord(param, kind));
}
