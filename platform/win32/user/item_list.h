// The items of a list box or combo box: texts, item data, selection and searching.
#pragma once

#include <win32/types.h>

#include <string>
#include <vector>

namespace pd::user {

class ItemList {
public:
    static constexpr int kNone = -1;

    struct Item {
        std::string text;
        ULONG_PTR data = 0;
        bool selected = false;
        UINT height = 0;
    };

    explicit ItemList(bool sorted = false) : sorted_(sorted) {}
    void setSorted(bool sorted) { sorted_ = sorted; }

    int count() const { return static_cast<int>(items_.size()); }
    bool valid(int index) const { return index >= 0 && index < count(); }
    Item& at(int index) { return items_[static_cast<size_t>(index)]; }
    const Item& at(int index) const { return items_[static_cast<size_t>(index)]; }

    // Adds in sorted place (when sorted) or at the end; the new index.
    int add(const std::string& text, ULONG_PTR data = 0);
    // Inserts at the index (-1: the end); kNone when the index is out of range.
    int insert(int index, const std::string& text, ULONG_PTR data = 0);
    // The count left, or kNone for a bad index.
    int remove(int index);
    void clear();

    // The first item from after `start` (wrapping) whose text starts with / equals the text, any case.
    int find(int start, const std::string& text, bool exact) const;

    int current() const { return current_; }
    // Single selection: the selected item becomes the current one (kNone clears).
    bool selectOnly(int index);
    int selectedCount() const;
    std::vector<int> selectedIndexes() const;

    int top() const { return top_; }
    void setTop(int index) { top_ = index < 0 ? 0 : index; }

private:
    std::vector<Item> items_;
    bool sorted_ = false;
    int current_ = kNone;
    int top_ = 0;
};

}  // namespace pd::user
