// Writing page objects and reading them back through the factory, for the shape tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../../model/tests/test_document.h"
#include "object_factory.h"
#include "page_object.h"
#include "record_test_support.h"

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
