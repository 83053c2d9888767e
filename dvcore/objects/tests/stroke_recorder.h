// Records what a painter draws into an enhanced metafile and reads it back as strokes:
// each line, outline or ellipse with the colour and width of the pen it was drawn with.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <vector>

// Turns GDI drawing into a list of strokes that a test can compare. Painting goes into an enhanced
// metafile context; ending the recording copies the metafile's bytes out, and a parser walks its
// records in order. It carries the selected pen and the current position along, so each drawing
// record becomes a stroke with the pen in force at that point. RecordStrokes runs the whole
// sequence for one painter. A recorder gives its strokes once, because reading them closes the
// context.
struct Stroke {
    enum Kind { kPolyline, kPolygon, kLine, kEllipse } kind;
    COLORREF colour;
    int width;
    std::vector<POINT> points;  // an ellipse: its box's two corners
};

class StrokeRecorder {
public:
    StrokeRecorder() : dc_(CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr)) {}
    ~StrokeRecorder() {
        // Strokes() sets dc_ to null after closing it, so only a recorder that was never read
        // still has a metafile to close and free here.
        if (dc_)
            DeleteEnhMetaFile(CloseEnhMetaFile(dc_));
    }
    StrokeRecorder(const StrokeRecorder&) = delete;
    StrokeRecorder& operator=(const StrokeRecorder&) = delete;

    HDC Dc() const { return dc_; }

    // Ends the recording and returns every stroke in drawing order.
    std::vector<Stroke> Strokes() {
        HENHMETAFILE emf = CloseEnhMetaFile(dc_);
        dc_ = nullptr;
        // Called without a buffer, the function returns the size in bytes; the second call fills a
        // vector of that size.
        std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
        GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
        DeleteEnhMetaFile(emf);
        return Parse(bytes);
    }

private:
    static int32_t I32(const BYTE* p, size_t at) {
        int32_t v;
        std::memcpy(&v, p + at, sizeof v);
        return v;
    }

    // The 32-bit count stands at countAt and the points follow as 32-bit pairs, eight bytes each:
    // with countAt 24, point 1 is read from offsets 36 and 40.
    static std::vector<POINT> PointsAt(const BYTE* r, size_t countAt) {
        const uint32_t count = uint32_t(I32(r, countAt));
        std::vector<POINT> points(count);
        for (uint32_t i = 0; i < count; ++i)
            points[i] = {I32(r, countAt + 4 + i * 8), I32(r, countAt + 8 + i * 8)};
        return points;
    }

    static std::vector<Stroke> Parse(const std::vector<BYTE>& bytes) {
        struct Pen {
            COLORREF colour;
            int width;
        };
        std::map<uint32_t, Pen> pens;
        Pen current{0, 1};
        POINT position{};
        std::vector<Stroke> out;
        for (size_t at = 0; at + 8 <= bytes.size();) {
            const BYTE* r = bytes.data() + at;
            const uint32_t type = uint32_t(I32(r, 0)), size = uint32_t(I32(r, 4));
            // A size below 8 could keep the loop from moving on, and a record that runs past the
            // end would be read outside the buffer, so parsing stops at either.
            if (size < 8 || at + size > bytes.size())
                break;
            switch (type) {
            case EMR_CREATEPEN: pens[uint32_t(I32(r, 8))] = {COLORREF(I32(r, 24)), I32(r, 16)}; break;
            case EMR_SELECTOBJECT: {
                // Brushes, fonts and stock objects are selected by the same record type; a handle
                // that no pen record created leaves the current pen as it is.
                auto pen = pens.find(uint32_t(I32(r, 8)));
                if (pen != pens.end())
                    current = pen->second;
                break;
            }
            case EMR_POLYLINE: out.push_back({Stroke::kPolyline, current.colour, current.width, PointsAt(r, 24)}); break;
            case EMR_POLYGON: out.push_back({Stroke::kPolygon, current.colour, current.width, PointsAt(r, 24)}); break;
            case EMR_MOVETOEX: position = {I32(r, 8), I32(r, 12)}; break;
            case EMR_LINETO: {
                const POINT to{I32(r, 8), I32(r, 12)};
                out.push_back({Stroke::kLine, current.colour, current.width, {position, to}});
                // LineTo moves the current position to its end point, so a following line starts
                // there without a new move record.
                position = to;
                break;
            }
            case EMR_ELLIPSE:
                out.push_back({Stroke::kEllipse, current.colour, current.width,
                               {POINT{I32(r, 8), I32(r, 12)}, POINT{I32(r, 16), I32(r, 20)}}});
                break;
            default: break;
            }
            at += size;
        }
        return out;
    }

    HDC dc_;
};

// The strokes that draw(dc) records; draw must answer 1.
template <typename Draw>
std::vector<Stroke> RecordStrokes(Draw draw) {
    StrokeRecorder recorder;
    EXPECT_EQ(draw(recorder.Dc()), 1);
    return recorder.Strokes();
}

// POINT is a C struct without a comparison. This one stands in the global namespace beside it,
// where argument-dependent lookup finds it when vectors of points are compared.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
