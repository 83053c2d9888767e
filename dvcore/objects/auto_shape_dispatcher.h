// The autoshape dispatcher: chooses by shape type the geometry step and the renderer that
// draw one autoshape, with the plain line record or the variant-6 one.
#pragma once

#include <windows.h>

class CPDFillFormat;
class CPDLineFormat;
class CPDShadowFormat;
class CPDThreeDFormat;
class IPDRecordDocument;

// Highest shape type of the catalogue.
inline constexpr int kPDLastAutoShapeType = 228;

bool DrawAutoShape(HDC* dc, BYTE type, BYTE adjustCount, const LONG* adjust, DWORD rotation, DWORD centre,
                   DWORD position, DWORD size, BYTE flipH, BYTE flipV, CPDFillFormat* fill, CPDLineFormat* line,
                   CPDShadowFormat* shadow, CPDThreeDFormat* threeD, IPDRecordDocument* doc, const DWORD* savedSize);
