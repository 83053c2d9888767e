// The page-object factory: a new, empty object of the right class for a stored type code.
#pragma once

#include <windows.h>

class CPDArchive;
class CPDDocBase;
class CPDObject;

// Bytes of the shape's common part ahead of the subtype byte of an autoshape.
inline constexpr int kPDShapeBaseBytes = 24;

// Makes an empty object of one stored type; kind and subtype choose among the shapes.
// Null when the record makes no object here (or memory is out).
using PDObjectMaker = CPDObject* (*)(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype);
// The layer that owns the classes of a type names its maker once at start-up; a later call
// replaces an earlier one, null takes it back. Types without a maker are read as unknown
// objects that keep their bytes.
void PDRegisterObjectMaker(WORD type, PDObjectMaker maker);
PDObjectMaker PDGetObjectMaker(WORD type);

// Every object returned is bound to the document (AttachDocument called when there is one).
// Null for type 49, for a component type without a current page, and when memory is out.
CPDObject* CreateObjectByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype);
// The archive is set back to where it was.
WORD PeekRecordType(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
// The archive is left at the record's start.
CPDObject* ReadObject(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
