/*
 * Maps format and paper names to enum values and back, and builds the writer for a chosen format.
 * A front end parses a name, then passes the value to MakeWriter; LineEndsFor gives the line ends
 * that go with it. A new format needs a case in each switch here and a name in ParseFormat.
 */
#include "formats/formats.h"

#include "formats/events/events_writer.h"
#include "formats/html/html_writer.h"
#include "formats/json/json_writer.h"
#include "formats/layer/document_layer.h"
#include "formats/markdown/markdown_writer.h"
#include "formats/office/docx_writer.h"
#include "formats/office/odt_writer.h"
#include "formats/pdf/pdf_writer.h"
#include "formats/text/text_writer.h"

namespace fft::formats {

// Matching is exact and case-sensitive, so "PDF" or an empty name gives nullopt. "md" is an alias:
// it parses to Markdown, which FormatName gives back as "markdown".
std::optional<Format> ParseFormat(std::string_view name) {
    if (name == "text") return Format::Text;
    if (name == "html") return Format::Html;
    if (name == "json") return Format::Json;
    if (name == "events") return Format::Events;
    if (name == "markdown" || name == "md") return Format::Markdown;
    if (name == "docx") return Format::Docx;
    if (name == "odt") return Format::Odt;
    if (name == "pdf") return Format::Pdf;
    return std::nullopt;
}

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::Text: return "text";
        case Format::Html: return "html";
        case Format::Json: return "json";
        case Format::Events: return "events";
        case Format::Markdown: return "markdown";
        case Format::Docx: return "docx";
        case Format::Odt: return "odt";
        case Format::Pdf: return "pdf";
    }
    // Reached just for a value outside the enumerators; FormatExtension and MakeWriter fall back
    // to text in the same way.
    return "text";
}

std::string_view FormatExtension(Format format) {
    switch (format) {
        case Format::Text: return ".txt";
        case Format::Html: return ".html";
        case Format::Json: return ".json";
        case Format::Events: return ".events";
        case Format::Markdown: return ".md";
        case Format::Docx: return ".docx";
        case Format::Odt: return ".odt";
        case Format::Pdf: return ".pdf";
    }
    return ".txt";
}

LineEnds LineEndsFor(Format format, LineEnds asked) {
    return format == Format::Pdf ? LineEnds::Newline : asked;
}

std::optional<Paper> ParsePaper(std::string_view name) {
    if (name == "letter") return Paper::Letter;
    if (name == "a4") return Paper::A4;
    return std::nullopt;
}

// A value other than A4 reads as "letter".
std::string_view PaperName(Paper paper) { return paper == Paper::A4 ? "a4" : "letter"; }

// Events and Json writers are built directly on out, while the LayeredWriter ones take options
// first, then out, then what else the inner writer needs, such as the paper for pdf.
std::unique_ptr<DocumentWriter> MakeWriter(Format format, OutputStream& out,
                                           const WriterOptions& options) {
    switch (format) {
        case Format::Events: return std::make_unique<EventsWriter>(out, options);
        case Format::Json: return std::make_unique<JsonWriter>(out, options);
        case Format::Html: return std::make_unique<LayeredWriter<HtmlWriter>>(options, out);
        case Format::Text: return MakeTextWriter(out, options);
        case Format::Markdown:
            return std::make_unique<formats::LayeredWriter<formats::MarkdownWriter>>(options, out);
        case Format::Docx:
            return std::make_unique<formats::LayeredWriter<formats::DocxWriter>>(options, out);
        case Format::Odt:
            return std::make_unique<formats::LayeredWriter<formats::OdtWriter>>(options, out);
        case Format::Pdf: {
            // options is const, so pdf works on a copy whose line ends are forced to Newline
            // whatever the caller asked. This keeps the writer in step with a caller that used
            // LineEndsFor to set up the module.
            WriterOptions lines = options;
            lines.lineEnds = LineEndsFor(format, options.lineEnds);
            return std::make_unique<LayeredWriter<PdfWriter>>(lines, out, options.paper);
        }
    }
    return MakeTextWriter(out, options);
}

}  // namespace fft::formats
