// The base library's byte streams: abstract input and output, and their memory forms.
#pragma once

#include <windows.h>

#include <vector>

class ORVInputStream {
public:
    virtual ~ORVInputStream() = default;
    // Reads all `length` bytes or fails; a failure sets the error state.
    virtual DWORD Read(void* buffer, DWORD length) = 0;
    // Bytes that can still be read (lets readers bound lengths taken from bytes).
    virtual DWORD Available() const = 0;
    int GetError() const { return m_error; }
    void SetError(int error) { m_error = error; }

private:
    int m_error = 0;
};

class ORVOutputStream {
public:
    virtual ~ORVOutputStream() = default;
    virtual DWORD Write(const void* buffer, DWORD length) = 0;
    int GetError() const { return m_error; }
    void SetError(int error) { m_error = error; }

private:
    int m_error = 0;
};

constexpr int ORV_STREAM_ERROR_EOF = 1;
constexpr int ORV_STREAM_ERROR_NO_MEMORY = 2;

// Reads a caller's bytes in place; the bytes must outlive the stream.
class ORVMemoryInputStream : public ORVInputStream {
public:
    ORVMemoryInputStream(const void* data, DWORD length)
        : m_data(static_cast<const BYTE*>(data)), m_length(data ? length : 0) {}
    DWORD Read(void* buffer, DWORD length) override;
    DWORD Available() const override { return m_length - m_pos; }
    DWORD GetPosition() const { return m_pos; }

private:
    const BYTE* m_data;
    DWORD m_length;
    DWORD m_pos = 0;
};

// A growable buffer, empty at creation.
class ORVMemoryOutputStream : public ORVOutputStream {
public:
    DWORD Write(const void* buffer, DWORD length) override;
    const BYTE* GetBuffer() const { return m_bytes.data(); }
    DWORD GetLength() const { return static_cast<DWORD>(m_bytes.size()); }
    void Reset() { m_bytes.clear(); }

private:
    std::vector<BYTE> m_bytes;
};
