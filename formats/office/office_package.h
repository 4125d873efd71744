// The zip package of an office document (docx, odt), streamed into the
// output stream part after part (zip_writer.h): a part given whole, or one
// whose XML is written as the document is read and deflated on its way, so
// the output may be a pipe and no part is held whole or spooled.
#pragma once

#include <memory>
#include <string_view>

#include "formats/office/xml_writer.h"
#include "formats/office/zip_writer.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class OfficePackage {
   public:
    // out must outlive the package; the archive starts with the first part.
    explicit OfficePackage(OutputStream& out) : zip_(out) {}
    OfficePackage(const OfficePackage&) = delete;
    OfficePackage& operator=(const OfficePackage&) = delete;

    // A part given whole. stored: kept uncompressed, with no data
    // descriptor and no extra field (an ODF mimetype). A part still being
    // written is ended first.
    void AddBytes(std::string_view name, std::string_view bytes, bool stored = false);
    // Starts a part whose XML is written to the writer returned, which
    // stays valid until the part is ended; a part still being written is
    // ended first.
    XmlWriter& StartPart(std::string_view name);
    // Ends the part being written: its open elements, the rest of its
    // deflated data. False once the output has failed.
    bool EndPart();
    // Ends the part being written and the archive: its central directory.
    // False once the output has failed.
    bool Finish();

   private:
    ZipWriter zip_;
    std::unique_ptr<XmlWriter> part_;  // the part being written
};

}  // namespace fft::formats
