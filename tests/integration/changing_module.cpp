// A stand-in filter module that changes its input file while reading it, as
// another process might in the middle of a conversion, at a moment a test
// can rely on. VwStreamRead reads the whole file through the host file,
// reports one character (0xC1) per byte, and then, when the file's first
// line is "ACTION PATH", does ACTION to the file at PATH:
//
//   truncate  cuts it to no bytes        append   adds a byte at its end
//   rewrite   changes its first byte     replace  renames a copy over it
//   remove    unlinks it
//
// Any other content is only reported. Each instance keeps its own state, so
// several workers may use the module at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "fftfilter.h"
#include "stand_in_module.h"

namespace {

struct Instance {
    HostFile* file = nullptr;
    SOEmitCharFunc emitChar = nullptr;
    uint32_t user1 = 0;
    uint32_t user2 = 0;
};

Instance& Of(FilterProc* proc) { return *reinterpret_cast<Instance*>(proc); }
Instance& Of(LocalStream* stream) { return *reinterpret_cast<Instance*>(stream); }

bool WriteAt(const std::string& path, int flags, off_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0) return false;
    const bool ok =
        ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

void Change(const std::string& action, const std::string& path, const std::string& content) {
    if (action == "truncate") {
        (void)::truncate(path.c_str(), 0);
    } else if (action == "append") {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            (void)::write(fd, "\n", 1);
            ::close(fd);
        }
    } else if (action == "rewrite") {
        WriteAt(path, 0, 0, content.substr(0, 1) == "R" ? "r" : "R");
    } else if (action == "replace") {
        const std::string copy = path + ".new";
        if (WriteAt(copy, O_CREAT | O_TRUNC, 0, content)) std::rename(copy.c_str(), path.c_str());
    } else if (action == "remove") {
        ::unlink(path.c_str());
    }
}

int32_t StreamRead(LocalStream* stream, FilterProc*) {
    Instance& self = Of(stream);
    std::string content;
    char buffer[4096];
    uint32_t filled = 0;
    while (self.file->read(self.file, buffer, sizeof buffer, &filled) == 0 && filled > 0) {
        content.append(buffer, filled);
    }
    for (size_t i = 0; i < content.size(); ++i) self.emitChar(0xC1, self.user1, self.user2);
    const size_t space = content.find(' ');
    const size_t end = content.find('\n');
    if (space != std::string::npos && end != std::string::npos && space < end) {
        Change(content.substr(0, space), content.substr(space + 1, end - space - 1), content);
    }
    return -1;
}

void LocalUp(HostFile* file, LocalStream** stream, FilterProc* proc) {
    Of(proc).file = file;
    *stream = reinterpret_cast<LocalStream*>(proc);
}
void LocalDown(LocalStream* stream, HostFile** file) { *file = Of(stream).file; }
FilterProc* AllocProc(void) { return reinterpret_cast<FilterProc*>(new (std::nothrow) Instance); }
void FreeProc(FilterProc* proc) { delete &Of(proc); }
void SetUser(uint32_t user1, uint32_t user2, FilterProc* proc) {
    Of(proc).user1 = user1;
    Of(proc).user2 = user2;
}
void SetSoRtn(int16_t id, SORoutine routine, FilterProc* proc) {
    if (id == FFT_SO_EMIT_CHAR) Of(proc).emitChar = reinterpret_cast<SOEmitCharFunc>(routine);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void VwGetRtns(void** table, uint16_t) {
    fft::test::standin::FillTable(
        table, {&StreamRead, &LocalUp, &LocalDown, &AllocProc, &FreeProc, &SetUser, &SetSoRtn});
}
