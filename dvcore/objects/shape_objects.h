// The composite object, the shape family by kind and subtype, the shape property objects,
// the blobs and the freeform path. Their records are carried whole until their own readers
// take over.
#pragma once

#include "object_types.h"
#include "stored_object.h"

class CPDCompositeObject : public CPDStoredObjectOf<kPDTypeComposite> {};

class CPDShape : public CPDStoredObjectOf<kPDTypeShape> {};
class CPDTableShape : public CPDShape {};
class CPDPlainAutoShape : public CPDShape {};
class CPDAutoShape : public CPDShape {};
class CPDLineShape : public CPDShape {};
class CPDFreeformShape : public CPDShape {};
class CPDPictureShape : public CPDShape {};
class CPDMediaShape : public CPDShape {};

class CPDFillFormat : public CPDStoredObjectOf<kPDTypeFillFormat> {};
class CPDLineFormat : public CPDStoredObjectOf<kPDTypeLineFormat> {};
class CPDActionSettings : public CPDStoredObjectOf<kPDTypeActionSettings> {};
class CPDBuildSettings : public CPDStoredObjectOf<kPDTypeBuildSettings> {};
class CPDShadowFormat : public CPDStoredObjectOf<kPDTypeShadowFormat> {};
class CPDThreeDFormat : public CPDStoredObjectOf<kPDTypeThreeDFormat> {};
class CPDBlobObject : public CPDStoredObjectOf<kPDTypeBlob> {};
class CPDBlobObjectAlt : public CPDStoredObjectOf<kPDTypeBlobAlt> {};
class CPDFreeformPath : public CPDStoredObjectOf<kPDTypeFreeformPath> {};
