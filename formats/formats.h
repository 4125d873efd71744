// The output formats by name: the writer each front end (fftconv, the
// Python package) makes for a document.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "formats/layer/document_writer.h"

namespace fft::formats {

enum class Format { Text, Html, Json, Events, Markdown, Docx, Odt, Pdf };

// "text", "html", "json", "events", "markdown" (also "md"), "docx", "odt"
// or "pdf".
std::optional<Format> ParseFormat(std::string_view name);
std::string_view FormatName(Format format);
// The file name extension of an output in this format: ".txt", ".html",
// ".json", ".events", ".md", ".docx", ".odt" or ".pdf".
std::string_view FormatExtension(Format format);
// The line ends a conversion to format asks the module for when the caller
// asked for asked: pdf lays out the printed lines, so it always takes them
// line by line (newline); the others take what was asked.
LineEnds LineEndsFor(Format format, LineEnds asked);

// "letter" or "a4".
std::optional<Paper> ParsePaper(std::string_view name);
std::string_view PaperName(Paper paper);

// A writer for one document in format over out, which must outlive it;
// the writer keeps its own copy of options.
std::unique_ptr<DocumentWriter> MakeWriter(Format format, OutputStream& out,
                                           const WriterOptions& options);

}  // namespace fft::formats
