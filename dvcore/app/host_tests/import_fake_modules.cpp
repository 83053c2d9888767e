// Fakes of the outside modules of the presentation import: the add-in support, the
// document-object server and the import component. Each call is appended to the file that
// PD_IMPORT_FAKE_LOG names, one line per call. The import component prints what it converts
// as one page to the host window, as the capture printer sends a job; PD_IMPORT_FAKE_PAGE
// names a file that receives the page's metafile, and a non-empty PD_IMPORT_FAKE_BUSY makes
// the component busy. It logs its part in every capture job and timer tick too.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "../import_component.h"

namespace {

void FakeLog(const char* name, const char* text) {
    const char* path = std::getenv("PD_IMPORT_FAKE_LOG");
    if (!path) {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", name, text ? text : "");
        std::fclose(file);
    }
}

// A one-inch metafile page: a green four-cornered figure in a black outline, with the printed
// file's name as the metafile's description.
std::vector<BYTE> FakePrintedPage(const char* path) {
    std::vector<BYTE> bytes;
    auto put = [&bytes](DWORD value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
    };
    auto record = [&](DWORD type, std::initializer_list<DWORD> fields) {
        put(type);
        put(8 + static_cast<DWORD>(fields.size()) * 4);
        for (DWORD field : fields) {
            put(field);
        }
    };
    std::u16string description;
    for (const char* c = path ? path : ""; *c; ++c) {
        description.push_back(static_cast<unsigned char>(*c));
    }
    description.push_back(0);
    description.push_back(0);
    if (description.size() % 2) {
        description.push_back(0);
    }
    const auto descriptionBytes = static_cast<DWORD>(description.size() * 2);
    // Header: bounds, an inch of frame in 0.01 mm, signature, version, totals (filled in last), handles,
    // description, a device of 96 pixels an inch in pixels and millimetres.
    put(EMR_HEADER);
    put(88 + descriptionBytes);
    for (DWORD v : {20u, 16u, 70u, 60u, 0u, 0u, 2540u, 2540u, static_cast<DWORD>(ENHMETA_SIGNATURE), 0x10000u, 0u, 0u,
                    3u, static_cast<DWORD>(description.size()), 88u, 0u, 960u, 960u, 254u, 254u}) {
        put(v);
    }
    for (char16_t c : description) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    record(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x0000A000, 0});
    record(EMR_SELECTOBJECT, {1});
    record(EMR_CREATEPEN, {2, PS_SOLID, 1, 0, 0x00000000});
    record(EMR_SELECTOBJECT, {2});
    record(EMR_POLYGON16, {20, 16, 70, 60, 4, 20 | (16u << 16), 70 | (16u << 16), 70 | (60u << 16), 20 | (60u << 16)});
    record(EMR_EOF, {0, 16, 20});
    const auto total = static_cast<DWORD>(bytes.size());
    const DWORD records = 7;
    std::memcpy(bytes.data() + 48, &total, 4);
    std::memcpy(bytes.data() + 52, &records, 4);
    return bytes;
}

// The block of the record being sent, which a driver may reuse once the viewer released it.
std::vector<BYTE>* g_sending = nullptr;

// One capture record: the command in the top byte of the word, the job in the rest.
void FakeSendCapture(HWND host, int command, ULONG_PTR job, std::vector<BYTE> data) {
    COPYDATASTRUCT record{};
    record.dwData = (static_cast<ULONG_PTR>(command) << 24) | job;
    record.cbData = static_cast<DWORD>(data.size());
    record.lpData = data.empty() ? nullptr : data.data();
    g_sending = &data;
    SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    g_sending = nullptr;
}

std::string FakeNumber(unsigned long value) { return std::to_string(value); }

// Drives its own conversions while PD_IMPORT_FAKE_SELF is set.
class FakeSelfDrive final : public IDvImportSelfDrive {
public:
    bool IsActive() override {
        const char* self = std::getenv("PD_IMPORT_FAKE_SELF");
        return self && *self;
    }
    void DocumentStart(DWORD job) override { FakeLog("self-start", FakeNumber(job).c_str()); }
    // With PD_IMPORT_FAKE_SCRIBBLE set, the page's block is overwritten here, after the viewer
    // released the sender, as a driver reusing its buffer does.
    void Page(DWORD job) override {
        FakeLog("self-page", FakeNumber(job).c_str());
        const char* scribble = std::getenv("PD_IMPORT_FAKE_SCRIBBLE");
        if (scribble && *scribble && g_sending) {
            std::memset(g_sending->data(), 0xEE, g_sending->size());
        }
    }
    void DocumentEnd(DWORD job) override { FakeLog("self-end", FakeNumber(job).c_str()); }
    void Pump() override { FakeLog("pump", ""); }
    void Start(int value) override { FakeLog("self-go", FakeNumber(static_cast<unsigned long>(value)).c_str()); }
};

class FakeStatus final : public IDvImportStatus {
public:
    void SetState(int state) override { FakeLog("status", FakeNumber(static_cast<unsigned long>(state)).c_str()); }
};

