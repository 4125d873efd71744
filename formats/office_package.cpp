/*
 * Builds a zip package from named parts with libzip and copies it to an output stream. Parts
 * gather as byte strings or as temporary files, which SpooledPart fills and hands over; WriteTo
 * then adds them to an archive in the order they came. libzip reads and compresses them when the
 * archive is closed, writing through ArchiveCallback into one more temporary file, where it can
 * seek. Only a finished archive is copied on to the stream; a failure before that reaches the
 * stream as an errno value.
 */
#include "formats/office_package.h"

#include <sys/types.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "formats/file_copy.h"
#include "host/last_error.h"

namespace fft::formats {
namespace {

// Deflate's fastest level: over a 64 MiB document of made-up text, docx
// takes 2.4 s instead of 7.8 s at the default level, for 26% more bytes.
constexpr zip_uint32_t kDeflateLevel = 1;

// Every part carries this modification time, so the same input gives the
// same bytes whenever it is converted: 2000-01-01 00:00 UTC.
constexpr time_t kPartTime = 946684800;

// The archive's own storage: an anonymous temporary file that libzip
// writes through the callbacks of a read/write source. It starts empty.
struct ArchiveFile {
    std::FILE* file = nullptr;
    zip_int64_t size = 0;  // bytes committed
    zip_error_t error;
};

// Records errno beside libzip's code, so it must be called straight after the failing call. The -1
// makes libzip fetch the error with ZIP_SOURCE_ERROR.
zip_int64_t Fail(ArchiveFile& a, int zipError) {
    zip_error_set(&a.error, zipError, errno);
    return -1;
}

zip_int64_t ArchiveCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    ArchiveFile& a = *static_cast<ArchiveFile*>(userdata);
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            // The -1 ends the variadic list. A command handled below must be named here too, or
            // libzip takes it as unsupported.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            // Committed bytes only: 0 until the first commit, whatever has been written so far.
            st->size = static_cast<zip_uint64_t>(a.size);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            if (std::fseek(a.file, 0, SEEK_SET) != 0) return Fail(a, ZIP_ER_SEEK);
            return 0;
        case ZIP_SOURCE_READ: {
            // A short count without a stream error is the end of the file, so it is returned as it
            // is, down to 0.
            const size_t n = std::fread(data, 1, len, a.file);
            if (n < len && std::ferror(a.file)) return Fail(a, ZIP_ER_READ);
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &a.error);
            if (args == nullptr) return -1;
            if (fseeko(a.file, static_cast<off_t>(args->offset), args->whence) != 0) {
                return Fail(a, ZIP_ER_SEEK);
            }
            return 0;
        }
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ftello(a.file);
            if (at < 0) return Fail(a, ZIP_ER_TELL);
            return static_cast<zip_int64_t>(at);
        }
        case ZIP_SOURCE_BEGIN_WRITE:
            // Flushed before truncating, or bytes left in the stdio buffer could reach the file
            // after it was emptied. ftruncate does not move the position, so the seek puts the
            // first write at offset 0.
            if (std::fflush(a.file) != 0 || ftruncate(fileno(a.file), 0) != 0 ||
                std::fseek(a.file, 0, SEEK_SET) != 0) {
                return Fail(a, ZIP_ER_WRITE);
            }
            return 0;
        case ZIP_SOURCE_WRITE: {
            if (std::fwrite(data, 1, len, a.file) != len) return Fail(a, ZIP_ER_WRITE);
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_COMMIT_WRITE: {
            // The size is taken at the end of the file, not at the current position, since libzip
            // may have sought back to fill in a header: with 1000 bytes written and the position
            // at 40, size becomes 1000.
            if (std::fflush(a.file) != 0 || std::fseek(a.file, 0, SEEK_END) != 0) {
                return Fail(a, ZIP_ER_WRITE);
            }
            const off_t end = ftello(a.file);
            if (end < 0) return Fail(a, ZIP_ER_TELL);
            a.size = static_cast<zip_int64_t>(end);
            return 0;
        }
        // Only the count is reset; the bytes stay in the file until the next begin write truncates
        // it.
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE: a.size = 0; return 0;
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&a.error, data, len);
        case ZIP_SOURCE_FREE: return 0;  // the ArchiveFile belongs to WriteTo
        default: zip_error_set(&a.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

std::string ZipReason(const zip_error_t* error) {
    return zip_error_strerror(const_cast<zip_error_t*>(error));
}

// Gives a nonzero errno value for OutputStream::Fail. A write that met a full disk yields ENOSPC;
// an error without an errno, such as one from zlib, becomes EIO.
int ErrnoOf(const zip_error_t* error) {
    const int sys = zip_error_code_system(error);
    return zip_error_system_type(error) == ZIP_ET_SYS && sys != 0 ? sys : EIO;
}

// Opens an empty archive over source. libzip fills the tables of source
// commands a writable archive needs the first time an archive is opened,
// without a lock: a worker opening its first archive while another fills
// them can find the write commands missing and be refused as "Read-only
// archive". Opening one archive at a time keeps that from happening; it is
// once per document and costs nothing beside the compression.
zip_t* OpenArchive(zip_source_t* source, zip_error_t& error) {
    static std::mutex opening;
    const std::lock_guard<std::mutex> lock(opening);
    return zip_open_from_source(source, ZIP_TRUNCATE, &error);
}

}  // namespace

