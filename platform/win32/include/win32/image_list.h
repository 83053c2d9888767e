// Image lists: equal-sized images kept side by side, each with an optional mask, drawn into
// a device context.
#pragma once

#include "types.h"

// Asks for a DIB section when loading a bitmap; the images are read back the same way.
#ifndef LR_CREATEDIBSECTION
#define LR_CREATEDIBSECTION 0x00002000u
#endif

struct PDImageList;
using HIMAGELIST = PDImageList*;

#define ILC_MASK 0x0001U
#define ILC_COLOR24 0x0018U
#define ILC_COLOR32 0x0020U
#define ILD_NORMAL 0x0000U
#define ILD_TRANSPARENT 0x0001U
#ifndef CLR_NONE
#define CLR_NONE 0xFFFFFFFFU
#endif
#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000U
#endif

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL WINAPI ImageList_Destroy(HIMAGELIST list);
// Appends the images the bitmap holds (its width / cx of them); the mask's set (non-black)
// pixels are transparent. The index of the first image added, or -1.
int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, with the pixels of the given colour transparent.
int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_colour);
// ILD_NORMAL and ILD_TRANSPARENT both leave masked pixels as they were, unless a
// background colour was set, which ILD_NORMAL paints under them.
BOOL WINAPI ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
int WINAPI ImageList_GetImageCount(HIMAGELIST list);
BOOL WINAPI ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
