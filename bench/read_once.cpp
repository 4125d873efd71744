// Reads one document file once through a module, for counting the read
// loop's instructions under callgrind (--toggle-collect=VwStreamRead):
//   read_once MODULE FILE [program|library]
// The counting routines live in this program (the default) or in the
// shared library FFT_BENCH_COUNTERS. Prints the bytes read and the calls the
// routines received.
#include <cstdio>
#include <cstring>
#include <string>

#include "module_driver.h"

int main(int argc, char** argv) {
    const bool library = argc == 4 && std::strcmp(argv[3], "library") == 0;
    if (argc < 3 || argc > 4 || (argc == 4 && !library && std::strcmp(argv[3], "program") != 0)) {
        std::fprintf(stderr, "usage: read_once MODULE FILE [program|library]\n");
        return 2;
    }
    const auto document = bench::ReadFile(argv[2]);
    const CountingRoutines routines =
        library ? bench::LibraryRoutines(FFT_BENCH_COUNTERS) : bench::ExecutableRoutines();
    bench::Module module(argv[1]);
    module.ReadWhole(document, routines);
    std::printf("bytes %zu chars %llu other %llu\n", document.size(),
                static_cast<unsigned long long>(routines.counts->chars),
                static_cast<unsigned long long>(routines.counts->other));
    return 0;
}
