#include "python/src/document_objects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/encoding/text_scan.h"
#include "formats/encoding/utf8.h"

namespace fft::python {
namespace {

// The members whose names decide what an object is made into.
enum class KeyId : uint8_t {
    Other,
    Page,
    Font,
    Text,
    Tabs,
    Runs,
    TabStops,
    Table,
    Alignment,
    LineHeight,
    Lines
};

struct Key {
    PyObject* name;  // the str, one for every member of that name
    KeyId id;
    bool indent;             // ends in "Indent": one of a paragraph's indents
    std::string_view bytes;  // the name in UTF-8
};

// Lookups by the bytes in the output, without making a string of them.
struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};
struct BytesEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

struct Member {
    const Key* key;
    PyObject* value;  // owned
    size_t start;     // where the value's bytes are in the output
    size_t end;
};

// A new reference to object (Py_NewRef, which Python 3.9 lacks).
PyObject* NewRef(PyObject* object) {
    Py_INCREF(object);
    return object;
}

// A tuple the collector need never look at, as the collector itself finds
// of a plain tuple in time: none of its items is tracked, so it can be in
// no cycle. Done at once for the millions of runs and their tuples, so that
// a collection goes over the paragraphs alone. A Run refers to its class
// too, which holds no Run, so no cycle passes through that either.
PyObject* Untracked(PyObject* tuple) {
    if (tuple == nullptr || !PyObject_GC_IsTracked(tuple)) return tuple;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple); ++i) {
        PyObject* item = PyTuple_GET_ITEM(tuple, i);
        if (PyObject_IS_GC(item) && PyObject_GC_IsTracked(item)) return tuple;
    }
    PyObject_GC_UnTrack(tuple);
    return tuple;
}

// A run or paragraph object needs nothing deeper than this; a deeper
// document is refused rather than run out of stack.
constexpr int kDeepest = 64;
// The output's pages are given back once this many bytes are read past
// the last release.
constexpr size_t kReleaseStep = size_t{4} << 20;

class Maker {
   public:
    Maker(ResultBuffer& json, const DocumentClasses& classes)
        : json_(json),
          base_(reinterpret_cast<const char*>(json.data())),
          at_(base_),
          end_(base_ + json.size()),
          classes_(classes) {}

    ~Maker() {
        for (Member& member : members_) Py_DECREF(member.value);
        for (auto& [bytes, key] : keys_) Py_DECREF(key.name);
        for (auto& [bytes, stops] : stops_) Py_DECREF(stops);
        for (auto& [bytes, style] : styles_) {
            for (PyObject* shared : style.shared) Py_DECREF(shared);
        }
        Py_XDECREF(shared_);
        for (PyObject* slot : slots_) Py_XDECREF(slot);
        Py_XDECREF(empty_);
    }
    Maker(const Maker&) = delete;
    Maker& operator=(const Maker&) = delete;

    PyObject* Make() {
        if (!Prepare()) return nullptr;
        PyObject* document = Value();
        if (document == nullptr) return nullptr;
        Space();
        if (at_ != end_) {
            Py_DECREF(document);
            return Malformed();
        }
        return document;
    }

   private:
    // The Paragraph slots, in the order Paragraph() sets them.
    enum Slot {
        kText,
        kPage,
        kAlignment,
        kIndents,
        kLineHeight,
        kLines,
        kTabStops,
        kTable,
        kRuns,
        kSlots
    };

