// The input paths of a --files-from list.
#pragma once

#include <string>
#include <vector>

#include "convert/run_plan.h"

namespace fft::fftconv {

// The paths of the file list at from ("-": standard input): one per line
// (empty lines skipped, a trailing carriage return dropped), or with
// nullSeparated each ended by a NUL byte (empty ones skipped, nothing else
// changed), appended to paths. A line holding a NUL byte is refused in its
// place rather than cut short at it: such a list is meant for -0. A line
// too long for a path (PATH_MAX bytes or more) is refused naming its
// start; the list is read in pieces, and of one line no more than
// PATH_MAX and one byte is ever held, the rest of a longer one skipped.
// False, with the reason in error, only when the list itself cannot be
// read.
bool ReadFileList(const std::string& from, bool nullSeparated,
                  std::vector<convert::ListedInput>& paths, std::string& error);

}  // namespace fft::fftconv