// Null when no temporary file can be made. The file is removed by the system once closed, so there
// is no path to clean up.
std::unique_ptr<SpooledPart> SpooledPart::Make() {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    return std::unique_ptr<SpooledPart>(new SpooledPart(file));
}

SpooledPart::~SpooledPart() {
    if (file_ != nullptr) std::fclose(file_);
}

bool SpooledPart::AddTo(OfficePackage& package, std::string name, int& error) {
    // Finishing comes first, so that the buffered bytes are in the file before it changes owner.
    // On failure the file stays here and the package gets no part.
    if (!xml_.Finish()) {
        error = xml_.error();
        return false;
    }
    package.AddFile(std::move(name), file_);
    file_ = nullptr;
    return true;
}

bool SpooledPart::CopyInto(std::FILE* to, int& error) {
    if (!xml_.Finish()) {
        error = xml_.error();
        return false;
    }
    error = CopyFromStart(file_, [to](std::string_view bytes) {
        // Cleared so that a value left by an earlier call is not taken for the cause of a short
        // write.
        errno = 0;
        return std::fwrite(bytes.data(), 1, bytes.size(), to) == bytes.size() ? 0
                                                                              : host::LastError();
    });
    return error == 0;
}

OfficePackage::~OfficePackage() {
    for (Part& part : parts_) {
        if (part.file != nullptr) std::fclose(part.file);
    }
}

void OfficePackage::AddBytes(std::string name, std::string bytes, bool stored) {
    parts_.push_back(Part{std::move(name), std::move(bytes), nullptr, stored});
}

// Takes ownership of file. Its position does not matter, as WriteTo rewinds it, and such a part is
// deflated, never stored.
void OfficePackage::AddFile(std::string name, std::FILE* file) {
    parts_.push_back(Part{std::move(name), {}, file, false});
}

bool OfficePackage::WriteTo(OutputStream& out, std::string& reason) {
    ArchiveFile storage;
    zip_error_init(&storage.error);
    storage.file = std::tmpfile();
    if (storage.file == nullptr) {
        const int e = errno;
        reason = std::string("cannot create a temporary file: ") + std::strerror(e);
        out.Fail(e);
        return false;
    }
    // Reads the message out of error, so it must run before the archive or source holding that
    // error is freed.
    auto fail = [&](const zip_error_t* error, const std::string& what) {
        reason = what + ": " + ZipReason(error);
        out.Fail(ErrnoOf(error));
        return false;
    };
    bool ok = true;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(ArchiveCallback, &storage, &error);
    zip_t* archive = source != nullptr ? OpenArchive(source, error) : nullptr;
    if (archive == nullptr) {
        ok = fail(&error, "cannot start the archive");
        // No archive took the source over, so it is still ours to free; an opened archive frees it
        // itself.
        if (source != nullptr) zip_source_free(source);
    }
    for (Part& part : parts_) {
        if (!ok) break;
        if (part.file != nullptr && std::fseek(part.file, 0, SEEK_SET) != 0) {
            const int e = errno;  // before the message's allocations can change it
            reason = "cannot read " + part.name + " back: " + std::strerror(e);
            out.Fail(e);
            ok = false;
            break;
        }
        // Neither source copies its data: the buffer points into parts_ (the last 0 leaves freeing
        // to us), and the file is read up to its end (-1). The reading happens in zip_close, so
        // parts_ must stay unchanged until then.
        zip_source_t* data = part.file != nullptr ? zip_source_filep(archive, part.file, 0, -1)
                                                  : zip_source_buffer(archive, part.bytes.data(),
                                                                      part.bytes.size(), 0);
        if (data == nullptr) {
            ok = fail(zip_get_error(archive), "cannot add " + part.name);
            break;
        }
        part.file = nullptr;  // the source closes it
        // With the overwrite flag, a part whose name is already in the archive replaces the
        // earlier one instead of failing.
        const zip_int64_t index =
            zip_file_add(archive, part.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive did not take the source, so it is freed here, which also closes the
            // part's file.
            zip_source_free(data);
            ok = fail(zip_get_error(archive), "cannot add " + part.name);
            break;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     part.stored ? 0 : kDeflateLevel) != 0 ||
            zip_file_set_mtime(archive, i, kPartTime, 0) != 0) {
            // Nothing to free here: the archive owns the source by now, and the check at the top
            // of the loop ends it.
            ok = fail(zip_get_error(archive), "cannot add " + part.name);
        }
    }
    if (archive != nullptr) {
        // zip_close frees the archive only when it succeeds.
        if (ok && zip_close(archive) != 0)
            ok = fail(zip_get_error(archive), "cannot write the archive");
        if (!ok) zip_discard(archive);
    }
    // zip_close has freed the archive's source, but ZIP_SOURCE_FREE leaves the temporary file
    // open, so the finished archive can still be read from it.
    if (ok) {
        const int e = CopyFromStart(storage.file, [&out](std::string_view bytes) {
            out.Write(bytes);
            return 0;
        });
        if (e != 0) {
            ok = false;
            out.Fail(e);
            reason = std::string("cannot read the archive back: ") + std::strerror(e);
        }
    }
    // Closed only once the archive is gone, because until then its callbacks work on storage.
    std::fclose(storage.file);
    zip_error_fini(&error);
    zip_error_fini(&storage.error);
    parts_.clear();
    return ok;
}

}  // namespace fft::formats
