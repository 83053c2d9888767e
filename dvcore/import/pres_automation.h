#pragma once
// The importer's session with the presentation program, reached by late binding: every member
// is looked up by name and read, written or called through IDispatch. Accessors hide the VARIANT
// handling and answer fixed values for a null object, a missing member or a failed call.
#include "pres_accessor_list.h"
#include "win32/com.h"

struct ImportedAnimValue;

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
    // For a session driven without the program's registration (scripted programs).
    void SetInstalledVersion(int version) { m_version = version; }
    int OpensByAutomation() const { return m_opensByAutomation; }
    void ClearOpensByAutomation() { m_opensByAutomation = 0; }

    bool GetPresentations();
    bool GetSlides();
    int GetSlidesCount();
    bool CallRange(int index);
    void ReleasePresentationObjects();
    void ReleaseSlide();
    void ReleaseSlides();
    bool OpenPresentation(const char* path, bool useActive, bool closeFirst);

    // Add-ins.
    bool GetAddIns();
    IDispatch* AddIns() const { return m_addIns; }
    // The path of the viewer's add-in into a buffer of 260 characters.
    bool FindAddInPath(char* out);
    bool AddAddIn(const char* path);
    static void CallRemove(IDispatch* addIns, int index);
    static bool PutLoaded(IDispatch* addIn, const VARIANT& value);
    static bool PutAutoLoad(IDispatch* addIn, const VARIANT& value);

    // Members of the held application and presentation.
    bool GetLanguageSettings(IDispatch** out);
    bool GetMasterByName(const char* name, IDispatch** out);
    bool GetSlideShowSettings(IDispatch** out);
    LONG PresentationHasTitleMaster();
    LONG GetDisplayComments();
    LONG GetPageSetupFirstSlideNumber();
    LONG GetShowWithAnimation();
    bool CallRange2(int index, IDispatch** out);
    bool CallDuplicate(IDispatch** out);
    // Duplicate of any object (a slide gives a range holding its copy).
    static bool CallDuplicate2(IDispatch* object, IDispatch** out);

    IDispatch* Application() const { return m_application; }
    IDispatch* Presentation() const { return m_presentation; }
    IDispatch* Slides() const { return m_slides; }
    IDispatch* SlideRange() const { return m_slideRange; }

    // Whether a call found the program gone (its link broken) since the last clear.
    static bool TransportLost();
    static void ClearTransportLost();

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
    static bool GetValueByName(VARIANT* out, const char* name, IDispatch* object);
    static bool CallTagsByIndex(IDispatch* object, DISPID id, int index, BSTR* out);
    static bool GetAnimValueByName(ImportedAnimValue* out, const char* name, IDispatch* object);
    // An ANSI copy (CP_ACP) into `out` of `size` bytes, ended; null for a null string.
    static char* WideToAnsi(BSTR text, char* out, int size);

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

#define PD_PPT_DECLARE_LONG(fn, member, missing, null) static LONG fn(IDispatch* object);
#define PD_PPT_DECLARE_FLOAT(fn, member) static float fn(IDispatch* object);
#define PD_PPT_DECLARE_STRING(fn, member) static BSTR fn(IDispatch* object);
#define PD_PPT_DECLARE_OBJECT(fn, member) static bool fn(IDispatch* object, IDispatch** out);
#define PD_PPT_DECLARE_INDEX(fn, member) static bool fn(int index, IDispatch* collection, IDispatch** out);
#define PD_PPT_DECLARE_FLOAT_PUT(fn, member) static bool fn(IDispatch* object, float value);
#define PD_PPT_DECLARE_LONG_PUT(fn, member) static bool fn(IDispatch* object, LONG value);
#define PD_PPT_DECLARE_PLAIN(fn, member) static bool fn(IDispatch* object);
    PD_PPT_LONG_READS(PD_PPT_DECLARE_LONG)
    PD_PPT_FLOAT_READS(PD_PPT_DECLARE_FLOAT)
    PD_PPT_STRING_READS(PD_PPT_DECLARE_STRING)
    PD_PPT_OBJECT_READS(PD_PPT_DECLARE_OBJECT)
    PD_PPT_INDEX_CALLS(PD_PPT_DECLARE_INDEX)
    PD_PPT_FLOAT_WRITES(PD_PPT_DECLARE_FLOAT_PUT)
    PD_PPT_LONG_WRITES(PD_PPT_DECLARE_LONG_PUT)
    PD_PPT_BOOL_WRITES(PD_PPT_DECLARE_LONG_PUT)
    PD_PPT_PLAIN_CALLS(PD_PPT_DECLARE_PLAIN)

    static LONG GetBuildByLevelEffect(IDispatch* object);
    // The language of the program's user interface: LanguageID of the LanguageSettings object
    // asked for entry 2; 0 when it cannot be read.
    static LONG GetLanguageSettingsLanguageID(IDispatch* settings);
    static LONG GetTagsCount(IDispatch* tags);
    static bool PutExit(IDispatch* effect, SHORT value);
    static bool GetColorByName(IDispatch* object, const char* name, IDispatch** out);
    static bool GetHeaderFooterItem(IDispatch* headersFooters, const char* name, IDispatch** out);
    static float GetAdjustmentsItem(IDispatch* adjustments, int index);
    static bool CallTextRangeByName(IDispatch* range, const char* name, int start, int length, IDispatch** out);
    static bool CallExport(IDispatch* shape, LONG mode, SHORT scaleWidth, SHORT scaleHeight, LONG filter,
                           const char* path);
    static bool CallExport2(IDispatch* object, SHORT scaleWidth, SHORT scaleHeight, const char* filter,
                            const char* path);
    static bool CallScaleHeight(IDispatch* shape, float factor, LONG relativeToOriginal);
    static bool CallScaleWidth(IDispatch* shape, float factor, LONG relativeToOriginal);
    static bool CallCopy(IDispatch* shape);
    // The shape's turn put back as it was read (VT_R4): PutRotation sends whole degrees.
    static bool PutRotationAsRead(IDispatch* shape, float degrees);
    static bool CallCopy2(IDispatch* shape);
    static bool CallUngroup(IDispatch* shape, IDispatch** out);
    static bool CallRegroup(IDispatch* shape, IDispatch** out);
    static bool CallTagsName(IDispatch* tags, int index, BSTR* out);
    static bool CallTagsValue(IDispatch* tags, int index, BSTR* out);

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
