// A stack of pointers growing by ten items.
#include "ptr_stack.h"

#include <climits>
#include <cstring>

#include "memory.h"

namespace {
constexpr int kStackGrowStep = 10;
}

int CPDPtrStack::Grow() {
    if (m_top < m_capacity) {
        return 1;
    }
    // Keeps the byte count computed below within an int.
    if (m_capacity > INT_MAX / static_cast<int>(sizeof(void*)) - kStackGrowStep) {
        return 0;
    }
    int capacity = m_capacity + kStackGrowStep;
    // Held in a local, so that on failure m_items and the capacity still describe the old array.
    auto* grown = static_cast<void**>(PDRealloc(m_items, capacity * static_cast<int>(sizeof(void*))));
    if (!grown) {
        return 0;
    }
    m_items = grown;
    m_capacity = capacity;
    return 1;
}

int CPDPtrStack::Push(void* item) {
    if (!Grow()) {
        return 0;
    }
    m_items[m_top++] = item;
    return 1;
}

// On an empty stack *out is left untouched.
int CPDPtrStack::Pop(void** out) {
    if (m_top < 1) {
        return 0;
    }
    --m_top;
    *out = m_items[m_top];
    return 1;
}

int CPDPtrStack::RemoveAt(int index) {
    if (index < 0 || index >= m_top) {
        return 0;
    }
    // Closes the gap and keeps the order: removing index 1 of 4 moves two pointers down.
    std::memmove(m_items + index, m_items + index + 1, static_cast<size_t>(m_top - index - 1) * sizeof(void*));
    --m_top;
    return 1;
}

// Frees the array only; the items stay with their owner.
void CPDPtrStack::Clear() {
    PDFree(m_items);
    m_items = nullptr;
    m_top = 0;
    m_capacity = 0;
}
