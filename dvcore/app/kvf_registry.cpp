// The component registry: the site's default tree and the process-shared list of sites,
// finding components by extension, removing registrations, and installing or updating a
// component under its named mutex (the component folder, the container's section, the signed
// component list, the download tool and the marks left for the next start).
#include "kvf_registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include <win32/never_destroyed.h>
#include <win32/registry.h>

#include "../model/log.h"
#include "component_list.h"
#include "http_retriever.h"
#include "kvf_site.h"
#include "pd_mod.h"

namespace {

// Ends in a backslash so that a site name can be appended directly. The root constant after it
// names the same key without the backslash, for opening or deleting the root itself.
constexpr char kKvfRegComponentsKey[] = "SOFTWARE\\Orvane\\KVF\\Components\\";
constexpr char kKvfRegComponentsRoot[] = "SOFTWARE\\Orvane\\KVF\\Components";
constexpr char kKvfRegUserComps[] = "SOFTWARE\\Orvane\\KVF\\UserComps";
constexpr char kKvfRegSiteListName[] = "KvfRegSiteList";
constexpr char kKvfRegSiteListMutex[] = "KvfRegSite";
// Size in bytes of the shared area. A name needs its own terminator and the closing empty name, so
// an empty list takes one name of at most 94 characters.
constexpr DWORD kKvfRegSiteListSize = 96;
constexpr size_t kKvfRegMaxTypeName = 255;
constexpr size_t kKvfRegMaxSiteName = 256;
constexpr size_t kKvfRegMaxExtension = 15;
// More extension values than any group has; a count beyond it is not believed.
constexpr DWORD kKvfRegMaxExtCount = 4096;
constexpr DWORD kKvfRegDefaultSilence = 60000;
constexpr char kKvfRegPublicKey[] = "kvfcomp.pub";
constexpr char kKvfRegTool[] = "KVFdownd.exe";
constexpr char kKvfRegListFile[] = "kvfcomp.ini";
constexpr char kKvfRegBackupFile[] = "kvfcomp.bak";
// The readers in KvfRegInstall test only whether this file exists and never read its content, so
// deleting it is what marks a component as not installed.
constexpr char kKvfRegSuccessFile[] = "_success";
constexpr DWORD kKvfRegListBlock = 1024;

// Container section download reports: kind 0 a step, kind 1 the end.
constexpr int kKvfRegOdeStep = 0;
constexpr int kKvfRegOdeEnd = 1;

// Closes the key when the scope ends, so the many early returns need no cleanup. Where a key must
// be closed before it is deleted, the owner sits in an inner block.
struct KvfRegKey {
    HKEY key = nullptr;
    ~KvfRegKey() {
        if (key) {
            RegCloseKey(key);
        }
    }
};

// Both empty forms are tested because CreateFileA fails with INVALID_HANDLE_VALUE, while
// CreateEventA and CreateMutexA fail with null.
struct KvfRegHandle {
    HANDLE handle = nullptr;
    ~KvfRegHandle() {
        if (handle && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// Reads the site name at the moment of the call. With site "Viewer" and type "OrvaneAud" the
// result is SOFTWARE\Orvane\KVF\Components\Viewer\OrvaneAud.
std::string KvfRegTypeKey(const char* typeName) {
    return std::string(kKvfRegComponentsKey) + KVFGetSiteName() + "\\" + typeName;
}

// Keeps an existing trailing separator instead of doubling it, since viewer folders arrive in both
// forms: "C:\V" and "C:\V\" both give "C:\V\name".
std::string KvfRegJoin(const std::string& folder, const char* name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        return folder + name;
    }
    return folder + "\\" + name;
}

// True for folders as well as files; KvfRegInstall uses it for both.
bool KvfRegExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Modules are shared libraries named by their stem, the way LoadLibraryA finds them.
std::string KvfRegModuleFile(const char* module) {
    // Replaces everything from the last dot, so "mbplayim.dll" becomes "mbplayim.so"; a name
    // without a dot just gets the ending appended.
    std::string file(module);
    const size_t dot = file.rfind('.');
    return (dot == std::string::npos ? file : file.substr(0, dot)) + ".so";
}

bool KvfRegWriteSuccess(const std::string& folder) {
    KvfRegHandle file;
    file.handle = CreateFileA(KvfRegJoin(folder, kKvfRegSuccessFile).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BYTE one[4] = {1, 0, 0, 0};
    DWORD written = 0;
    return WriteFile(file.handle, one, sizeof one, &written, nullptr) && written == sizeof one;
}

// The section that carries a type's module and the module in it.
void KvfRegSection(const char* typeName, const char** section, const char** module) {
    // The last branch is the fallback: OrvaneAud and OrvaneVdo have no case of their own and land
    // there, as does any other type name.
    if (std::strcmp(typeName, "OrvaneRcd") == 0) {
        *section = "KVF_Playback";
        *module = "mbplayim.dll";
    } else if (std::strcmp(typeName, "OrvaneWeb") == 0) {
        *section = "KVF_Web";
        *module = "pagehost.dll";
    } else if (std::strcmp(typeName, "OrvaneFlh") == 0) {
        *section = "KVF_Flash";
        *module = "mbsyncvd.dll";
    } else {
        *section = "KVF_Video";
        *module = "mbsyncvd.dll";
    }
}

// Held by the waiter and by the download's completion: a wait ended by a quit leaves the
// download running, and what it reports then must not reach a wait already gone.
struct KvfRegOdeWait {
    KvfRegHandle event;
    std::atomic<bool> succeeded{false};
    std::atomic<bool> touched{false};
    // One hold belongs to KvfRegInstallFromContainer and one to the end report in
    // KvfRegOdeProgress. Whichever lets go last frees the block.
    std::atomic<int> holders{2};
};

void KvfRegReleaseOdeWait(KvfRegOdeWait* wait) {
    // fetch_sub returns the value before the subtraction, so 1 means this caller held the last
    // hold.
    if (wait->holders.fetch_sub(1) == 1) {
        delete wait;
    }
}

// Callback of the container's download; context is the KvfRegOdeWait. Step reports can only set
// touched, which later decides whether the old component may still count as installed. The end
// report passes on the result, wakes the waiter and gives up the download's hold.
int WINAPI KvfRegOdeProgress(int kind, int, int, int status, int, void* context) {
    auto* wait = static_cast<KvfRegOdeWait*>(context);
    if (kind == kKvfRegOdeStep) {
        if (status == 0 || status == -5 || status == -3) {
            wait->touched = true;
        }
    } else if (kind == kKvfRegOdeEnd) {
        // Stored before the event is set, so a woken waiter reads the final result. The release
        // comes last because it may free the block that holds the event.
        wait->succeeded = status == 0;
        SetEvent(wait->event.handle);
        KvfRegReleaseOdeWait(wait);
    }
    return 0;
}

template <typename Function>
Function KvfRegExport(HMODULE module, const char* name) {
    // The cast goes through void (*)() because compilers warn about a direct cast between
    // unrelated function pointer types. A null module and a missing export both give null, so the
    // caller tests one condition.
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// Fetches the type's section through the container if its integrity call returns 0, then copies
// the module from the viewer's folder into the component's folder. touched is only ever raised
// here, never cleared, and it is filled in even when the download fails.
bool KvfRegInstallFromContainer(const char* typeName, const std::string& viewerFolder, const std::string& folder,
                                HMODULE container, int instance, bool* touched) {
    const char* section = nullptr;
    const char* module = nullptr;
    KvfRegSection(typeName, &section, &module);
    auto integrity = KvfRegExport<GpcOdeGetSectionIntegrityFunction>(container, "GpcOdeGetSectionIntegrity");
    auto download = KvfRegExport<GpcOdeDownloadFunction>(container, "GpcOdeDownload");
    if (!integrity || !download) {
        return false;
    }
    // A nonzero answer skips the download altogether and goes straight to the copy, leaving
    // touched as it was.
    if (integrity(instance, 0, section) == 0) {
        auto* wait = new KvfRegOdeWait;
        wait->event.handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool fetched = false;
        // When no download starts, no end report will come, so both holds are given back in this
        // function: the download's in this branch and the waiter's further down. Dropping either
        // release would leak the block; a third would free it twice.
        if (!wait->event.handle || download(instance, 0, section, &KvfRegOdeProgress, wait) == 0) {
            // No download runs: its completion's hold is given back here.
            KvfRegReleaseOdeWait(wait);
        } else {
            // A false wait means a quit message or a failed wait, not the end of the download,
            // which may still report later through its own hold.
            fetched = PDWaitWithMessages(&wait->event.handle, 1) && wait->succeeded;
        }
        *touched = *touched || wait->touched;
        // Must stay behind the reads of succeeded and touched, since this release can free the
        // block.
        KvfRegReleaseOdeWait(wait);
        if (!fetched) {
            return false;
        }
    }
    // The last argument of the copy allows overwriting, so an older module in the component's
    // folder is replaced.
    const std::string file = KvfRegModuleFile(module);
    return CopyFileA(KvfRegJoin(viewerFolder, file.c_str()).c_str(), KvfRegJoin(folder, file.c_str()).c_str(),
                     FALSE) != FALSE;
}

// Atomic because KVFSetListSilenceLimit may run on a thread other than the one waiting; the wait
// loop reads it afresh on each pass.
std::atomic<DWORD> g_kvfRegSilenceLimit{kKvfRegDefaultSilence};

using KvfRegClock = std::chrono::steady_clock;

// Shared between the waiting thread and the retriever's worker, which may outlive the wait
// when the list falls silent.
struct KvfRegListDownload {
    // Guards the file handle, the abandoned and spoiled flags and the byte total against the
    // worker's callback. lastPiece is atomic because the wait loop reads it without taking this
    // lock.
    std::mutex lock;
    HANDLE file = nullptr;
    HANDLE event = nullptr;
    bool succeeded = false;
    bool abandoned = false;
    size_t total = 0;
    bool spoiled = false;
    std::atomic<int64_t> lastPiece{0};
    ~KvfRegListDownload() {
        if (file) {
            CloseHandle(file);
        }
        if (event) {
            CloseHandle(event);
        }
    }
};

// In microseconds: whole milliseconds would end a silence up to one early.
int64_t KvfRegNow() {
    // The steady clock is unaffected by changes to the system time, which would otherwise cut a
    // silence short or stretch it.
    return std::chrono::duration_cast<std::chrono::microseconds>(KvfRegClock::now().time_since_epoch()).count();
}

// Runs for each report of the retriever. Data pieces are appended to the file, kinds from
// kPDRetrieveDone upwards end the download, and any other kind merely counts as a sign of life by
// renewing lastPiece.
void CALLBACK KvfRegListBlock(int kind, const BYTE* data, DWORD length, int, void* context, BYTE* cancel) {
    auto* list = static_cast<KvfRegListDownload*>(context);
    std::lock_guard lock(list->lock);
    // Tested before anything else because the waiter has already closed the file and nulled its
    // handle; a late piece must not reach WriteFile.
    if (list->abandoned) {
        if (cancel) {
            *cancel = 1;
        }
        return;
    }
    list->lastPiece.store(KvfRegNow());
    if (kind == kPDRetrieveData) {
        DWORD written = 0;
        // Counted before the write, so the piece that would take the list past kMaxListBytes is
        // never stored.
        list->total += length;
        // A list that cannot be kept whole, or longer than any list, is no list.
        if (list->total > kvfcomp::kMaxListBytes || !WriteFile(list->file, data, length, &written, nullptr) ||
            written != length) {
            // Stays set for the rest of the download, so an end report of kPDRetrieveDone after a
            // lost piece still does not count as success.
            list->spoiled = true;
            if (cancel) {
                *cancel = 1;
            }
        }
    } else if (kind >= kPDRetrieveDone) {
        list->succeeded = kind == kPDRetrieveDone && !list->spoiled;
        // Set on failure too; otherwise the waiter would sit out the full silence limit before
        // noticing that the download has ended.
        SetEvent(list->event);
    }
}

// Retrievers given up on while their worker still waits for the server end on threads of
// their own; the module waits for those when it is unloaded.
class KvfRegAbandonedDownloads {
public:
    ~KvfRegAbandonedDownloads() {
        std::lock_guard lock(m_lock);
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    // Takes over both the retriever and its context. The worker's callback uses the list through a
    // raw pointer, so the thread keeps the list until manager.reset() has returned, which is after
    // the worker has finished.
    void Add(std::unique_ptr<CPDRetrieverManager> manager, std::shared_ptr<KvfRegListDownload> list) {
        std::lock_guard lock(m_lock);
        try {
            m_threads.emplace_back([manager = std::move(manager), list = std::move(list)]() mutable { manager.reset(); });
        } catch (const std::exception&) {
            // Without a thread the retriever is stopped here, which waits for its worker.
            manager.reset();
        }
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

KvfRegAbandonedDownloads& KvfRegAbandoned() {
    // Built on first use and destroyed with the module's statics, where its destructor joins the
    // threads.
    static KvfRegAbandonedDownloads downloads;
    return downloads;
}

// Returns the whole file, or an empty string if it cannot be opened or is longer than limit. With
// a limit of 16384, four full pieces of 4096 are accepted, and one further byte makes the result
// empty.
std::string KvfRegReadSmallFile(const std::string& path, size_t limit) {
    KvfRegHandle file;
    file.handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    char piece[4096];
    DWORD read = 0;
    while (ReadFile(file.handle, piece, sizeof piece, &read, nullptr) && read > 0) {
        if (bytes.size() + read > limit) {
            return {};
        }
        bytes.append(piece, read);
    }
    return bytes;
}

// A list counts only when the publisher's key beside the viewer verifies it for the type.
bool KvfRegListIsSigned(const std::string& viewerFolder, const std::string& folder, const char* typeName) {
    // Read back from disk, so the signature is checked against what was actually stored. The
    // caller must have closed its write handle first, because that handle was opened without
    // sharing.
    const std::string list = KvfRegReadSmallFile(KvfRegJoin(folder, kKvfRegListFile), kvfcomp::kMaxListBytes);
    const std::string key = KvfRegReadSmallFile(KvfRegJoin(viewerFolder, kKvfRegPublicKey), 16384);
    kvfcomp::ComponentList parsed;
    std::string why;
    if (!kvfcomp::ReadComponentList(list, key, typeName, &parsed, &why)) {
        PDDebugInfo("Component list of %s refused: %s", typeName, why.c_str());
        return false;
    }
    return true;
}

// Fetches the component list into the type's folder and reports whether it arrived whole and
// verifies for the type. On failure the file may be left partial or refused; KvfRegInstall then
// moves its backup back over it.
bool KvfRegDownloadList(const char* location, const std::string& viewerFolder, const std::string& folder,
                        const char* typeName, HMODULE container, int instance) {
    auto list = std::make_shared<KvfRegListDownload>();
    list->file = CreateFileA(KvfRegJoin(folder, kKvfRegListFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (list->file == INVALID_HANDLE_VALUE) {
        // The destructor of KvfRegListDownload tests only for null, so the invalid value must not
        // stay in the field.
        list->file = nullptr;
        return false;
    }
    // A manual-reset event keeps its signal, so a download that ends before the wait begins is
    // still noticed.
    list->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!list->event) {
        return false;
    }
    // Starts the silence before the request goes out; a server that never answers at all therefore
    // runs into the limit as well.
    list->lastPiece.store(KvfRegNow());
    const std::string address = std::string(location) + "/" + kKvfRegListFile;
    auto manager = std::make_unique<CPDRetrieverManager>();
    // Zero means the retriever did not start. The manager is declared after the list, so on this
    // return it is destroyed first, while its context still exists.
    if (manager->Start(address.c_str(), kKvfRegListBlock, 0, list.get(), container, instance, &KvfRegListBlock) == 0) {
        return false;
    }
    // A server that stops sending fails the list once the silence lasts the limit.
    for (;;) {
        // Converts milliseconds to the microseconds of KvfRegNow: the default of 60000 becomes
        // 60,000,000.
        const int64_t limit = int64_t{g_kvfRegSilenceLimit.load()} * 1000;
        const int64_t quiet = KvfRegNow() - list->lastPiece.load();
        if (quiet >= limit) {
            PDDebugInfo("Component list from %s: nothing for %lld ms", location, static_cast<long long>(quiet / 1000));
            {
                // Taking the lock waits for a callback that is in the middle of a write. Any later
                // one sees abandoned and asks for cancellation. Closing the file here also frees
                // it, so that the caller can move the backup over it at once.
                std::lock_guard lock(list->lock);
                list->abandoned = true;
                CloseHandle(list->file);
                list->file = nullptr;
            }
            // Both owners move to a separate thread, so this function returns without waiting for
            // the worker. Neither may be used afterwards.
            KvfRegAbandoned().Add(std::move(manager), std::move(list));
            return false;
        }
        // Rounds the remaining time up: with 1500 microseconds left it waits 2 ms, whereas
        // rounding down would end in passes that wait 0 ms and spin. A timeout alone is no
        // failure. If a piece came 40 s into a 60 s limit, the next pass finds 20 s of quiet and
        // waits 40 s more.
        if (WaitForSingleObject(list->event, static_cast<DWORD>((limit - quiet + 999) / 1000)) == WAIT_OBJECT_0) {
            break;
        }
    }
    // Stops the retriever and waits for its worker, so no callback can be writing when the file is
    // closed next.
    manager.reset();
    {
        std::lock_guard lock(list->lock);
        // Must come before the signature check, which opens the same file for reading and would
        // fail while this unshared write handle is open.
        CloseHandle(list->file);
        list->file = nullptr;
    }
    return list->succeeded && KvfRegListIsSigned(viewerFolder, folder, typeName);
}

// The tool is a program of its own: started hidden, without a console, in the viewer's
// folder, and waited for; it reports success by exiting with 1.
bool KvfRegRunDownloadTool(const char* location, const std::string& viewerFolder, const std::string& list,
                           const char* typeName) {
    // The command line below is put together by plain quoting without escapes, so a quote inside
    // one of these values would end its argument early and shift the ones after it.
    for (const std::string& part : {std::string(location), viewerFolder, list}) {
        if (part.find('"') != std::string::npos) {
            return false;
        }
    }
    // For an in-house type the location argument is an empty pair of quotes, which keeps the
    // positions fixed: tool, location, list, type.
    std::string command = "\"" + KvfRegJoin(viewerFolder, kKvfRegTool) + "\" \"" + location + "\" \"" + list +
                          "\" \"" + typeName + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    // The command line is passed as a writable buffer, as the function's signature demands. With
    // no separate application name, the program is taken from the first quoted part, so the quotes
    // matter for folders with spaces.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        viewerFolder.c_str(), &startup, &process)) {
        PDDebugInfo("Download tool for %s not started: %lu", typeName, static_cast<unsigned long>(GetLastError()));
        return false;
    }
    // The caller's named mutex stays held during this wait, so another process registering the
    // same type waits until the tool has ended.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool ran = GetExitCodeProcess(process.hProcess, &code) != FALSE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // An exit code of 0, the usual sign of success, counts as failure here.
    return ran && code == 1;
}

// Works on an existing registration: reads its Location, brings the component's folder up to date
// if allowed, then records InstallDir and CompUpdated. The caller must hold the type's mutex,
// because the list, its backup and the marker file are changed in several steps.
bool KvfRegInstall(const char* typeName, const std::string& viewerFolder, HMODULE container, int instance, bool forced,
                   bool downloadAllowed, bool installDirOnlyOnSuccess) {
    const std::string typeKey = KvfRegTypeKey(typeName);
    KvfRegKey type;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, typeKey.c_str(), 0, KEY_ALL_ACCESS, &type.key) != ERROR_SUCCESS) {
        return false;
    }
    char location[1024];
    DWORD valueType = 0;
    // One byte is held back because a registry string may be stored without a terminator, and one
    // is added after the query.
    DWORD size = sizeof location - 1;
    if (RegQueryValueExA(type.key, "Location", nullptr, &valueType, reinterpret_cast<BYTE*>(location), &size) !=
            ERROR_SUCCESS ||
        valueType != REG_SZ) {
        return false;
    }
    location[size < sizeof location ? size : sizeof location - 1] = '\0';
    // A local component needs no folder, no download and no marks; it succeeds without writing
    // anything.
    if (std::strcmp(location, "local") == 0) {
        return true;
    }
    DWORD updatedMark = 0;
    DWORD markSize = sizeof updatedMark;
    // Only the presence of the value counts, not its number. It goes away when
    // KVFWriteDefaultRegistry deletes the component's key, after which the next unforced call does
    // the full work again.
    if (!forced && RegQueryValueExA(type.key, "CompUpdated", nullptr, nullptr, reinterpret_cast<BYTE*>(&updatedMark),
                                    &markSize) == ERROR_SUCCESS) {
        return true;
    }
    const std::string folder = KvfRegJoin(viewerFolder, typeName);
    if (!KvfRegExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) {
        return false;
    }
    const std::string success = KvfRegJoin(folder, kKvfRegSuccessFile);
    const std::string list = KvfRegJoin(folder, kKvfRegListFile);
    const std::string backup = KvfRegJoin(folder, kKvfRegBackupFile);
    const bool inHouse = std::strcmp(location, "inhouse") == 0;
    bool outcome = false;
    // An in-house type is installed only if downloadAllowed is set. A type with a server location
    // is installed if either forced or downloadAllowed is set. In the remaining cases the outcome
    // is simply whether the marker of an earlier install exists.
    bool install = true;
    // Without downloads a component from the container is only checked, even when forced.
    if (inHouse ? !downloadAllowed : !forced && !downloadAllowed) {
        outcome = KvfRegExists(success);
        install = false;
    } else if (!inHouse) {
        // An old backup is removed first, so that a failure below cannot bring back a list from
        // some earlier run. The current list then steps aside, because the download recreates the
        // file from nothing.
        DeleteFileA(backup.c_str());
        MoveFileExA(list.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
        if (!KvfRegDownloadList(location, viewerFolder, folder, typeName, container, instance)) {
            MoveFileExA(backup.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
            // A failed update is not a failed component: what was installed before stays in place
            // and still counts.
            outcome = KvfRegExists(success);
            install = false;
        }
    }
    if (install) {
        bool touched = false;
        // Forced installs run the external tool; the others copy from the container. Only the
        // container path can raise touched, so a failing tool goes to the last branch below.
        const bool installed =
            forced ? KvfRegRunDownloadTool(inHouse ? "" : location, viewerFolder, list, typeName)
                   : KvfRegInstallFromContainer(typeName, viewerFolder, folder, container, instance, &touched);
        if (installed) {
            outcome = KvfRegWriteSuccess(folder);
        } else if (touched) {
            // A half-replaced component must not count as installed at the next start.
            DeleteFileA(success.c_str());
        } else {
            // Nothing was replaced, so the earlier marker still tells the truth. The earlier list
            // is put back as well, to describe the component that is really there.
            outcome = KvfRegExists(success);
            if (!inHouse) {
                MoveFileExA(backup.c_str(), list.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
    }
    PDDebugInfo("Component %s installed: %d", typeName, outcome ? 1 : 0);
    // Without this flag the folder and the mark are recorded even if the component is not there,
    // and the function returns true. Its result then means registered, not installed.
    if (installDirOnlyOnSuccess && !outcome) {
        return false;
    }
    KvfRegKey installKey;
    if (RegCreateKeyExA(type.key, "Install", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &installKey.key, nullptr) != ERROR_SUCCESS ||
        RegSetValueExA(installKey.key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1)) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD updated = 1;
    // The result is not examined: if the mark is missing, the next unforced call merely repeats
    // the work.
    RegSetValueExA(type.key, "CompUpdated", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&updated), sizeof updated);
    return true;
}


// The default components, written in this order.
struct KvfRegDefault {
    const char* type;
    const char* fileTypes;
    const char* displayName;
    // Written as CompIndex and independent of the position in the table: OrvaneRcd is the fourth
    // entry but has index 0.
    DWORD index;
    const char* mainModule;
    const char* iconImage;
};
constexpr KvfRegDefault kKvfRegDefaults[] = {
    {"OrvaneAud", "Audio(asf,wma,wav,mp2,mp3,mpv2,mid,midi,rmi,au,snd,aiff,aif,aifc,mpga,mpa)", "Audio Object", 1,
     "mbsyncvd.dll", "mbaudmg.bmp"},
    {"OrvaneVdo", "Video(asf,asx,wmv,avi,mpg,mpeg,m1v,mpe,mov,qt,qtif,rm,ra,ram)", "Video Object", 2, "mbsyncvd.dll",
     "mbvdomg.bmp"},
    {"OrvaneFlh", "Player(swf)", "Flash Movie", 3, "mbsyncvd.dll", "mbflhmg.bmp"},
    {"OrvaneRcd", "Recorder(orx)[0%]", "Orvane Recording", 0, "mbplayim.dll", "mbplaymg.bmp"},
    {"OrvaneWeb", nullptr, "Web Pages", 4, "pagehost.dll", "mbwebmg.bmp"},
};

bool KvfRegSetText(HKEY key, const char* name, const std::string& value) {
    // The size includes the terminator, which the registry expects to be counted for text values.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool KvfRegSetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

// The names of a key's subkeys; false when the enumeration ends other than normally.
bool KvfRegSubkeys(HKEY key, std::vector<std::string>* names) {
    // Gathers all names before the caller acts on them, because deleting subkeys during an
    // enumeration would shift the indexes and skip some. On failure the names found so far stay in
    // the vector.
    for (DWORD index = 0;; ++index) {
        char name[kKvfRegMaxSiteName + 1];
        DWORD length = sizeof name;
        const LONG result = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            return true;
        }
        if (result != ERROR_SUCCESS) {
            return false;
        }
        names->emplace_back(name, length);
    }
}

// Deletes a key with everything below it.
bool KvfRegDeleteTree(HKEY parent, const std::string& name, int depth = 0) {
    // Deeper than any tree written here: a looping or hostile hive stops.
    if (depth > 32) {
        return false;
    }
    bool ok = true;
    {
        // This block ends before the deletion below, so the key's own handle is closed by then.
        // The children go first because RegDeleteKeyA refuses a key that still has subkeys.
        KvfRegKey key;
        if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key.key) != ERROR_SUCCESS) {
            return false;
        }
        std::vector<std::string> children;
        ok = KvfRegSubkeys(key.key, &children);
        for (const std::string& child : children) {
            // The recursive call stands to the left of ok, so the remaining children are still
            // deleted after one has failed.
            ok = KvfRegDeleteTree(key.key, child, depth + 1) && ok;
        }
    }
    return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS && ok;
}

// Copies every value and subkey of source below target.
bool KvfRegCopyTree(HKEY source, HKEY target, int depth = 0) {
    if (depth > 32) {
        return false;
    }
    bool ok = true;
    // Value names may be long; the buffer is not on the stack of a recursion.
    std::vector<char> nameBuffer(16384);
    char* name = nameBuffer.data();
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(nameBuffer.size());
        DWORD type = 0;
        DWORD size = 0;
        // The first call passes no data buffer and only learns the value's size; the second
        // fetches the bytes into a buffer of that size.
        LONG result = RegEnumValueA(source, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // A value above 1,048,576 bytes ends the copying of values at this level and makes the
        // result false, but the subkeys are still copied.
        if (result != ERROR_SUCCESS || size > (1u << 20)) {
            ok = false;
            break;
        }
        std::vector<BYTE> data(size);
        // The first call replaced this with the length of the name it found, without the
        // terminator; left so, the second call would be told the buffer is too small.
        nameLength = static_cast<DWORD>(nameBuffer.size());
        result = RegEnumValueA(source, index, name, &nameLength, nullptr, &type, data.data(), &size);
        ok = result == ERROR_SUCCESS &&
             RegSetValueExA(target, name, 0, type, data.data(), size) == ERROR_SUCCESS && ok;
    }
    std::vector<std::string> children;
    ok = KvfRegSubkeys(source, &children) && ok;
    for (const std::string& child : children) {
        KvfRegKey from;
        KvfRegKey to;
        // The short circuit enters the subtree only if both keys are open, while the trailing ok
        // keeps earlier failures without stopping the loop.
        ok = RegOpenKeyExA(source, child.c_str(), 0, KEY_READ, &from.key) == ERROR_SUCCESS &&
             RegCreateKeyExA(target, child.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &to.key, nullptr) == ERROR_SUCCESS &&
             KvfRegCopyTree(from.key, to.key, depth + 1) && ok;
    }
    return ok;
}

// Writes the Filetypes groups of a file-type list "Name(ext,...)[N%]|...".
bool KvfRegWriteFileTypes(HKEY component, const char* fileTypes) {
    // "Recorder(orx)[0%]" creates Filetypes\Recorder with Ext1 = orx, ExtCount = 1 and FileRatio =
    // 0. Groups are written as they are parsed, so a malformed later group returns false with the
    // earlier ones already stored.
    const std::string list(fileTypes);
    size_t start = 0;
    // The end position is still visited, so an empty list or a trailing '|' produces an empty
    // group, which is refused for want of a parenthesis.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string group = list.substr(start, end - start);
        start = end + 1;
        const size_t open = group.find('(');
        const size_t close = group.find(')', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || open == 0 || close == std::string::npos) {
            return false;
        }
        const std::string name = group.substr(0, open);
        // The name becomes part of a key path, where a backslash would create nested keys instead
        // of one group.
        if (!KVFIsTypeNameUsable(name.c_str())) {
            return false;
        }
        DWORD ratio = 100;
        const std::string rest = group.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != '[' || rest.back() != ']') {
                return false;
            }
            const std::string number = rest.substr(1, rest.size() - 2);
            // Exactly "0%" is the one way to get a ratio of zero. For the rest the number is read
            // up to the first non-digit: "50%" gives 50, while "0" or plain text reads as 0 and
            // falls back to 100.
            if (number == "0%") {
                ratio = 0;
            } else {
                const unsigned long value = std::strtoul(number.c_str(), nullptr, 10);
                ratio = value == 0 || value > 0xFFFFFFFFul ? 100 : static_cast<DWORD>(value);
            }
        }
        KvfRegKey key;
        if (RegCreateKeyExA(component, ("Filetypes\\" + name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key.key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const std::string list = group.substr(open + 1, close - open - 1);
        DWORD count = 0;
        size_t at = 0;
        while (at <= list.size()) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos) {
                comma = list.size();
            }
            // Holds "Ext", up to ten digits and the terminator, 14 bytes at most. Numbering starts
            // at 1, so the last number used is also the ExtCount that KVFFindComponentByExtension
            // loops up to.
            char valueName[16];
            std::snprintf(valueName, sizeof valueName, "Ext%u", static_cast<unsigned>(++count));
            if (!KvfRegSetText(key.key, valueName, list.substr(at, comma - at))) {
                return false;
            }
            at = comma + 1;
        }
        if (!KvfRegSetDword(key.key, "ExtCount", count) || !KvfRegSetDword(key.key, "FileRatio", ratio)) {
            return false;
        }
    }
    return true;
}

// The text of a value when it is text and fits size bytes with its terminator.
bool KvfRegReadShortText(HKEY key, const char* name, char* out, DWORD size) {
    DWORD type = 0;
    DWORD length = size;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) != ERROR_SUCCESS ||
        type != REG_SZ || length == 0 || length > size) {
        return false;
    }
    // The last stored byte is taken as the terminator and set to zero, so the text ends inside the
    // buffer whatever was stored there.
    out[length - 1] = '\0';
    return true;
}

// The process-shared list of registered sites: names one after another, each ended by a
// zero byte, the list by an empty name. Another process may have written anything there,
// so every walk stays inside the area.
char* KvfRegSiteArea() {
    // Set up once per process, and a failure is kept too: later calls get null again, which
    // KvfRegWithSiteList turns into false. A newly created mapping is filled with zeros and thus
    // reads as an empty list.
    static char* area = [] {
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kKvfRegSiteListSize,
                                            kKvfRegSiteListName);
        if (!mapping) {
            return static_cast<char*>(nullptr);
        }
        // Kept for the life of the process, as the shared area of a module would be.
        return static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kKvfRegSiteListSize));
    }();
    return area;
}

// A process keeps, for its life, a named object for each site it registered: the list
// entry of a site whose processes have all ended (or died) has no holder left.
std::string KvfRegSiteHolderName(const std::string& site) { return std::string(kKvfRegSiteListName) + ":" + site; }

void KvfRegHoldSite(const std::string& site) {
    static win32::NeverDestroyed<std::vector<std::string>> held;
    std::vector<std::string>& sites = held.Get();
    if (std::find(sites.begin(), sites.end(), site) != sites.end()) {
        return;
    }
    // Kept open for the life of the process, as the site list itself.
    if (CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1, KvfRegSiteHolderName(site).c_str())) {
        sites.push_back(site);
    }
}

