// The root class of the viewer's objects.
#include "pd_base.h"

#include "archive.h"
#include "record_document.h"

bool CPDBase::RouteEvent(int, int) {
    return false;
}

bool CPDBase::OnEvent(int, int) {
    return false;
}

void CPDBase::Draw(HDC*, int) {}

int CPDBase::GetDataSize() {
    return 0;
}

void CPDBase::GetBoundRect(RECT*) {}

bool CPDBase::ReadExtraBytes(CPDArchive& ar, IPDRecordDocument* doc, int n) {
    // Reset first, so that an early return leaves no id from an earlier read behind.
    m_extraId = kPDNoExtraBytes;
    // A count from the bytes never reaches past what the archive holds.
    int available = PDRemainingBytes(ar);
    if (n > available) {
        n = available;
    }
    // Nothing to keep counts as success, not as a failed read.
    if (n <= 0) {
        return true;
    }
    int start = ar.GetPosition();
    IPDExtraStore* store = doc ? doc->GetExtraStore() : nullptr;
    if (store) {
        int id = store->AddRecord(ar, n);
        m_extraId = id < 0 ? kPDNoExtraBytes : id;
    }
    // The seek is absolute: from position 100 with n = 12 the archive ends at 112, however much
    // AddRecord consumed and even with no store at all.
    ar.Seek(kPDSeekBegin, start + n);
    return true;
}

bool CPDBase::WriteExtraBytes(CPDArchive& ar, IPDRecordDocument* doc) {
    if (m_extraId == kPDNoExtraBytes || !doc) {
        return false;
    }
    IPDExtraStore* store = doc->GetExtraStore();
    if (!store) {
        return false;
    }
    DWORD size = 0;
    const BYTE* bytes = store->GetRecord(m_extraId, &size);
    // Write takes an int, so a larger length would turn negative in the cast below.
    if (!bytes || size == 0 || size > 0x7FFFFFFF) {
        return false;
    }
    ar.Write(bytes, static_cast<int>(size));
    return true;
}
