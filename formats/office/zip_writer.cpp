#include "formats/office/zip_writer.h"

#include <zlib.h>

#include <cerrno>
#include <string>

#include "formats/office/block_deflate.h"

namespace fft::formats {
namespace {

// Deflate's fastest level: a package is written in a fraction of the time
// the default level takes, for a somewhat larger archive (the figures are
// in bench/README.md).
constexpr int kDeflateLevel = 1;

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDataDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kEnd = 0x06054b50;
constexpr uint16_t kZip64Extra = 0x0001;

// The version a reader needs: 1.0 for a stored member, 2.0 for deflate,
// 4.5 for Zip64 records. Made by Unix (3), at the version it needs.
constexpr uint16_t kStoredVersion = 10;
constexpr uint16_t kDeflateVersion = 20;
constexpr uint16_t kZip64Version = 45;
constexpr uint16_t kMadeByUnix = 3 << 8;

constexpr uint16_t kStore = 0;
constexpr uint16_t kDeflate = 8;
// General purpose bits: 3, a data descriptor follows the data; 1 and 2
// together, deflate's fastest level.
constexpr uint16_t kDescriptorFlag = 0x0008;
constexpr uint16_t kSuperFastFlags = 0x0006;

// Every member carries this modification time, so the same input gives the
// same bytes whenever it is converted: 2000-01-01 00:00 in MS-DOS form
// (years from 1980, month, day; the time of day 0).
constexpr uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t kDosTime = 0;
// A regular file, rw-r--r--, in the high half (Unix mode).
constexpr uint32_t kFileAttributes = uint32_t{0100644} << 16;

constexpr uint32_t kOverflow32 = 0xFFFFFFFF;
constexpr uint16_t kOverflow16 = 0xFFFF;

// Little-endian fields appended to a record.
void Put16(std::string& s, uint64_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint64_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, (v >> 16) & 0xFFFF);
}
void Put64(std::string& s, uint64_t v) {
    Put32(s, v & 0xFFFFFFFF);
    Put32(s, v >> 32);
}

}  // namespace

struct ZipWriter::Member {
    std::string name;
    uint16_t method = kStore;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    uint64_t offset = 0;  // of its local header
};

// The open member's deflate stream: the bytes written to it are counted,
// summed into the CRC-32 and deflated into the archive in blocks
// (block_deflate.h).
class ZipWriter::Deflater final : public ByteSink {
   public:
    Deflater(ZipWriter& zip, Member& member)
        : zip_(zip), member_(member), deflate_(kDeflateLevel, [this](std::string_view bytes) {
              member_.compressed += bytes.size();
              zip_.Put(bytes);
          }) {}