bool KvfRegSiteHeld(const std::string& site) {
    // Opens without creating, and the handle is closed again at once, so that the test itself does
    // not keep a vanished site's name alive.
    HANDLE holder = OpenFileMappingA(FILE_MAP_READ, FALSE, KvfRegSiteHolderName(site).c_str());
    if (!holder) {
        return false;
    }
    CloseHandle(holder);
    return true;
}

// Drops the names no live process holds, closing the gaps; the list stays a list of names
// ended by an empty one, the rest of the area zero. A list that runs off the area is left.
void KvfRegDropGoneSites(char* area) {
    // The caller must hold the list's mutex. If A has no holder left, the area "A\0B\0\0" becomes
    // "B\0" followed by zeros. The kept names were all in the area before, so they fit when
    // written back.
    std::vector<std::string> kept;
    size_t at = 0;
    while (at < kKvfRegSiteListSize && area[at] != '\0') {
        const size_t length = strnlen(area + at, kKvfRegSiteListSize - at);
        if (at + length >= kKvfRegSiteListSize) {
            return;
        }
        std::string name(area + at, length);
        if (KvfRegSiteHeld(name)) {
            kept.push_back(std::move(name));
        }
        at += length + 1;
    }
    std::memset(area, 0, kKvfRegSiteListSize);
    size_t to = 0;
    for (const std::string& name : kept) {
        std::memcpy(area + to, name.c_str(), name.size() + 1);
        to += name.size() + 1;
    }
}

