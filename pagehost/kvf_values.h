#pragma once
// Copies and frees of the texts and blobs that travel in the contract's value records.
#include "kvf_component.h"

// A new block of strlen + 1 bytes holding the text; false without a text or memory.
bool PDStrDup(char** out, const char* text);
// Frees a record's text or blob and clears the whole record.
void PDFreeKVFValue(KVFValue* value);
