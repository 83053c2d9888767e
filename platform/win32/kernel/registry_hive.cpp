// One registry hive in memory.
#include "registry_hive.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace pd::registry {

namespace {

// Windows compares and orders key and value names by their upper-cased form.
std::string Fold(std::string_view name) {
    std::string folded(name);
    // Only ASCII letters change, so "Log File" becomes "LOG FILE" and other bytes stay as they
    // are, whatever the locale.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return folded;
}

}  // namespace

RegistryKey::RegistryKey(std::string name) : name_(std::move(name)) {}

// Steps through the map from its start, so the cost grows with index. The index is not checked and
// must be below ChildCount().
const RegistryKey& RegistryKey::ChildAt(size_t index) const {
    return *std::next(children_.begin(), static_cast<ptrdiff_t>(index))->second;
}

const RegistryKey* RegistryKey::FindChild(std::string_view name) const {
    auto it = children_.find(Fold(name));
    return it != children_.end() ? it->second.get() : nullptr;
}

RegistryKey* RegistryKey::FindChild(std::string_view name) {
    return const_cast<RegistryKey*>(std::as_const(*this).FindChild(name));
}

// An existing child keeps its spelling: adding "SOFTWARE" after "Software" returns the latter.
// try_emplace leaves a null pointer for a new name, filled before the reference is formed.
RegistryKey& RegistryKey::AddChild(std::string_view name) {
    auto [it, added] = children_.try_emplace(Fold(name));
    if (added) {
        it->second = std::make_unique<RegistryKey>(std::string(name));
    }
    return *it->second;
}

bool RegistryKey::RemoveChild(std::string_view name) {
    // Erasing destroys the whole subtree, so pointers to keys inside it dangle.
    return children_.erase(Fold(name)) != 0;
}

// The pointer leads into values_ and may dangle after the next SetValue or RemoveValue on this
// key.
const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
    auto it = value_index_.find(Fold(name));
    return it != value_index_.end() ? &values_[it->second] : nullptr;
}

bool RegistryKey::SetValue(std::string_view name, DWORD type, std::vector<BYTE> data) {
    // values_.size() is the index push_back is about to fill; for a known name it is ignored and
    // the stored index stays.
    auto [it, added] = value_index_.try_emplace(Fold(name), values_.size());
    if (added) {
        values_.push_back(RegistryValue{std::string(name), type, std::move(data)});
        return true;
    }
    RegistryValue& value = values_[it->second];
    if (value.type == type && value.data == data) {
        return false;
    }
    value.type = type;
    value.data = std::move(data);
    return true;
}

bool RegistryKey::RemoveValue(std::string_view name) {
    auto it = value_index_.find(Fold(name));
    if (it == value_index_.end()) {
        return false;
    }
    const size_t removed = it->second;
    values_.erase(values_.begin() + static_cast<ptrdiff_t>(removed));
    value_index_.erase(it);
    // Values behind the removed one have moved down, so their indexes must follow: after removing
    // index 1, the former 2 and 3 become 1 and 2.
    for (auto& [folded, index] : value_index_) {
        if (index > removed) {
            --index;
        }
    }
    return true;
}

// An empty path yields root itself; the walk stops at the first missing name.
const RegistryKey* FindKey(const RegistryKey& root, const KeyPath& path) {
    const RegistryKey* key = &root;
    for (const std::string& name : path) {
        key = key->FindChild(name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey* FindKey(RegistryKey& root, const KeyPath& path) {
    return const_cast<RegistryKey*>(FindKey(std::as_const(root), path));
}

}  // namespace pd::registry
