#include "formats/output/spool_file.h"

#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <memory>

#include "formats/output/temporary_file.h"
#include "host/last_error.h"

namespace fft::formats {

using host::LastError;

namespace {

// zstd's fastest standard level: a large document's json members compress
// to about a seventh at some 770 MB/s, where its negative levels gain
// little speed for a larger file.
constexpr int kLevel = 1;
// The compression runs on a thread of zstd's own while the document is
// read, in jobs of this size: about a third of the conversion's time when
// it ran on the conversion's thread, for some 4 MiB more memory.
constexpr int kJobSize = 1 << 20;

// A compressor at kLevel, on a thread of its own where threaded; null when
// zstd has not the memory.
ZSTD_CCtx* NewCompressor(bool threaded) {
    ZSTD_CCtx* compressor = ZSTD_createCCtx();
    if (compressor == nullptr) return nullptr;
    ZSTD_CCtx_setParameter(compressor, ZSTD_c_compressionLevel, kLevel);
    // A zstd built without threads refuses these and compresses on the
    // caller's thread.
    if (threaded && !ZSTD_isError(ZSTD_CCtx_setParameter(compressor, ZSTD_c_nbWorkers, 1))) {
        ZSTD_CCtx_setParameter(compressor, ZSTD_c_jobSize, kJobSize);
    }
    return compressor;
}

}  // namespace

SpoolFile::~SpoolFile() { Reset(); }

void SpoolFile::Reset() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    ZSTD_freeCCtx(compressor_);
    compressor_ = nullptr;
    packedSize_ = 0;
}

int SpoolFile::Write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return error_;
    SpoolBytes(memory_, memoryLimit_, bytes, [this](std::string_view piece) { Spill(piece); });
    return error_;
}

void SpoolFile::Spill(std::string_view bytes, bool end) {
    if (error_ != 0) return;
    errno = 0;
    if (file_ == nullptr) {
        file_ = OpenTemporaryFile();
        // Unbuffered: every spill is one large write of its own.
        if (file_ == nullptr || std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
            error_ = LastError();
            return;
        }
        compressor_ = NewCompressor(true);
        if (compressor_ == nullptr) {
            error_ = ENOMEM;
            return;
        }
        packed_.resize(ZSTD_CStreamOutSize());
        fileSize_ = 0;
        spilled_ = 0;
    }
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    for (;;) {
        ZSTD_outBuffer out{packed_.data(), packed_.size(), packedSize_};
        const size_t left =
            ZSTD_compressStream2(compressor_, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue);
        packedSize_ = out.pos;
        if (ZSTD_isError(left) && spilled_ == 0 && in.pos == 0 && packedSize_ == 0 &&
            !unthreaded_) {
            // Its thread could not be started (a limit on threads): the
            // compression runs on this one.
            ZSTD_freeCCtx(compressor_);
            compressor_ = NewCompressor(false);
            unthreaded_ = true;
            if (compressor_ != nullptr) continue;
        }
        if (compressor_ == nullptr || ZSTD_isError(left)) {
            error_ = ENOMEM;
            return;
        }
        // The compressed bytes go to the file a full buffer at a time.
        if (packedSize_ == packed_.size() || (end && packedSize_ != 0)) WritePacked();
        if (error_ != 0) return;
        if (end ? left == 0 : in.pos == in.size) break;
    }
    spilled_ += bytes.size();
}

void SpoolFile::WritePacked() {
    if (std::fwrite(packed_.data(), 1, packedSize_, file_) != packedSize_) {
        error_ = LastError();
        return;
    }
    fileSize_ += packedSize_;
    packedSize_ = 0;
}

bool SpoolFile::Unpack(OutputStream& out) {
    const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> decompressor(ZSTD_createDCtx(),
                                                                          ZSTD_freeDCtx);
    if (decompressor == nullptr) {
        out.Fail(ENOMEM);
        return false;
    }
    std::string packed(ZSTD_DStreamInSize(), '\0');
    std::string unpacked(ZSTD_DStreamOutSize(), '\0');
    const int fd = ::fileno(file_);
    uint64_t offset = 0;
    size_t left = 1;  // what the frame still needs, 0 once it is whole
    while (offset < fileSize_ && out.ok()) {
        errno = 0;
        const ssize_t got = ::pread(fd, packed.data(), packed.size(), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            out.Fail(got == 0 ? EIO : LastError());
            return false;
        }
        offset += static_cast<uint64_t>(got);
        ZSTD_inBuffer in{packed.data(), static_cast<size_t>(got), 0};
        while (in.pos < in.size && out.ok()) {
            ZSTD_outBuffer piece{unpacked.data(), unpacked.size(), 0};
            left = ZSTD_decompressStream(decompressor.get(), &piece, &in);
            if (ZSTD_isError(left)) {
                out.Fail(EIO);
                return false;
            }
            out.Write(std::string_view(unpacked.data(), piece.pos));
        }
    }
    // The frame's last bytes may still be inside the decompressor.
    while (left != 0 && out.ok()) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        ZSTD_outBuffer piece{unpacked.data(), unpacked.size(), 0};
        left = ZSTD_decompressStream(decompressor.get(), &piece, &in);
        if (ZSTD_isError(left) || (piece.pos == 0 && left != 0)) {
            out.Fail(EIO);
            return false;
        }
        out.Write(std::string_view(unpacked.data(), piece.pos));
    }
    return out.ok();
}

bool SpoolFile::CopyTo(OutputStream& out) {
    if (error_ != 0) return false;
    if (file_ != nullptr) {
        Spill({}, true);
        if (error_ != 0) return false;
        Unpack(out);
        Reset();
    }
    out.Write(memory_);
    memory_.clear();
    return true;
}

}  // namespace fft::formats