// Whether the site is listed; otherwise where the list ends (-1 when it runs off the area).
bool KvfRegSiteListed(const char* area, const std::string& site, int* end) {
    // For an area "ab\0cd\0\0" and an unlisted site the walk stops at 0, 3 and 6 and sets *end to
    // 6, where the next name belongs. When the site is found, *end is left unchanged.
    size_t at = 0;
    while (at < kKvfRegSiteListSize && area[at] != '\0') {
        const size_t length = strnlen(area + at, kKvfRegSiteListSize - at);
        if (at + length >= kKvfRegSiteListSize) {
            *end = -1;
            return false;
        }
        // Compares the whole site name with exactly this entry's bytes, so "ab" does not match an
        // entry "abc". Case matters.
        if (site.compare(0, std::string::npos, area + at, length) == 0) {
            return true;
        }
        at += length + 1;
    }
    *end = at < kKvfRegSiteListSize ? static_cast<int>(at) : -1;
    return false;
}

// A type name's place in the process-shared list of sites, guarded by its own mutex.
template <typename Work>
bool KvfRegWithSiteList(Work work) {
    KvfRegHandle mutex;
    mutex.handle = CreateMutexA(nullptr, FALSE, kKvfRegSiteListMutex);
    char* area = KvfRegSiteArea();
    // Only a failed wait is refused. A mutex abandoned by a process that died counts as acquired,
    // so the list may be half written, which the bounded walks allow for.
    if (!mutex.handle || !area || WaitForSingleObject(mutex.handle, INFINITE) == WAIT_FAILED) {
        return false;
    }
    const bool result = work(area);
    ReleaseMutex(mutex.handle);
    return result;
}

