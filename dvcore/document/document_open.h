// The hand-over of a document between two viewer instances without a document file: a
// blob with the file header and the text field records, and the two working files by path.
#pragma once

#include <windows.h>

class CPDDocument;

// Bytes of one text field record in the blob.
inline constexpr int kPDTextFieldRecordBytes = 11;

// length: the buffer's capacity in, the bytes written out. Both paths hold MAX_PATH
// characters. A blob larger than the buffer fails and the document keeps its files.
bool SaveToDataFiles(CPDDocument& doc, void* buffer, unsigned* length, char* pageDataPath, char* resourcePath);
bool LoadFromDataFile(CPDDocument& doc, const void* blob, int blobLength, const char* pageDataPath,
                      const char* resourcePath);
// The refresh of a single-page document.
bool LoadFromDataFileEx(CPDDocument& doc, const void* blob, int blobLength, const char* pageDataPath,
                        const char* resourcePath);
// The blob's text field records (the places an import recorded for the meeting's texts) as
// the document's list; false when the blob holds no header.
bool ReadDataFileTextFields(CPDDocument& doc, const void* blob, int blobLength);
