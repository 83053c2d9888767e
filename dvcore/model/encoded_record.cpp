// Records wrapped for the sharing layer.
#include "encoded_record.h"

#include <atomic>

#include "archive.h"
#include "page_object.h"

namespace {

// Holds the installed codec and the encoded-record writer and reader in atomics, and writes an
// object's record through them. CPDObject::WriteEncoded first tries the encoded route: the plain
// record goes into a memory archive, the codec encodes it, and the installed writer puts the
// result into the target archive. If a step fails, it goes back to the start position and writes
// the plain record there.
std::atomic<const PDRecordCodec*> g_codec{nullptr};
std::atomic<PDEncodedRecordWriter> g_encodedWriter{nullptr};
std::atomic<PDEncodedRecordReader> g_encodedReader{nullptr};

// Releases the codec's buffer on every path.
struct CodecBuffer {
    const PDRecordCodec* codec;
    void* data = nullptr;
    ~CodecBuffer() {
        if (data && codec->release) {
            codec->release(data);
        }
    }
};

// False when the object cannot go encoded: its plain record, the codec or the wrapper fails.
bool WriteThroughCodec(CPDArchive& ar, CPDObject& object, BYTE mode) {
    CPDMemArchive plain;
    if (!object.Write(plain, mode) || plain.GetLength() <= 0) {
        return false;
    }
    // Loaded once into a local, so the codec that encodes is also the one CodecBuffer releases
    // with, even if another is installed meanwhile.
    const PDRecordCodec* codec = PDGetRecordCodec();
    PDEncodedRecordWriter writer = g_encodedWriter.load(std::memory_order_acquire);
    if (!codec || !codec->encode || !writer) {
        return false;
    }
    CodecBuffer encoded{codec};
    int size = 0;
    if (!codec->encode(plain.GetData(), plain.GetLength(), &encoded.data, &size) || !encoded.data || size <= 0) {
        return false;
    }
    return writer(ar, object, encoded.data, size, mode);
}

}  // namespace

void PDSetRecordCodec(const PDRecordCodec* codec) {
    g_codec.store(codec, std::memory_order_release);
}

const PDRecordCodec* PDGetRecordCodec() {
    return g_codec.load(std::memory_order_acquire);
}

void PDSetEncodedRecordClass(PDEncodedRecordWriter writer, PDEncodedRecordReader reader) {
    g_encodedWriter.store(writer, std::memory_order_release);
    g_encodedReader.store(reader, std::memory_order_release);
}

PDEncodedRecordReader PDGetEncodedRecordReader() {
    return g_encodedReader.load(std::memory_order_acquire);
}

bool CPDObject::WriteEncoded(CPDArchive& ar, BYTE mode) {
    // Taken before the attempt, because the writer may already have put bytes into the archive
    // when it fails.
    int start = ar.GetPosition();
    if (!WriteThroughCodec(ar, *this, mode)) {
        ar.Seek(kPDSeekBegin, start);
        Write(ar, mode);
    }
    return true;
}
