// What a conversion is asked for, and what it learns of each input.
//
// ConversionOptions holds every choice a caller makes, once for all its
// inputs: fftconv fills it from its command line, the Python package from
// a call's arguments. InputFacts holds what the conversion finds out about
// one input (its name, size and recognition); the writers are told both,
// through the WriterOptions the conversion makes of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "formats/layer/line_ends.h"
#include "host/fft_recogniser.h"

namespace fft::convert {

// A file by its identity.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
};

struct ConversionOptions {
    std::string module;  // the path of libfftfilter.so
    formats::Format format = formats::Format::Text;
    // The code page of the text; unset: the one each document names, when
    // it can be loaded, else formats::kDefaultCodePage (see
    // code_page_choice.h).
    std::optional<uint32_t> codePage;
    // What a line end inside a paragraph writes. The conversion asks the
    // module to report line ends (FFT_OPTION_LINE_ENDS) unless it is
    // LineEnds::Join, and the writers are given the same value; a format
    // that lays out printed lines takes its own (formats::LineEndsFor).
    formats::LineEnds lineEnds = formats::LineEnds::Auto;
    formats::Paper paper = formats::Paper::Letter;  // pdf
    bool plain = false;       // a space for U+00A0 and U+2007 in the text
    bool withEvents = false;  // json: add the list of events
    bool showUser = false;    // events: user words on every call line
    bool stopAtBreaks = false;
    // The module's input buffer in KB (FFT_OPTION_BUFFER_KB); unset: the
    // module's own size.
    std::optional<uint32_t> bufferKb;
    bool force = false;  // convert inputs that do not look like Final-Form Text
    // How the refusal of an input that does not look like Final-Form Text
    // names the way to force it.
    std::string_view forceFlag = "--force";
    // Leave out an input whose output is a regular file (through links) at
    // least as new as the input.
    bool skipExisting = false;
    // The regular file that the streams given write to (standard output
    // redirected to a file): an input that is that file is refused before
    // anything is written, since the output would grow or overwrite it
    // while it is read.
    std::optional<FileId> streamFile;
};

// What the conversion found out about one input.
struct InputFacts {
    std::string name;  // as messages and the formats name it
    uint64_t size = 0;
    host::Recognition recognition;
};

}  // namespace fft::convert
