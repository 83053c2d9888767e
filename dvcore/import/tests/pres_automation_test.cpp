#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "office_script.h"
#include "pres_script_tree.h"
#include "pres_automation.h"
#include "win32/registry.h"

namespace {

// A private registry for the version key.
class PresAutomationRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char folder[] = "/tmp/pres_automation.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    void TearDown() override {
        // The registration is made inside the tests and would otherwise stay for the next one,
        // with a creation function whose object is gone.
        PDUnregisterComClass("PowerPoint.Application");
        unsetenv("PD_REGISTRY_DIR");
        EXPECT_EQ(std::system(("rm -rf '" + m_folder + "'").c_str()), 0);
    }
    static void SetCurVer(const char* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key), ERROR_SUCCESS);
        // The null value name selects the key's default value. The size counts the terminating
        // zero, as REG_SZ data requires.
        ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::string m_folder;
};

// Read by presAutoCreate, whose signature has no room for a context. Null makes creation fail with
// E_FAIL.
OfficeScriptObject* g_presAutoApp = nullptr;

// QueryInterface adds a reference for the caller, so the session's hold on the object is separate
// from the test's own.
HRESULT presAutoCreate(REFIID riid, void** ppv) {
    if (!g_presAutoApp) return E_FAIL;
    return g_presAutoApp->QueryInterface(riid, ppv);
}

TEST_F(PresAutomationRegistry, VersionAndStartCodes) {
    // The version is the number after the last dot. With no key, no number or one too large for an
    // int (99999999999) it is 0 and the start code is 4. A readable version whose class is not
    // registered gives 1, and a successful start gives 0. Version 8 starts like 9 and 12 but is
    // the one case that does not open by automation.
    struct {
        const char* curVer;  // null: no key
        bool registered;
        int version;
        int start;
        int opensByAutomation;
    } const cases[] = {
        {"PowerPoint.Application.9", true, 9, 0, 1},
        {"PowerPoint.Application.12", true, 12, 0, 1},
        {"PowerPoint.Application.8", true, 8, 0, 0},
        {"PowerPoint.Application", true, 0, 4, 1},
        {nullptr, true, 0, 4, 1},
        {"PowerPoint.Application.12", false, 12, 1, 1},
        {"PowerPoint.Application.99999999999", true, 0, 4, 1},
    };
    const CLSID clsid = {0x91493441, 0x5a91, 0x11cf, {0x87, 0, 0, 0xaa, 0, 0x60, 0x26, 0x3b}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curVer ? c.curVer : "(none)");
        // The registry lasts for the whole test, so without this the case with no key would read
        // the version written by the case before it.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer");
        if (c.curVer) SetCurVer(c.curVer);
        g_presAutoApp = OfficeScriptObject::Create();
        // Setting a member this way is not recorded as a call, so LastCall("Visible") below can
        // only find what the session wrote.
        g_presAutoApp->SetLong("Visible", -1);
        if (c.registered) PDRegisterComClass("PowerPoint.Application", clsid, presAutoCreate);
        else PDUnregisterComClass("PowerPoint.Application");
        {
            // The inner block ends the session before the test gives up its own reference, so the
            // object is still alive while the session lets go of it.
            CPPTAutomation session;
            EXPECT_EQ(session.InstalledVersion(), c.version);
            EXPECT_EQ(session.StartPresentationProgram(), c.start);
            EXPECT_EQ(session.OpensByAutomation(), c.opensByAutomation);
            if (c.start == 0) {
                // Started hidden: Visible written as a VT_BOOL holding 0.
                const auto* put = g_presAutoApp->LastCall("Visible");
                ASSERT_NE(put, nullptr);
                EXPECT_EQ(put->flags, DISPATCH_PROPERTYPUT);
                ASSERT_EQ(put->args.size(), 1u);
                EXPECT_EQ(put->args[0].vt, VT_BOOL);
                EXPECT_EQ(put->args[0].boolVal, 0);
                EXPECT_EQ(session.Application(), g_presAutoApp);
            } else {
                EXPECT_EQ(session.Application(), nullptr);
            }
        }
        g_presAutoApp->Release();
        g_presAutoApp = nullptr;
    }
}

