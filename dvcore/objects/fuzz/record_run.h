// Reading and writing a run of page records for the fuzz targets of this folder.
#pragma once

#include <memory>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "archive.h"
#include "object_factory.h"
#include "page_object.h"

inline std::vector<BYTE> WriteRecordRun(const std::vector<std::unique_ptr<CPDObject>>& objects, BYTE mode) {
    CPDMemArchive out;
    for (const auto& object : objects) {
        FuzzCheck(object->Write(out, mode));
    }
    return std::vector<BYTE>(out.GetData(), out.GetData() + out.GetLength());
}

// Reads at most limit records until one fails or is not taken; the objects read, in order.
template <typename TakeFn>
std::vector<std::unique_ptr<CPDObject>> ReadRecordRun(BYTE* data, int length, CPDDocBase* doc, BYTE mode, int limit,
                                                      TakeFn take) {
    std::vector<std::unique_ptr<CPDObject>> objects;
    CPDMemArchive ar(data, length, false);
    for (int i = 0; i < limit && PDRemainingBytes(ar) > 0; ++i) {
        std::unique_ptr<CPDObject> object(ReadObject(ar, doc, mode));
        if (!object || !take(object->GetType()) || !object->Read(ar, mode)) {
            break;
        }
        FuzzCheck(ar.GetPosition() <= length);
        objects.push_back(std::move(object));
    }
    return objects;
}
