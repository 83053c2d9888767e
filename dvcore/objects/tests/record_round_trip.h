// Writing page objects and reading them back through the factory, for the shape tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../../model/tests/test_document.h"
#include "object_factory.h"
#include "page_object.h"

inline Bytes WriteRecord(CPDObject& object, BYTE mode) {
    CPDMemArchive out;
    EXPECT_TRUE(object.Write(out, mode));
    return ArchiveBytes(out);
}

// The object the factory makes for the bytes, read whole; null when the read fails.
inline std::unique_ptr<CPDObject> ReadRecord(const Bytes& bytes, CPDDocBase* doc, BYTE mode) {
    BytesArchive ar(bytes);
    std::unique_ptr<CPDObject> object(ReadObject(ar, doc, mode));
    if (!object || !object->Read(ar, mode)) {
        return nullptr;
    }
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
    return object;
}

template <typename T>
std::unique_ptr<T> ReadAs(const Bytes& bytes, CPDDocBase* doc, BYTE mode) {
    std::unique_ptr<CPDObject> object = ReadRecord(bytes, doc, mode);
    T* typed = dynamic_cast<T*>(object.get());
    if (!typed) {
        return nullptr;
    }
    object.release();
    return std::unique_ptr<T>(typed);
}

// Body bytes behind a latest-form header (its first byte is its length).
inline Bytes LatestBody(const Bytes& record) {
    return Bytes(record.begin() + record[0], record.end());
}
