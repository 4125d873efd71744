// Drives a filter module the way a host does: loaded with dlopen, every
// entry point taken from the table VwGetRtns fills, the document read from
// memory through a host file. The real module and the floor probe are read
// by this same code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "counting_routines.h"
#include "fftfilter.h"

namespace bench {

class Module {
   public:
    // Loads the module at `path`; exits the program with a message naming
    // the path and the reason when it cannot.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // One whole read of `document` (until VwStreamRead returns -1) with the
    // given routines registered.
    void ReadWhole(const std::vector<uint8_t>& document, const CountingRoutines& routines);

   private:
    void* handle_ = nullptr;
    void* table_[FFT_ENTRY_TABLE_MIN] = {};
};

// The counting routines built into this program.
CountingRoutines ExecutableRoutines();

// The counting routines of the shared library at `path`, which stays loaded;
// exits with a message when it cannot be loaded.
CountingRoutines LibraryRoutines(const std::string& path);

// The whole content of `path`; exits with a message when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);

}  // namespace bench
