// The growth rule shared by the viewer's arrays: fixed steps, never doubling.
#pragma once

#include <climits>
#include <cstring>
#include <type_traits>

#include "memory.h"

// Owns only its element buffer, never what the elements point to.
template <typename T, int Step>
class CPDGrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    CPDGrowArray() = default;
    CPDGrowArray(const CPDGrowArray& other) { Copy(other); }
    CPDGrowArray& operator=(const CPDGrowArray& other) {
        if (this != &other) {
            Copy(other);
        }
        return *this;
    }
    ~CPDGrowArray() { RemoveAll(); }

    // Makes room for one more element: capacity + Step when full. 1, or 0 when memory is out.
    int Grow() {
        if (m_count < m_capacity) {
            return 1;
        }
        if (m_capacity > INT_MAX / static_cast<int>(sizeof(T)) - Step) {
            return 0;
        }
        int capacity = m_capacity + Step;
        // realloc keeps the old elements; for large buffers it can move pages instead of bytes.
        auto* grown = static_cast<T*>(PDRealloc(m_data, capacity * static_cast<int>(sizeof(T))));
        if (!grown) {
            return 0;
        }
        m_data = grown;
        m_capacity = capacity;
        return 1;
    }

    int Add(T value, bool unique = false) {
        if (unique && Find(value) >= 0) {
            return 0;
        }
        if (!Grow()) {
            return 0;
        }
        m_data[m_count++] = value;
        return 1;
    }

    int InsertAt(int index, T value, bool unique = false) {
        if ((unique && Find(value) >= 0) || index < 0 || index > m_count || !Grow()) {
            return 0;
        }
        std::memmove(m_data + index + 1, m_data + index, static_cast<size_t>(m_count - index) * sizeof(T));
        m_data[index] = value;
        ++m_count;
        return 1;
    }

    int RemoveAt(int index) {
        if (index < 0 || index >= m_count) {
            return 0;
        }
        std::memmove(m_data + index, m_data + index + 1, static_cast<size_t>(m_count - index - 1) * sizeof(T));
        --m_count;
        return 1;
    }

    int Remove(T value) { return RemoveAt(Find(value)); }

    int Find(T value) const {
        for (int i = 0; i < m_count; ++i) {
            if (std::memcmp(&m_data[i], &value, sizeof(T)) == 0) {
                return i;
            }
        }
        return -1;
    }

    // A buffer of exactly the other's count; an empty other or no memory leaves this empty.
    void Copy(const CPDGrowArray& other) {
        RemoveAll();
        if (other.m_count <= 0) {
            return;
        }
        auto* data = static_cast<T*>(PDAlloc(static_cast<unsigned>(other.m_count) * sizeof(T)));
        if (!data) {
            return;
        }
        std::memcpy(data, other.m_data, static_cast<size_t>(other.m_count) * sizeof(T));
        m_data = data;
        m_capacity = m_count = other.m_count;
    }

    void RemoveAll() {
        PDFree(m_data);
        m_data = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    T* GetData() const { return m_data; }
    T GetAt(int index) const { return m_data[index]; }
    T& operator[](int index) { return m_data[index]; }
    const T& operator[](int index) const { return m_data[index]; }

protected:
    T* m_data = nullptr;
    int m_capacity = 0;
    int m_count = 0;
};
