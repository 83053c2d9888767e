// The byte streams every stored or sent record goes through: the abstract archive with
// its typed little-endian reads and writes, the memory archive and the file archive.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "pd_base.h"

inline constexpr int kPDSeekBegin = 0;
inline constexpr int kPDSeekCurrent = 1;
inline constexpr int kPDSeekEnd = 2;

// A memory archive grows in steps of this many bytes.
inline constexpr int kPDMemGrowStep = 4096;

inline constexpr BYTE kPDArchiveMemory = 1;
inline constexpr BYTE kPDArchiveFile = 2;

// Colour-pair form flags: the first or second colour is stored as a standard-colour index.
inline constexpr BYTE kPDColorFirstIndexed = 0x20;
inline constexpr BYTE kPDColorSecondIndexed = 0x40;

class CPDArchive : public CPDBase {
public:
    virtual int ConvertByteOrder(void* bytes, int size);
    virtual int Write(const void* data, int size);
    virtual int Read(void* data, int size);
    virtual int Seek(int origin, int offset);
    virtual int GetPosition();
    virtual int GetLength();
    virtual BYTE WriteColorPair(const BYTE first[3], const BYTE second[3], BYTE flags);
    virtual BYTE ReadColorPair(BYTE first[3], BYTE second[3], BYTE flags);

    // A read past the end leaves the target as it was.
    CPDArchive& WriteByte(BYTE value);
    CPDArchive& WriteWord(WORD value);
    CPDArchive& WriteDWord(DWORD value);
    CPDArchive& ReadByte(BYTE& value);
    CPDArchive& ReadWord(WORD& value);
    CPDArchive& ReadDWord(DWORD& value);

    BYTE GetKind() const { return m_kind; }
    // A record composed in memory for another archive takes that archive's kind, so that
    // its objects write what belongs there.
    void SetKind(BYTE kind) { m_kind = kind; }

protected:
    BYTE m_kind = 0;
};

// Where a seek of an archive at position with the given length goes; false for an unknown origin.
bool PDSeekTarget(int origin, int offset, int position, int length, int64_t& target);

// Bytes between the position and the end (0 when the position is past it).
int PDRemainingBytes(CPDArchive& ar);
// Reads a little-endian value of size 1, 2 or 4 as the typed reads do; false, leaving
// value as it was, when the archive ends first.
bool PDReadLittleEndian(CPDArchive& ar, int size, DWORD& value);

class CPDMemArchive : public CPDArchive {
public:
    CPDMemArchive();
    // Reads the caller's bytes in place; frees them (PDFree) when owns is set.
    CPDMemArchive(void* data, int size, bool owns);
    ~CPDMemArchive() override;
    CPDMemArchive(const CPDMemArchive&) = delete;
    CPDMemArchive& operator=(const CPDMemArchive&) = delete;

    int Write(const void* data, int size) override;
    int Read(void* data, int size) override;
    int Seek(int origin, int offset) override;
    int GetPosition() override { return m_position; }
    int GetLength() override { return m_length; }

    bool Reserve(unsigned size);
    BYTE* GetData() const;
    int GetCapacity() const;
    void UpdateLength();

private:
    void ReleaseCallerBuffer();

    CPDByteBuffer m_buffer;
    int m_position = 0;
    BYTE* m_callerData = nullptr;
    int m_callerSize = 0;
    bool m_ownsCallerData = false;
    bool m_readingInPlace = false;
    int m_length = 0;
    int m_growStep = kPDMemGrowStep;
};

// Dispositions of CPDFileArchive::Open; other values pass to CreateFileA unchanged.
inline constexpr int kPDOpenCreateNew = 1;
inline constexpr int kPDOpenCreateAlways = 2;
inline constexpr int kPDOpenExisting = 3;
inline constexpr int kPDOpenAlways = 4;
inline constexpr int kPDOpenTruncate = 5;
inline constexpr int kPDOpenExistingReadOnly = 6;
// Access modes of CPDFileArchive::Open; any other value reads and writes.
inline constexpr int kPDAccessRead = 1;
inline constexpr int kPDAccessWrite = 2;

// Watches the file layer: every read from and write to a file, with the path the file was
// opened by and the bytes moved. One observer at a time; null stops watching.
enum class PDFileOp { Read, Write };
using PDFileObserver = void (*)(const char* path, PDFileOp op, int bytes);
void PDSetFileObserver(PDFileObserver observer);
void PDNoteFileIo(const std::string& path, PDFileOp op, int bytes);

class CPDFileArchive : public CPDArchive {
public:
    CPDFileArchive();
    ~CPDFileArchive() override;
    CPDFileArchive(const CPDFileArchive&) = delete;
    CPDFileArchive& operator=(const CPDFileArchive&) = delete;

    int Write(const void* data, int size) override;
    int Read(void* data, int size) override;
    int Seek(int origin, int offset) override;
    int GetPosition() override;
    int GetLength() override;
    virtual void SetEndOfFile();

    // False when a file is already open (it stays open) or the file cannot be opened.
    bool Open(const char* path, int disposition, int mode);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_path;
};

// A file written through a buffer: the file's bytes from a base on stay in memory, where
// patches of earlier slots land, and go to disk in pieces of at least kPDFlushPiece bytes (but
// for the last) once more than `window` bytes wait, keeping the last `keep` of them. Slots
// already on disk are written in place. Every write that falls short, and every write after
// *stop was set, marks the file as failed; Finish writes the rest.
inline constexpr int kPDFlushPiece = 64 * 1024;

class CPDBufferedFileArchive : public CPDFileArchive {
public:
    explicit CPDBufferedFileArchive(const std::atomic<bool>* stop, int window = 8 * 1024 * 1024,
                                    int keep = 1024 * 1024)
        : m_stop(stop), m_window(window), m_keep(keep) {}

    int Write(const void* data, int size) override;
    int Read(void* data, int size) override;
    int Seek(int origin, int offset) override;
    int GetPosition() override { return m_position; }
    int GetLength() override { return m_length; }

    // Writes what the buffer holds; false when the file failed.
    bool Finish();
    bool Failed() const { return m_failed; }

private:
    bool Flush(int count);

    const std::atomic<bool>* m_stop;
    int m_window;
    int m_keep;
    bool m_failed = false;
    std::vector<BYTE> m_image;  // the file's bytes from m_base on
    int m_base = 0;
    int m_position = 0;
    int m_length = 0;
};
