// A zip archive written front to back into an output stream, which may be a
// pipe: nothing is sought back and nothing is spooled. Each member is
// either stored whole, its sizes and CRC-32 in its local header (an ODF
// mimetype: no data descriptor, no extra field), or deflated as its bytes
// come, its local header saying that a data descriptor after the data
// carries its CRC-32 and sizes (general purpose bit 3). The central
// directory follows the last member.
//
// Zip64: a deflated member whose sizes pass 4 GiB - 1 gets a Zip64 data
// descriptor (8-byte sizes), and one whose sizes or local header offset
// do, a Zip64 extra field in its central directory record; an archive
// whose central directory starts past that, or that has 65535 members or
// more, ends in a Zip64 end of central directory record and its locator.
// Which members need it is known only once they are written, so a local
// header never carries a Zip64 extra field (readers take the sizes from the
// central directory); a stored member that large is refused. The deflating
// itself runs in blocks on worker threads (block_deflate.h).
//
// zlib's deflate, written by us into the container, rather than
// libarchive's zip writer: the same deflate underneath (libarchive calls
// zlib), but ours writes exactly the records ODF and OPC ask for (no
// timestamp or Unix extra fields, above all none on the mimetype) and the
// same bytes for the same parts, with nothing more to load than libz. The
// figures are in bench/README.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class ZipWriter {
   public:
    // Sizes and offsets from this on are written as Zip64; the format's own
    // limit. A test gives a smaller one to see Zip64 records on small
    // archives, which readers take all the same.
    static constexpr uint64_t kZip64From = 0xFFFFFFFF;
    // The members from this count on need the Zip64 end records.
    static constexpr uint64_t kZip64Members = 0xFFFF;

    // out must outlive the writer; the archive's bytes go to it as they are
    // made, counted from its first.
    explicit ZipWriter(OutputStream& out, uint64_t zip64From = kZip64From);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A member of bytes given whole, stored uncompressed. False once the
    // output has failed.
    bool AddStored(std::string_view name, std::string_view bytes);
    // Starts a deflated member; its bytes are written to the sink given,
    // which stays valid until EndMember. A member still open is ended
    // first.
    ByteSink& StartDeflated(std::string_view name);
    // Ends the open member: the rest of its deflated data and its data
    // descriptor. False once the output has failed (a deflate failure fails
    // it with ENOMEM and zlib's words).
    bool EndMember();
    // A deflated member of bytes given whole.
    bool AddDeflated(std::string_view name, std::string_view bytes);
    // Ends the open member and writes the central directory and its end.
    // False once the output has failed.
    bool Finish();

   private:
    struct Member;
    class Deflater;
    void Put(std::string_view bytes);

    OutputStream& out_;
    uint64_t zip64From_;
    uint64_t offset_ = 0;  // bytes of the archive written so far
    std::vector<Member> members_;
    std::unique_ptr<Deflater> deflater_;  // the open member's; null when none is open
};

// The version of zlib the process deflates with, as it reports it.
const char* DeflateVersion();

}  // namespace fft::formats
