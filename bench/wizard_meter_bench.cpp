// The wizard's level meter for one 20 ms frame (mean and blocks drawn into the window),
// beside one plain FillRect of the same bar: what the meter costs the window's thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "wizard_wnd.h"

namespace {

const int g_wizardBenchNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

std::vector<SHORT> WizardBenchFrame() {
    std::vector<SHORT> frame(160);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<SHORT>((i % 16) * 1000 - 8000);
    return frame;
}

void BM_WizardMeterFrame(benchmark::State& state) {
    CWizardWnd wizard;
    if (!wizard.Create(nullptr)) {
        state.SkipWithError("no window");
        return;
    }
    const std::vector<SHORT> frame = WizardBenchFrame();
    for (auto _ : state)
        wizard.DrawLevelMeter(frame.data(), static_cast<DWORD>(frame.size()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WizardMeterFrame);

void BM_MeterBarFillRect(benchmark::State& state) {
    CWizardWnd wizard;
    HWND window = wizard.Create(nullptr);
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const RECT bar{kWizardMeterLeft, kWizardMeterTop, client.right - kWizardMeterRightGap, kWizardMeterBottom};
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    for (auto _ : state) {
        HDC dc = GetDC(window);
        FillRect(dc, &bar, brush);
        ReleaseDC(window, dc);
    }
    DeleteObject(brush);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeterBarFillRect);

}  // namespace

BENCHMARK_MAIN();
