// Made-up letters and reports as Final-Form Text, for the benchmarks: the
// generator of documents.py, draw for draw, so that a seed, a size and a
// kind give the same bytes from either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

enum class DocumentKind {
    kRealistic,  // words, line ends, tabs, fonts, attributes, tab stops, page ends
    kPlain,      // only words, single spaces, line ends and carriage returns
};

// A document of at least `size` bytes (it ends with the piece that reaches
// the size).
std::vector<uint8_t> MakeDocument(uint64_t seed, size_t size, DocumentKind kind);

}  // namespace bench
