// The simple drawing records and page resources. Their records are carried whole until
// their own readers take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDNullObject : public CPDStoredObjectOf<kPDTypeNull> {};
class CPDPathObject : public CPDStoredObjectOf<kPDTypePath> {};
class CPDPatBltObject : public CPDStoredObjectOf<kPDTypePatBlt> {};
class CPDBitmapObject : public CPDStoredObjectOf<kPDTypeBitmap> {};
class CPDRegionFillObject : public CPDStoredObjectOf<kPDTypeRegionFill> {};
class CPDClipObject : public CPDStoredObjectOf<kPDTypeClip> {};
class CPDAlphaBitmapObject : public CPDStoredObjectOf<kPDTypeAlphaBitmap> {};
class CPDPenObject : public CPDStoredObjectOf<kPDTypePen> {};
class CPDBrushObject : public CPDStoredObjectOf<kPDTypeBrush> {};
class CPDDibObject : public CPDStoredObjectOf<kPDTypeDib> {};
class CPDRegionDataObject : public CPDStoredObjectOf<kPDTypeRegionData> {};
class CPDTextFormatObject : public CPDStoredObjectOf<kPDTypeTextFormat> {};
class CPDStringObject : public CPDStoredObjectOf<kPDTypeString> {};