    int Write(std::string_view bytes) override {
        member_.crc = static_cast<uint32_t>(
            crc32_z(member_.crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
        member_.size += bytes.size();
        if (!deflate_.Write(bytes)) return Failed();
        return zip_.out_.ok() ? 0 : zip_.out_.error();
    }

    // The rest of the deflated data; false when deflate failed.
    bool End() {
        if (deflate_.Finish()) return true;
        Failed();
        return false;
    }

   private:
    // Fails the archive with deflate's words, once: ENOMEM.
    int Failed() {
        if (!failed_) zip_.out_.Fail(ENOMEM, deflate_.failure());
        failed_ = true;
        return ENOMEM;
    }

    ZipWriter& zip_;
    Member& member_;
    BlockDeflate deflate_;
    bool failed_ = false;
};

ZipWriter::ZipWriter(OutputStream& out, uint64_t zip64From) : out_(out), zip64From_(zip64From) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::Put(std::string_view bytes) {
    out_.Write(bytes);
    offset_ += bytes.size();
}

bool ZipWriter::AddStored(std::string_view name, std::string_view bytes) {
    EndMember();
    Member m;
    m.name = name;
    m.crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    m.compressed = m.size = bytes.size();
    m.offset = offset_;
    // The sizes are in the header, which takes no extra field: a member
    // too large for its fields is refused.
    if (m.size >= kZip64From) {
        out_.Fail(EFBIG, "cannot store " + m.name + ": too large for a member stored whole");
        return false;
    }
    std::string header;
    Put32(header, kLocalHeader);
    Put16(header, kStoredVersion);
    Put16(header, 0);  // flags
    Put16(header, kStore);
    Put16(header, kDosTime);
    Put16(header, kDosDate);
    Put32(header, m.crc);
    Put32(header, m.compressed);
    Put32(header, m.size);
    Put16(header, m.name.size());
    Put16(header, 0);  // no extra field
    header += m.name;
    Put(header);
    Put(bytes);
    members_.push_back(std::move(m));
    return out_.ok();
}

ByteSink& ZipWriter::StartDeflated(std::string_view name) {
    EndMember();
    Member& m = members_.emplace_back();
    m.name = name;
    m.method = kDeflate;
    m.flags = kDescriptorFlag | kSuperFastFlags;
    m.offset = offset_;
    std::string header;
    Put32(header, kLocalHeader);
    Put16(header, kDeflateVersion);
    Put16(header, m.flags);
    Put16(header, m.method);
    Put16(header, kDosTime);
    Put16(header, kDosDate);
    Put32(header, 0);  // CRC-32 and sizes: in the data descriptor
    Put32(header, 0);
    Put32(header, 0);
    Put16(header, m.name.size());
    Put16(header, 0);  // no extra field
    header += m.name;
    Put(header);
    deflater_ = std::make_unique<Deflater>(*this, m);
    return *deflater_;
}

bool ZipWriter::EndMember() {
    if (deflater_ == nullptr) return out_.ok();
    const bool deflated = deflater_->End();
    deflater_.reset();
    if (!deflated) return false;
    const Member& m = members_.back();
    std::string descriptor;
    Put32(descriptor, kDataDescriptor);
    Put32(descriptor, m.crc);
    if (m.compressed >= zip64From_ || m.size >= zip64From_) {
        Put64(descriptor, m.compressed);
        Put64(descriptor, m.size);
    } else {
        Put32(descriptor, m.compressed);
        Put32(descriptor, m.size);
    }
    Put(descriptor);
    return out_.ok();
}

bool ZipWriter::AddDeflated(std::string_view name, std::string_view bytes) {
    ByteSink& sink = StartDeflated(name);
    if (!bytes.empty()) sink.Write(bytes);
    return EndMember();
}

bool ZipWriter::Finish() {
    if (!EndMember()) return false;
    const uint64_t directoryOffset = offset_;
    for (const Member& m : members_) {
        // The fields too large for their place, in the order the Zip64
        // extra field takes them.
        std::string extra;
        const bool bigSize = m.size >= zip64From_;
        const bool bigCompressed = m.compressed >= zip64From_;
        const bool bigOffset = m.offset >= zip64From_;
        if (bigSize) Put64(extra, m.size);
        if (bigCompressed) Put64(extra, m.compressed);
        if (bigOffset) Put64(extra, m.offset);
        if (!extra.empty()) {
            std::string field;
            Put16(field, kZip64Extra);
            Put16(field, extra.size());
            extra = field + extra;
        }
        const uint16_t version = !extra.empty()         ? kZip64Version
                                 : m.method == kDeflate ? kDeflateVersion
                                                        : kStoredVersion;
        std::string record;
        Put32(record, kCentralHeader);
        Put16(record, kMadeByUnix | version);
        Put16(record, version);
        Put16(record, m.flags);
        Put16(record, m.method);
        Put16(record, kDosTime);
        Put16(record, kDosDate);
        Put32(record, m.crc);
        Put32(record, bigCompressed ? kOverflow32 : m.compressed);
        Put32(record, bigSize ? kOverflow32 : m.size);
        Put16(record, m.name.size());
        Put16(record, extra.size());
        Put16(record, 0);  // no comment
        Put16(record, 0);  // the first disk
        Put16(record, 0);  // internal attributes
        Put32(record, kFileAttributes);
        Put32(record, bigOffset ? kOverflow32 : m.offset);
        record += m.name;
        record += extra;
        Put(record);
    }
    const uint64_t directorySize = offset_ - directoryOffset;
    const uint64_t count = members_.size();
    const bool zip64 =
        count >= kZip64Members || directoryOffset >= zip64From_ || directorySize >= zip64From_;
    std::string end;
    if (zip64) {
        const uint64_t zip64EndOffset = offset_;
        Put32(end, kZip64End);
        Put64(end, 44);  // the size of the rest of this record
        Put16(end, kMadeByUnix | kZip64Version);
        Put16(end, kZip64Version);
        Put32(end, 0);  // this disk
        Put32(end, 0);  // the central directory's disk
        Put64(end, count);
        Put64(end, count);
        Put64(end, directorySize);
        Put64(end, directoryOffset);
        Put32(end, kZip64Locator);
        Put32(end, 0);  // the disk of the Zip64 end record
        Put64(end, zip64EndOffset);
        Put32(end, 1);  // disks
    }
    Put32(end, kEnd);
    Put16(end, 0);  // this disk
    Put16(end, 0);  // the central directory's disk
    Put16(end, zip64 && count >= kZip64Members ? kOverflow16 : count);
    Put16(end, zip64 && count >= kZip64Members ? kOverflow16 : count);
    Put32(end, zip64 && directorySize >= zip64From_ ? kOverflow32 : directorySize);
    Put32(end, zip64 && directoryOffset >= zip64From_ ? kOverflow32 : directoryOffset);
    Put16(end, 0);  // no comment
    Put(end);
    members_.clear();
    return out_.ok();
}

const char* DeflateVersion() { return zlibVersion(); }

}  // namespace fft::formats
