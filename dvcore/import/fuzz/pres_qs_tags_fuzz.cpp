// Quick-start image button tags on arbitrary bytes: tag names picked from the known ones, values
// and picture data taken from the input, through the reader that writes the picture files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "office_script.h"
#include "pres_importer.h"
#include "win32/registry.h"

namespace {

const char16_t* const kQsFuzzNames[] = {u"ORVANE QS IMAGE BUTTON", u"STORE QS PNG",        u"STORE QS NONPNG",
                                       u"STORE QS ONEPNG",        u"STORE QS IMAGE DATA1", u"STORE QS IMAGE DATA2",
                                       u"OTHER"};
constexpr size_t kQsFuzzNameCount = sizeof kQsFuzzNames / sizeof kQsFuzzNames[0];

struct QsFuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::u16string text() {
        std::u16string t;
        size_t n = next() % 40;
        for (size_t i = 0; i < n; ++i) {
            // The low byte first, whatever order the compiler evaluates operands in.
            const uint8_t low = next();
            const uint8_t high = next() & 1;
            t.push_back(static_cast<char16_t>(low | high << 8));
        }
        return t;
    }
};

// The name each tag index answers, chosen by the input.
struct QsFuzzNames {
    OfficeScriptObject* tags = nullptr;
    uint8_t pick[8] = {};
};

void qsFuzzNameHook(void* context, const char* name, WORD) {
    auto* names = static_cast<QsFuzzNames*>(context);
    if (name[0] != 'N' && name[0] != 'n') return;
    const auto& call = names->tags->Calls().back();
    unsigned index = call.args.empty() ? 0 : static_cast<unsigned>(call.args[0].intVal) % 8;
    names->tags->SetText("Name", kQsFuzzNames[names->pick[index] % kQsFuzzNameCount]);
}

// Tags with a name per index and one value for all.
OfficeScriptObject* qsFuzzTags(QsFuzzInput& in, QsFuzzNames& names) {
    OfficeScriptObject* tags = OfficeScriptObject::Create();
    tags->SetLong("Count", static_cast<int8_t>(in.next()) % 8);
    for (uint8_t& p : names.pick) p = in.next();
    tags->SetText("Name", kQsFuzzNames[0]);
    std::u16string value = in.text();
    tags->SetText("Value", value.c_str());
    names.tags = tags;
    tags->SetHook(qsFuzzNameHook, &names);
    return tags;
}

char g_qsFuzzFolder[] = "/tmp/pres_qs_tags_fuzz.XXXXXX";

void qsFuzzCleanUp() {
    for (int n = 1; n <= 2; ++n) {
        char path[MAX_PATH] = {};
        if (QsPictureFilePath(n, path)) std::remove(path);
    }
    std::string command = std::string("rm -rf '") + g_qsFuzzFolder + "'";
    (void)std::system(command.c_str());
}

// A private registry naming version 9, the one that reads the buttons.
void qsFuzzRegistry() {
    if (!mkdtemp(g_qsFuzzFolder)) return;
    setenv("PD_REGISTRY_DIR", g_qsFuzzFolder, 1);
    // The buttons' pictures land in the temporary folder under fixed names.
    setenv("TMPDIR", g_qsFuzzFolder, 1);
    std::atexit(qsFuzzCleanUp);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key) != ERROR_SUCCESS) return;
    static const char version[] = "PowerPoint.Application.9";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (qsFuzzRegistry(), true);
    (void)ready;
    QsFuzzInput in{data, size};
    std::u16string raw = in.text();
    (void)DecodeQsHex(raw.c_str(), raw.size());

    OfficeScriptObject* shape = OfficeScriptObject::Create();
    QsFuzzNames names[3];
    OfficeScriptObject* tags = qsFuzzTags(in, names[0]);
    shape->SetObject("Tags", tags);
    tags->Release();
    OfficeScriptObject* group = OfficeScriptObject::Create();
    std::vector<IDispatch*> items;
    for (int i = 0; i < 2; ++i) {
        OfficeScriptObject* item = OfficeScriptObject::Create();
        OfficeScriptObject* itemTags = qsFuzzTags(in, names[i + 1]);
        item->SetObject("Tags", itemTags);
        itemTags->Release();
        items.push_back(item);
    }
    group->SetLong("Count", static_cast<int8_t>(in.next()) % 4);
    group->SetItems("Item", items);
    for (IDispatch* item : items) item->Release();
    shape->SetObject("GroupItems", group);
    group->Release();
    {
        CPPTImporter engine;
        BYTE kind = in.next();
        ImportedQsTags read = engine.ImportQsImageButtons(shape, nullptr, &kind);
        CPPTImporter::FreeQsTags(&read);
    }
    shape->Release();
    return 0;
}
