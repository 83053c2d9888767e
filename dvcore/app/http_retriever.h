// HTTP downloads of the component host: a manager that hands each request to the plug-in
// container's stream interface or to a WinInet retriever on a worker thread, and reports the
// body in blocks of the caller's size through one callback.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "npmbgpc.h"

// Callback kinds.
inline constexpr int kPDRetrieveProceed = 0;
inline constexpr int kPDRetrieveData = 1;
inline constexpr int kPDRetrieveDone = 2;
inline constexpr int kPDRetrieveFailed = 3;
inline constexpr int kPDRetrieveCancelled = 4;

// (kind, data, length, user data, context, cancel byte or null).
using PDRetrieveCallback = void(CALLBACK*)(int kind, const BYTE* data, DWORD length, int userData, void* context,
                                          BYTE* cancel);

inline constexpr DWORD kPDRetrieveMinBlock = 512;
inline constexpr DWORD kPDRetrieveMaxBlock = 65535;

// The parts of a URL as the retrievers use them.
struct PDUrlParts {
    std::string scheme;
    std::string host;
    WORD port = 0;
    std::string path;
};
// False for a port past 65535.
bool PDParseUrl(const char* url, PDUrlParts* parts);


// The block buffer and the reporting both retrievers share.
class PDBlockSink {
public:
    PDBlockSink(DWORD blockSize, int userData, void* context, PDRetrieveCallback callback);
    // Each returns false when the receiver cancelled.
    bool Proceed();
    // Appends up to what fills the block; a full block is reported.
    bool Append(const BYTE* data, DWORD length, DWORD* taken);
    // The partly filled block (its cancel byte not looked at) and kind 2.
    void Complete();
    // Reports the final kind once.
    void Final(int kind);
    DWORD Room() const { return m_blockSize - m_fill; }
    bool IsFinished() const { return m_finished; }
    DWORD GetTotal() const { return m_total; }

private:
    DWORD m_blockSize;
    std::vector<BYTE> m_buffer;
    DWORD m_fill = 0;
    DWORD m_total = 0;
    int m_userData;
    void* m_context;
    PDRetrieveCallback m_callback;
    bool m_finished = false;
};

class HttpStreamRetriever {
public:
    HttpStreamRetriever(const char* url, DWORD blockSize, int userData, void* context, PDRetrieveCallback callback,
                        int accessMode, const char* proxy);
    // Stops the worker and waits for it.
    ~HttpStreamRetriever();
    HttpStreamRetriever(const HttpStreamRetriever&) = delete;
    HttpStreamRetriever& operator=(const HttpStreamRetriever&) = delete;

    // 0, 2205 (no Internet handle), 2206 (cancelled or not connected) or the thread's error.
    int Initialize();
    void Run();
    void Finish(int code);

    bool IsSecure() const { return m_secure; }
    // The port the connection goes to: 443 for https, else the URL's.
    WORD GetConnectPort() const;
    const PDUrlParts& GetParts() const { return m_parts; }
    int GetProgress() const { return m_progress.load(); }
    // Where https connects in tests, which cannot take port 443; 0 restores it.
    static void SetSecurePortForTests(WORD port);

private:
    static DWORD WINAPI Worker(LPVOID param);

    std::string m_url;
    PDUrlParts m_parts;
    bool m_urlValid = false;
    bool m_secure = false;
    int m_accessMode;
    std::string m_proxy;
    PDBlockSink m_sink;
    void* m_internet = nullptr;
    void* m_connection = nullptr;
    void* m_request = nullptr;
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_progress{0};
};

class GpcStreamRetriever {
public:
    GpcStreamRetriever(const GpcStreamInterface* streams, int instance, const char* url, DWORD blockSize,
                       int userData, void* context, PDRetrieveCallback callback);
    ~GpcStreamRetriever();
    GpcStreamRetriever(const GpcStreamRetriever&) = delete;
    GpcStreamRetriever& operator=(const GpcStreamRetriever&) = delete;

    // 0, 2207 (no stream interface) or 2208 (the container refused).
    int Start();

private:
    static void CALLBACK Notify(GpcNotifyRecord* record);
    void OnNotify(GpcNotifyRecord* record);

    const GpcStreamInterface* m_streams;
    int m_instance;
    void* m_stream = nullptr;
    void* m_request = nullptr;
    std::string m_url;
    PDUrlParts m_parts;
    PDBlockSink m_sink;
};

class CPDRetrieverManager {
public:
    CPDRetrieverManager();
    ~CPDRetrieverManager();
    CPDRetrieverManager(const CPDRetrieverManager&) = delete;
    CPDRetrieverManager& operator=(const CPDRetrieverManager&) = delete;

    // 1 when a retriever was made (its failures come as kind 3), 0 when memory ran out.
    int Start(const char* url, unsigned blockSize, int userData, void* context, HMODULE containerModule,
              int containerInstance, PDRetrieveCallback callback);
    size_t GetHttpCount() const { return m_http.size(); }
    size_t GetContainerCount() const { return m_container.size(); }
    static DWORD ClampBlockSize(unsigned blockSize);

private:
    std::vector<std::unique_ptr<GpcStreamRetriever>> m_container;
    std::vector<std::unique_ptr<HttpStreamRetriever>> m_http;
};
