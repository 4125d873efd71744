// Anonymous temporary files for what the writers spool (the JSON members
// that follow the text, the fonts seen, odt's styles past their memory), made in
// the folder every temporary file of the converter goes to: $TMPDIR when it
// is set and not empty, else /tmp.
#pragma once

#include <cstdio>
#include <string>

namespace fft::formats {

// $TMPDIR when it is set and not empty, else "/tmp".
std::string TemporaryFolder();

// A new file open for update in TemporaryFolder() with no name left on it (a
// file system that cannot make one without a name has the name removed at
// once), closed by fclose; null with errno set when it cannot be made.
std::FILE* OpenTemporaryFile();

// What a writer says when OpenTemporaryFile failed with error: "cannot
// create a temporary file in 'FOLDER': REASON".
std::string TemporaryFileFailure(int error);

// What a writer says when a temporary file failed to take its bytes
// (a full folder): "cannot write a temporary file in 'FOLDER': REASON".
std::string TemporaryWriteFailure(int error);

}  // namespace fft::formats
