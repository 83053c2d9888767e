// One LibreOffice for the whole office test program: started before the first test, held by
// a session of its own, and ended after the last, when both its processes must be gone.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "officekit.h"
#include "pres_automation.h"
#include "pres_importer.h"
#include "pres_office_save.h"

// The opening of a flat presentation file written by a test, its namespaces declared.
#define PRES_OFFICE_DOCUMENT_START \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document" \
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"" \
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"" \
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"" \
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"" \
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"" \
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"" \
    " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"" \
    " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"

// Whether a process of the group still runs; a process that ended but that no one has reaped
// yet (the office proper, whose launcher is gone, waits for the system to) does not count.
inline bool presOfficeGroupRuns(int group) {
    bool runs = false;
    DIR* proc = opendir("/proc");
    if (!proc) return kill(-group, 0) == 0;
    while (dirent* entry = readdir(proc)) {
        if (std::atoi(entry->d_name) <= 0) continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        char state = 0;
        int parent = 0, pgrp = 0;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z')
            runs = true;
    }
    closedir(proc);
    return runs;
}

class PresOfficeEnv : public ::testing::Environment {
public:
    void SetUp() override {
        char folder[] = "/tmp/pres_office.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        setenv("PD_REGISTRY_DIR", folder_.c_str(), 1);
        ASSERT_TRUE(OfficeKitRegister(true));
        holder_ = new CPPTAutomation();
        ASSERT_EQ(holder_->StartPresentationProgram(), 0);
        ASSERT_TRUE(OfficeKitProcessIds(holder_->Application(), &helper_, &office_));
    }
    void TearDown() override {
        delete holder_;  // the last hold: the program ends
        holder_ = nullptr;
        if (helper_) {
            EXPECT_NE(kill(helper_, 0), 0);
        }
        if (office_) {
            EXPECT_NE(kill(office_, 0), 0);
            EXPECT_FALSE(presOfficeGroupRuns(office_));  // nor any process of its group: soffice.bin
            EXPECT_NE(kill(-office_, 0), 0);             // the stop waits until the group is gone
        }
        OfficeKitUnregister();
        unsetenv("PD_REGISTRY_DIR");
        if (!folder_.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0);
        }
    }
    const std::string& Folder() const { return folder_; }
    CPPTAutomation& Holder() { return *holder_; }
    int OfficePid() const { return office_; }
    int HelperPid() const { return helper_; }

private:
    std::string folder_;
    CPPTAutomation* holder_ = nullptr;
    int helper_ = 0;
    int office_ = 0;
};

inline PresOfficeEnv* presOfficeEnv() {
    static PresOfficeEnv* env =
        static_cast<PresOfficeEnv*>(::testing::AddGlobalTestEnvironment(new PresOfficeEnv()));
    return env;
}

// A dispatch pointer an automation call fills in, released when the test is done with it.
struct PresOfficeRef {
    IDispatch* p = nullptr;
    ~PresOfficeRef() {
        if (p) p->Release();
    }
    IDispatch** out() { return &p; }
};

// A string the automation returned, freed once copied.
inline std::u16string presOfficeText(BSTR text) {
    std::u16string out;
    if (text) {
        for (UINT i = 0; i < SysStringLen(text); ++i) out += static_cast<char16_t>(text[i]);
        SysFreeString(text);
    }
    return out;
}

// A test's file written below the program's folder, the folders its name gives made first; its
// path, or empty when it could not be written.
inline std::string presOfficeWrite(const std::string& name, const std::string& bytes) {
    const std::string path = presOfficeEnv()->Folder() + "/" + name;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    return out ? path : std::string();
}

// A flat deck written as <name>/<name>.fodp, opened in the office and saved as
// <name>/<name><form> in each form the extension names; *stem is <folder>/<name>/<name>.
inline ::testing::AssertionResult presOfficeSaveForms(const std::string& name, const std::string& document,
                                                      std::initializer_list<const char*> forms, std::string* stem) {
    const std::string flat = presOfficeWrite(name + "/" + name + ".fodp", document);
    if (flat.empty()) return ::testing::AssertionFailure() << "not written: " << name << ".fodp";
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    if (!holder.GetPresentations()) return ::testing::AssertionFailure() << "no presentations";
    if (!holder.OpenPresentation(flat.c_str(), false, false)) return ::testing::AssertionFailure() << "not opened: " << flat;
    *stem = flat.substr(0, flat.size() - 5);
    for (const char* form : forms) {
        if (!PresOfficeSaveAs(holder.Presentation(), *stem + form))
            return ::testing::AssertionFailure() << "not saved: " << *stem << form;
    }
    return ::testing::AssertionSuccess();
}

// A document imported from a file through the importer's entry points, as a host imports it.
struct PresOfficeImport {
    TestApp app;
    EventDocument doc{&app};
    PresentationImporter importer;

    // The viewer's resources, then CanImport, Open and Import in turn; the first to fail is named.
    ::testing::AssertionResult From(const std::string& path) {
        PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
        if (!importer.CanImport()) return ::testing::AssertionFailure() << "CanImport";
        if (!importer.Open(path.c_str(), 0, 0)) return ::testing::AssertionFailure() << "Open " << path;
        if (!importer.Import(path.c_str(), &doc, 0)) return ::testing::AssertionFailure() << "Import " << path;
        return ::testing::AssertionSuccess();
    }
};
