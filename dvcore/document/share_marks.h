// Whether a document and each of its pages were sent to the session and published as
// shared data: the sharing view sets the marks from the messages it receives and clears
// them when recording starts.
#pragma once

#include <vector>

class CPDShareMarks {
public:
    bool IsSent() const { return m_sent; }
    void SetSent(bool on) { m_sent = on; }
    bool IsPublished() const { return m_published; }
    void SetPublished(bool on) { m_published = on; }
    // Pages outside [0, pageCount) are refused: the page comes from a peer.
    bool SetPageSent(int page, bool on, int pageCount) { return Set(m_pageSent, page, on, pageCount); }
    bool IsPageSent(int page) const { return Get(m_pageSent, page); }
    bool SetPagePublished(int page, bool on, int pageCount) { return Set(m_pagePublished, page, on, pageCount); }
    bool IsPagePublished(int page) const { return Get(m_pagePublished, page); }
    // The document and every page.
    void SetAllPagesSent(bool on, int pageCount) {
        m_sent = on;
        m_pageSent.assign(pageCount > 0 ? static_cast<size_t>(pageCount) : 0, on);
    }
    void SetAllPagesPublished(bool on, int pageCount) {
        m_published = on;
        m_pagePublished.assign(pageCount > 0 ? static_cast<size_t>(pageCount) : 0, on);
    }

private:
    static bool Set(std::vector<bool>& marks, int page, bool on, int pageCount) {
        if (page < 0 || page >= pageCount) {
            return false;
        }
        if (marks.size() < static_cast<size_t>(pageCount)) {
            marks.resize(static_cast<size_t>(pageCount), false);
        }
        marks[static_cast<size_t>(page)] = on;
        return true;
    }
    static bool Get(const std::vector<bool>& marks, int page) {
        return page >= 0 && static_cast<size_t>(page) < marks.size() && marks[static_cast<size_t>(page)];
    }

    bool m_sent = false;
    bool m_published = false;
    std::vector<bool> m_pageSent;
    std::vector<bool> m_pagePublished;
};
