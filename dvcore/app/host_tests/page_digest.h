// A digest of what a document holds of a page, for host tests that compare a shared page on
// both sides: the page's objects (the body of its block), whatever the header says of where
// the page sits in its file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/memory_block.h"
#include "../model/page_header.h"

// FNV-1a of the body bytes and their count; "none" when the page has no block to read.
inline std::string PageBodyDigest(CPDDocument* document, int page) {
    std::unique_ptr<CPDMemBlock> block(document ? document->ReadPageBlock(page) : nullptr);
    const int size = block ? block->GetSize() : 0;
    if (size <= 0) {
        return "none";
    }
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (block->Read(0, bytes.data(), size) != size) {
        return "none";
    }
    CPDMemArchive ar;
    ar.Write(bytes.data(), size);
    ar.Seek(kPDSeekBegin, 0);
    CPDPageHeader header;
    if (!header.Read(ar, document, kPDModeByDocument) || header.m_bodyOffset < 0 ||
        int64_t{header.m_bodyOffset} + header.m_bodySize > size) {
        return "bad";
    }
    uint64_t hash = 14695981039346656037ull;
    for (DWORD i = 0; i < header.m_bodySize; ++i) {
        hash = (hash ^ bytes[static_cast<size_t>(header.m_bodyOffset) + i]) * 1099511628211ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%016llx/%lu", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long>(header.m_bodySize));
    return text;
}
