// A small streaming XML writer: elements, attributes and text, escaped as
// XML 1.0 requires. The office formats write every part through one.
//
// Text and attribute values must be valid UTF-8 (the document layer hands
// nothing else). Escaping: & < > everywhere, " in attribute values, and
// tab, line feed and carriage return in attribute values as character
// references (so an attribute keeps them through value normalisation); a
// carriage return in text as &#13;. Characters XML 1.0 cannot carry at all
// (the C0 controls but tab, line feed and carriage return, and U+FFFE and
// U+FFFF) are left out.
//
// The bytes go through an OutputStream: into memory, or, when the writer is
// given a sink (a part of a zip package being deflated), to it through the
// stream's buffer (kFlushSize bytes), so a part of any size costs the same
// memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"
#include "formats/output/spool_file.h"

namespace fft::formats {

class XmlWriter {
   public:
    // The most a writer with a sink holds before it writes to the sink.
    static constexpr size_t kFlushSize = OutputStream::kBufferSize;

    // sink: where the bytes go (not owned, it must outlive the writer), or
    // null to keep them in memory.
    explicit XmlWriter(ByteSink* sink = nullptr)
        : out_(sink != nullptr ? *sink : static_cast<ByteSink&>(memory_)) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and a line end.
    void Declaration();
    // Starts an element; attributes may follow until content or its end.
    // name must stay valid until the element is ended (a literal).
    void Start(std::string_view name);
    void Attribute(std::string_view name, std::string_view value);
    void Attribute(std::string_view name, long long value);
    // Ends the element started last: "/>" when it has no content.
    void End();
    // Start and End of an element without content or attributes.
    void Empty(std::string_view name) {
        Start(name);
        End();
    }
    // An element of one attribute (a string or a number) and no content.
    template <class Value>
    void Empty(std::string_view name, std::string_view attribute, const Value& value) {
        Start(name);
        Attribute(attribute, value);
        End();
    }
    void Text(std::string_view utf8);
    // Writes what held (a writer without a sink) wrote since it was last
    // taken, as if written here: its elements still open stay open, now in
    // this writer. held is left empty.
    void Append(XmlWriter& held);
    // Writes what spool holds (whole elements) here, as if written here,
    // and empties it; false, with nothing written, when the spool failed.
    bool Insert(SpoolFile& spool);

    // Ends every open element and writes what is buffered to the sink.
    // True when every byte reached it; error() then is 0.
    bool Finish();
    // The bytes so far (the last start tag completed), taken out of memory;
    // the open elements stay open. For a writer without a sink.
    std::string Take() {
        CloseStartTag();
        out_.Flush();
        return std::exchange(memory_.bytes(), {});
    }
    // errno of the first write failure, 0 if none.
    int error() const { return out_.error(); }
    // Open elements.
    size_t depth() const { return open_.size(); }
    // The bytes so far, for a writer without a sink.
    const std::string& bytes() {
        out_.Flush();
        return memory_.bytes();
    }
    // The bytes held in memory, not yet written to the sink.
    size_t buffered() const { return out_.buffered(); }

   private:
    void CloseStartTag() {
        if (startOpen_) {
            out_.Put('>');
            startOpen_ = false;
        }
    }
    void Escape(std::string_view utf8, bool attribute);

    // Declared before the stream, which may write into it until its end.
    StringSink memory_;
    OutputStream out_;
    std::vector<std::string_view> open_;
    bool startOpen_ = false;  // the last start tag still takes attributes
};

}  // namespace fft::formats
