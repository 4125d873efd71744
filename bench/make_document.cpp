// Writes one made-up document (document_generator.h) to a file:
//   make_document realistic|plain SIZE SEED FILE
// SIZE in bytes. The same arguments give the same bytes as
// `documents.py SEED SIZE [plain]`.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document_generator.h"

int main(int argc, char** argv) {
    if (argc != 5 ||
        (std::strcmp(argv[1], "realistic") != 0 && std::strcmp(argv[1], "plain") != 0)) {
        std::fprintf(stderr, "usage: make_document realistic|plain SIZE SEED FILE\n");
        return 2;
    }
    const auto kind = std::strcmp(argv[1], "plain") == 0 ? bench::DocumentKind::kPlain
                                                         : bench::DocumentKind::kRealistic;
    const auto document = bench::MakeDocument(std::strtoull(argv[3], nullptr, 10),
                                              std::strtoull(argv[2], nullptr, 10), kind);
    std::FILE* f = std::fopen(argv[4], "wb");
    if (f == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), f) == document.size();
    if (std::fclose(f) != 0 || !written) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
