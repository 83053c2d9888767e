#pragma once
// The importer's session with the presentation program, reached by late binding: every member
// is looked up by name and read, written or called through IDispatch. Accessors hide the VARIANT
// handling and answer fixed values for a null object, a missing member or a failed call.
#include "win32/com.h"

struct PDNodePoint {
    LONG x;
    LONG y;
};

class CPPTAutomation {
public:
    CPPTAutomation();
    virtual ~CPPTAutomation();
    CPPTAutomation(const CPPTAutomation&) = delete;
    CPPTAutomation& operator=(const CPPTAutomation&) = delete;

    void Reset();
    int ReadInstalledVersion();
    // 0 started, 1 class not found, 2 object not created, 4 no program installed.
    int StartPresentationProgram();
    int InstalledVersion() const { return m_version; }
    int OpensByAutomation() const { return m_opensByAutomation; }

    bool GetPresentations();
    bool GetSlides();
    int GetSlidesCount();
    bool CallRange(int index);
    void ReleasePresentationObjects();
    void ReleaseSlide();
    void ReleaseSlides();
    bool OpenPresentation(const char* path, bool useActive, bool closeFirst);

    IDispatch* Application() const { return m_application; }
    IDispatch* Presentation() const { return m_presentation; }
    IDispatch* Slides() const { return m_slides; }
    IDispatch* SlideRange() const { return m_slideRange; }

    // The primitives every accessor is built from.
    static bool GetDispId(IDispatch* object, const char* name, DISPID* id);
    static IDispatch* DispGetObject(DISPID id, IDispatch* object);
    static bool DispGetLong(LONG* out, DISPID id, IDispatch* object);
    static bool DispGetFloat(float* out, DISPID id, IDispatch* object);
    // Strings and objects come whole; any other value its first 32 bits. `out` must be cleared.
    static bool DispGetValue(VARIANT* out, DISPID id, IDispatch* object);
    static bool DispPut(const VARIANT& value, DISPID id, IDispatch* object);
    static IDispatch* GetObjectByName(IDispatch* object, const char* name);
    static bool GetLongByName(LONG* out, const char* name, IDispatch* object);
    static bool CallByNameWithIndex(IDispatch* object, int index, const char* name, IDispatch** out);

    // Accessors (a sample of the family: shapes, geometry, text).
    static bool GetShapes(IDispatch* object, IDispatch** out);
    static LONG GetShapesCount(IDispatch* shapes);
    static bool CallShapesItem(int index, IDispatch* shapes, IDispatch** out);
    static bool GetTextFrame(IDispatch* shape, IDispatch** out);
    static bool GetTextRange(IDispatch* frame, IDispatch** out);
    static BSTR GetText(IDispatch* range);
    static BSTR GetName(IDispatch* shape);
    static LONG GetType(IDispatch* object);
    static LONG GetAutoShapeType(IDispatch* shape);
    static LONG GetHasTextFrame(IDispatch* shape);
    static LONG GetAction(IDispatch* setting);
    static float GetLeft(IDispatch* shape);
    static float GetTop(IDispatch* shape);
    static float GetWidth(IDispatch* shape);
    static float GetHeight(IDispatch* shape);
    static bool PutColorType(IDispatch* pictureFormat, LONG value);
    static bool GetNodePoints(PDNodePoint* out, IDispatch* node);

private:
    int m_version = 0;
    int m_opensByAutomation = 1;
    IDispatch* m_application = nullptr;
    IDispatch* m_presentations = nullptr;
    IDispatch* m_presentation = nullptr;
    IDispatch* m_slides = nullptr;
    IDispatch* m_slideRange = nullptr;
    IDispatch* m_addIns = nullptr;
};
