// Reading and writing single page-object records in tests.
#pragma once

#include <memory>

#include "../../model/tests/test_document.h"
#include "object_factory.h"
#include "page_object.h"

// Reads one record through the factory as a document of that version reads it; null when
// the object refuses it.
inline std::unique_ptr<CPDObject> ReadRecord(const Bytes& bytes, CPDDocBase* doc, BYTE mode = kPDModeByDocument) {
    BytesArchive ar(bytes);
    std::unique_ptr<CPDObject> object(ReadObject(ar, doc, mode));
    if (!object || !object->Read(ar, mode) || ar.GetPosition() != static_cast<int>(bytes.size())) {
        return nullptr;
    }
    return object;
}

inline Bytes WriteRecord(CPDObject& object, BYTE mode = kPDModeByDocument) {
    CPDMemArchive out;
    if (!object.Write(out, mode)) {
        return {};
    }
    return ArchiveBytes(out);
}

template <typename T>
T* As(const std::unique_ptr<CPDObject>& object) {
    return dynamic_cast<T*>(object.get());
}
