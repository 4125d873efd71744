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
// Output is kept in memory, or, when the writer is given a file, written to
// it in pieces of kFlushSize bytes, so a part of any size costs the same
// memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fft::formats {

class XmlWriter {
   public:
    static constexpr size_t kFlushSize = 1 << 16;

    // file: where the bytes go (not owned), or null to keep them in memory.
    explicit XmlWriter(std::FILE* file = nullptr) : file_(file) {}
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
    void Text(std::string_view utf8);

    // Ends every open element and writes what is buffered to the file.
    // True when every byte reached it; error() then is 0.
    bool Finish();
    // The bytes so far (the last start tag completed), taken out of memory;
    // the open elements stay open. For a writer without a file.
    std::string Take() {
        CloseStartTag();
        return std::exchange(buffer_, {});
    }
    // errno of the first write failure, 0 if none.
    int error() const { return error_; }
    // Open elements.
    size_t depth() const { return open_.size(); }
    // The bytes kept in memory (all of them when there is no file).
    const std::string& bytes() const { return buffer_; }

   private:
    void CloseStartTag() {
        if (startOpen_) {
            buffer_ += '>';
            startOpen_ = false;
        }
    }
    void Escape(std::string_view utf8, bool attribute);
    void MaybeFlush() {
        if (file_ != nullptr && buffer_.size() >= kFlushSize) Flush();
    }
    void Flush();

    std::FILE* file_;
    std::string buffer_;
    std::vector<std::string_view> open_;
    bool startOpen_ = false;  // the last start tag still takes attributes
    int error_ = 0;
};

}  // namespace fft::formats
