/*
 * Builds a PDF front to back in one pass, never seeking back. Bytes go out through Put, which
 * counts and digests them; StartObject notes that count as an object's offset, and Object and
 * Stream put a body after it. Objects 1 to 3 have fixed numbers, so pages can name the page tree
 * and the shared resources long before Finish writes them. Finish is called once, after the last
 * page: it reads the glyphs used so far and closes the file with the offsets gathered.
 */
#include "formats/pdf/pdf_file.h"

#include <zlib.h>

#include <cstdio>

#include "formats/encoding/utf8.h"
#include "formats/pdf/printed_line.h"

namespace fft::formats {
namespace {

// Goes unescaped into both the XMP and a PDF literal string, so it must hold no markup characters,
// backslashes or unbalanced parentheses.
constexpr std::string_view kProducer = "fftfilter";
// Deflate's fastest level, as for the office packages: the page streams
// are most of the file, and the default level takes several times as long.
constexpr int kDeflateLevel = 1;
// The same moment as kXmpDate in PDF's notation; the two must change together, or the Info
// dictionary and the XMP would disagree.
constexpr std::string_view kPdfDate = "D:20000101000000Z";
constexpr std::string_view kXmpDate = "2000-01-01T00:00:00Z";

std::string Number(double value) {
    std::string text;
    PutNumber(text, value);
    return text;
}

// For element text only: quotes pass unchanged, so the result does not fit an attribute value.
// Line breaks become spaces too. The cast to unsigned keeps UTF-8 bytes from 0x80 up out of the
// control-character test, which they would meet as negative values where char is signed.
std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default:
                // XML 1.0 has no other control characters.
                escaped.push_back(static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c);
        }
    }
    return escaped;
}

std::string Metadata(std::string_view title) {
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\"\n"
        " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "<pdfaid:part>2</pdfaid:part>\n"
        "<pdfaid:conformance>U</pdfaid:conformance>\n"
        "<dc:format>application/pdf</dc:format>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
    x += XmlEscaped(title);
    x += "</rdf:li></rdf:Alt></dc:title>\n<xmp:CreateDate>";
    x += kXmpDate;
    x += "</xmp:CreateDate>\n<xmp:ModifyDate>";
    x += kXmpDate;
    x += "</xmp:ModifyDate>\n<pdf:Producer>";
    x += kProducer;
    x +=
        "</pdf:Producer>\n"
        "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return x;
}

