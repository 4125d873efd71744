// The base of every C++ host file: it holds the HostFile the module is
// handed and the six routines written in it, each of which recovers the
// file from the HostFile pointer it receives and calls the file's member of
// the same name:
//
//   int32_t Read(void* buffer, uint32_t size, uint32_t* filled)
//   int32_t Seek(uint32_t origin, uint32_t offset)
//   int32_t Tell(uint32_t* offset)
//   int32_t GetInfo(uint32_t code, void* info)
//   int32_t Seek64(uint32_t origin, uint32_t low, uint32_t high)
//   int32_t Tell64(uint64_t* offset)
//
// File derives from HostFileAdapter<File> (and befriends it where the
// members are private). Each routine is the member inlined, or one direct
// jump to it, so a read costs what a routine written by hand for the file
// did: the module's indirect call.
//
// The HostFile is the adapter's only member, so the adapter is standard
// layout and its address is the HostFile's; File is reached from it by a
// static_cast, whatever members File adds.
#pragma once

#include <cstdint>
#include <type_traits>

#include "fftfilter.h"

namespace fft::host {

// Which of the optional routines a file offers the module: without getInfo
// the module asks for no 64-bit routine, without seek64 it positions the
// file with seek and tell only.
struct OfferedRoutines {
    bool getInfo = true;
    bool seek64 = true;
    bool tell64 = true;

    // What inner offers: a file in front of another passes its calls on,
    // so the module chooses between the routines as it would for inner.
    static OfferedRoutines Of(const HostFile& inner) {
        return {inner.getInfo != nullptr, inner.seek64 != nullptr, inner.tell64 != nullptr};
    }
};

template <typename File>
class HostFileAdapter {
   public:
    HostFile* file() { return &host_; }

   protected:
    explicit HostFileAdapter(OfferedRoutines offered) : host_(Routines(offered)) {}
    HostFileAdapter(const HostFileAdapter&) = delete;
    HostFileAdapter& operator=(const HostFileAdapter&) = delete;
    ~HostFileAdapter() = default;

   private:
    static HostFile Routines(OfferedRoutines offered) {
        HostFile host{};
        host.read = &CallRead;
        host.seek = &CallSeek;
        host.tell = &CallTell;
        if (offered.getInfo) host.getInfo = &CallGetInfo;
        if (offered.seek64) host.seek64 = &CallSeek64;
        if (offered.tell64) host.tell64 = &CallTell64;
        return host;
    }

    static File& Of(HostFile* file) {
        static_assert(std::is_base_of_v<HostFileAdapter, File>);
        static_assert(std::is_standard_layout_v<HostFileAdapter>);
        return static_cast<File&>(*reinterpret_cast<HostFileAdapter*>(file));
    }

    static int32_t CallRead(HostFile* file, void* buffer, uint32_t size, uint32_t* filled) {
        return Of(file).Read(buffer, size, filled);
    }
    static int32_t CallSeek(HostFile* file, uint32_t origin, uint32_t offset) {
        return Of(file).Seek(origin, offset);
    }
    static int32_t CallTell(HostFile* file, uint32_t* offset) { return Of(file).Tell(offset); }
    static int32_t CallGetInfo(HostFile* file, uint32_t code, void* info) {
        return Of(file).GetInfo(code, info);
    }
    static int32_t CallSeek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high) {
        return Of(file).Seek64(origin, low, high);
    }
    static int32_t CallTell64(HostFile* file, uint64_t* offset) { return Of(file).Tell64(offset); }

    HostFile host_;  // the only member: the module's HostFile* is the adapter's address
};

}  // namespace fft::host