// Whether the site is listed, after the sites of processes long gone left the list; this
// process holds the site from here on, so that its entry stays while it lives.
bool KvfRegJoinSiteList(const std::string& site) {
    // The order matters. Dropping comes first, because holding the site first would give a
    // leftover entry of ended processes a live holder and make it look current. The lookup then
    // tells whether another live process, or this one earlier, has listed the site.
    return KvfRegWithSiteList([&](char* area) {
        KvfRegDropGoneSites(area);
        KvfRegHoldSite(site);
        int end = 0;
        return KvfRegSiteListed(area, site, &end);
    });
}

void KvfRegListSite(const std::string& site) {
    // Silent about failure: a site that cannot be listed is found unlisted by the next
    // KVFSetRegistrationSite, which writes the defaults again.
    KvfRegWithSiteList([&](char* area) {
        int end = 0;
        if (KvfRegSiteListed(area, site, &end) || end < 0) {
            return false;
        }
        // The name, its terminator and the final empty name must fit.
        const size_t at = static_cast<size_t>(end);
        // With an empty list a name of 94 characters needs exactly 96 bytes and fits; one of 95
        // does not.
        if (at + site.size() + 2 > kKvfRegSiteListSize) {
            return false;
        }
        std::memcpy(area + at, site.c_str(), site.size() + 1);
        area[at + site.size() + 1] = '\0';
        return true;
    });
}
}  // namespace

