#pragma once
// The most-recent-first list of ten addresses that users confirmed, one list per content
// type of rich-media object, in the registry.
#include <windows.h>

#include <string>

inline constexpr int kKVFHistoryEntries = 10;
inline constexpr int kKVFWebPageContentType = 5;

// The key under HKEY_CURRENT_USER for a content type; null for types without one.
const char* KVFHistoryKey(int contentType);
// Entry 1 to 10 of an open key: at most 259 characters, also from a longer value or one
// without a terminator; empty when missing.
std::string ReadHistoryEntry(HKEY key, int index);
bool WriteHistoryEntry(int contentType, int index, const char* text);
// Puts the trimmed text first; 0 for an empty text, else 1.
int AddToAddressHistory(int contentType, const char* text);
// The combo box's list becomes the type's entries, trimmed, without empty ones.
void FillAddressCombo(int contentType, HWND combo);
