// The zip package of an office document (docx, odt): named parts, written
// with libzip into an anonymous temporary file and then copied to the
// output stream, so the output may be a pipe and a large part never has to
// be held in memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/office/xml_writer.h"

#include "formats/output/output_stream.h"

namespace fft::formats {

struct ZipLibrary;

// One piece of a part: bytes given whole, or a spooled file whose bytes
// are read from its start.
struct PartPiece {
    std::string bytes;
    std::FILE* file = nullptr;
    // The file's stdio buffer where it was given one, freed after the file
    // is closed.
    std::unique_ptr<char[]> fileBuffer;
};

class OfficePackage {
   public:
    OfficePackage();
    ~OfficePackage();
    OfficePackage(const OfficePackage&) = delete;
    OfficePackage& operator=(const OfficePackage&) = delete;

    // A part given whole. stored: kept uncompressed (an ODF mimetype).
    void AddBytes(std::string name, std::string bytes, bool stored = false);
    // A part made of pieces that the archive reads one after the other, so
    // that a part put together from several spooled files is never copied
    // into one. The package takes over the pieces' files and closes them.
    void AddPieces(std::string name, std::vector<PartPiece> pieces);

    // Makes sure libzip, which writing the package needs, can be loaded,
    // so that a writer fails its output before any of a document is
    // converted, not once all of it is: false, with out failed with ELIBACC
    // and the loader's reason, when it cannot.
    bool Begin(OutputStream& out);

    // Writes the parts in the order they were added into an archive and
    // copies it to out (loading libzip first where Begin was not asked).
    // On failure out is failed with the errno (EIO when libzip gives none)
    // and a reason that says what went wrong, with libzip's own words where
    // libzip failed.
    bool WriteTo(OutputStream& out);

   private:
    struct Part;
    std::vector<std::unique_ptr<Part>> parts_;
    const ZipLibrary* zip_ = nullptr;  // once Begin succeeded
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
    // Finishes the XML and gives the file up as a piece of another part;
    // false (with the errno in error) when writing the part failed.
    bool TakeAsPiece(PartPiece& piece, int& error);

   private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    SpooledPart(std::FILE* file, std::unique_ptr<char[]> buffer)
        : buffer_(std::move(buffer)), file_(file), xml_(file) {}
    // Freed in this order: the writer first, which writes what it still
    // holds, then the file, then its stdio buffer.
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<std::FILE, CloseFile> file_;
    XmlWriter xml_;
};

}  // namespace fft::formats
