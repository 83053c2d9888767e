#pragma once
// "PowerPoint.Application" over LibreOffice Impress. One helper process (office_helper.py under
// python3-uno) starts soffice headless on a private profile in a temporary folder; every
// Application object created while any object of it is held shares it, and releasing the last
// object ends both by process id and removes the profile. soffice runs in a process group of its
// own, which is ended whole; the helper ends it too when the process that started it is gone.
// The members mapped are listed in office_helper.py.
#include "win32/com.h"

// The class's id under "PowerPoint.Application".
extern const CLSID CLSID_PDOfficeApplication;

// Registers the class, and HKEY_CLASSES_ROOT "PowerPoint.Application\CurVer" as
// "PowerPoint.Application.12" unless `writeCurVer` is false. The helper is taken from
// PD_OFFICE_HELPER, or from beside the sources; the interpreter from PD_OFFICE_PYTHON or
// /usr/bin/python3.
bool OfficeKitRegister(bool writeCurVer = true);
void OfficeKitUnregister();

// For tests: the process ids of the helper and of soffice behind an Application object made here,
// or false for another object.
bool OfficeKitProcessIds(IDispatch* application, int* helperPid, int* officePid);
