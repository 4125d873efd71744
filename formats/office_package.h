// The zip package of an office document (docx, odt): named parts, written
// with libzip into an anonymous temporary file and then copied to the
// output stream, so the output may be a pipe and a large part never has to
// be held in memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "formats/xml_writer.h"

#include "formats/output_stream.h"

namespace fft::formats {

class OfficePackage {
   public:
    OfficePackage() = default;
    ~OfficePackage();
    OfficePackage(const OfficePackage&) = delete;
    OfficePackage& operator=(const OfficePackage&) = delete;

    // A part given whole. stored: kept uncompressed (an ODF mimetype).
    void AddBytes(std::string name, std::string bytes, bool stored = false);
    // A part spooled to file, which the package takes over and closes; its
    // bytes are read from the start.
    void AddFile(std::string name, std::FILE* file);

    // Writes the parts in the order they were added into an archive and
    // copies it to out. On failure out is failed with the errno (EIO when
    // libzip gives none) and reason says what went wrong.
    bool WriteTo(OutputStream& out, std::string& reason);

   private:
    struct Part {
        std::string name;
        std::string bytes;
        std::FILE* file = nullptr;
        bool stored = false;
    };
    std::vector<Part> parts_;
};

// A part of any size being written: XML into an anonymous temporary file.
class SpooledPart {
   public:
    // Null with errno set when no temporary file can be made.
    static std::unique_ptr<SpooledPart> Make();
    ~SpooledPart();
    SpooledPart(const SpooledPart&) = delete;
    SpooledPart& operator=(const SpooledPart&) = delete;

    XmlWriter& xml() { return xml_; }
    // Finishes the XML and hands the file to package as name. False (with
    // the errno in error) when writing the part failed.
    bool AddTo(OfficePackage& package, std::string name, int& error);
    // Appends the part's bytes so far to to (another part's file); false
    // with the errno when reading or writing fails.
    bool CopyInto(std::FILE* to, int& error);

   private:
    explicit SpooledPart(std::FILE* file) : file_(file), xml_(file) {}
    std::FILE* file_;
    XmlWriter xml_;
};

}  // namespace fft::formats
