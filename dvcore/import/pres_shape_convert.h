#pragma once
// Turning a slide's imported records into page objects: the shape kinds made from sub-shapes,
// and the fill, line, shadow, 3-D, action, build, picture, string and quick-start resources
// that shapes and groups point to by key. Keys are -1 where nothing was made.
#include <windows.h>

#include "win32/com.h"

#include <vector>

#include "pres_records.h"

class CPDDocument;
class CPDShape;
class CPDFillFormat;
class CPDLineFormat;
class CPDShadowFormat;
class CPDThreeDFormat;
class CPDActionSettings;
class CPDBuildSettings;
class CPDDibObject;
class CPDStringObject;
class CPDQsPlaceholder;

// Page table kinds the converters add to.
inline constexpr int kPresTableResource = 1;
inline constexpr int kPresTableStrings = 2;
inline constexpr int kPresTableComposites = 4;
inline constexpr int kPresTableShapes = 8;
inline constexpr int kPresTableControls = 16;
inline constexpr int kPresTableNodes = 32;
inline constexpr int kPresTableBackground = 512;
inline constexpr int kPresTableFiles = 1024;

// The no-JPEG flag of pictures.
inline constexpr BYTE kPresPictureNoJpeg = 0x10;

// Resource builders: a new object (not yet bound) or null when the record gives none.
CPDFillFormat* BuildFillFormat(ImportedFill* fill, const ImportedColorScheme* scheme, CPDDocument* doc);
CPDLineFormat* BuildLineFormat(const ImportedLine& line);
CPDShadowFormat* BuildShadowFormat(const ImportedShadow& shadow);
CPDThreeDFormat* BuildThreeDFormat(const ImportedThreeD& threeD);
// Click half first, mouse-over half second.
CPDActionSettings* BuildActionPair(const ImportedAction actions[2], CPDDocument* doc);
CPDBuildSettings* BuildBuildEffect(const ImportedBuildEffect& effect, bool withText);
// Packed DIB (form 0) or PNG bytes (form 2); every size inside a DIB is checked against the bytes.
CPDDibObject* BuildDibObject(const ImportedImage& image, BYTE noJpeg);
CPDStringObject* BuildStringObject(const WCHAR* text);
CPDQsPlaceholder* BuildQsPlaceholder(const ImportedQsTags& tags, CPDDocument* doc);

// Add operations: build, bind and add to the working page; equal resources are stored once.
int AddImportedFillFormat(ImportedFill* fill, CPDDocument* doc, const ImportedColorScheme* scheme);
int AddImportedLineFormat(const ImportedLine* line, CPDDocument* doc, const ImportedColorScheme* scheme);
int AddImportedShadowFormat(const ImportedShadow* shadow, CPDDocument* doc, const ImportedColorScheme* scheme);
int AddImportedThreeDFormat(const ImportedThreeD* threeD, CPDDocument* doc, const ImportedColorScheme* scheme);
int AddImportedActionPair(const ImportedAction actions[2], CPDDocument* doc);
int AddImportedBuildEffect(const ImportedBuildEffect* effect, bool withText, CPDDocument* doc);
// The image keeps the key it was given, so that the next use of it only names the key.
int AddImportedPicture(ImportedImage* image, CPDDocument* doc, BYTE noJpeg);
int AddImportedString(const WCHAR* text, CPDDocument* doc);
int AddImportedQsPlaceholder(const ImportedQsTags* tags, CPDDocument* doc);

// Shape kinds; each builder takes the values it is given.
CPDShape* BuildPlainAutoShape(BYTE type);
CPDShape* BuildAutoShape(BYTE type, BYTE count, std::vector<LONG> values);
CPDShape* BuildLineShape(WORD count, std::vector<POINTS> points);
CPDShape* BuildFreeformShape(WORD count, std::vector<POINTS> points, std::vector<BYTE> segments);

// Sub-shape converters: a new unbound shape or null.
CPDShape* ConvertAutoShape(const ImportedGeometry* geometry);
CPDShape* ConvertFreeform(const ImportedPath* path);
CPDShape* ConvertLine(const ImportedLineGeometry* line);
// Also moves the sub-shape's box, flips and rotation where the connector's points were turned.
CPDShape* ConvertConnector(const ImportedConnector* connector, ImportedShape* shape);
CPDShape* ConvertPicture(ImportedPicture* picture, CPDDocument* doc, BYTE pictureFlag);
CPDShape* ConvertMetafileShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc);
CPDShape* ConvertEmfShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc);
CPDShape* ConvertWmfShape(ImportedMetafile* metafile, ImportedShape* shape, CPDDocument* doc);

// Whether the sub-shape's fill lets the page show through.
bool HasFillTransparency(const ImportedFill& fill, const ImportedShape& shape);

// Frees every element with PDFree and empties the list.
void ClearImportedList(std::vector<void*>* list);

// Embedded objects read through automation: the "OLEFormat" object, its "ProgID" text (a
// system string in `out`, 1; 0 on failure) and its "Object".
IDispatch* GetShapeOLEFormat(IDispatch* shape);
int GetOLEFormatProgID(IDispatch* oleFormat, VARIANT* out);
IDispatch* GetOLEFormatObject(IDispatch* oleFormat);
