// Windows metafiles for tests, fuzz seeds and benchmarks: an optional placeable header, the
// standard header, then records of 16-bit parameters.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <vector>

class TestWmf {
public:
    TestWmf() { Header(); }
    // A placeable header with its bounding box and units per inch.
    TestWmf(RECT box, WORD unitsPerInch) {
        const DWORD key = 0x9AC6CDD7;
        Append(&key, 4);
        Word(0);
        Word(box.left);
        Word(box.top);
        Word(box.right);
        Word(box.bottom);
        Word(unitsPerInch);
        const DWORD reserved = 0;
        Append(&reserved, 4);
        Word(0);
        m_start = m_bytes.size();
        Header();
    }

    TestWmf& Rec(WORD function, std::initializer_list<int> params) {
        Head(function, static_cast<DWORD>(params.size()) * 2);
        for (int p : params) {
            Word(p);
        }
        return *this;
    }
    // A record whose parameters are the given bytes (padded to a whole word).
    TestWmf& Raw(WORD function, const std::vector<BYTE>& body) {
        const DWORD padded = static_cast<DWORD>((body.size() + 1) & ~size_t{1});
        Head(function, padded);
        Append(body.data(), body.size());
        if (padded != body.size()) {
            m_bytes.push_back(0);
        }
        return *this;
    }
    // Closes with the end record and writes the size into the standard header.
    std::vector<BYTE> Finish(bool eof = true) {
        if (eof) {
            Rec(0x0000, {});
        }
        const DWORD words = static_cast<DWORD>((m_bytes.size() - m_start) / 2);
        std::memcpy(m_bytes.data() + m_start + 6, &words, 4);
        return m_bytes;
    }

    // Little helpers for record bodies.
    static void Put16(std::vector<BYTE>* b, int v) {
        const WORD w = static_cast<WORD>(v);
        const auto* p = reinterpret_cast<const BYTE*>(&w);
        b->insert(b->end(), p, p + 2);
    }
    static void Put32(std::vector<BYTE>* b, DWORD v) {
        const auto* p = reinterpret_cast<const BYTE*>(&v);
        b->insert(b->end(), p, p + 4);
    }

private:
    void Header() {
        Word(1);  // in memory
        Word(9);  // header size in words
        Word(0x0300);
        const DWORD size = 0;
        Append(&size, 4);
        Word(0);
        const DWORD largest = 0;
        Append(&largest, 4);
        Word(0);
    }
    void Head(WORD function, DWORD paramBytes) {
        const DWORD words = 3 + paramBytes / 2;
        Append(&words, 4);
        Word(function);
    }
    void Word(int v) {
        const WORD w = static_cast<WORD>(v);
        Append(&w, 2);
    }
    void Append(const void* p, size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }

    std::vector<BYTE> m_bytes;
    size_t m_start = 0;
};
