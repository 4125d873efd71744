// The routines of a host file that stands in front of another and passes
// its calls on (File has the six static routines): getInfo and the 64-bit
// routines are offered only where the inner file has them, so the module
// chooses between them as it would for the inner file.
#pragma once

#include "fftfilter.h"

namespace fft::host {

template <typename File>
HostFile FrontRoutines(const HostFile& inner) {
    HostFile host{};
    host.read = &File::Read;
    host.seek = &File::Seek;
    host.tell = &File::Tell;
    host.getInfo = inner.getInfo != nullptr ? &File::GetInfo : nullptr;
    host.seek64 = inner.seek64 != nullptr ? &File::Seek64 : nullptr;
    host.tell64 = inner.tell64 != nullptr ? &File::Tell64 : nullptr;
    return host;
}

}  // namespace fft::host