// A null object and a missing member are told apart, and the fallback differs by accessor: Top
// gives 0 for null but -1 when missing, Type likewise 0 and -1, while Action gives -2 and -999. A
// member that fails or holds another type gives 0 for the sizes.
TEST(PresAutomationAccessors, DocumentedValuesForMissingNullAndWrongTypes) {
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> shape(OfficeScriptObject::Create());
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> empty(OfficeScriptObject::Create());
    shape->SetFloat("Left", 12.5f);
    VARIANT wide;
    VariantInit(&wide);
    // A double of 40.0 is not converted to the float the accessor wants: GetWidth gives 0, not 40.
    wide.vt = VT_R8;
    wide.dblVal = 40.0;
    shape->Set("Width", wide);  // another type than the read expects
    shape->SetFailing("Height");
    shape->SetLong("AutoShapeType", 5);
    shape->SetText("Name", u"Title 1");

    EXPECT_EQ(CPPTAutomation::GetLeft(shape.get()), 12.5f);
    EXPECT_EQ(CPPTAutomation::GetWidth(shape.get()), 0.0f);
    EXPECT_EQ(CPPTAutomation::GetHeight(shape.get()), 0.0f);
    EXPECT_EQ(CPPTAutomation::GetTop(shape.get()), -1.0f);  // missing
    EXPECT_EQ(CPPTAutomation::GetTop(nullptr), 0.0f);
    EXPECT_EQ(CPPTAutomation::GetAutoShapeType(shape.get()), 5);
    EXPECT_EQ(CPPTAutomation::GetAutoShapeType(nullptr), -2);
    EXPECT_EQ(CPPTAutomation::GetAutoShapeType(empty.get()), 0);
    EXPECT_EQ(CPPTAutomation::GetType(empty.get()), -1);
    EXPECT_EQ(CPPTAutomation::GetType(nullptr), 0);
    EXPECT_EQ(CPPTAutomation::GetAction(empty.get()), -999);
    EXPECT_EQ(CPPTAutomation::GetAction(nullptr), -2);
    BSTR name = CPPTAutomation::GetName(shape.get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name, SysStringLen(name)), u"Title 1");
    // The accessor hands the string over to its caller, who has to free it.
    SysFreeString(name);
    EXPECT_EQ(CPPTAutomation::GetName(empty.get()), nullptr);

    // A collection without the member: no object and nothing cleared that was never set.
    IDispatch* item = shape.get();
    // item comes in pointing at a live object, so the null checked next was written by the failed
    // call.
    EXPECT_FALSE(CPPTAutomation::CallByNameWithIndex(empty.get(), 1, "Item", &item));
    EXPECT_EQ(item, nullptr);
    EXPECT_FALSE(CPPTAutomation::CallShapesItem(1, nullptr, &item));

    // This session never started a program, so it holds no collections: the count is 0 and the
    // calls return false instead of failing hard.
    CPPTAutomation session;
    EXPECT_EQ(session.GetSlidesCount(), 0);
    EXPECT_FALSE(session.GetSlides());
    EXPECT_FALSE(session.CallRange(1));
}

TEST(PresAutomationAccessors, ColorTypeOutsideOneToFourIsSentAsOne) {
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> picture(OfficeScriptObject::Create());
    picture->SetLong("ColorType", 0);
    struct {
        LONG given;
        LONG sent;
    } const cases[] = {{7, 1}, {0, 1}, {-1, 1}, {1, 1}, {4, 4}, {5, 1}, {3, 3}};
    // The same picture serves all rounds; LastCall gives the newest write, so each check sees its
    // own value. 4 goes through as 4, while 5 and -1 are sent as 1.
    for (const auto& c : cases) {
        ASSERT_TRUE(CPPTAutomation::PutColorType(picture.get(), c.given));
        const auto* put = picture->LastCall("ColorType");
        ASSERT_NE(put, nullptr);
        ASSERT_EQ(put->args.size(), 1u);
        EXPECT_EQ(put->args[0].vt, VT_I4);
        EXPECT_EQ(put->args[0].lVal, c.sent) << c.given;
    }
}

