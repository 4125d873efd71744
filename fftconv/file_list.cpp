/*
 * Reads a list of paths from a file or standard input in blocks of 64 KB, splits it at newlines or
 * NUL bytes and appends an entry to paths for each line that is not empty. A line that cannot be a
 * path does not end the reading: its entry has an empty path and a message instead. Only a failed
 * open or read returns false, and entries appended before a failed read stay in paths. The line
 * being gathered outlives each block, since a path may begin in one and end in the next.
 */
#include "fftconv/file_list.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace fft::fftconv {
namespace {

// The start of an over-long line as a message shows it: its first 64
// bytes, not cutting a UTF-8 character, then "...".
std::string StartOf(const std::string& line) {
    size_t size = std::min<size_t>(line.size(), 64);
    // line[size] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut
    // moves back. A two-byte character at bytes 63 and 64 thus moves it from 64 to 63.
    while (size > 0 && size < line.size() &&
           (static_cast<unsigned char>(line[size]) & 0xC0) == 0x80)
        --size;
    return line.substr(0, size) + "...";
}

}  // namespace

bool ReadFileList(const std::string& from, bool nullSeparated,
                  std::vector<convert::ListedInput>& paths, std::string& error) {
    int fd = STDIN_FILENO;
    if (from != "-") {
        do {
            fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = "cannot open the file list '" + from + "': " + std::strerror(errno);
            return false;
        }
    }
    const char separator = nullSeparated ? '\0' : '\n';
    // PATH_MAX counts the closing NUL, so the longest path has PATH_MAX - 1 bytes. Where it is
    // 4096, a path of 4095 bytes and its '\r' still fit in the 4097 held, and the path passes once
    // the '\r' is gone.
    constexpr size_t kHeld = PATH_MAX + 1;
    std::string line;
    bool tooLong = false;  // more of the line than kHeld bytes was skipped
    size_t number = 1;
    const auto endLine = [&] {
        // In a list separated by NUL bytes a '\r' belongs to the name, and in a cut line the last
        // byte held is not the line's last.
        if (!nullSeparated && !tooLong && !line.empty() && line.back() == '\r') line.pop_back();
        const std::string where =
            "line " + std::to_string(number) + " of the file list '" + from + "'";
        if (tooLong || line.size() >= PATH_MAX) {
            paths.push_back({{},
                             where + " is too long for a path (PATH_MAX is " +
                                 std::to_string(PATH_MAX) + " bytes): '" + StartOf(line) + "'"});
        } else if (!nullSeparated && line.find('\0') != std::string::npos) {
            paths.push_back({{},
                             where + " holds a NUL byte; -0 reads a list of paths that end "
                                     "with NUL bytes (find -print0)"});
        } else if (!line.empty()) {
            paths.push_back({line, {}});
        }
        line.clear();
        tooLong = false;
        // Empty lines add no entry but are counted, so the number matches the line in the file.
        ++number;
    };
    const std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), 1 << 16);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file list '" + from + "': " + std::strerror(errno);
            if (fd != STDIN_FILENO) ::close(fd);
            return false;
        }
        if (n == 0) break;
        const char* at = buffer.get();
        const char* const end = at + n;
        while (at < end) {
            const char* found =
                static_cast<const char*>(std::memchr(at, separator, static_cast<size_t>(end - at)));
            const char* const stop = found != nullptr ? found : end;
            const size_t piece = static_cast<size_t>(stop - at);
            // Bounds the memory one line can take: with 4000 of 4097 bytes held, a piece of 200
            // adds 97 and marks the line too long. The rest is passed over up to the separator.
            const size_t room = kHeld - line.size();
            line.append(at, std::min(piece, room));
            if (piece > room) tooLong = true;
            at = stop;
            if (found != nullptr) {
                endLine();
                ++at;
            }
        }
    }
    // The last line may lack its separator; after one that has it, nothing is held and no entry is
    // added.
    if (!line.empty() || tooLong) endLine();
    if (fd != STDIN_FILENO) ::close(fd);
    return true;
}

}  // namespace fft::fftconv
