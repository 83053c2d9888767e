// The children of an animation record: a list in playing order, each marked with whether
// the parent owns it (built by the importer or read inline) or the page's table does
// (linked by key).
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
class AnimChildList {
public:
    AnimChildList() = default;
    ~AnimChildList() { Clear(); }
    AnimChildList(const AnimChildList&) = delete;
    AnimChildList& operator=(const AnimChildList&) = delete;

    void Add(T* child, bool owned) {
        m_items.push_back(child);
        m_owned.push_back(owned);
    }
    // Destroys only the children this list owns.
    void Clear() {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_owned[i]) {
                delete m_items[i];
            }
        }
        m_items.clear();
        m_owned.clear();
    }
    // The page's table took the child over.
    void Disown(size_t i) { m_owned[i] = false; }
    bool Owns(size_t i) const { return m_owned[i]; }
    size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    T* At(size_t i) const { return i < m_items.size() ? m_items[i] : nullptr; }
    const std::vector<T*>& Items() const { return m_items; }

private:
    std::vector<T*> m_items;
    std::vector<bool> m_owned;
};