// Six capitals that tag a subset's font name, from the face and the
// glyphs it holds, so the same subset gets the same tag.
std::string SubsetTag(const PdfFont& font) {
    // FNV-1a over the name's bytes, then the low and high byte of each glyph id. unicode() lists
    // glyphs by id, so the order in which the document used them does not change the tag.
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint64_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (const char c : font.postScriptName()) mix(static_cast<unsigned char>(c));
    for (const auto& [glyph, c] : font.unicode()) {
        mix(glyph & 0xFF);
        mix(glyph >> 8);
    }
    std::string tag;
    // Takes base-26 digits from the low end: a hash of 27 would give B, B, then four As.
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

// Characters past U+FFFF become a surrogate pair: for U+1F600, v is 0xF600, its upper bits 0x3D
// and its lower ten 0x200, which gives D83DDE00. U+0041 gives 0041.
void PutUtf16Hex(std::string& out, char32_t c) {
    char buffer[16];
    if (c >= 0x10000) {
        const char32_t v = c - 0x10000;
        std::snprintf(buffer, sizeof buffer, "%04X%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(c));
    }
    out += buffer;
}

// The CMap that gives the character of each glyph id, for text search and
// copy: bfchar entries, at most 100 to a block.
std::string ToUnicode(const PdfFont& font) {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const auto map = font.unicode();
    auto it = map.begin();
    while (it != map.end()) {
        size_t block = 0;
        // Entries are gathered apart because the block's count has to stand before them. With 250
        // glyphs the blocks hold 100, 100 and 50; with none, no block is written.
        std::string entries;
        for (; it != map.end() && block < 100; ++it, ++block) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "<%04X> <", it->first);
            entries += buffer;
            PutUtf16Hex(entries, it->second);
            entries += ">\n";
        }
        cmap += std::to_string(block) + " beginbfchar\n" + entries + "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

// A text string: UTF-16BE with its byte-order mark, in hex.
std::string TextString(std::string_view utf8) {
    std::string hex = "<FEFF";
    while (!utf8.empty()) {
        const Utf8Char c = FirstUtf8(utf8);
        utf8.remove_prefix(c.length);
        // Bytes that are not valid UTF-8 turn into the replacement character instead of ending the
        // string early.
        PutUtf16Hex(hex, c.valid ? c.codePoint : U'\uFFFD');
    }
    return hex + ">";
}

std::string Reference(uint32_t number) { return std::to_string(number) + " 0 R"; }

}  // namespace

// All output must pass through here: a byte sent to out_ directly would shift every later offset
// and be left out of the ID.
void PdfFile::Put(std::string_view bytes) {
    out_.Write(bytes);
    written_ += bytes.size();
    // Two FNV-1a digests, with different starts, make the 16 bytes of the ID.
    uint64_t a = digest_[0], b = digest_[1];
    for (const char c : bytes) {
        a = (a ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        b = (b ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    digest_[0] = a;
    digest_[1] = b;
}

uint32_t PdfFile::StartObject(uint32_t number) {
    if (!started_) {
        started_ = true;
        // Set before the header is put, so that the header is part of the digest.
        digest_[0] = 14695981039346656037ull;
        digest_[1] = 0x9E3779B97F4A7C15ull;
        // Keeps slots for the three fixed numbers, so the first new object gets number 4.
        offsets_.resize(kResources, 0);
        // The header, and a comment of bytes past ASCII that marks the file
        // binary.
        Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    }
    // Tested only after the header step, which is all that Reserve wants from this call.
    if (number == kNoObject) return 0;
    if (number == 0) {
        offsets_.push_back(0);
        number = static_cast<uint32_t>(offsets_.size());
    }
    // Object n has its offset at index n - 1. It is taken before the "n 0 obj" line goes out, as
    // that is where the cross-reference entry must point.
    offsets_[number - 1] = written_;
    Put(std::to_string(number) + " 0 obj\n");
    return number;
}

uint32_t PdfFile::Reserve() {
    // Without this, a Reserve before any output would hand out number 1, which belongs to the
    // catalog. A reserved number must be written before Finish ends, or its cross-reference entry
    // keeps offset 0.
    StartObject(kNoObject);
    offsets_.push_back(0);
    return static_cast<uint32_t>(offsets_.size());
}

uint32_t PdfFile::Object(std::string_view body, uint32_t reserved) {
    const uint32_t number = StartObject(reserved);
    Put(body);
    Put("\nendobj\n");
    return number;
}

uint32_t PdfFile::Stream(std::string_view entries, std::string_view data, bool raw) {
    // Declared outside the block because data may come to view it until the last Put.
    std::string deflated;
    if (!raw) {
        // size goes in as the buffer's capacity, enough for the worst case, and comes back as the
        // deflated length, to which the buffer is then cut.
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        deflated.resize(size);
        if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                      kDeflateLevel) != Z_OK) {
            raw = true;  // written as it is
        } else {
            deflated.resize(size);
            data = deflated;
        }
    }
    const uint32_t number = StartObject();
    Put("<< ");
    Put(entries);
    if (!raw) Put(" /Filter /FlateDecode");
    // The length is that of the bytes as stored, after deflating, and leaves out the line break
    // before endstream.
    Put(" /Length " + std::to_string(data.size()) + " >>\nstream\n");
    Put(data);
    Put("\nendstream\nendobj\n");
    return number;
}

void PdfFile::AddPage(double width, double height, std::string_view content, uint32_t number,
                      std::string_view entries) {
    // The content stream is written whole before the page object begins, since objects cannot
    // nest. Pages appear in the order of these calls, whatever their numbers.
    const uint32_t stream = Stream("", content);
    pages_.push_back(Object("<< /Type /Page /Parent " + Reference(kPageTree) +
                                " /MediaBox [0 0 " + Number(width) + " " + Number(height) +
                                "] /Resources " + Reference(kResources) + " /Contents " +
                                Reference(stream) + std::string(entries) + " >>",
                            number));
}

void PdfFile::Finish(const Description& description) {
    std::string fonts;
    for (const auto& [name, font] : description.fonts) {
        const PdfFont::Metrics& m = font->metrics();
        // The descriptor, the CID font and the Type0 font must all carry this same tagged name.
        const std::string base = "/" + SubsetTag(*font) + "+" + font->postScriptName();
        const std::string program = font->Subset();
        // Length1 is the font program's size before deflating; Stream adds the stored size itself.
        const uint32_t file =
            Stream("/Length1 " + std::to_string(program.size()), program);
        // Fixed pitch and symbolic (the font is named by glyph ids), and
        // bold faces marked so.
        const int flags = 1 + 4 + (m.bold ? 1 << 18 : 0);
        const uint32_t descriptor = Object(
            "<< /Type /FontDescriptor /FontName " + base + " /Flags " + std::to_string(flags) +
            " /FontBBox [" + std::to_string(m.bbox[0]) + " " + std::to_string(m.bbox[1]) + " " +
            std::to_string(m.bbox[2]) + " " + std::to_string(m.bbox[3]) + "] /ItalicAngle " +
            std::to_string(m.italicAngle) + " /Ascent " + std::to_string(m.ascent) +
            " /Descent " + std::to_string(m.descent) + " /CapHeight " +
            std::to_string(m.capHeight) + " /StemV " + std::to_string(m.bold ? 120 : 80) +
            " /FontFile2 " + Reference(file) + " >>");
        // Each used glyph is given as its id and a one-element width list: glyph 36 with advance
        // 600 adds "36 [600]".
        std::string widths = "[";
        for (const auto& [glyph, c] : font->unicode())
            widths += " " + std::to_string(glyph) + " [" + std::to_string(font->Advance(glyph)) + "]";
        widths += " ]";
        const uint32_t cid = Object(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + base +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor " + Reference(descriptor) + " /CIDToGIDMap /Identity /W " + widths +
            " >>");
        const uint32_t toUnicode = Stream("", ToUnicode(*font));
        const uint32_t type0 = Object("<< /Type /Font /Subtype /Type0 /BaseFont " + base +
                                      " /Encoding /Identity-H /DescendantFonts [" +
                                      Reference(cid) + "] /ToUnicode " + Reference(toUnicode) +
                                      " >>");
        // The resource name must be the one the page streams already select the font by.
        fonts += " /" + name + " " + Reference(type0);
    }
    // Comes after the loop because it names the Type0 objects made there. StartObject writes only
    // the opening line, so the Put has to close the object.
    StartObject(kResources);
    Put("<< /Font <<" + fonts + " >> >>\nendobj\n");

    // The page tree, its kids written a line at a time.
    StartObject(kPageTree);
    Put("<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [");
    std::string kids;
    // The buffer is sent out and emptied once it passes 4000 bytes, so a long page list is not
    // built up as one string.
    for (const uint32_t page : pages_) {
        kids += Reference(page);
        kids.push_back(kids.size() > 4000 ? '\n' : ' ');
        if (kids.size() > 4000) {
            Put(kids);
            kids.clear();
        }
    }
    Put(kids + "] >>\nendobj\n");

    // Kept raw, so tools that scan a file for its XMP packet can read it without inflating
    // streams.
    const uint32_t metadata =
        Stream("/Type /Metadata /Subtype /XML", Metadata(description.title), true);
    // N is the number of colour components, three for RGB.
    const uint32_t profile = Stream("/N 3", description.iccProfile);
    const uint32_t intent = Object(
        "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1)"
        " /Info (sRGB IEC61966-2.1) /RegistryName (http://www.color.org) /DestOutputProfile " +
        Reference(profile) + " >>");
    const std::string title = TextString(description.title);
    const uint32_t info = Object("<< /Title " + title + " /Producer (" + std::string(kProducer) +
                                 ") /CreationDate (" + std::string(kPdfDate) + ") /ModDate (" +
                                 std::string(kPdfDate) + ") >>");
    StartObject(kCatalog);
    Put("<< /Type /Catalog /Pages " + Reference(kPageTree) + " /Metadata " +
        Reference(metadata) + " /OutputIntents [" + Reference(intent) + "]" +
        description.catalogEntries + " >>\nendobj\n");

    // The ID is fixed here, before the table and trailer, because the trailer that holds it cannot
    // be part of its own digest. Two 16-digit halves and the terminator take 33 of the 40 bytes.
    char id[40];
    std::snprintf(id, sizeof id, "%016llX%016llX", static_cast<unsigned long long>(digest_[0]),
                  static_cast<unsigned long long>(digest_[1]));
    // Taken before the table is put: startxref must give the byte where the word xref begins.
    const uint64_t xref = written_;
    // The count is one more than the objects written, for entry 0, the head of the free list.
    Put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f\r\n");
    for (const uint64_t offset : offsets_) {
        char entry[24];
        // Readers find an entry by its position, so each takes 20 bytes: ten digits, a space, five
        // digits, a space, n, and the two-byte line end. Offset 1234 is written 0000001234.
        std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n",
                      static_cast<unsigned long long>(offset));
        Put(entry);
    }
    Put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
        Reference(kCatalog) + " /Info " + Reference(info) + " /ID [<" + id + "> <" + id +
        ">] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace fft::formats
