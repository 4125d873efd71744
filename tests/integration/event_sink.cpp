/*
 * Converts a document to event lines in memory: the writer's output passes through a stream into a
 * byte-collecting sink, which is split into lines after a successful run.
 */
#include "event_sink.h"

#include "formats/events/events_writer.h"
#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"
#include "helpers.h"

namespace fft::integration {

namespace {

// Keeps every byte written.
class MemorySink : public formats::ByteSink {
   public:
    int Write(std::string_view bytes) override {
        bytes_.append(bytes);
        return 0;
    }
    const std::string& bytes() const { return bytes_; }

   private:
    std::string bytes_;
};

}  // namespace

bool RunEvents(const host::Module& module, HostFile* file, const host::RunOptions& run,
               std::vector<std::string>& lines, std::string& error) {
    MemorySink memory;
    formats::OutputStream out(memory);
    formats::EventsWriter writer(out, formats::WriterOptions{});
    // On failure lines is left as the caller passed it.
    if (!host::RunDocument(module, file, writer, run, error)) return false;
    // Must precede reading memory, so that anything written here is among the lines.
    out.Finish();
    lines = Lines(memory.bytes());
    return true;
}

}  // namespace fft::integration