// Waits until any one of the handles is signalled while still dispatching the thread's window
// messages. False means the thread is quitting or the wait failed, never that a handle was
// signalled.
bool PDWaitWithMessages(const HANDLE* handles, DWORD count) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        // WAIT_OBJECT_0 is zero, so results below count are handles; exactly count means that
        // messages have arrived.
        if (woken < WAIT_OBJECT_0 + count) {
            return true;
        }
        if (woken != WAIT_OBJECT_0 + count) {
            return false;
        }
        MSG msg{};
        // Empties the whole queue, because the wait wakes for new input and not for messages that
        // an earlier look has already seen and left behind.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit belongs to the thread's own loop, which must still see it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            DispatchMessageA(&msg);
        }
    }
}

bool KVFRegisterComponentLocked(const char* typeName, const char* viewerFolder, HMODULE containerModule,
                                int containerInstance, bool forced, bool downloadAllowed, bool installDirOnlyOnSuccess) {
    // Checked before the name reaches a key, a mutex or a folder.
    if (!KVFIsTypeNameUsable(typeName) || !viewerFolder) {
        return false;
    }
    // Site and type together name the mutex, for example "ViewerOrvaneAud", so different types can
    // be installed side by side while the same type is handled by one process at a time.
    const std::string name = std::string(KVFGetSiteName()) + typeName;
    KvfRegHandle mutex;
    mutex.handle = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex.handle) {
        return false;
    }
    WaitForSingleObject(mutex.handle, INFINITE);
    const bool result = KvfRegInstall(typeName, viewerFolder, containerModule, containerInstance, forced,
                                      downloadAllowed, installDirOnlyOnSuccess);
    ReleaseMutex(mutex.handle);
    return result;
}