// Rounding halves to even would give 2 and -2 for the first case and 0 for -0.5, so these values
// tell the two rules apart. A third value is ignored, and fewer than two make the read fail with
// the point at 0, 0.
TEST(PresAutomationAccessors, NodePointsRoundHalvesAwayFromZero) {
    struct {
        std::vector<float> values;
        bool ok;
        LONG x, y;
    } const cases[] = {
        {{2.5f, -2.5f}, true, 3, -3},
        {{0.49f, -0.5f, 9.0f}, true, 0, -1},
        {{7.0f}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<OfficeScriptObject, PresScriptReleaser> node(OfficeScriptObject::Create());
        VARIANT points;
        VariantInit(&points);
        points.vt = VT_ARRAY | VT_R4;
        points.parray = SafeArrayCreateVector(VT_R4, 1, static_cast<ULONG>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) {
            // The array's lower bound is 1, so value 0 goes to index 1.
            LONG at = static_cast<LONG>(i) + 1;
            float value = c.values[i];
            SafeArrayPutElement(points.parray, &at, &value);
        }
        node->Set("Points", points);
        VariantClear(&points);
        PDNodePoint p{0, 0};
        EXPECT_EQ(CPPTAutomation::GetNodePoints(&p, node.get()), c.ok);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

// Presentations with two open files; Open answers a third presentation.
struct PresAutoModel {
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> app{OfficeScriptObject::Create()};
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> presentations{OfficeScriptObject::Create()};
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> first{OfficeScriptObject::Create()};
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> second{OfficeScriptObject::Create()};
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> opened{OfficeScriptObject::Create()};
    // The second file's name differs from the path asked for only in case, and the first is the
    // active presentation, so the test can tell which route found a presentation. Close gets an
    // answer so that the session can call it.
    PresAutoModel() {
        first->SetText("FullName", u"/data/other.ppt");
        first->SetLong("Close", 0);
        second->SetText("FullName", u"/Data/Talk.PPT");
        second->SetLong("Close", 0);
        presentations->SetLong("Count", 2);
        presentations->SetItems("Item", {first.get(), second.get()});
        presentations->SetObject("Open", opened.get());
        app->SetObject("Presentations", presentations.get());
        app->SetObject("ActivePresentation", first.get());
    }
};

HRESULT presAutoCreateModelApp(REFIID riid, void** ppv) { return presAutoCreate(riid, ppv); }

TEST_F(PresAutomationRegistry, OpenFindsAnOpenPresentationOrReopensIt) {
    SetCurVer("PowerPoint.Application.12");
    const CLSID clsid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (int closeFirst = 0; closeFirst < 2; ++closeFirst) {
        PresAutoModel model;
        // Borrowed from the model, which owns it: the end of the round only clears the pointer and
        // does not release it, unlike in the version test.
        g_presAutoApp = model.app.get();
        PDRegisterComClass("PowerPoint.Application", clsid, presAutoCreateModelApp);
        CPPTAutomation session;
        ASSERT_EQ(session.StartPresentationProgram(), 0);
        ASSERT_TRUE(session.GetPresentations());
        // "/data/talk.ppt" has to match "/Data/Talk.PPT". With the last argument false the open
        // presentation is taken as it is; with true it is closed and the file opened anew.
        ASSERT_TRUE(session.OpenPresentation("/data/talk.ppt", false, closeFirst != 0));
        if (!closeFirst) {
            EXPECT_EQ(session.Presentation(), model.second.get());
            EXPECT_EQ(model.presentations->LastCall("Open"), nullptr);
            EXPECT_EQ(model.second->LastCall("Close"), nullptr);
        } else {
            EXPECT_NE(model.second->LastCall("Close"), nullptr);
            EXPECT_EQ(model.first->LastCall("Close"), nullptr);
            EXPECT_EQ(session.Presentation(), model.opened.get());
            const auto* open = model.presentations->LastCall("Open");
            ASSERT_NE(open, nullptr);
            ASSERT_EQ(open->args.size(), 4u);
            ASSERT_EQ(open->args[0].vt, VT_BSTR);
            EXPECT_EQ(std::u16string(open->args[0].bstrVal), u"/data/talk.ppt");
            EXPECT_EQ(open->args[1].vt, VT_BOOL);
            EXPECT_EQ(open->args[1].boolVal, VARIANT_TRUE);
            // VT_ERROR with DISP_E_PARAMNOTFOUND is how automation passes an optional argument
            // that is left out, which keeps the fourth argument in its place.
            EXPECT_EQ(open->args[2].vt, VT_ERROR);
            EXPECT_EQ(open->args[2].scode, DISP_E_PARAMNOTFOUND);
            EXPECT_EQ(open->args[3].vt, VT_BOOL);
            EXPECT_EQ(open->args[3].boolVal, 0);
        }
        // Without a path the session takes the program's active presentation, replacing the one it
        // held.
        ASSERT_TRUE(session.OpenPresentation(nullptr, true, false));
        EXPECT_EQ(session.Presentation(), model.first.get());
        // Two presentations stay open: the program is not told to quit.
        session.Reset();
        // Count stays 2 even in the round that closed one, since the scripted Close changes
        // nothing in the model.
        EXPECT_EQ(model.app->LastCall("Quit"), nullptr);
        EXPECT_EQ(session.Application(), nullptr);
        g_presAutoApp = nullptr;
    }
}

}  // namespace
