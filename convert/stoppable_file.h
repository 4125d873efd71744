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

class StoppableFile : public host::FrontFile<StoppableFile> {
   public:
    // inner and stop are not owned and must outlive this file.
    StoppableFile(HostFile* inner, const std::atomic<bool>& stop);

    // Whether a read was refused because the flag was raised.
    bool stopped() const { return stopped_; }

   private:
    friend host::HostFileAdapter<StoppableFile>;

    // The module's read; the other routines are the inner file's.
    int32_t Read(void* buffer, uint32_t size, uint32_t* filled);

    const std::atomic<bool>* stop_;
    bool stopped_ = false;
};

}  // namespace fft::convert
