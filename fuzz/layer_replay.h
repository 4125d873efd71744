// Replays the calls a document made into the fuzz host through the document
// layer, and checks the structure the layer hands on: every Start has its
// End, in order, content only inside a run, runs only inside a paragraph,
// pages numbered from 1 in order, a tab's stop one of its paragraph's, no
// empty text. A breach ends the process through Fail(). The same calls are
// then written as an HTML page, as Markdown and as JSON (to /dev/null), for
// the sanitizers to watch.
#pragma once

#include <vector>

#include "formats/layer/line_ends.h"
#include "fuzz_host.h"

namespace fftfuzz {

// events: every call of the document from its first read on, in order.
// A kind-1 break whose answer's low 16 bits are 1 ends a read there.
void ReplayThroughLayer(const std::vector<Event>& events, fft::formats::LineEnds lineEnds,
                        bool plain);

}  // namespace fftfuzz
