// A host file that reads nothing more once its reader has gone: a raised
// flag makes every later read fail, which the module takes for the end of
// the input, so the document it is in the middle of ends within one buffer
// and its instance is freed, instead of running on to the end unread.
#pragma once

#include <atomic>
#include <cstdint>

#include "fftfilter.h"
#include "host/front_file.h"

namespace fft::convert {

class StoppableFile {
   public:
    // inner and stop are not owned and must outlive this file.
    StoppableFile(HostFile* inner, const std::atomic<bool>& stop);
    StoppableFile(const StoppableFile&) = delete;
    StoppableFile& operator=(const StoppableFile&) = delete;

    HostFile* file() { return &host_; }
    // Whether a read was refused because the flag was raised.
    bool stopped() const { return stopped_; }

   private:
    template <typename File>
    friend HostFile host::FrontRoutines(const HostFile& inner);

    static StoppableFile& Of(HostFile* file);
    static int32_t Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled);
    static int32_t Seek(HostFile* file, uint32_t origin, uint32_t offset);
    static int32_t Tell(HostFile* file, uint32_t* offset);
    static int32_t GetInfo(HostFile* file, uint32_t code, void* info);
    static int32_t Seek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high);
    static int32_t Tell64(HostFile* file, uint64_t* offset);

    HostFile host_;  // first: the module's HostFile* is this record's address
    HostFile* inner_;
    const std::atomic<bool>* stop_;
    bool stopped_ = false;
};

}  // namespace fft::convert
