// Hatch lines at a free angle in up to three families, laid over the figure's frame
// and cut by its region.
#include "hatch_fills.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fill_engine.h"
#include "fill_frame.h"

namespace {

using fillframe::Frame;

constexpr double kRadiansPerTenth = 0.0017453292519943296;
// Keeps sines and cosines of 0 from dividing by zero.
constexpr double kNudge = 0.000001;
constexpr int kMinSpacing = 5;
constexpr int kFullTurnHatchFills = 3600;
constexpr int kQuarterTurn = 900;
constexpr int kEighthTurn = 450;
constexpr int kStyleTwoFamilies = 2;
constexpr int kStyleThreeFamilies = 3;

enum class Form { kA, kB, kHorizontal, kVertical };

struct Family {
    Form form;
    int tenths;
};

LONG Coordinate(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

class Hatcher {
public:
    Hatcher(HDC dc, const Frame& f, int spacing)
        : dc_(dc), x_(f.x), y_(f.y), width_(f.width), height_(f.height), right_(int64_t{f.x} + f.width),
          diagonal_(int64_t(std::hypot(double(f.width), double(f.height)))),
          // Past twice the diagonal every line but the first misses the frame whatever
          // the spacing, so larger ones only push the lines further off.
          c_(std::clamp<int64_t>(spacing, kMinSpacing, 2 * diagonal_ + kMinSpacing)) {}

    void Draw(const Family& family) {
        switch (family.form) {
        case Form::kA: FormA(family.tenths * kRadiansPerTenth); break;
        case Form::kB: FormB(family.tenths * kRadiansPerTenth); break;
        case Form::kHorizontal: Horizontal(); break;
        case Form::kVertical: Vertical(); break;
        }
    }

private:
    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        MoveToEx(dc_, Coordinate(x0), Coordinate(y0), nullptr);
        LineTo(dc_, Coordinate(x1), Coordinate(y1));
    }
    static int64_t Steps(double spacing, double divisor) { return int64_t(spacing / (divisor + kNudge)); }

    // Lines from the top edge to the left edge, moving out from the top-left corner.
    void FormA(double phi) {
        if (diagonal_ <= 0)
            return;
        const int64_t down = Steps(c_, std::cos(phi)), across = Steps(c_, std::sin(phi));
        int64_t p = x_, q = y_, total = 0;
        for (;;) {
            Line(p, y_, x_, q);
            if (total >= diagonal_)
                break;
            q += down;
            total += c_ - 1;
            p += across;
        }
    }

    // Lines from the top edge, then from the left edge, to the right edge.
    void FormB(double psi) {
        const double slope = std::tan(psi);
        if (width_ >= 1) {
            const int64_t s = Steps(c_, std::sin(psi));
            for (int64_t p = x_;; p += s) {
                Line(p, y_, right_, y_ + std::llround(double(right_ - p) * slope));
                if (p - x_ >= width_)
                    break;
            }
        }
        if (height_ >= 1) {
            const int64_t s = Steps(c_, std::cos(psi));
            for (int64_t k = 1;; ++k) {
                const int64_t q = y_ + k * s;
                Line(x_, q, right_, q + std::llround(double(width_) * slope));
                if (k * s >= height_)
                    break;
            }
        }
    }

    void Horizontal() {
        if (height_ < 1)
            return;
        for (int64_t k = 0;; ++k) {
            Line(x_, y_ + k * c_, right_, y_ + k * c_);
            if (k * c_ >= height_)
                break;
        }
    }

    void Vertical() {
        if (width_ < 1)
            return;
        for (int64_t k = 0;; ++k) {
            Line(x_ + k * c_, y_, x_ + k * c_, int64_t{y_} + height_);
            if (k * c_ >= width_)
                break;
        }
    }

    HDC dc_;
    int64_t x_, y_, width_, height_, right_, diagonal_, c_;
};

// The three families of an angle in 0..3599 tenths, in drawing order.
void FamiliesOf(int angle, Family (&families)[3]) {
    const bool upright = angle < kQuarterTurn || (angle >= 2 * kQuarterTurn && angle < 3 * kQuarterTurn);
    const int b = angle % kQuarterTurn;
    const Family a450{Form::kA, kEighthTurn}, b450{Form::kB, kEighthTurn};
    const Family across{Form::kHorizontal, 0}, down{Form::kVertical, 0};
    if (b == 0) {
        families[0] = upright ? across : down;
        families[1] = upright ? down : across;
        families[2] = a450;
    } else if (b == kEighthTurn) {
        families[0] = upright ? a450 : b450;
        families[1] = upright ? b450 : a450;
        families[2] = upright ? down : across;
    } else {
        const Family formA{Form::kA, b}, formB{Form::kB, kQuarterTurn - b};
        families[0] = upright ? formA : formB;
        families[1] = upright ? formB : formA;
        if (b < kEighthTurn)
            families[2] = upright ? Family{Form::kA, b + kEighthTurn} : Family{Form::kB, kEighthTurn - b};
        else
            families[2] = upright ? Family{Form::kB, 3 * kEighthTurn - b} : Family{Form::kA, b - kEighthTurn};
    }
}

}  // namespace

int FillHatch(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    if (!fill || !fillframe::WithinLimits(x, y, width, height))
        return 0;
    // A mirrored frame is hatched like its normal form, so that no family is lost.
    const Frame f = fillframe::Normalised(x, y, width, height);
    if (fill->Int(4)) {
        HBRUSH background = CreateSolidBrush(fill->Colour(3));
        if (!background)
            return 0;
        FillRgn(dc, region, background);
        DeleteObject(background);
    }
    const fillframe::ScopedPen pen(dc, 1, fill->Colour(2));
    if (!pen.Ready())
        return 0;
    SelectClipRgn(dc, region);
    // Any stored angle is taken as its turn within one full turn.
    const int angle = (fill->Int(6) % kFullTurnHatchFills + kFullTurnHatchFills) % kFullTurnHatchFills;
    Family families[3];
    FamiliesOf(angle, families);
    const int style = fill->Int(1);
    const int drawn = style == kStyleThreeFamilies ? 3 : style == kStyleTwoFamilies ? 2 : 1;
    Hatcher hatcher(dc, f, fill->Int(5));
    for (int i = 0; i < drawn; ++i)
        hatcher.Draw(families[i]);
    SelectClipRgn(dc, nullptr);
    return 1;
}
