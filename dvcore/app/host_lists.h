// Texts the host hands the viewer: path lists and the enrolment text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kDvEnrollTextSize = 256;

// Reads a little-endian list {u32 count, count x {u32 length, length bytes}} from exactly
// size bytes; a path ends at its first zero byte. False (paths empty) when an entry does
// not fit or the list is empty.
bool PDParsePathList(const unsigned char* data, size_t size, std::vector<std::string>& paths);

// Joins the three texts, each preceded by a byte of value 1, into out[kDvEnrollTextSize],
// cut where it would not fit and always terminated. Null texts count as empty.
void PDJoinEnrollText(const char* first, const char* second, const char* third, char* out);

// The text of data when it is exactly length bytes without a zero byte (length 0: a
// terminated text of fewer than limit bytes); false otherwise. Reads no byte past length.
bool PDTextOfLength(const unsigned char* data, size_t length, size_t limit, std::string& text);

// A path sent in size bytes that need not be terminated: the text before the first zero
// byte. False when it is empty or not shorter than limit.
bool PDCapturePath(const unsigned char* data, size_t size, size_t limit, std::string& path);

// True when path names an entry inside the folder (with or without its final separator),
// by name alone: no "." or ".." part, either separator.
bool PDIsInsideFolder(const std::string& path, const std::string& folder);

// The host's known document files: {u32 count, count x {u32 name length, name, u32 folder
// length, folder}}, each path made of the folder, a backslash and the name. False (paths
// empty) when a field runs past the data or a path is longer than pathMax; a count of 0
// is an empty list.
bool PDParseKnownFiles(const unsigned char* data, size_t size, size_t pathMax, std::vector<std::string>& paths);

// Bytes of a document file's start that its check reads: magic, version, header size and
// stored length.
inline constexpr size_t kPDDocumentHeadBytes = 11;
// The check of a document file's first read bytes against its whole length: 0 good, 1 not
// a document, 2 too new, 3 damaged.
int PDCheckDocumentHead(const unsigned char* head, size_t read, uint32_t total);
