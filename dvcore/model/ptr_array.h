// The viewer's growable array of pointers and its sister classes.
#pragma once

#include <windows.h>

#include "grow_array.h"

class CPDBase;
class CPDMemBlock;
class CPDObject;
class CPDObjectTable;

inline constexpr int kPDArrayGrowStep = 16;

// Each sister class exists so that its element type and destructor are its own.
template <typename T>
class CPDArrayOf : public CPDGrowArray<T, kPDArrayGrowStep> {
public:
    CPDArrayOf() = default;
    CPDArrayOf(const CPDArrayOf&) = default;
    CPDArrayOf& operator=(const CPDArrayOf&) = default;
    virtual ~CPDArrayOf() = default;
};

class CPDPtrArray : public CPDArrayOf<void*> {};
class CPDDWordArray : public CPDArrayOf<DWORD> {};
class CPDMemBlockArray : public CPDArrayOf<CPDMemBlock*> {};
class CPDTableIdArray : public CPDArrayOf<DWORD> {};
class CPDItemArray : public CPDArrayOf<void*> {};
class CPDPointArray : public CPDArrayOf<DWORD> {};
class CDvViewHandlerArray : public CPDArrayOf<CPDBase*> {};
class CPDPageValueArray : public CPDArrayOf<CPDObject*> {};
class CPDObjectTableArray : public CPDArrayOf<CPDObjectTable*> {};

// 16-bit values.
class CPDWordArray : public CPDGrowArray<WORD, kPDArrayGrowStep> {
public:
    void Assign(const CPDWordArray& other) { Copy(other); }
};

// One page's entry in the document tree.
struct PDNodeEntry {
    DWORD values[4];
};

// Callers write the entry at GetSize() after a successful Grow and then count it.
class CPDNodeEntryArray : public CPDGrowArray<PDNodeEntry, kPDArrayGrowStep> {
public:
    virtual ~CPDNodeEntryArray() = default;
    // Counts the entry written at the old count; false when Grow made no room for it.
    bool CommitEntry() {
        if (m_count >= m_capacity) {
            return false;
        }
        ++m_count;
        return true;
    }
};
