// Member reads through the automation stand-in: the scripted objects in memory beside
// LibreOffice behind its helper (one round trip a read).
#include <benchmark/benchmark.h>

#include "office_script.h"
#include "officekit.h"

namespace {

// Times late-bound property reads through IDispatch, in batches of 1,000 per iteration. Both
// benchmarks share one helper that looks up the name and then invokes it, on an in-memory object
// in one and on an object fetched from the office application in the other. The helper gives -1
// when the lookup fails or the value is not a VT_I4.
LONG automationBenchCount(IDispatch* object) {
    static OLECHAR name[] = u"Count";
    LPOLESTR names = name;
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id))) return -1;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT v;
    VariantInit(&v);
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    // VariantInit left the type at VT_EMPTY, so a call that fills in nothing also ends as -1.
    LONG value = v.vt == VT_I4 ? v.lVal : -1;
    VariantClear(&v);
    return value;
}

void BM_ScriptedReads(benchmark::State& state) {
    OfficeScriptObject* object = OfficeScriptObject::Create();
    object->SetLong("Count", 3);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(automationBenchCount(object));
    object->Release();
}
BENCHMARK(BM_ScriptedReads)->Unit(benchmark::kMillisecond);

void BM_OfficeReads(benchmark::State& state) {
    OfficeKitRegister(false);
    IDispatch* app = nullptr;
    if (FAILED(CoCreateInstance(CLSID_PDOfficeApplication, nullptr, CLSCTX_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&app)))) {
        state.SkipWithError("no office");
        return;
    }
    static OLECHAR name[] = u"Presentations";
    LPOLESTR names = name;
    DISPID id = 0;
    app->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT v;
    VariantInit(&v);
    app->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(automationBenchCount(v.pdispVal));
    // Holds the object read in the loop, so it is cleared only afterwards, and before the
    // application is released.
    VariantClear(&v);
    app->Release();
}
// Fixed at three iterations, 3,000 reads, instead of letting the library repeat until its minimum
// time is reached.
BENCHMARK(BM_OfficeReads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
