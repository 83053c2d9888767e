// One registry hive in memory: keys with case-insensitive, case-preserving names,
// subkeys kept in name order and values in the order they were first set.
#pragma once

#include <win32/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pd::registry {

// Limits of names and sizes; also what a hive file may hold, so a hostile file cannot
// make a key tree deeper than the destructor's recursion can take.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxValueSize = size_t{1} << 20;
constexpr size_t kMaxKeyDepth = 512;

struct RegistryValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// A path below a hive's root, one key name per element.
using KeyPath = std::vector<std::string>;

class RegistryKey {
public:
    explicit RegistryKey(std::string name = {});

    const std::string& name() const { return name_; }

    size_t ChildCount() const { return children_.size(); }
    // Subkeys in the order Windows enumerates them (by upper-cased name).
    const RegistryKey& ChildAt(size_t index) const;
    const RegistryKey* FindChild(std::string_view name) const;
    RegistryKey* FindChild(std::string_view name);
    // The existing child of that name, or a new one.
    RegistryKey& AddChild(std::string_view name);
    bool RemoveChild(std::string_view name);

    const std::vector<RegistryValue>& values() const { return values_; }
    const RegistryValue* FindValue(std::string_view name) const;
    // Replaces the data of an existing value in place; false when nothing changed.
    bool SetValue(std::string_view name, DWORD type, std::vector<BYTE> data);
    bool RemoveValue(std::string_view name);

private:
    std::string name_;
    std::map<std::string, std::unique_ptr<RegistryKey>> children_;  // by folded name
    std::vector<RegistryValue> values_;
    std::unordered_map<std::string, size_t> value_index_;  // folded name -> index in values_
};

// The key at path below root, or null.
const RegistryKey* FindKey(const RegistryKey& root, const KeyPath& path);
RegistryKey* FindKey(RegistryKey& root, const KeyPath& path);

}  // namespace pd::registry
