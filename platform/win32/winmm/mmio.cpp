// RIFF reading over a file or a block of memory. Chunk sizes come from the file and are
// checked against what it holds before anyone reads by them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// An HMMIO is a pointer to one of these. After a successful open either file or memory is set, and
// pos is what reading, descending and ascending share. The memory block stays the caller's:
// mmioClose does not free it, so it must outlive the handle.
struct MmioFile {
    std::FILE* file = nullptr;
    const BYTE* memory = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

MmioFile* MmioOf(HMMIO h) { return reinterpret_cast<MmioFile*>(h); }

// Reads exactly n bytes at pos; false when the source holds fewer.
bool MmioReadAt(MmioFile* f, uint64_t pos, void* out, size_t n) {
    // Compares by subtraction, since pos + n could wrap. With size 42 and pos 40, n = 2 passes and
    // n = 3 fails.
    if (pos > f->size || f->size - pos < n) {
        return false;
    }
    if (f->memory) {
        std::memcpy(out, f->memory + pos, n);
        return true;
    }
    if (std::fseek(f->file, static_cast<long>(pos), SEEK_SET) != 0) {
        return false;
    }
    return std::fread(out, 1, n, f->file) == n;
}

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
DWORD MmioLe32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

HMMIO WINAPI mmioOpenA(LPSTR name, LPMMIOINFO info, DWORD flags) {
    // MMIO_READ is zero and so passes this test; a write or create flag does not.
    if (flags & ~MMIO_ALLOCBUF) {
        if (info) {
            info->wErrorRet = MMSYSERR_INVALFLAG;
        }
        return nullptr;  // read-only
    }
    auto* f = new MmioFile;
    if (info && info->fccIOProc == FOURCC_MEM) {
        if (!info->pchBuffer || info->cchBuffer < 0) {
            delete f;
            info->wErrorRet = MMSYSERR_INVALPARAM;
            return nullptr;
        }
        f->memory = reinterpret_cast<const BYTE*>(info->pchBuffer);
        f->size = static_cast<uint64_t>(info->cchBuffer);
    } else {
        f->file = name ? std::fopen(name, "rb") : nullptr;
        if (!f->file || std::fseek(f->file, 0, SEEK_END) != 0) {
            if (f->file) {
                std::fclose(f->file);
            }
            delete f;
            if (info) {
                info->wErrorRet = MMIOERR_CANNOTOPEN;
            }
            return nullptr;
        }
        long end = std::ftell(f->file);
        // An unknown length becomes 0, which makes reads return 0 bytes and descents find nothing.
        f->size = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
    return reinterpret_cast<HMMIO>(f);
}

MMRESULT WINAPI mmioClose(HMMIO h, UINT) {
    MmioFile* f = MmioOf(h);
    if (!f) {
        return MMSYSERR_INVALHANDLE;
    }
    if (f->file) {
        std::fclose(f->file);
    }
    delete f;
    return MMSYSERR_NOERROR;
}

LONG WINAPI mmioRead(HMMIO h, char* out, LONG n) {
    MmioFile* f = MmioOf(h);
    if (!f || !out || n < 0) {
        return -1;
    }
    // mmioAscend can leave pos past the end, where a bare subtraction would wrap. The limit is the
    // end of the source, not of the current chunk.
    uint64_t left = f->size > f->pos ? f->size - f->pos : 0;
    size_t take = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(n)));
    if (take && !MmioReadAt(f, f->pos, out, take)) {
        return -1;
    }
    f->pos += take;
    return static_cast<LONG>(take);
}

// A form type of 0 with MMIO_FINDRIFF matches any form.
MMRESULT WINAPI mmioDescend(HMMIO h, LPMMCKINFO ck, LPCMMCKINFO parent, UINT how) {
    MmioFile* f = MmioOf(h);
    if (!f || !ck) {
        return MMSYSERR_INVALPARAM;
    }
    uint64_t end = f->size;
    if (parent) {
        // The sum is done in 64 bits so it cannot wrap. A RIFF chunk at 0 with cksize 34 has
        // dwDataOffset 8, so its children must start before 42.
        end = std::min<uint64_t>(end, static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize);
    }
    uint64_t pos = f->pos;
    while (pos + 8 <= end) {
        BYTE head[12];
        if (!MmioReadAt(f, pos, head, 8)) {
            break;
        }
        DWORD id = MmioLe32(head);
        DWORD size = MmioLe32(head + 4);
        uint64_t data = pos + 8;
        bool hasForm = id == FOURCC_RIFF || id == mmioFOURCC('L', 'I', 'S', 'T');
        DWORD form = 0;
        if (hasForm) {
            // The form type is counted in the chunk's size, so a size below 4 cannot hold one.
            if (size < 4 || !MmioReadAt(f, data, head + 8, 4)) {
                break;
            }
            form = MmioLe32(head + 8);
        }
        // With neither flag given, the first chunk at the current position matches.
        bool match = true;
        if (how & MMIO_FINDRIFF) {
            match = id == FOURCC_RIFF && (ck->fccType == 0 || ck->fccType == form);
        } else if (how & MMIO_FINDCHUNK) {
            match = id == ck->ckid;
        }
        if (match) {
            if (data > 0xFFFFFFFFu) {
                break;
            }
            ck->ckid = id;
            ck->cksize = size;
            ck->fccType = form;
            ck->dwDataOffset = static_cast<DWORD>(data);
            ck->dwFlags = 0;
            // A RIFF or LIST is entered past its form type, ready for its first child. When
            // nothing matches, pos and ck stay untouched.
            f->pos = data + (hasForm ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        // Chunks are padded to an even length that the size leaves out: data at 20 with size 3
        // puts the next header at 24.
        pos = data + size + (size & 1u);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT WINAPI mmioAscend(HMMIO h, LPMMCKINFO ck, UINT) {
    MmioFile* f = MmioOf(h);
    if (!f || !ck) {
        return MMSYSERR_INVALPARAM;
    }
    f->pos = static_cast<uint64_t>(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1u);
    return MMSYSERR_NOERROR;
}
