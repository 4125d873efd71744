#include "formats/office/office_package.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "formats/office/zip_library.h"
#include "formats/output/temporary_file.h"
#include "host/last_error.h"

namespace fft::formats {
namespace {

// Deflate's fastest level: a package is written in a fraction of the time
// the default level takes, for a somewhat larger archive (the figures are
// in bench/README.md).
constexpr zip_uint32_t kDeflateLevel = 1;

// Every part carries this modification time, so the same input gives the
// same bytes whenever it is converted: 2000-01-01 00:00 UTC.
constexpr time_t kPartTime = 946684800;

// The archive's own storage: an anonymous temporary file that libzip
// writes through the callbacks of a read/write source. It starts empty.
struct ArchiveFile {
    const ZipLibrary* zip = nullptr;
    std::FILE* file = nullptr;
    zip_int64_t size = 0;  // bytes committed
    zip_error_t error;
    bool failed = false;  // the file itself failed (a full folder)
};

zip_int64_t Fail(ArchiveFile& a, int zipError) {
    a.failed = true;
    a.zip->error_set(&a.error, zipError, host::LastError());
    return -1;
}

zip_int64_t ArchiveCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    ArchiveFile& a = *static_cast<ArchiveFile*>(userdata);
    const ZipLibrary& zip = *a.zip;
    switch (cmd) {
        case ZIP_SOURCE_SUPPORTS:
            return zip.source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE,
                ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip.stat_init(st);
            st->size = static_cast<zip_uint64_t>(a.size);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_OPEN:
            if (std::fseek(a.file, 0, SEEK_SET) != 0) return Fail(a, ZIP_ER_SEEK);
            return 0;
        case ZIP_SOURCE_READ: {
            const size_t n = std::fread(data, 1, len, a.file);
            if (n < len && std::ferror(a.file)) return Fail(a, ZIP_ER_READ);
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_SEEK_WRITE: {
            // What ZIP_SOURCE_GET_ARGS does, through the loaded library.
            if (len < sizeof(zip_source_args_seek_t)) {
                zip.error_set(&a.error, ZIP_ER_INVAL, 0);
                return -1;
            }
            const auto* args = static_cast<const zip_source_args_seek_t*>(data);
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
            if (std::fflush(a.file) != 0 || std::fseek(a.file, 0, SEEK_END) != 0) {
                return Fail(a, ZIP_ER_WRITE);
            }
            const off_t end = ftello(a.file);
            if (end < 0) return Fail(a, ZIP_ER_TELL);
            a.size = static_cast<zip_int64_t>(end);
            return 0;
        }
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE: a.size = 0; return 0;
        case ZIP_SOURCE_ERROR: return zip.error_to_data(&a.error, data, len);
        case ZIP_SOURCE_FREE: return 0;  // the ArchiveFile belongs to WriteTo
        default: zip.error_set(&a.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

std::string ZipReason(const ZipLibrary& zip, const zip_error_t* error) {
    return zip.error_strerror(const_cast<zip_error_t*>(error));
}

int ErrnoOf(const ZipLibrary& zip, const zip_error_t* error) {
    const int sys = zip.error_code_system(error);
    return zip.error_system_type(error) == ZIP_ET_SYS ? host::ErrorOrEio(sys) : EIO;
}

// Opens an empty archive over source. libzip fills the tables of source
// commands a writable archive needs the first time an archive is opened,
// without a lock: a worker opening its first archive while another fills
// them can find the write commands missing and be refused as "Read-only
// archive". Opening one archive at a time keeps that from happening; it is
// once per document and costs nothing beside the compression.
zip_t* OpenArchive(const ZipLibrary& zip, zip_source_t* source, zip_error_t& error) {
    static std::mutex opening;
    const std::lock_guard<std::mutex> lock(opening);
    return zip.open_from_source(source, ZIP_TRUNCATE, &error);
}

}  // namespace

// A named part and the state of libzip's read through its pieces: a
// read-only source over them (zip_source_function), so the archive takes
// the bytes piece after piece, each file from its start.
struct OfficePackage::Part {
    std::string name;
    std::vector<PartPiece> pieces;
    bool stored = false;
    size_t piece = 0;   // the piece being read
    size_t offset = 0;  // bytes taken from it (a bytes piece)
    zip_error_t error;

    const ZipLibrary* zip = nullptr;  // set once the package is written

    Part(std::string n, std::vector<PartPiece> p, bool s)
        : name(std::move(n)), pieces(std::move(p)), stored(s) {}
    ~Part() {
        for (PartPiece& p : pieces) {
            if (p.file != nullptr) std::fclose(p.file);
        }
        if (zip != nullptr) zip->error_fini(&error);
    }

    // Before libzip reads the part: the library its callbacks use.
    void Start(const ZipLibrary& library) {
        zip = &library;
        zip->error_init(&error);
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    zip_int64_t Fail(int zipError) {
        zip->error_set(&error, zipError, host::LastError());
        return -1;
    }

    // Rewinds the piece at piece, if it is a file.
    bool Rewind() {
        return piece >= pieces.size() || pieces[piece].file == nullptr ||
               std::fseek(pieces[piece].file, 0, SEEK_SET) == 0;
    }

    zip_int64_t Size() {
        zip_int64_t size = 0;
        for (PartPiece& p : pieces) {
            if (p.file == nullptr) {
                size += static_cast<zip_int64_t>(p.bytes.size());
                continue;
            }
            struct stat st {};
            errno = 0;
            if (std::fflush(p.file) != 0 || fstat(fileno(p.file), &st) != 0)
                return Fail(ZIP_ER_READ);
            size += static_cast<zip_int64_t>(st.st_size);
        }
        return size;
    }

    // Fills data with up to len bytes, from as many pieces as it takes.
    zip_int64_t Read(char* data, zip_uint64_t len) {
        zip_uint64_t done = 0;
        while (done < len && piece < pieces.size()) {
            PartPiece& p = pieces[piece];
            size_t got = 0;
            if (p.file == nullptr) {
                got = std::min<size_t>(p.bytes.size() - offset, len - done);
                std::memcpy(data + done, p.bytes.data() + offset, got);
                offset += got;
            } else {
                errno = 0;
                got = std::fread(data + done, 1, len - done, p.file);
                if (got < len - done && std::ferror(p.file)) return Fail(ZIP_ER_READ);
            }
            done += got;
            if (done < len) {  // this piece is used up
                ++piece;
                offset = 0;
                if (!Rewind()) return Fail(ZIP_ER_SEEK);
            }
        }
        return static_cast<zip_int64_t>(done);
    }

    bool Spooled() const {
        return std::any_of(pieces.begin(), pieces.end(),
                           [](const PartPiece& p) { return p.file != nullptr; });
    }

    static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len,
                                zip_source_cmd_t cmd) {
        Part& part = *static_cast<Part*>(userdata);
        const ZipLibrary& zip = *part.zip;
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                if (part.Spooled()) {
                    return zip.source_make_command_bitmap(
                        ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                        ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
                }
                return zip.source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
                // A spooled part carries the Unix mode of the temporary
                // file it was written to (a regular file, rw-------), as
                // it did when libzip read that file itself; a part given
                // whole carries libzip's default.
                if (len < sizeof(zip_file_attributes_t)) {
                    zip.error_set(&part.error, ZIP_ER_INVAL, 0);
                    return -1;
                }
                auto* attributes = static_cast<zip_file_attributes_t*>(data);
                zip.file_attributes_init(attributes);
                attributes->valid |=
                    ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
                attributes->host_system = ZIP_OPSYS_UNIX;
                attributes->external_file_attributes = zip_uint32_t{0100600} << 16;
                return sizeof(zip_file_attributes_t);
            }
            case ZIP_SOURCE_OPEN:
                part.piece = 0;
                part.offset = 0;
                return part.Rewind() ? 0 : part.Fail(ZIP_ER_SEEK);
            case ZIP_SOURCE_READ: return part.Read(static_cast<char*>(data), len);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                const zip_int64_t size = part.Size();
                if (size < 0) return -1;
                auto* st = static_cast<zip_stat_t*>(data);
                zip.stat_init(st);
                st->size = static_cast<zip_uint64_t>(size);
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip.error_to_data(&part.error, data, len);
            case ZIP_SOURCE_FREE: return 0;  // the part belongs to the package
            default: zip.error_set(&part.error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

std::unique_ptr<SpooledPart> SpooledPart::Make() {
    std::FILE* file = OpenTemporaryFile();
    if (file == nullptr) return nullptr;
    // The writer hands the file its stream's buffer a piece at a time; a
    // stdio buffer of two pieces writes them in half the calls, and reads
    // the part back in pieces as large (bench/README.md has the figures).
    constexpr size_t kFileBuffer = 2 * XmlWriter::kFlushSize;
    auto buffer = std::make_unique<char[]>(kFileBuffer);
    std::setvbuf(file, buffer.get(), _IOFBF, kFileBuffer);
    return std::unique_ptr<SpooledPart>(new SpooledPart(file, std::move(buffer)));
}

SpooledPart::~SpooledPart() = default;

bool SpooledPart::AddTo(OfficePackage& package, std::string name, int& error) {
    std::vector<PartPiece> pieces(1);
    if (!TakeAsPiece(pieces[0], error)) return false;
    package.AddPieces(std::move(name), std::move(pieces));
    return true;
}

bool SpooledPart::TakeAsPiece(PartPiece& piece, int& error) {
    if (!xml_.Finish()) {
        error = xml_.error();
        return false;
    }
    piece.file = file_.release();
    piece.fileBuffer = std::move(buffer_);
    return true;
}

OfficePackage::OfficePackage() = default;
OfficePackage::~OfficePackage() = default;

void OfficePackage::AddBytes(std::string name, std::string bytes, bool stored) {
    std::vector<PartPiece> pieces(1);
    pieces[0].bytes = std::move(bytes);
    parts_.push_back(std::make_unique<Part>(std::move(name), std::move(pieces), stored));
}

void OfficePackage::AddPieces(std::string name, std::vector<PartPiece> pieces) {
    parts_.push_back(std::make_unique<Part>(std::move(name), std::move(pieces), false));
}

bool OfficePackage::Begin(OutputStream& out) {
    if (zip_ != nullptr) return true;
    std::string unloaded;
    zip_ = ZipLibrary::Get(unloaded);
    if (zip_ == nullptr) out.Fail(ELIBACC, unloaded);
    return zip_ != nullptr;
}

bool OfficePackage::WriteTo(OutputStream& out) {
    if (!Begin(out)) {
        parts_.clear();
        return false;
    }
    const ZipLibrary& zip = *zip_;
    ArchiveFile storage;
    storage.zip = zip_;
    zip.error_init(&storage.error);
    storage.file = OpenTemporaryFile();
    if (storage.file == nullptr) {
        const int e = errno;
        out.FailTemporary(e, TemporaryFileFailure(e));
        return false;
    }
    // A failure of the archive's own file is the temporary folder's.
    auto fail = [&](const zip_error_t* error, const std::string& what) {
        const int e = ErrnoOf(zip, error);
        if (storage.failed) {
            out.FailTemporary(e, TemporaryWriteFailure(e));
        } else {
            out.Fail(e, what + ": " + ZipReason(zip, error));
        }
        return false;
    };
    bool ok = true;
    zip_error_t error;
    zip.error_init(&error);
    zip_source_t* source = zip.source_function_create(ArchiveCallback, &storage, &error);
    zip_t* archive = source != nullptr ? OpenArchive(zip, source, error) : nullptr;
    if (archive == nullptr) {
        ok = fail(&error, "cannot start the archive");
        if (source != nullptr) zip.source_free(source);
    }
    for (const std::unique_ptr<Part>& p : parts_) {
        if (!ok) break;
        Part& part = *p;
        part.Start(zip);
        zip_source_t* data = zip.source_function(archive, Part::Callback, &part);
        if (data == nullptr) {
            ok = fail(zip.get_error(archive), "cannot add " + part.name);
            break;
        }
        const zip_int64_t index =
            zip.file_add(archive, part.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip.source_free(data);
            ok = fail(zip.get_error(archive), "cannot add " + part.name);
            break;
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip.set_file_compression(archive, i, part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     part.stored ? 0 : kDeflateLevel) != 0 ||
            zip.file_set_mtime(archive, i, kPartTime, 0) != 0) {
            ok = fail(zip.get_error(archive), "cannot add " + part.name);
        }
    }
    if (archive != nullptr) {
        // zip_close frees the archive only when it succeeds.
        if (ok && zip.close(archive) != 0)
            ok = fail(zip.get_error(archive), "cannot write the archive");
        if (!ok) zip.discard(archive);
    }
    if (ok) {
        // The archive's bytes go to the output as the spools' do (by
        // sendfile where the output takes it); a failure reading them back
        // is the output's failure.
        errno = 0;
        if (std::fflush(storage.file) != 0) {
            const int e = host::LastError();
            ok = false;
            out.FailTemporary(e, TemporaryWriteFailure(e));
        } else {
            out.WriteFromFile(::fileno(storage.file), static_cast<uint64_t>(storage.size));
        }
    }
    std::fclose(storage.file);
    zip.error_fini(&error);
    zip.error_fini(&storage.error);
    parts_.clear();
    return ok;
}

}  // namespace fft::formats
