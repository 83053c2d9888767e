// Printer DCs: documents and pages (written as PDF).
#pragma once

#include "types.h"

#define SP_ERROR (-1)

struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};

extern "C" {
int WINAPI StartDocA(HDC hdc, const DOCINFOA* info);
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI EndDoc(HDC hdc);
int WINAPI AbortDoc(HDC hdc);
}
