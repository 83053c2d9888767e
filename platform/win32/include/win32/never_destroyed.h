// A static object that is never destroyed: calls reach it from the destructors and
// unload code of other modules, which may run after its own destructor would have.
// It lives in static storage, not on the heap, so a module holding one leaves nothing
// behind when it is unloaded. Unlike clang's no_destroy attribute, every compiler
// honours it.
#pragma once

#include <new>
#include <utility>

namespace win32 {

template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace win32
