// CCmHttpAtom: a header name; CCmHttpAtomList: an ordered set of them.
#pragma once

#include <windows.h>

#include <strings.h>

#include <set>

// Wraps a header name so that it can be ordered without regard to case, and builds a set on that
// order, in which "Accept" and "ACCEPT" are one entry.
class CCmHttpAtom {
public:
    CCmHttpAtom() = default;
    // Only the pointer is kept, so the text must outlive the atom and its copies in lists.
    CCmHttpAtom(const char* name) : m_name(name) {}
    CCmHttpAtom& operator=(const char* name) {
        m_name = name;
        return *this;
    }
    const char* get() const { return m_name; }
    operator const char*() const { return m_name; }
    // Names compare without regard to case.
    friend bool operator<(const CCmHttpAtom& a, const CCmHttpAtom& b) {
        // A null name sorts as an empty one, since strcasecmp needs real strings.
        return strcasecmp(a.m_name ? a.m_name : "", b.m_name ? b.m_name : "") < 0;
    }

private:
    const char* m_name = nullptr;
};

class CCmHttpAtomList {
public:
    bool Add(const CCmHttpAtom& atom) { return m_atoms.insert(atom).second; }
    bool Contains(const CCmHttpAtom& atom) const { return m_atoms.count(atom) != 0; }
    size_t GetCount() const { return m_atoms.size(); }

private:
    std::set<CCmHttpAtom> m_atoms;
    DWORD m_value1 = 0;
    DWORD m_value2 = 0;
};
