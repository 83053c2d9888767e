// A doubly linked list of pointers whose nodes come from blocks and are recycled
// through a free list until the list becomes empty.
#pragma once

#include "pd_base.h"

struct PDListNode {
    PDListNode* next;
    PDListNode* prev;
    void* value;
};

// A list position; null means none.
using PDPOSITION = PDListNode*;

class CPDPtrList : public CPDBase {
public:
    explicit CPDPtrList(int blockSize = 10);
    ~CPDPtrList() override;
    CPDPtrList(const CPDPtrList&) = delete;
    CPDPtrList& operator=(const CPDPtrList&) = delete;

    bool IsEmpty() const { return m_count == 0; }
    int GetCount() const { return m_count; }
    PDPOSITION GetHeadPosition() const { return m_head; }
    PDPOSITION GetTailPosition() const { return m_tail; }

    // Null when no node can be had.
    PDPOSITION AddHead(void* value);
    PDPOSITION AddTail(void* value);
    PDPOSITION InsertBefore(PDPOSITION pos, void* value);
    void* RemoveHead();
    void* RemoveTail();
    // For a list known not to be empty.
    void* PopTail();
    void*& GetTail();
    void*& GetAt(PDPOSITION pos);
    void*& GetNext(PDPOSITION& pos);
    void* GetNextValue(PDPOSITION& pos);
    void RemoveAll();

    int GetBlockCount() const;

private:
    PDListNode* NewNode(PDListNode* prev, PDListNode* next);
    void FreeNode(PDListNode* node);

    struct Block {
        Block* prev;
    };

    PDListNode* m_head = nullptr;
    PDListNode* m_tail = nullptr;
    int m_count = 0;
    PDListNode* m_free = nullptr;
    Block* m_blocks = nullptr;
    int m_blockSize;
};

// The same list under the name the embedded-font renderer uses.
class CPDTypedPtrList : public CPDPtrList {
public:
    using CPDPtrList::CPDPtrList;
};
