// A page's animation played in a viewer as a meeting client shows it, caught at its start,
// half way and at its end.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "../dvcore/anim/anim_sequence.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/page_view.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/model/module_globals.h"
#include "../dvcore/objects/anim_clock.h"
#include "headless_driver.h"
#include "import_job.h"

namespace {

constexpr char kImportHostClass[] = "ImportJobHost";
// The host window: a page of 4:3 shown a little over 1,000 pixels across.
constexpr int kImportHostWidth = 1040;
constexpr int kImportHostHeight = 800;
// The first frame after the step key, as a timer of the view's would come.
constexpr DWORD kImportFirstTick = 30;
// Frames after half way, to a little past the end.
constexpr DWORD kImportFrameStep = 50;
constexpr DWORD kImportAfterEnd = 300;

HWND importMakeHost() {
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kImportHostClass, &cls)) {
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        cls.lpszClassName = kImportHostClass;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, kImportHostClass, "import", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, kImportHostWidth,
                           kImportHostHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The view as last painted: the animation's frames are drawn by its timer, a repaint would
// show the page under them.
bool importCapture(HWND view, ImportPicture* out) {
    RECT client{};
    GetClientRect(view, &client);
    if (client.right <= 0 || client.bottom <= 0) {
        return false;
    }
    out->width = client.right;
    out->height = client.bottom;
    out->pixels.resize(static_cast<size_t>(out->width) * static_cast<size_t>(out->height));
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            const COLORREF c = pd::user::windowPixel(view, x, y);
            out->pixels[static_cast<size_t>(y) * static_cast<size_t>(out->width) + x] =
                (DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c);
        }
    }
    return true;
}

// The animation's clock, set by the frames asked for, so that "half way" is exactly that.
DWORD g_importNow = 0;
DWORD importTicks() { return g_importNow; }

void importTimerAt(HWND view, DWORD due) {
    g_importNow = due;
    SendMessageA(view, WM_TIMER, kAnimTimerId, 0);
}

}  // namespace

bool ImportPlayAnimation(const std::string& document, int page, const int area[4], int duration,
                         ImportAnimationFrames* frames) {
    HWND host = importMakeHost();
    if (!host) {
        return false;
    }
    bool ok = false;
    g_importNow = GetTickCount();
    PDSetTickSource(importTicks);
    {
        auto mod = std::make_unique<CPDMod>();
        CDvApp* app = mod->NewInstance(host) == 1 ? PDGetDvApp() : nullptr;
        long opened = -1;
        if (app) {
            app->GetContext().m_online = 0;
            // The path-list escape: a count, then each path as a length and its bytes.
            const auto size = static_cast<uint32_t>(document.size());
            std::vector<unsigned char> list = {1, 0, 0, 0};
            for (int shift = 0; shift < 32; shift += 8) {
                list.push_back(static_cast<unsigned char>(size >> shift));
            }
            list.insert(list.end(), document.begin(), document.end());
            mod->PDEscapeParameter(12, 0, 0, list.data(), static_cast<unsigned long>(list.size()), &opened);
        }
        auto* doc = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
        if (doc) {
            doc->SetPresenter(true);
            app->GetContext().m_presentationMode = 0;
            if (doc->GetCurrentPageNumber() != page) {
                doc->GoToPageEx(static_cast<unsigned>(page));
            }
        }
        auto* view = doc ? dynamic_cast<CDvWbView*>(doc->GetActiveView()) : nullptr;
        if (view && view->m_hWnd) {
            InvalidateRect(view->m_hWnd, nullptr, FALSE);
            UpdateWindow(view->m_hWnd);
        }
        if (view && view->m_hWnd && view->GetDisplayPage() &&
            view->GetDisplayPage()->GetPageNumber() == page && importCapture(view->m_hWnd, &frames->start)) {
            POINT corners[2] = {{area[0], area[1]}, {area[2], area[3]}};
            HDC dc = CreateCompatibleDC(nullptr);
            view->SetDrawMapping(dc);
            LPtoDP(dc, corners, 2);
            DeleteDC(dc);
            frames->left = std::max(LONG{0}, std::min(corners[0].x, corners[1].x));
            frames->top = std::max(LONG{0}, std::min(corners[0].y, corners[1].y));
            frames->right = std::min(static_cast<LONG>(frames->start.width), std::max(corners[0].x, corners[1].x));
            frames->bottom = std::min(static_cast<LONG>(frames->start.height), std::max(corners[0].y, corners[1].y));
            // The step key starts the effect; the view's timer moves it on by the clock.
            const DWORD began = g_importNow;
            SendMessageA(view->m_hWnd, WM_KEYDOWN, VK_RIGHT, 0);
            importTimerAt(view->m_hWnd, began + kImportFirstTick);
            // The effect's time runs from that first frame.
            const DWORD effectStart = began + kImportFirstTick;
            importTimerAt(view->m_hWnd, effectStart + static_cast<DWORD>(duration) / 2);
            const bool half = importCapture(view->m_hWnd, &frames->half);
            for (DWORD t = effectStart + static_cast<DWORD>(duration) / 2;
                 t <= effectStart + static_cast<DWORD>(duration) + kImportAfterEnd; t += kImportFrameStep) {
                importTimerAt(view->m_hWnd, t);
            }
            ok = half && importCapture(view->m_hWnd, &frames->end);
        }
    }
    PDSetTickSource(nullptr);
    DestroyWindow(host);
    return ok;
}

int ImportAreaDifference(const ImportPicture& a, const ImportPicture& b, const ImportAnimationFrames& where) {
    if (a.width != b.width || a.height != b.height || where.right <= where.left || where.bottom <= where.top ||
        where.right > a.width || where.bottom > a.height) {
        return 0;
    }
    double sums[2][3] = {};
    for (int y = where.top; y < where.bottom; ++y) {
        for (int x = where.left; x < where.right; ++x) {
            for (int c = 0; c < 3; ++c) {
                sums[0][c] += (a.At(x, y) >> (8 * c)) & 0xFF;
                sums[1][c] += (b.At(x, y) >> (8 * c)) & 0xFF;
            }
        }
    }
    const double count = static_cast<double>(where.right - where.left) * (where.bottom - where.top);
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        most = std::max(most, static_cast<int>(std::abs(sums[0][c] - sums[1][c]) / count + 0.5));
    }
    return most;
}
