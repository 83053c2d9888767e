// The open presentation saved by the office program under another name, in the format the
// name's extension asks for.
#pragma once

#include <string>

#include "pres_automation.h"

// True when the program found its SaveAs method and the call succeeded.
inline bool PresOfficeSaveAs(IDispatch* presentation, const std::string& path) {
    DISPID saveAs = 0;
    if (!CPPTAutomation::GetDispId(presentation, "SaveAs", &saveAs)) {
        return false;
    }
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    const std::u16string wide(path.begin(), path.end());
    arg.bstrVal = SysAllocString(wide.c_str());
    DISPPARAMS params{&arg, nullptr, 1, 0};
    const bool saved =
        SUCCEEDED(presentation->Invoke(saveAs, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    VariantClear(&arg);
    return saved;
}
