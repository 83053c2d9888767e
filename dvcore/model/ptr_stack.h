// A stack of pointers growing by ten items (the document's undo and redo lists).
#pragma once

class CPDPtrStack {
public:
    CPDPtrStack() = default;
    ~CPDPtrStack() { Clear(); }
    CPDPtrStack(const CPDPtrStack&) = delete;
    CPDPtrStack& operator=(const CPDPtrStack&) = delete;

    int Grow();
    int Push(void* item);
    int Pop(void** out);
    int RemoveAt(int index);
    void Clear();

    int GetCount() const { return m_top; }
    int GetCapacity() const { return m_capacity; }
    void* GetAt(int index) const { return m_items[index]; }

private:
    void** m_items = nullptr;
    int m_capacity = 0;
    int m_top = 0;
};
