#include "formats/pdf/pdf_file.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>

#include "formats/output/temporary_file.h"
#include "formats/pdf/printed_line.h"

namespace fft::formats {
namespace {

constexpr std::string_view kProducer = "fftfilter";
constexpr std::string_view kPdfDate = "D:20000101000000Z";
constexpr std::string_view kXmpDate = "2000-01-01T00:00:00Z";

// QPDF's output, into the writer's stream.
class StreamPipeline final : public Pipeline {
   public:
    explicit StreamPipeline(OutputStream& out) : Pipeline("fftfilter output", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t length) override {
        out_.Write(std::string_view(reinterpret_cast<const char*>(data), length));
    }
    void finish() override {}

   private:
    OutputStream& out_;
};

std::string Number(double value) {
    std::string text;
    PutNumber(text, value);
    return text;
}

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
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + hash % 26));
        hash /= 26;
    }
    return tag;
}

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
    const auto& map = font.unicode();
    auto it = map.begin();
    while (it != map.end()) {
        size_t block = 0;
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

QPDFObjectHandle FontObject(QPDF& pdf, const PdfFont& font) {
    const PdfFont::Metrics& m = font.metrics();
    const std::string name = "/" + SubsetTag(font) + "+" + font.postScriptName();
    QPDFObjectHandle file = pdf.newStream(font.Subset());
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName " + name + " /Flags " +
        // Fixed pitch and symbolic: the font is named by glyph ids; bold
        // faces are marked so.
        std::to_string(1 + 4 + (m.bold ? 1 << 18 : 0)) + " /FontBBox [" +
        std::to_string(m.bbox[0]) + " " + std::to_string(m.bbox[1]) + " " +
        std::to_string(m.bbox[2]) + " " + std::to_string(m.bbox[3]) + "] /ItalicAngle " +
        std::to_string(m.italicAngle) + " /Ascent " + std::to_string(m.ascent) + " /Descent " +
        std::to_string(m.descent) + " /CapHeight " + std::to_string(m.capHeight) +
        " /StemV " + std::to_string(m.bold ? 120 : 80) + " >>");
    descriptor.replaceKey("/FontFile2", file);
    std::string widths = "[";
    for (const auto& [glyph, c] : font.unicode())
        widths += " " + std::to_string(glyph) + " [" + std::to_string(font.Advance(glyph)) + "]";
    widths += " ]";
    QPDFObjectHandle cid = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
        " /CIDToGIDMap /Identity /W " +
        widths + " >>");
    cid.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    QPDFObjectHandle type0 = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont " + name + " /Encoding /Identity-H >>");
    type0.replaceKey("/DescendantFonts",
                     QPDFObjectHandle::newArray({pdf.makeIndirectObject(cid)}));
    type0.replaceKey("/ToUnicode", pdf.newStream(ToUnicode(font)));
    return pdf.makeIndirectObject(type0);
}

}  // namespace

PdfFile::~PdfFile() {
    if (spool_ != nullptr) std::fclose(spool_);
}

void PdfFile::AddPage(double width, double height, std::string_view content) {
    if (failed_) return;
    if (spool_ == nullptr && (spool_ = OpenTemporaryFile()) == nullptr) {
        failed_ = true;
        out_.FailTemporary(errno, TemporaryFileFailure(errno));
        return;
    }
    if (!content.empty() && std::fwrite(content.data(), 1, content.size(), spool_) != content.size()) {
        failed_ = true;
        out_.FailTemporary(errno, TemporaryWriteFailure(errno));
        return;
    }
    pages_.push_back({spooled_, content.size(), width, height});
    spooled_ += content.size();
}

void PdfFile::Finish(const Description& description) {
    if (failed_) return;
    if (spool_ != nullptr && std::fflush(spool_) != 0) {
        out_.FailTemporary(errno, TemporaryWriteFailure(errno));
        return;
    }
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.emptyPDF();
        QPDFObjectHandle root = pdf.getRoot();

        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        for (const auto& [name, font] : description.fonts)
            fonts.replaceKey("/" + name, FontObject(pdf, *font));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        resources = pdf.makeIndirectObject(resources);

        QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        std::FILE* spool = spool_;
        bool readFailed = false;
        for (const Page& page : pages_) {
            QPDFObjectHandle content = pdf.newStream();
            content.replaceStreamData(
                [spool, page, &readFailed](Pipeline* pipeline) {
                    unsigned char buffer[1 << 15];
                    uint64_t left = page.size;
                    if (left > 0 && std::fseek(spool, static_cast<long>(page.offset), SEEK_SET) != 0)
                        readFailed = true;
                    while (left > 0 && !readFailed) {
                        const size_t want = left < sizeof buffer ? left : sizeof buffer;
                        const size_t got = std::fread(buffer, 1, want, spool);
                        if (got == 0) {
                            readFailed = true;
                            break;
                        }
                        pipeline->write(buffer, got);
                        left -= got;
                    }
                    pipeline->finish();
                },
                QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
            QPDFObjectHandle dict = QPDFObjectHandle::parse(
                "<< /Type /Page /MediaBox [0 0 " + Number(page.width) + " " + Number(page.height) +
                "] >>");
            dict.replaceKey("/Parent", tree);
            dict.replaceKey("/Resources", resources);
            dict.replaceKey("/Contents", content);
            kids.appendItem(pdf.makeIndirectObject(dict));
        }
        tree.replaceKey("/Kids", kids);
        tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages_.size())));
        root.replaceKey("/Pages", tree);

        QPDFObjectHandle metadata = pdf.newStream(Metadata(description.title));
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        root.replaceKey("/Metadata", metadata);

        QPDFObjectHandle profile = pdf.newStream(description.iccProfile);
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle intent = QPDFObjectHandle::parse(
            "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1)"
            " /Info (sRGB IEC61966-2.1) /RegistryName (http://www.color.org) >>");
        intent.replaceKey("/DestOutputProfile", profile);
        root.replaceKey("/OutputIntents",
                        QPDFObjectHandle::newArray({pdf.makeIndirectObject(intent)}));

        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(description.title));
        info.replaceKey("/Producer", QPDFObjectHandle::newString(std::string(kProducer)));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(std::string(kPdfDate)));
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(std::string(kPdfDate)));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

        StreamPipeline pipeline(out_);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        writer.setMinimumPDFVersion("1.7");
        writer.setDeterministicID(true);
        writer.write();
        if (readFailed) out_.FailTemporary(EIO, TemporaryWriteFailure(EIO));
    } catch (const std::exception& e) {
        out_.Fail(EIO, std::string("cannot write the PDF file: ") + e.what());
    }
}

}  // namespace fft::formats
