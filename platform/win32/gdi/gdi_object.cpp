// The GDI handle table.
#include "gdi_object.h"
#include "win32/resource_counts.h"

#include <mutex>
#include <unordered_map>

namespace pd::gdi {
namespace {

// Maps handle values to shared objects for the whole process, with one mutex guarding both the map
// and the next value. Lookup returns a shared reference, so an object in use outlives the removal
// of its handle; removal drops only the table's own reference.
struct Table {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    uintptr_t next = 0x10000;
};

Table& TheTable() {
    static Table* table = new Table;  // never destroyed: handles may be released from static destructors
    return *table;
}

}  // namespace

HGDIOBJ RegisterObject(std::shared_ptr<Object> object) {
    if (!object)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t id = t.next;
    // Values are not reused after removal: 0x10000, 0x10004, 0x10008 and so on.
    t.next += 4;
    t.objects.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

std::shared_ptr<Object> LookupObject(HGDIOBJ handle) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterObject(HGDIOBJ handle) {
    // Declared before the guard, so destroyed after it: a destructor that releases further handles
    // would otherwise deadlock on this mutex.
    std::shared_ptr<Object> doomed;  // released outside the lock
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    if (it->second->stock)
        return true;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

}  // namespace pd::gdi

extern "C" DWORD WINAPI GetGuiResources(HANDLE, DWORD flags) {
    if (flags != GR_GDIOBJECTS)
        return 0;
    pd::gdi::Table& t = pd::gdi::TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    DWORD live = 0;
    // Stock objects stay in the table but are not counted.
    for (const auto& entry : t.objects)
        live += entry.second->stock ? 0 : 1;
    return live;
}
