// The outside presentation converter module ("docconv.dll") as the viewer drives it: one
// export makes a converter, whose conversion reports through the viewer's progress object and
// answers a result handle holding two blobs.
#pragma once

#include <windows.h>

#include "convert_progress.h"
#include "result_handles.h"

struct PDConvertOptions {
    // Set when the viewer holds no shared info data: the converter fills no placeholders.
    BYTE noInfoData = 1;
    // The application's import option, handed to the import as its flag.
    BYTE importOption = 0;
};

// The result handle's data: the two blob handles, each with its length as value and its bytes
// as data. The first is a viewer document file, the second the per-user entry list.
struct PDConvertResult {
    PDResultHandle* document;
    PDResultHandle* entries;
};

class IPDConvertor {
public:
    // True with a result handle (its data a PDConvertResult) in `out`; the caller frees it.
    virtual bool Convert(const char* path, const PDConvertOptions& options, CDvConvertProgress* progress,
                         PDResultHandle** out) = 0;
    virtual void Release() = 0;

protected:
    ~IPDConvertor() = default;
};

inline constexpr char kPDCreateConvertorExport[] = "PDCreateConvertor";
// 0 with the converter in `out`.
using PDCreateConvertorFunction = HRESULT (*)(IPDConvertor** out);

// Frees a result handle made by the converter with its blobs.
void PDFreeConvertResult(PDResultHandle** result);