class FakeImportComponent final : public IDvImportComponent, public IDvImportObject {
public:
    void AnnounceFile(const char* path) override { FakeLog("announce", path); }
    bool IsBusy() override {
        const char* busy = std::getenv("PD_IMPORT_FAKE_BUSY");
        return busy && *busy;
    }
    explicit FakeImportComponent(IDvAppServices* services) : m_services(services) {}
    // Prints the file as PD_IMPORT_FAKE_JOBS jobs (1 when unset) of one page each. With
    // PD_IMPORT_FAKE_SERVICES set it first asks the application's services a few things.
    bool Convert(const char* path, HWND host) override {
        FakeLog("convert", path);
        const char* ask = std::getenv("PD_IMPORT_FAKE_SERVICES");
        if (ask && *ask && m_services) {
            FakeLog("services-window", m_services->GetHostWindow() == host ? "same" : "other");
            CDvAppContext* context = nullptr;
            FakeLog("services-context", m_services->GetContext(&context) && context ? "given" : "none");
            char text[64] = {};
            FakeLog("services-string", m_services->LoadString(30102, text, sizeof text) > 0 ? text : "");
            m_services->HostMessage(77);
        }
        // PD_IMPORT_FAKE_TITLES: page titles separated by "|", given before the jobs.
        if (const char* titles = std::getenv("PD_IMPORT_FAKE_TITLES"); titles && m_services) {
            std::vector<std::string> texts;
            std::string rest = titles;
            for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) {
                texts.push_back(rest.substr(0, bar));
            }
            texts.push_back(rest);
            std::vector<const char*> pointers;
            for (const std::string& text : texts) {
                pointers.push_back(text.c_str());
            }
            m_services->SetPageTitles(pointers.data(), static_cast<int>(pointers.size()));
        }
        const std::vector<BYTE> page = FakePrintedPage(path);
        if (const char* keep = std::getenv("PD_IMPORT_FAKE_PAGE")) {
            if (FILE* file = std::fopen(keep, "wb")) {
                std::fwrite(page.data(), 1, page.size(), file);
                std::fclose(file);
            }
        }
        const char* jobs = std::getenv("PD_IMPORT_FAKE_JOBS");
        const int count = jobs && *jobs ? std::atoi(jobs) : 1;
        for (int i = 0; i < count; ++i) {
            const ULONG_PTR job = 0x5D + static_cast<ULONG_PTR>(i);
            // Document start, the page, document end, job done.
            FakeSendCapture(host, 10, job, {});
            FakeSendCapture(host, 12, job, page);
            FakeSendCapture(host, 11, job, {});
            FakeSendCapture(host, 9, job, {});
        }
        return true;
    }
    IDvImportSelfDrive* GetSelfDrive() override { return &m_drive; }
    IDvImportStatus* GetStatus() override { return &m_status; }
    void OnAppDocumentStart() override { FakeLog("app-start", ""); }
    void OnAppDocumentEnd() override { FakeLog("app-end", ""); }
    void DocumentStart(DWORD job) override { FakeLog("start", FakeNumber(job).c_str()); }
    void DocumentEnd() override { FakeLog("end", ""); }
    void JobDone(DWORD job) override { FakeLog("done", FakeNumber(job).c_str()); }
    void EndOfBatch() override { FakeLog("batch", ""); }
    void Stop(HWND host) override { FakeLog("stop", host ? "window" : ""); }
    void TimerTick(HWND host) override { FakeLog("tick", host ? "window" : ""); }
    void OnTimer101() override { FakeLog("timer101", ""); }
    void StartCapturePrinter() override { FakeLog("printer", ""); }
    // Asks for the capture printer while PD_IMPORT_FAKE_PRINTER is set.
    bool WantsCapturePrinter() override {
        const char* wants = std::getenv("PD_IMPORT_FAKE_PRINTER");
        return wants && *wants;
    }
    void StartCapturePrinter(HWND host) override { FakeLog("printer", host ? "window" : ""); }
    void StartRemotePrinting(HWND host) override { FakeLog("remote", host ? "window" : ""); }
    void Restart() override { FakeLog("restart", ""); }
    void Shutdown() override { FakeLog("shutdown", ""); }
    // Answers PD_IMPORT_FAKE_INSTALL's number (1 when unset).
    int InstallPrinter() override {
        FakeLog("install-printer", "");
        const char* answer = std::getenv("PD_IMPORT_FAKE_INSTALL");
        return answer && *answer ? std::atoi(answer) : 1;
    }
    int Query(int id, void** out) override {
        FakeLog("query", id == kDvImportMainInterface ? "main" : "other");
        if (id != kDvImportMainInterface || !out) {
            return -1;
        }
        *out = static_cast<IDvImportComponent*>(this);
        return 0;
    }
    void Release() override {
        FakeLog("release", "");
        delete this;
    }

private:
    IDvAppServices* m_services;
    FakeSelfDrive m_drive;
    FakeStatus m_status;
};

}  // namespace

extern "C" {

// inFolder 1: the add-in is made in the buffer's folder; 0: its path is written to the buffer.
__attribute__((visibility("default"))) BOOL PDPPTA_CreateOrvanePD(char* buffer, int inFolder) {
    FakeLog(inFolder ? "create-in" : "create", inFolder ? buffer : "");
    if (!inFolder && buffer) {
        std::snprintf(buffer, MAX_PATH, "%s", "/tmp/orvanepd.ppa");
    }
    return TRUE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    FakeLog("register", "");
    return S_OK;
}

__attribute__((visibility("default"))) int PDIMPCreateInstance(IDvImportObject** out, void* services) {
    FakeLog("instance", services ? "services" : "");
    if (!out) {
        return -1;
    }
    *out = new (std::nothrow) FakeImportComponent(static_cast<IDvAppServices*>(services));
    return *out ? 0 : -1;
}
}
