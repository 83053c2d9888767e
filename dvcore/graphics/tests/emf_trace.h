// Test helper: drawing calls recorded through an enhanced metafile and read back as
// a list of figures and pens, so that geometry checks compare exact coordinates.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "point_list_testing.h"
#include "win32/gdi_metafile.h"

struct EmfCall {
    DWORD type = 0;
    std::vector<POINT> points;  // polygons and polylines
    RECT box{};                 // ellipses and rectangles
    DWORD penStyle = 0, penWidth = 0, brushStyle = 0;
    std::vector<DWORD> dashes;  // user styles of a pen
};

class EmfTrace {
public:
    // A description is given: the recorder copies it even when empty.
    EmfTrace() : dc(CreateEnhMetaFileA(nullptr, nullptr, nullptr, "trace\0\0")) {}
    ~EmfTrace() {
        if (dc)
            DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    }
    EmfTrace(const EmfTrace&) = delete;
    EmfTrace& operator=(const EmfTrace&) = delete;

    // Closes the recording and returns the figures and pens in order.
    std::vector<EmfCall> Finish() {
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        dc = nullptr;
        std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
        GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
        DeleteEnhMetaFile(emf);
        std::vector<EmfCall> calls;
        for (size_t at = 0; at + 8 <= bytes.size();) {
            const DWORD type = Word(bytes, at), size = Word(bytes, at + 4);
            if (size < 8 || at + size > bytes.size())
                break;
            EmfCall call;
            call.type = type;
            switch (type) {
            case EMR_POLYGON:
            case EMR_POLYLINE:
                for (DWORD i = 0, n = Word(bytes, at + 24); i < n; ++i)
                    call.points.push_back({LONG(Word(bytes, at + 28 + i * 8)), LONG(Word(bytes, at + 32 + i * 8))});
                calls.push_back(call);
                break;
            case EMR_ELLIPSE:
            case EMR_RECTANGLE:
                std::memcpy(&call.box, &bytes[at + 8], sizeof call.box);
                calls.push_back(call);
                break;
            case EMR_EXTCREATEPEN:
                call.penStyle = Word(bytes, at + 28);
                call.penWidth = Word(bytes, at + 32);
                call.brushStyle = Word(bytes, at + 36);
                for (DWORD i = 0, n = Word(bytes, at + 48); i < n; ++i)
                    call.dashes.push_back(Word(bytes, at + 52 + i * 4));
                calls.push_back(call);
                break;
            default:
                break;
            }
            at += size;
        }
        return calls;
    }

    // Only the figures of a trace.
    static std::vector<EmfCall> Figures(const std::vector<EmfCall>& calls) {
        std::vector<EmfCall> figures;
        for (const EmfCall& c : calls)
            if (c.type != EMR_EXTCREATEPEN)
                figures.push_back(c);
        return figures;
    }

    HDC dc;

private:
    static DWORD Word(const std::vector<BYTE>& bytes, size_t at) {
        DWORD v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
};