bool KVFIsTypeNameUsable(const char* typeName) {
    if (!typeName || !*typeName) {
        return false;
    }
    // Looks at no more than 256 characters, enough to tell that a name is over the limit of 255
    // without running through an endless one. Separators and ".." are refused because the name
    // becomes a key, a folder and part of a mutex name.
    const std::string name(typeName, strnlen(typeName, kKvfRegMaxTypeName + 1));
    return name.size() <= kKvfRegMaxTypeName && name.find_first_of("\\/") == std::string::npos &&
           name.find("..") == std::string::npos;
}

void KVFSetListSilenceLimit(DWORD milliseconds) {
    // Zero restores the default of 60000 ms instead of making every download fail at once.
    g_kvfRegSilenceLimit.store(milliseconds ? milliseconds : kKvfRegDefaultSilence);
}

// Writes one component below the site. Null fileTypes are allowed and leave out the Filetypes key,
// so KVFFindComponentByExtension never finds such a component. A failure part way leaves what was
// written so far.
bool KVFWriteComponent(HKEY siteKey, const char* typeName, const char* fileTypes, const char* displayName,
                       DWORD index, const char* mainModule, const char* iconImage, DWORD supported) {
    if (!KVFIsTypeNameUsable(typeName) || !displayName || !mainModule || !iconImage) {
        return false;
    }
    KvfRegKey component;
    if (RegCreateKeyExA(siteKey, typeName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &component.key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if ((fileTypes && !KvfRegWriteFileTypes(component.key, fileTypes)) ||
        !KvfRegSetText(component.key, "Location", "inhouse") ||
        !KvfRegSetText(component.key, "DisplayName", displayName) ||
        !KvfRegSetDword(component.key, "CompIndex", index) || !KvfRegSetDword(component.key, "Supported", supported)) {
        return false;
    }
    KvfRegKey install;
    return RegCreateKeyExA(component.key, "Install", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &install.key, nullptr) == ERROR_SUCCESS &&
           KvfRegSetText(install.key, "MainModule", mainModule) && KvfRegSetText(install.key, "IconImage", iconImage);
}

// Rebuilds the current site: old components are deleted with their CompUpdated marks, the defaults
// are written, and the user's own components are laid over them. KVFSetRegistrationSite calls it
// under the site's mutex.
bool KVFWriteDefaultRegistry() {
    KvfRegKey site;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (kKvfRegComponentsKey + std::string(KVFGetSiteName())).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &site.key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<std::string> old;
    KvfRegSubkeys(site.key, &old);
    for (const std::string& name : old) {
        KvfRegDeleteTree(site.key, name);
    }
    for (const KvfRegDefault& component : kKvfRegDefaults) {
        if (!KVFWriteComponent(site.key, component.type, component.fileTypes, component.displayName, component.index,
                               component.mainModule, component.iconImage, 1)) {
            return false;
        }
    }
    KvfRegKey userComps;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKvfRegUserComps, 0, KEY_READ, &userComps.key) == ERROR_SUCCESS) {
        std::vector<std::string> children;
        KvfRegSubkeys(userComps.key, &children);
        for (const std::string& child : children) {
            KvfRegKey from;
            KvfRegKey to;
            if (RegOpenKeyExA(userComps.key, child.c_str(), 0, KEY_READ, &from.key) == ERROR_SUCCESS &&
                RegCreateKeyExA(site.key, child.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &to.key, nullptr) == ERROR_SUCCESS) {
                // Copied last, so a user component with the name of a default one overrides the
                // values it carries and leaves the others. A failed copy does not change the
                // result, which speaks for the defaults alone.
                KvfRegCopyTree(from.key, to.key);
            }
        }
    }
    return true;
}

