// A doubly linked list of pointers with a block allocator of nodes.
#include "ptr_list.h"

#include <cstddef>

#include "memory.h"

namespace {
// Nodes follow the block's link, aligned for a node.
constexpr size_t kNodeOffset = (sizeof(void*) + alignof(PDListNode) - 1) / alignof(PDListNode) * alignof(PDListNode);
}  // namespace

// A size below 1 becomes 1, so that a new block always gives NewNode at least one node to take.
CPDPtrList::CPDPtrList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}

CPDPtrList::~CPDPtrList() {
    RemoveAll();
}

// Fills in the new node's own links and counts it, but leaves its neighbours and the list's ends
// to the caller. On null the list is unchanged.
PDListNode* CPDPtrList::NewNode(PDListNode* prev, PDListNode* next) {
    if (!m_free) {
        size_t bytes = kNodeOffset + sizeof(PDListNode) * static_cast<size_t>(m_blockSize);
        auto* block = static_cast<Block*>(PDAlloc(static_cast<unsigned>(bytes)));
        if (!block) {
            return nullptr;
        }
        // Blocks are chained because memory goes back only by whole blocks, in RemoveAll; a single
        // node just returns to the free list.
        block->prev = m_blocks;
        m_blocks = block;
        auto* nodes = reinterpret_cast<PDListNode*>(reinterpret_cast<char*>(block) + kNodeOffset);
        // Threaded from the last node so that the block's first node comes out first.
        for (int i = m_blockSize - 1; i >= 0; --i) {
            nodes[i].next = m_free;
            m_free = &nodes[i];
        }
    }
    PDListNode* node = m_free;
    m_free = node->next;
    node->prev = prev;
    node->next = next;
    node->value = nullptr;
    ++m_count;
    return node;
}

// Expects a node already unlinked from its neighbours. When the last one goes, its block is freed
// with all the others, so the node must not be touched after this call.
void CPDPtrList::FreeNode(PDListNode* node) {
    node->next = m_free;
    m_free = node;
    --m_count;
    if (m_count <= 0) {
        RemoveAll();
    }
}

PDPOSITION CPDPtrList::AddHead(void* value) {
    PDListNode* node = NewNode(nullptr, m_head);
    if (!node) {
        return nullptr;
    }
    node->value = value;
    if (m_head) {
        m_head->prev = node;
    } else {
        m_tail = node;
    }
    m_head = node;
    return node;
}

PDPOSITION CPDPtrList::AddTail(void* value) {
    PDListNode* node = NewNode(m_tail, nullptr);
    if (!node) {
        return nullptr;
    }
    node->value = value;
    if (m_tail) {
        m_tail->next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    return node;
}

PDPOSITION CPDPtrList::InsertBefore(PDPOSITION pos, void* value) {
    // A null position means the front of the list, not the end.
    if (!pos) {
        return AddHead(value);
    }
    PDListNode* node = NewNode(pos->prev, pos);
    if (!node) {
        return nullptr;
    }
    node->value = value;
    if (pos->prev) {
        pos->prev->next = node;
    } else {
        m_head = node;
    }
    pos->prev = node;
    return node;
}

void* CPDPtrList::RemoveHead() {
    if (!m_head) {
        return nullptr;
    }
    PDListNode* node = m_head;
    // Copied out before FreeNode, which may release the memory the node lies in.
    void* value = node->value;
    m_head = node->next;
    if (m_head) {
        m_head->prev = nullptr;
    } else {
        // The only node was removed, so both ends must become null together.
        m_tail = nullptr;
    }
    FreeNode(node);
    return value;
}

void* CPDPtrList::RemoveTail() {
    if (!m_tail) {
        return nullptr;
    }
    PDListNode* node = m_tail;
    void* value = node->value;
    // Both ends are settled before FreeNode runs; with a single node prev is null and the head is
    // cleared as well.
    m_tail = node->prev;
    if (m_tail) {
        m_tail->next = nullptr;
    } else {
        m_head = nullptr;
    }
    FreeNode(node);
    return value;
}

void* CPDPtrList::PopTail() {
    return RemoveTail();
}

void*& CPDPtrList::GetTail() {
    return m_tail->value;
}

void*& CPDPtrList::GetAt(PDPOSITION pos) {
    return pos->value;
}

// Steps pos on, to null after the last node, and returns a reference into the node it left, so the
// caller can replace the stored pointer. pos must not be null on entry.
void*& CPDPtrList::GetNext(PDPOSITION& pos) {
    PDListNode* node = pos;
    pos = node->next;
    return node->value;
}

// Steps like GetNext but returns a copy, which stays usable after the node is recycled.
void* CPDPtrList::GetNextValue(PDPOSITION& pos) {
    PDListNode* node = pos;
    pos = node->next;
    return node->value;
}

// Frees the nodes but not what their values point to. Every position handed out before becomes
// invalid.
void CPDPtrList::RemoveAll() {
    while (m_blocks) {
        // The link lies inside the block, so it is read before the block is freed.
        Block* prev = m_blocks->prev;
        PDFree(m_blocks);
        m_blocks = prev;
    }
    m_head = m_tail = nullptr;
    // The free nodes lay in the blocks just released; with the list null, the next NewNode starts
    // a fresh block.
    m_free = nullptr;
    m_count = 0;
}

int CPDPtrList::GetBlockCount() const {
    int n = 0;
    for (Block* b = m_blocks; b; b = b->prev) {
        ++n;
    }
    return n;
}
