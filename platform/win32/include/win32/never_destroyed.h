// An object built on first use and never destroyed, with the same meaning under every
// compiler (gcc ignores clang's no_destroy attribute and would destroy it at exit).
#pragma once

#include <new>
#include <utility>

namespace pd {

// Kept in static storage: calls may come from static destructors after it would have gone,
// and, not being on the heap, it leaves nothing behind when its module is unloaded.
// The wrapper's own destructor is trivial, so nothing is registered to run at exit.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace pd