// Makes sure the site's tree exists and this process is counted among its users. Without keepName
// the last part of the folder becomes the site name, so "C:\Apps\Viewer\" gives "Viewer"; with it
// the folder is ignored and the current name stays.
bool KVFSetRegistrationSite(const char* viewerFolder, bool keepName) {
    if (!keepName) {
        if (!viewerFolder) {
            return false;
        }
        std::string folder(viewerFolder);
        // A folder handed with its separator names the same folder.
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
            folder.pop_back();
        }
        const size_t slash = folder.find_last_of("\\/");
        std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
        if (name.size() > kKvfRegMaxSiteName) {
            // Cuts from the front, so the last 256 characters of an overlong name remain.
            name.erase(0, name.size() - kKvfRegMaxSiteName);
        }
        if (name.empty() || name.find("..") != std::string::npos) {
            return false;
        }
        KVFSetSiteName(name.c_str());
    }
    const std::string site = KVFGetSiteName();
    // Held from the look at the tree to the end of the writing, so two processes cannot rebuild
    // the same site at once. The site list's own mutex is taken inside this one, and that order
    // must be kept.
    KvfRegHandle mutex;
    mutex.handle = CreateMutexA(nullptr, FALSE, site.c_str());
    if (!mutex.handle || WaitForSingleObject(mutex.handle, INFINITE) == WAIT_FAILED) {
        return false;
    }
    // A listed site whose key has gone (another registry store, or deleted meanwhile) is
    // written again.
    KvfRegKey existing;
    const bool present = RegOpenKeyExA(HKEY_CURRENT_USER, (kKvfRegComponentsKey + site).c_str(), 0, KEY_READ,
                                       &existing.key) == ERROR_SUCCESS;
    bool result = true;
    // Called even when the key is missing, because it also makes this process a holder of the
    // site.
    const bool listed = KvfRegJoinSiteList(site);
    if (!present || !listed) {
        result = KVFWriteDefaultRegistry();
        // Listed only after the tree is complete; a failed write leaves a new site unlisted, so
        // the next call tries again.
        if (result) {
            KvfRegListSite(site);
        }
    }
    ReleaseMutex(mutex.handle);
    return result;
}

