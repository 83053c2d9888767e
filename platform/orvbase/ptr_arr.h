// ORVPtrArr: a growable array of pointers; it owns its buffer, not what the pointers point to.
#pragma once

#include <vector>

class ORVPtrArr {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    void* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_items[i] : nullptr; }
    void* operator[](int i) const { return GetAt(i); }
    int Add(void* item) {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    void InsertAt(int i, void* item) {
        if (i < 0 || i > GetSize())
            i = GetSize();
        m_items.insert(m_items.begin() + i, item);
    }
    void RemoveAt(int i) {
        if (i >= 0 && i < GetSize())
            m_items.erase(m_items.begin() + i);
    }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<void*> m_items;
};
