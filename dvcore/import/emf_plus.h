// Enhanced metafiles whose content the record walk cannot use are re-recorded first: GDI+
// plays them into a plain enhanced metafile at screen resolution through temporary files.
// The converter binds GDI+ for itself, from the system's GDI+ folder only, and looks every
// function up by name at each call.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/gdiplus.h"

// Bytes of the metafile header kept for the conversion.
inline constexpr DWORD kPDEmfHeaderCopy = 100;

// Conversion results.
inline constexpr int kPDEmfPlusConverted = 0;
inline constexpr int kPDEmfPlusNotRecorded = 2;
inline constexpr int kPDEmfPlusSourceNotWritten = 4;
inline constexpr int kPDEmfPlusResultNotRead = 5;

// header: the kPDEmfHeaderCopy bytes of the metafile's header; out takes the new metafile.
int ConvertEmfPlusFile(const BYTE* header, const BYTE* data, DWORD size, std::vector<BYTE>* out);
bool RecordEmfThroughGdiPlus(const GpRectF& frame, int x, int y, const WCHAR* sourcePath, const WCHAR* resultPath);
// The frame (0.01 mm) in pixels of a screen of px x py pixels over mx x my millimetres.
GpRectF EmfPlusFrameRect(const RECT& frame, int px, int py, int mx, int my);
bool WriteBufferToFile(const BYTE* buffer, DWORD size, const char* path);
bool ReadFileToBuffer(const char* path, std::vector<BYTE>* out);

// The converter's GDI+ module: loaded once from the system's GDI+ folder, null while there
// is none there (every later call looks again).
HMODULE LoadConverterGdiPlus();
void FreeConverterGdiPlus();
// The system's GDI+ folder, ending in a separator, when the library is in it.
bool FindGdiPlusFolder(std::string* folder);

// GDI+ calls through the converter's module: GenericError without the module or the function.
GpStatus ConvGdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void ConvGdiplusShutdown(ULONG_PTR token);
GpStatus ConvGdipRecordMetafileFileName(const WCHAR* fileName, HDC referenceDc, int type, const GpRectF* frame,
                                        int frameUnit, const WCHAR* description, GpImage** metafile);
GpStatus ConvGdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus ConvGdipLoadImageFromFile(const WCHAR* fileName, GpImage** image);
GpStatus ConvGdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y);
GpStatus ConvGdipDisposeImage(GpImage* image);
GpStatus ConvGdipDeleteGraphics(GpGraphics* graphics);
bool ConvGdiplusStart(ULONG_PTR* token);
void ConvGdiplusStop(ULONG_PTR token);