// Returns the first match in the order the registry lists components and groups. The type buffer
// must hold 256 bytes: a name of up to 255 characters and its terminator. supported and ratio may
// be null.
bool KVFFindComponentByExtension(const char* extension, char* type, int* supported, int* ratio) {
    if (!extension || !type) {
        return false;
    }
    // Skips a single leading dot, so "wav" and ".wav" are the same request.
    if (*extension == '.') {
        ++extension;
    }
    const size_t length = strnlen(extension, kKvfRegMaxExtension + 1);
    if (length == 0 || length > kKvfRegMaxExtension) {
        return false;
    }
    KvfRegKey site;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (kKvfRegComponentsKey + std::string(KVFGetSiteName())).c_str(), 0, KEY_READ,
                      &site.key) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<std::string> components;
    KvfRegSubkeys(site.key, &components);
    for (const std::string& component : components) {
        KvfRegKey fileTypes;
        // The length test protects the caller's type buffer. A component without Filetypes, such
        // as OrvaneWeb, is passed over here.
        if (component.size() > kKvfRegMaxTypeName ||
            RegOpenKeyExA(site.key, (component + "\\Filetypes").c_str(), 0, KEY_READ, &fileTypes.key) !=
                ERROR_SUCCESS) {
            continue;
        }
        std::vector<std::string> groups;
        KvfRegSubkeys(fileTypes.key, &groups);
        for (const std::string& groupName : groups) {
            KvfRegKey group;
            if (RegOpenKeyExA(fileTypes.key, groupName.c_str(), 0, KEY_READ, &group.key) != ERROR_SUCCESS) {
                continue;
            }
            DWORD count = 0;
            DWORD valueType = 0;
            DWORD size = sizeof count;
            if (RegQueryValueExA(group.key, "ExtCount", nullptr, &valueType, reinterpret_cast<BYTE*>(&count), &size) !=
                    ERROR_SUCCESS ||
                valueType != REG_DWORD || size != sizeof count) {
                continue;
            }
            if (count > kKvfRegMaxExtCount) {
                count = kKvfRegMaxExtCount;
            }
            for (DWORD i = 1; i <= count; ++i) {
                char valueName[16];
                std::snprintf(valueName, sizeof valueName, "Ext%u", static_cast<unsigned>(i));
                // Longer extensions do not fit and never match.
                char value[kKvfRegMaxExtension + 1];
                // A missing or unreadable entry is skipped and the search goes on with the next
                // number. The comparison ignores case, so "WAV" finds "wav".
                if (!KvfRegReadShortText(group.key, valueName, value, sizeof value) ||
                    strcasecmp(value, extension) != 0) {
                    continue;
                }
                std::memcpy(type, component.c_str(), component.size() + 1);
                if (supported) {
                    *supported = KVFReadAuthoringValue(component.c_str()) ? 1 : 0;
                }
                if (ratio) {
                    DWORD factor = 100;
                    // Reset because the ExtCount query has already used this variable as its
                    // output.
                    size = sizeof factor;
                    if (RegQueryValueExA(group.key, "FileRatio", nullptr, &valueType, reinterpret_cast<BYTE*>(&factor),
                                         &size) != ERROR_SUCCESS ||
                        valueType != REG_DWORD || size != sizeof factor) {
                        // Assigned again because a failed or mistyped query may have written into
                        // factor; a missing ratio therefore counts as 100.
                        factor = 100;
                    }
                    *ratio = static_cast<int>(factor);
                }
                return true;
            }
        }
    }
    return false;
}

bool KVFSetPDRead(DWORD value) {
    KvfRegKey components;
    // Stored on the Components root, beside the sites, so rebuilding a single site leaves it
    // alone.
    return RegCreateKeyExA(HKEY_CURRENT_USER, kKvfRegComponentsRoot, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &components.key, nullptr) == ERROR_SUCCESS &&
           KvfRegSetDword(components.key, "PDRead", value);
}

// With removeAll false and the sites Authoring and Viewer, only Viewer is deleted and the root
// stays. If Authoring is absent the root goes too, along with its PDRead value. A missing root
// returns false, so a second full removal does not report success.
bool KVFRemoveRegistrations(bool removeAll) {
    bool keptAuthoring = false;
    bool ok = true;
    {
        // The block closes this handle before the root itself is deleted below.
        KvfRegKey components;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKvfRegComponentsRoot, 0, KEY_ALL_ACCESS, &components.key) !=
            ERROR_SUCCESS) {
            return false;
        }
        std::vector<std::string> sites;
        ok = KvfRegSubkeys(components.key, &sites);
        for (const std::string& site : sites) {
            if (!removeAll && site == "Authoring") {
                keptAuthoring = true;
                continue;
            }
            ok = KvfRegDeleteTree(components.key, site) && ok;
        }
    }
    if (!keptAuthoring) {
        ok = RegDeleteKeyA(HKEY_CURRENT_USER, kKvfRegComponentsRoot) == ERROR_SUCCESS && ok;
    }
    return ok;
}

int CPDApp::RemoveKVFRegister(int removeAll) { return KVFRemoveRegistrations(removeAll != 0) ? 1 : 0; }
