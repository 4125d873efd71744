// Loading the filter module the way a host does: dlopen, one dlsym for
// VwGetRtns, and every other entry point taken from the table it fills.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fftfilter.h"

namespace fft::host {

// The exact types of the entry points, as fftfilter.h gives them. Every
// call goes through a pointer of exactly its routine's type (checked against
// the prototypes in module.cpp).
using StreamOpenFn = VwStreamOpenFunc;
using StreamSectionFn = VwStreamSectionFunc;
using StreamReadFn = VwStreamReadFunc;
using StreamTellFn = VwStreamTellFunc;
using StreamSeekFn = VwStreamSeekFunc;
using GetInfoFn = VwGetInfoFunc;
using GetDataFn = VwGetDataFunc;
using SetDataFn = VwSetDataFunc;
using LocalUpFn = VwLocalUpFunc;
using LocalDownFn = VwLocalDownFunc;
using AllocProcFn = VwAllocProcFunc;
using FreeProcFn = VwFreeProcFunc;
using SetUserFn = VwSetUserFunc;
using SetSoRtnFn = VwSetSoRtnFunc;
using NoOpFn = SODummyFunc;  // entries 14 and 17
using DoSpecialFn = VwDoSpecialFunc;

// The entries a host uses, taken from the table.
struct EntryPoints {
    StreamOpenFn streamOpen = nullptr;
    StreamSectionFn streamSection = nullptr;
    StreamReadFn streamRead = nullptr;
    StreamTellFn streamTell = nullptr;
    StreamSeekFn streamSeek = nullptr;
    GetInfoFn getInfo = nullptr;
    GetDataFn getData = nullptr;
    SetDataFn setData = nullptr;
    LocalUpFn localUp = nullptr;
    LocalDownFn localDown = nullptr;
    AllocProcFn allocProc = nullptr;
    FreeProcFn freeProc = nullptr;
    SetUserFn setUser = nullptr;
    SetSoRtnFn setSoRtn = nullptr;
    NoOpFn noOpA = nullptr;
    NoOpFn noOpB = nullptr;
    DoSpecialFn doSpecial = nullptr;
};

// The number of entries the host asks VwGetRtns for, and the table it hands
// over (the module writes up to FFT_ENTRY_TABLE_MIN entries whatever the
// number).
inline constexpr uint16_t kRequestedEntries = 30;
using EntryTable = std::array<void*, FFT_ENTRY_TABLE_MIN>;

class Module {
   public:
    // dlopen(path, RTLD_NOW | RTLD_LOCAL), then VwGetRtns. On failure returns
    // null and sets error to a one-line reason that names the path (with
    // dlerror's text when the loader refused).
    static std::unique_ptr<Module> Load(const std::string& path, std::string& error);

    ~Module();  // dlclose
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const EntryPoints& entries() const { return entries_; }
    // The table exactly as VwGetRtns left it (unwritten entries null).
    const EntryTable& table() const { return table_; }
    const std::string& path() const { return path_; }
    VwGetRtnsFunc getRtns() const { return getRtns_; }

   private:
    Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_;
    std::string path_;
    VwGetRtnsFunc getRtns_ = nullptr;
    EntryTable table_{};
    EntryPoints entries_{};
};

}  // namespace fft::host
