// Type codes of stored page objects.
#pragma once

#include <windows.h>

// Numbers the kinds of stored page object, and the kinds of shape within a shape record, so that
// code reading or writing a record can tell what its body holds. The type codes are WORD constants
// in ascending runs with gaps between them, from 0 to 254. The shape kinds at the end are a
// separate BYTE numbering that applies inside a record of type 81. Because the codes are stored,
// changing a value makes records already written read back as another kind.
inline constexpr WORD kPDTypeNull = 0;
inline constexpr WORD kPDTypePath = 1;
inline constexpr WORD kPDTypePatBlt = 2;
inline constexpr WORD kPDTypeBitmap = 3;
inline constexpr WORD kPDTypeRegionFill = 4;
inline constexpr WORD kPDTypeText = 5;
inline constexpr WORD kPDTypeClip = 6;
inline constexpr WORD kPDTypeAlphaBitmap = 7;
inline constexpr WORD kPDTypePen = 32;
inline constexpr WORD kPDTypeBrush = 33;
inline constexpr WORD kPDTypeDib = 34;
inline constexpr WORD kPDTypeRegionData = 35;
inline constexpr WORD kPDTypeTextFormat = 36;
inline constexpr WORD kPDTypeFontRef = 37;
inline constexpr WORD kPDTypeFontUsage = 38;
inline constexpr WORD kPDTypeString = 48;
inline constexpr WORD kPDTypeNone = 49;
inline constexpr WORD kPDTypeAnnoArrowLine = 64;
inline constexpr WORD kPDTypeAnnoRect = 65;
inline constexpr WORD kPDTypeAnnoEllipse = 66;
inline constexpr WORD kPDTypeAnnoCheckMark = 67;
inline constexpr WORD kPDTypeAnnoCrossMark = 68;
inline constexpr WORD kPDTypeAnnoFreehand = 69;
inline constexpr WORD kPDTypeAnnoHighlighter = 70;
inline constexpr WORD kPDTypeAnnoText = 71;
inline constexpr WORD kPDTypeAnnoPointer = 72;
inline constexpr WORD kPDTypeComposite = 80;
inline constexpr WORD kPDTypeShape = 81;
inline constexpr WORD kPDTypeFillFormat = 82;
inline constexpr WORD kPDTypeLineFormat = 83;
inline constexpr WORD kPDTypeActionSettings = 84;
inline constexpr WORD kPDTypeBuildSettings = 85;
inline constexpr WORD kPDTypeShadowFormat = 86;
inline constexpr WORD kPDTypeThreeDFormat = 87;
inline constexpr WORD kPDTypeBlob = 88;
inline constexpr WORD kPDTypeBlobAlt = 89;
inline constexpr WORD kPDTypeTextBody = 90;
inline constexpr WORD kPDTypeFreeformPath = 91;
inline constexpr WORD kPDTypeTextFrame = 92;
// The run skips 93 before this code and 96 after the next one, so test for the listed codes
// themselves; lying between two of them does not make a value a known type.
inline constexpr WORD kPDTypeComponent = 94;
inline constexpr WORD kPDTypeComponentAlt = 95;
inline constexpr WORD kPDTypeQsItem = 97;
inline constexpr WORD kPDTypeQsPlaceholder = 98;
inline constexpr WORD kPDTypeAnimSequence = 128;
inline constexpr WORD kPDTypeAnimEffectSequence = 129;
inline constexpr WORD kPDTypeAnimEffect = 130;
inline constexpr WORD kPDTypeAnimBehaviorNode = 131;
inline constexpr WORD kPDTypeAnimMotion = 132;
inline constexpr WORD kPDTypeAnimColor = 133;
inline constexpr WORD kPDTypeAnimScale = 134;
inline constexpr WORD kPDTypeAnimRotation = 135;
inline constexpr WORD kPDTypeAnimProperty = 136;
inline constexpr WORD kPDTypeAnimCommand = 137;
inline constexpr WORD kPDTypeAnimFilter = 138;
inline constexpr WORD kPDTypeAnimSet = 139;
inline constexpr WORD kPDTypeEmbeddedFile = 191;
inline constexpr WORD kPDTypeEncodedAnno = 253;
// The highest code; every type listed here would fit in one byte, though the constants are WORD.
inline constexpr WORD kPDTypeUnknown = 254;

// Shape kinds (the first body byte of a type-81 record).
inline constexpr BYTE kPDShapeKindTable = 0;
// Shape kinds overlap the type codes: 1 here is also kPDTypePath. Check that the record is of type
// 81 before comparing its first body byte with these.
inline constexpr BYTE kPDShapeKindAuto = 1;
inline constexpr BYTE kPDShapeKindPicture = 13;
inline constexpr BYTE kPDShapeKindMedia = 16;

// Bytes of a pointer annotation's stored fields ahead of its name (the page-object store
// reads pointers back on its own).
inline constexpr int kPDPointerFieldBytes = 8;
