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
// given a file, to it through the stream's buffer (kFlushSize bytes), so a
// part of any size costs the same memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class XmlWriter {
   public:
    // The most a writer with a file holds before it writes to the file.
    static constexpr size_t kFlushSize = OutputStream::kBufferSize;

    // file: where the bytes go (not owned), or null to keep them in memory.
    explicit XmlWriter(std::FILE* file = nullptr)
        : file_(file), out_(file != nullptr ? static_cast<ByteSink&>(file_) : memory_) {}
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
    // Writes what held (a writer without a file) wrote since it was last
    // taken, as if written here: its elements still open stay open, now in
    // this writer. held is left empty.
    void Append(XmlWriter& held);

    // Ends every open element and writes what is buffered to the file.
    // True when every byte reached it; error() then is 0.
    bool Finish();
    // The bytes so far (the last start tag completed), taken out of memory;
    // the open elements stay open. For a writer without a file.
    std::string Take() {
        CloseStartTag();
        out_.Flush();
        return std::exchange(memory_.bytes(), {});
    }
    // errno of the first write failure, 0 if none.
    int error() const { return out_.error(); }
    // Open elements.
    size_t depth() const { return open_.size(); }
    // The bytes so far, for a writer without a file.
    const std::string& bytes() {
        out_.Flush();
        return memory_.bytes();
    }
    // The bytes held in memory, not yet written to the file.
    size_t buffered() const { return out_.buffered(); }

   private:
    void CloseStartTag() {
        if (startOpen_) {
            out_.Put('>');
            startOpen_ = false;
        }
    }
    void Escape(std::string_view utf8, bool attribute);

    // Declared before the stream, which writes into one of them until its
    // end.
    StringSink memory_;
    FileSink file_;
    OutputStream out_;
    std::vector<std::string_view> open_;
    bool startOpen_ = false;  // the last start tag still takes attributes
};

}  // namespace fft::formats
