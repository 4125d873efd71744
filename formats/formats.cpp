#include "formats/formats.h"

#include "formats/events_writer.h"
#include "formats/html_writer.h"
#include "formats/json_writer.h"
#include "formats/text_writer.h"

namespace fft::formats {

std::optional<Format> ParseFormat(std::string_view name) {
    if (name == "text") return Format::Text;
    if (name == "html") return Format::Html;
    if (name == "json") return Format::Json;
    if (name == "events") return Format::Events;
    return std::nullopt;
}

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::Text: return "text";
        case Format::Html: return "html";
        case Format::Json: return "json";
        case Format::Events: return "events";
    }
    return "text";
}

std::string_view FormatExtension(Format format) {
    switch (format) {
        case Format::Text: return ".txt";
        case Format::Html: return ".html";
        case Format::Json: return ".json";
        case Format::Events: return ".events";
    }
    return ".txt";
}

std::unique_ptr<DocumentWriter> MakeWriter(Format format, OutputStream& out,
                                           const WriterOptions& options) {
    switch (format) {
        case Format::Events:
            return std::make_unique<EventsWriter>(
                [&out](const std::string& line) {
                    out.Write(line);
                    out.Put('\n');
                },
                options);
        case Format::Json: return std::make_unique<JsonWriter>(out, options);
        case Format::Html: return std::make_unique<HtmlWriter>(out, options);
        case Format::Text: return std::make_unique<TextWriter>(out, options);
    }
    return std::make_unique<TextWriter>(out, options);
}

}  // namespace fft::formats
