// Records wrapped for the sharing layer: an object's record encoded by the session's codec
// and carried in an encoded record. The codec belongs to the sharing layer and the encoded
// record's class to the page objects; both are named here at start-up.
#pragma once

#include <windows.h>

class CPDArchive;
class CPDDocBase;
class CPDObject;

struct PDRecordCodec {
    // Each gives a buffer released through release; false when it cannot.
    bool (*encode)(const void* data, int size, void** out, int* outSize) = nullptr;
    bool (*decode)(const void* data, int size, void** out, int* outSize) = nullptr;
    void (*release)(void* buffer) = nullptr;
};
// Null takes the codec back; without one every record is written plainly.
void PDSetRecordCodec(const PDRecordCodec* codec);
const PDRecordCodec* PDGetRecordCodec();

// Writes the object as an encoded record of the encoded bytes.
using PDEncodedRecordWriter = bool (*)(CPDArchive& ar, CPDObject& object, const void* encoded, int size, BYTE mode);
// Reads an encoded record and makes the object it carries, bound to the document; null
// when there is none to make.
using PDEncodedRecordReader = CPDObject* (*)(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
void PDSetEncodedRecordClass(PDEncodedRecordWriter writer, PDEncodedRecordReader reader);
PDEncodedRecordReader PDGetEncodedRecordReader();