    bool Prepare() {
        if (!PyType_Check(classes_.run) || !PyType_Check(classes_.paragraph) ||
            !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(classes_.run), &PyTuple_Type)) {
            PyErr_SetString(PyExc_TypeError, "Run must be a tuple class, Paragraph a class");
            return false;
        }
        static const char* const kNames[kSlots] = {"text",      "page",        "alignment",
                                                   "_indents",  "line_height", "lines",
                                                   "tab_stops", "table",       "_runs"};
        for (int i = 0; i < kSlots; ++i) {
            slots_[i] = PyObject_GetAttrString(classes_.paragraph, kNames[i]);
            if (slots_[i] == nullptr) return false;
            if (Py_TYPE(slots_[i])->tp_descr_set == nullptr) {
                PyErr_Format(PyExc_TypeError, "Paragraph.%s is not a slot", kNames[i]);
                return false;
            }
        }
        shared_ = PyDict_New();
        empty_ = PyUnicode_New(0, 0);
        return shared_ != nullptr && empty_ != nullptr;
    }

    PyObject* Malformed() {
        PyErr_Format(PyExc_ValueError, "the json output is malformed at byte %zd",
                     static_cast<Py_ssize_t>(at_ - base_));
        return nullptr;
    }

    void Space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    // Gives back the pages read, where nothing made so far points into them,
    // and runs Python's signal handlers there: false when one raised (Ctrl-C
    // stops a large document within a step).
    bool Released() {
        const auto offset = static_cast<size_t>(at_ - base_);
        if (offset - released_ < kReleaseStep) return true;
        json_.Release(offset);
        released_ = offset;
        return PyErr_CheckSignals() == 0;
    }

    PyObject* Value() {
        Space();
        if (at_ == end_) return Malformed();
        switch (*at_) {
            case '{': return Object();
            case '[': return Array();
            case '"': {
                std::string_view bytes;
                if (!String(bytes)) return nullptr;
                return PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                            "surrogatepass");
            }
            case 't': return Word("true", Py_True);
            case 'f': return Word("false", Py_False);
            case 'n': return Word("null", Py_None);
            default: return Number();
        }
    }

    PyObject* Word(std::string_view word, PyObject* value) {
        if (static_cast<size_t>(end_ - at_) < word.size() ||
            std::string_view(at_, word.size()) != word) {
            return Malformed();
        }
        at_ += word.size();
        return NewRef(value);
    }

    PyObject* Number() {
        const char* const start = at_;
        bool integral = true;
        if (at_ != end_ && *at_ == '-') ++at_;
        while (at_ != end_) {
            const char c = *at_;
            if (c >= '0' && c <= '9') {
                ++at_;
            } else if (c == '.' || c == 'e' || c == 'E' || ((c == '+' || c == '-') && !integral)) {
                integral = false;
                ++at_;
            } else {
                break;
            }
        }
        const std::string_view digits(start, static_cast<size_t>(at_ - start));
        if (digits.empty() || digits == "-") return Malformed();
        if (integral && digits.size() <= 18) {
            int64_t value = 0;
            for (const char c : digits.substr(digits[0] == '-' ? 1 : 0))
                value = value * 10 + (c - '0');
            return PyLong_FromLongLong(digits[0] == '-' ? -value : value);
        }
        const std::string text(digits);
        if (integral) return PyLong_FromString(text.c_str(), nullptr, 10);
        char* stop = nullptr;
        const double value = PyOS_string_to_double(text.c_str(), &stop, nullptr);
        if (value == -1.0 && PyErr_Occurred()) return nullptr;
        if (stop != text.c_str() + text.size()) return Malformed();
        return PyFloat_FromDouble(value);
    }

    // Moves at_ to the next quote or backslash (end_ when none).
    void ToQuoteOrEscape() {
        // Names and most values are short: their first bytes one by one.
        for (const char* const near = at_ + std::min<ptrdiff_t>(end_ - at_, 16); at_ != near;
             ++at_) {
            if (*at_ == '"' || *at_ == '\\') return;
        }
        for (;;) {
            at_ = formats::scan::FindJsonEscape(at_, end_);
            // A control byte (which the json format escapes) is content.
            if (at_ == end_ || *at_ == '"' || *at_ == '\\') return;
            ++at_;
        }
    }

    // The UTF-8 content of the string at at_, its escapes undone (in
    // scratch_ when it has any; a lone surrogate of \uXXXX is kept, in the
    // form "surrogatepass" decodes); false with an exception set when it is
    // malformed.
    bool String(std::string_view& bytes) {
        const char* const start = ++at_;
        ToQuoteOrEscape();
        if (at_ == end_) return Malformed(), false;
        if (*at_ == '"') {
            bytes = std::string_view(start, static_cast<size_t>(at_ - start));
            ++at_;
            return true;
        }
        scratch_.assign(start, static_cast<size_t>(at_ - start));
        while (at_ != end_ && *at_ != '"') {
            if (*at_ != '\\') {
                const char* const plain = at_;
                ToQuoteOrEscape();
                scratch_.append(plain, static_cast<size_t>(at_ - plain));
                continue;
            }
            if (end_ - at_ < 2) return Malformed(), false;
            const char escaped = at_[1];
            at_ += 2;
            switch (escaped) {
                case '"': scratch_ += '"'; break;
                case '\\': scratch_ += '\\'; break;
                case '/': scratch_ += '/'; break;
                case 'b': scratch_ += '\b'; break;
                case 'f': scratch_ += '\f'; break;
                case 'n': scratch_ += '\n'; break;
                case 'r': scratch_ += '\r'; break;
                case 't': scratch_ += '\t'; break;
                case 'u': {
                    char32_t unit = 0;
                    if (!Hex(unit)) return Malformed(), false;
                    // A high surrogate followed by a low one is one code point.
                    if (unit >= 0xD800 && unit < 0xDC00 && end_ - at_ >= 6 && at_[0] == '\\' &&
                        at_[1] == 'u') {
                        const char* const back = at_;
                        at_ += 2;
                        char32_t low = 0;
                        if (Hex(low) && low >= 0xDC00 && low < 0xE000) {
                            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            at_ = back;
                        }
                    }
                    PutUnit(unit);
                    break;
                }
                default: return Malformed(), false;
            }
        }
        if (at_ == end_) return Malformed(), false;
        ++at_;
        bytes = scratch_;
        return true;
    }

    bool Hex(char32_t& unit) {
        if (end_ - at_ < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            unit <<= 4;
            if (c >= '0' && c <= '9') {
                unit |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                unit |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                unit |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    void PutUnit(char32_t unit) {
        if (unit >= 0xD800 && unit < 0xE000) {  // a lone surrogate: its three bytes
            scratch_ += static_cast<char>(0xE0 | (unit >> 12));
            scratch_ += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            scratch_ += static_cast<char>(0x80 | (unit & 0x3F));
            return;
        }
        scratch_ += formats::EncodeUtf8(unit);
    }

    // The few names a document's members have are found by their length
    // and ends first, before any hashing.
    static size_t QuickSlot(std::string_view bytes) {
        const auto at = [&bytes](size_t i) {
            return static_cast<size_t>(static_cast<unsigned char>(bytes[i]));
        };
        return (bytes.size() * 131 + at(0) * 31 + at(bytes.size() / 2) * 7 + at(bytes.size() - 1)) %
               kQuickSlots;
    }

    const Key* KeyNamed(std::string_view bytes) {
        if (bytes.empty()) return KeyLookedUp(bytes);
        const Key*& quick = quick_[QuickSlot(bytes)];
        if (quick != nullptr && quick->bytes == bytes) return quick;
        const Key* key = KeyLookedUp(bytes);
        if (key != nullptr) quick = key;
        return key;
    }

    const Key* KeyLookedUp(std::string_view bytes) {
        if (auto found = keys_.find(bytes); found != keys_.end()) return &found->second;
        PyObject* name = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                              "surrogatepass");
        if (name == nullptr) return nullptr;
        PyUnicode_InternInPlace(&name);
        static const std::pair<std::string_view, KeyId> kKnown[] = {
            {"page", KeyId::Page},
            {"font", KeyId::Font},
            {"text", KeyId::Text},
            {"tabs", KeyId::Tabs},
            {"runs", KeyId::Runs},
            {"tabStops", KeyId::TabStops},
            {"table", KeyId::Table},
            {"alignment", KeyId::Alignment},
            {"lineHeight", KeyId::LineHeight},
            {"lines", KeyId::Lines}};
        KeyId id = KeyId::Other;
        for (const auto& [known, which] : kKnown) {
            if (bytes == known) id = which;
        }
        const bool indent = bytes.size() >= 6 && bytes.substr(bytes.size() - 6) == "Indent";
        auto made = keys_.emplace(std::string(bytes), Key{name, id, indent, {}}).first;
        made->second.bytes = made->first;  // the map's nodes stay where they are
        return &made->second;
    }

    // What follows an item of an object or array, moved past: a comma
    // before another item, or the bracket close that ends it.
    enum class After { kMore, kDone, kMalformed };
    After Following(char close) {
        Space();
        if (at_ == end_) return After::kMalformed;
        if (*at_ != ',' && *at_ != close) return After::kMalformed;
        return *at_++ == ',' ? After::kMore : After::kDone;
    }

    PyObject* Object() {
        if (++depth_ > kDeepest) return Malformed();
        ++at_;
        const size_t first = members_.size();
        Space();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
        } else {
            for (;;) {
                Space();
                if (at_ == end_ || *at_ != '"') return Malformed();
                std::string_view bytes;
                if (!String(bytes)) return nullptr;
                const Key* key = KeyNamed(bytes);
                if (key == nullptr) return nullptr;
                Space();
                if (at_ == end_ || *at_ != ':') return Malformed();
                ++at_;
                Space();
                const auto start = static_cast<size_t>(at_ - base_);
                // Most paragraphs hold stops written alike: those seen
                // before are not made again.
                PyObject* value = key->id == KeyId::TabStops && depth_ >= 3 ? StopsSeen() : nullptr;
                if (value == nullptr && !PyErr_Occurred()) value = Value();
                if (value == nullptr) return nullptr;
                members_.push_back(Member{key, value, start, static_cast<size_t>(at_ - base_)});
                // The document's own members: nothing before here is needed.
                if (depth_ == 1 && !Released()) return nullptr;
                const After after = Following('}');
                if (after == After::kMalformed) return Malformed();
                if (after == After::kDone) break;
            }
        }
        --depth_;
        PyObject* made = Shape(first, members_.size() - first);
        for (size_t i = first; i < members_.size(); ++i) Py_DECREF(members_[i].value);
        members_.resize(first);
        return made;
    }

    PyObject* Array() {
        if (++depth_ > kDeepest) return Malformed();
        ++at_;
        PyObject* list = PyList_New(0);
        if (list == nullptr) return nullptr;
        Space();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            --depth_;
            return list;
        }
        for (;;) {
            PyObject* item = Value();
            if (item == nullptr || PyList_Append(list, item) != 0) {
                Py_XDECREF(item);
                Py_DECREF(list);
                return nullptr;
            }
            Py_DECREF(item);
            // A member of the document (its paragraphs): each item is made
            // whole, and nothing before it is needed.
            if (depth_ == 2 && !Released()) {
                Py_DECREF(list);
                return nullptr;
            }
            const After after = Following(']');
            if (after == After::kMalformed) {
                Py_DECREF(list);
                return Malformed();
            }
            if (after == After::kDone) break;
        }
        --depth_;
        return list;
    }

    // What the members [first, first + count) make, as the package's
    // json hook shapes them: a run, a paragraph, else a dict.
    PyObject* Shape(size_t first, size_t count) {
        const Member* m = members_.data() + first;
        if (count > 1 && m[0].key->id == KeyId::Page) {
            const KeyId last = m[count - 1].key->id;
            // A run has its text third at the earliest.
            const size_t fields = count - (last == KeyId::Tabs ? 1 : 0);
            if (m[1].key->id == KeyId::Font && (last == KeyId::Text || last == KeyId::Tabs) &&
                fields >= 3) {
                return Run(m, count);
            }
            if (last == KeyId::Runs) return Paragraph(m, count);
        }
        PyObject* dict = PyDict_New();
        if (dict == nullptr) return nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (PyDict_SetItem(dict, m[i].key->name, m[i].value) != 0) {
                Py_DECREF(dict);
                return nullptr;
            }
        }
        return dict;
    }

    // The one object equal to value that every holder shares (a new
    // reference); value is consumed.
    PyObject* Share(PyObject* value) {
        if (value == nullptr) return nullptr;
        // Small ints are one object each already.
        if (PyLong_CheckExact(value)) {
            int overflow = 0;
            const long number = PyLong_AsLongAndOverflow(value, &overflow);
            if (overflow == 0 && number >= -5 && number <= 256) return value;
        }
        PyObject* kept = PyDict_SetDefault(shared_, value, value);
        Py_XINCREF(kept);
        Py_DECREF(value);
        return kept;
    }

    // page, font, size, the attributes on (true), text, and in a table's
    // paragraph the columns of its tabs.
    PyObject* Run(const Member* m, size_t count) {
        PyObject* tabs = nullptr;
        if (m[count - 1].key->id == KeyId::Tabs) {
            tabs = Untracked(PySequence_Tuple(m[count - 1].value));
            --count;
        } else {
            tabs = PyTuple_New(0);
        }
        if (tabs == nullptr) return nullptr;
        PyObject* attributes = nullptr;
        if (count > 4) {
            size_t on = 0;
            for (size_t i = 3; i + 1 < count; ++i) on += m[i].value == Py_True;
            attributes = PyTuple_New(static_cast<Py_ssize_t>(on));
            for (size_t i = 3, k = 0; attributes != nullptr && i + 1 < count; ++i) {
                if (m[i].value == Py_True) {
                    PyTuple_SET_ITEM(attributes, k++, NewRef(m[i].key->name));
                }
            }
            attributes = Share(Untracked(attributes));
        } else {
            attributes = PyTuple_New(0);
        }
        PyObject* page = Share(NewRef(m[0].value));
        auto* type = reinterpret_cast<PyTypeObject*>(classes_.run);
        PyObject* run =
            attributes != nullptr && page != nullptr ? type->tp_alloc(type, 6) : nullptr;
        if (run == nullptr) {
            Py_DECREF(tabs);
            Py_XDECREF(attributes);
            Py_XDECREF(page);
            return nullptr;
        }
        PyTuple_SET_ITEM(run, 0, NewRef(m[count - 1].value));
        PyTuple_SET_ITEM(run, 1, NewRef(m[1].value));
        PyTuple_SET_ITEM(run, 2, NewRef(m[2].value));
        PyTuple_SET_ITEM(run, 3, attributes);
        PyTuple_SET_ITEM(run, 4, page);
        PyTuple_SET_ITEM(run, 5, tabs);
        return Untracked(run);
    }

    // The shared alignment, indents, line height and lines of the
    // paragraphs whose members from alignment to lines are written alike
    // (the name of the first, which the bytes do not hold, told apart).
    struct Style {
        const Key* first;
        PyObject* shared[4];
    };

    static std::string_view StyleBytes(const char* base, const Member* m) {
        return std::string_view(base + m[1].start, m[5].end - m[1].start);
    }

    const Style* StyleSeen(const Member* m) {
        const std::string_view bytes = StyleBytes(base_, m);
        if (lastStyle_ != nullptr && lastStyle_->first == bytes &&
            lastStyle_->second.first == m[1].key) {
            return &lastStyle_->second;
        }
        const auto found = styles_.find(bytes);
        if (found == styles_.end() || found->second.first != m[1].key) return nullptr;
        lastStyle_ = &*found;
        return &found->second;
    }

    void KeepStyle(const Member* m, PyObject* const* fields) {
        for (int i = kAlignment; i <= kLines; ++i) {
            if (fields[i] == nullptr) return;
        }
        const auto [kept, made] = styles_.emplace(std::string(StyleBytes(base_, m)), Style{});
        if (!made) return;  // another first name: shared the slow way
        kept->second.first = m[1].key;
        for (int i = kAlignment; i <= kLines; ++i) {
            kept->second.shared[i - kAlignment] = NewRef(fields[i]);
        }
    }

    // A paragraph's tab stops: the list its members hold, one list for all
    // the paragraphs whose stops are written alike.
    PyObject* Stops(const Member* stops) {
        const std::string_view bytes =
            stops == nullptr ? std::string_view()
                             : std::string_view(base_ + stops->start, stops->end - stops->start);
        if (auto found = stops_.find(bytes); found != stops_.end()) {
            return NewRef(found->second);
        }
        PyObject* list = stops == nullptr ? PyList_New(0) : NewRef(stops->value);
        if (list == nullptr) return nullptr;
        stops_.emplace(std::string(bytes), NewRef(list));
        return list;
    }

    // The list of the stops at at_, moving past them, when the same bytes
    // were made into one before; else null, staying at at_.
    PyObject* StopsSeen() {
        const char* const start = at_;
        if (at_ == end_ || *at_ != '[') return nullptr;
        int open = 0;
        while (at_ != end_) {
            const char c = *at_++;
            if (c == '[' || c == '{') {
                ++open;
            } else if (c == ']' || c == '}') {
                if (--open == 0) break;
            } else if (c == '"') {
                while (at_ != end_ && *at_ != '"') at_ += *at_ == '\\' && end_ - at_ > 1 ? 2 : 1;
                if (at_ != end_) ++at_;
            }
        }
        const std::string_view bytes(start, static_cast<size_t>(at_ - start));
        // Paragraphs in a row mostly hold the same stops: the last ones
        // are tried first.
        if (open == 0 && lastStops_ != nullptr && lastStops_->first == bytes) {
            return NewRef(lastStops_->second);
        }
        const auto found = stops_.find(bytes);
        if (open != 0 || found == stops_.end()) {
            at_ = start;
            return nullptr;
        }
        lastStops_ = &*found;
        return NewRef(found->second);
    }

    PyObject* Paragraph(const Member* m, size_t count) {
        PyObject* fields[kSlots] = {};
        const Member* stops = nullptr;
        PyObject* runs = nullptr;
        // A style met before (written alike, from alignment to lines) takes
        // the objects shared then, without sharing them again.
        const Style* style = count == 8 ? StyleSeen(m) : nullptr;
        if (style != nullptr) {
            for (int i = kAlignment; i <= kLines; ++i) {
                fields[i] = NewRef(style->shared[i - kAlignment]);
            }
        }
        if (count == 8) {  // as the json format writes a paragraph that is no table
            fields[kPage] = Share(NewRef(m[0].value));
            if (style == nullptr) {
                fields[kAlignment] = Share(NewRef(m[1].value));
                fields[kIndents] = Share(Untracked(
                    PyTuple_Pack(4, m[2].key->name, m[2].value, m[3].key->name, m[3].value)));
                fields[kLineHeight] = Share(NewRef(m[4].value));
                fields[kLines] = Share(NewRef(m[5].value));
                KeepStyle(m, fields);
            }
            stops = &m[6];
            fields[kTable] = NewRef(Py_None);
            runs = m[7].value;
        } else {  // a table's paragraph, or an object of another shape
            // The member's value (the last of that name, as dict() keeps), or
            // what otherwise() makes.
            const auto field = [&](KeyId id, auto otherwise) -> PyObject* {
                PyObject* found = nullptr;
                for (size_t i = 0; i < count; ++i) {
                    if (m[i].key->id == id) found = m[i].value;
                }
                return found != nullptr ? NewRef(found) : otherwise();
            };
            fields[kPage] = field(KeyId::Page, [] { return PyLong_FromLong(0); });
            fields[kAlignment] =
                field(KeyId::Alignment, [] { return PyUnicode_FromString("left"); });
            fields[kLineHeight] = field(KeyId::LineHeight, [] { return PyLong_FromLong(0); });
            fields[kLines] = field(KeyId::Lines, [] { return PyUnicode_FromString("joined"); });
            fields[kTable] = field(KeyId::Table, [] { return NewRef(Py_None); });
            for (size_t i = 0; i < count; ++i) {
                if (m[i].key->id == KeyId::TabStops) stops = &m[i];
                if (m[i].key->id == KeyId::Runs) runs = m[i].value;
            }
            size_t indents = 0;
            for (size_t i = 0; i < count; ++i) indents += m[i].key->indent;
            fields[kIndents] = PyTuple_New(static_cast<Py_ssize_t>(2 * indents));
            for (size_t i = 0, k = 0; fields[kIndents] != nullptr && i < count; ++i) {
                if (!m[i].key->indent) continue;
                PyTuple_SET_ITEM(fields[kIndents], k++, NewRef(m[i].key->name));
                PyTuple_SET_ITEM(fields[kIndents], k++, NewRef(m[i].value));
            }
            Untracked(fields[kIndents]);
            for (const Slot shared : {kPage, kAlignment, kIndents, kLineHeight, kLines}) {
                fields[shared] = Share(fields[shared]);
            }
        }
        fields[kTabStops] = Stops(stops);
        TextAndRuns(runs, fields[kText], fields[kRuns]);
        PyObject* paragraph = nullptr;
        bool whole = true;
        for (PyObject* value : fields) whole = whole && value != nullptr;
        if (whole) {
            auto* type = reinterpret_cast<PyTypeObject*>(classes_.paragraph);
            paragraph = type->tp_alloc(type, 0);
        }
        for (int i = 0; paragraph != nullptr && i < kSlots; ++i) {
            if (Py_TYPE(slots_[i])->tp_descr_set(slots_[i], paragraph, fields[i]) != 0) {
                Py_CLEAR(paragraph);
            }
        }
        for (PyObject* value : fields) Py_XDECREF(value);
        return paragraph;
    }

    // The paragraph's text and what it keeps of its runs: the run itself
    // when there is one, else a tuple of them (a list when none were
    // written).
    void TextAndRuns(PyObject* runs, PyObject*& text, PyObject*& kept) {
        if (runs == nullptr) {
            text = NewRef(empty_);
            kept = PyTuple_New(0);
            return;
        }
        const Py_ssize_t count = PySequence_Size(runs);
        if (count < 0) return;
        if (count == 1) {
            kept = PySequence_GetItem(runs, 0);
            if (kept != nullptr) text = RunText(kept);
            return;
        }
        kept = PySequence_Tuple(runs);
        if (kept == nullptr) return;
        Untracked(kept);
        PyObject* texts = PyList_New(count);
        for (Py_ssize_t i = 0; texts != nullptr && i < count; ++i) {
            PyObject* piece = RunText(PyTuple_GET_ITEM(kept, i));
            if (piece == nullptr) Py_CLEAR(texts);
            if (texts != nullptr) PyList_SET_ITEM(texts, i, piece);
        }
        if (texts != nullptr) text = PyUnicode_Join(empty_, texts);
        Py_XDECREF(texts);
    }

    PyObject* RunText(PyObject* run) {
        if (Py_TYPE(run) == reinterpret_cast<PyTypeObject*>(classes_.run)) {
            return NewRef(PyTuple_GET_ITEM(run, 0));
        }
        return PyObject_GetAttrString(run, "text");
    }

    ResultBuffer& json_;
    const char* const base_;
    const char* at_;
    const char* const end_;
    size_t released_ = 0;
    int depth_ = 0;
    DocumentClasses classes_;
    PyObject* slots_[kSlots] = {};
    PyObject* shared_ = nullptr;
    PyObject* empty_ = nullptr;
    std::string scratch_;
    std::vector<Member> members_;  // of the objects open, innermost last
    std::unordered_map<std::string, Key, BytesHash, BytesEqual> keys_;
    static constexpr size_t kQuickSlots = 256;
    const Key* quick_[kQuickSlots] = {};
    std::unordered_map<std::string, PyObject*, BytesHash, BytesEqual> stops_;
    const std::pair<const std::string, PyObject*>* lastStops_ = nullptr;
    std::unordered_map<std::string, Style, BytesHash, BytesEqual> styles_;
    const std::pair<const std::string, Style>* lastStyle_ = nullptr;
};

}  // namespace

PyObject* DocumentObjects(ResultBuffer& json, const DocumentClasses& classes) {
    Maker maker(json, classes);
    return maker.Make();
}

}  // namespace fft::python
