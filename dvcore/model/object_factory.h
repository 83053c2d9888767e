// The page-object factory: a new, empty object of the right class for a stored type code.
#pragma once

#include <windows.h>

class CPDArchive;
class CPDDocBase;
class CPDObject;

// Bytes of the shape's common part ahead of the subtype byte of an autoshape.
inline constexpr int kPDShapeBaseBytes = 24;

// Every object returned is bound to the document (AttachDocument called when there is one).
// Null for type 49, for a component type without a current page, and when memory is out.
CPDObject* CreateObjectByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype);
// Not bound to a document.
CPDObject* CreateShapeByKind(BYTE kind, BYTE subtype);
// The archive is set back to where it was.
WORD PeekRecordType(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
// The archive is left at the record's start.
CPDObject* ReadObject(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
