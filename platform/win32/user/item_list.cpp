// List items shared by list boxes and combo boxes.
#include "item_list.h"

#include <algorithm>
#include <strings.h>

namespace pd::user {

int ItemList::add(const std::string& text, ULONG_PTR data) {
    int index = count();
    if (sorted_) {
        auto it = std::upper_bound(items_.begin(), items_.end(), text, [](const std::string& t, const Item& item) {
            return strcasecmp(t.c_str(), item.text.c_str()) < 0;
        });
        index = static_cast<int>(it - items_.begin());
    }
    return insert(index, text, data);
}

int ItemList::insert(int index, const std::string& text, ULONG_PTR data) {
    if (index == kNone) {
        index = count();
    }
    if (index < 0 || index > count()) {
        return kNone;
    }
    items_.insert(items_.begin() + index, Item{text, data, false, 0});
    if (current_ >= index) {
        ++current_;
    }
    return index;
}

int ItemList::remove(int index) {
    if (!valid(index)) {
        return kNone;
    }
    items_.erase(items_.begin() + index);
    if (current_ == index) {
        current_ = kNone;
    } else if (current_ > index) {
        --current_;
    }
    top_ = std::min(top_, std::max(0, count() - 1));
    return count();
}

void ItemList::clear() {
    items_.clear();
    current_ = kNone;
    top_ = 0;
}

int ItemList::find(int start, const std::string& text, bool exact) const {
    const int n = count();
    for (int k = 1; k <= n; ++k) {
        const int i = ((start < 0 ? -1 : start) + k) % n;
        const std::string& t = items_[static_cast<size_t>(i)].text;
        const bool hit = exact ? strcasecmp(t.c_str(), text.c_str()) == 0
                               : strncasecmp(t.c_str(), text.c_str(), text.size()) == 0;
        if (hit) {
            return i;
        }
    }
    return kNone;
}

bool ItemList::selectOnly(int index) {
    if (index != kNone && !valid(index)) {
        return false;
    }
    for (auto& item : items_) {
        item.selected = false;
    }
    if (index != kNone) {
        items_[static_cast<size_t>(index)].selected = true;
    }
    current_ = index;
    return true;
}

int ItemList::selectedCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; }));
}

std::vector<int> ItemList::selectedIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < count(); ++i) {
        if (items_[static_cast<size_t>(i)].selected) {
            out.push_back(i);
        }
    }
    return out;
}

}  // namespace pd::user
