#include "fftconv/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "fftconv/held_output.h"
#include "fftconv/messages.h"
#include "fftconv/pending_file.h"
#include "fftconv/progress.h"
#include "formats/output_stream.h"
#include "host/fft_recogniser.h"
#include "host/host_file.h"

namespace fft::fftconv {
namespace {

using Clock = std::chrono::steady_clock;

// Recognises the input from the start of file, read through its own
// routines and then positioned at 0 again for the module. Returns false
// with error set when the file cannot be read.
bool RecogniseInput(host::PosixHostFile& file, const std::string& name,
                    host::Recognition& recognition, std::string& error) {
    HostFile* host = file.file();
    // One buffer per worker thread: most inputs are small, and clearing
    // 64 KiB for each of them would cost more than looking at them.
    thread_local std::vector<uint8_t> sample(host::kRecognitionSample);
    uint32_t filled = 0;
    if (host->read(host, sample.data(), static_cast<uint32_t>(sample.size()), &filled) != 0 ||
        host->seek(host, 0, 0) != 0) {
        error = "cannot read '" + name +
                "': " + std::strerror(file.readError() != 0 ? file.readError() : EIO);
        return false;
    }
    recognition = host::RecogniseFft(std::span<const uint8_t>(sample.data(), filled));
    return true;
}

// Whether output is a regular file (through links) last modified no earlier
// than input.
bool IsUpToDate(const std::string& output, const std::string& input) {
    struct stat out {};
    struct stat in {};
    if (::stat(output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
    if (::stat(input.c_str(), &in) != 0) return false;
    if (out.st_mtim.tv_sec != in.st_mtim.tv_sec) return out.st_mtim.tv_sec > in.st_mtim.tv_sec;
    return out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec;
}

// What a worker hands the main thread for one input.
struct Outcome {
    bool done = false;
    bool ok = false;
    bool skipped = false;              // ok, and left out by skipExisting
    std::string error;                 // the stderr line, without "fftconv: "
    uint64_t bytes = 0;                // the input's size
    std::unique_ptr<HeldOutput> held;  // standard-output text held for its turn
};

class Batch {
   public:
    Batch(const host::Module& module, const std::vector<BatchInput>& inputs,
          const BatchOptions& options)
        : module_(module), inputs_(inputs), options_(options), outcomes_(inputs.size()) {
        // A single input streams straight to standard output. In a batch
        // each input's output is held until it is complete and its turn
        // has come, so a failed input writes nothing there.
        direct_ = inputs.size() <= 1;
        // The progress line's estimate goes by bytes.
        if (options.progress) {
            for (const BatchInput& input : inputs) {
                struct stat info {};
                if (::stat(input.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                    totalBytes_ += static_cast<uint64_t>(info.st_size);
                }
            }
        }
    }

    BatchResult Run() {
        start_ = Clock::now();
        const size_t workers = std::min<size_t>(options_.jobs, inputs_.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < workers; ++i) threads.emplace_back([this] { Work(); });
        BatchResult result;
        for (size_t i = 0; i < inputs_.size(); ++i) {
            Outcome& outcome = WaitFor(i);
            Report(outcome, result);
            bool anyWaiting = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                reportedCount_ = i + 1;
                anyWaiting = waiting_ > 0;
            }
            if (anyWaiting) reported_.notify_all();
        }
        for (std::thread& thread : threads) thread.join();
        result.seconds = Seconds();
        if (options_.progress) ClearProgress();
        // A skipped input is told even when it was the only one: it would
        // otherwise leave no trace at all.
        if (options_.summary && (inputs_.size() > 1 || result.skipped > 0)) {
            std::optional<size_t> skipped;
            if (options_.skipExisting) skipped = result.skipped;
            PrintMessage(SummaryLine(result.converted, result.failed, result.bytes, result.seconds,
                                     skipped));
        }
        return result;
    }

   private:
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void Work() {
        for (;;) {
            const size_t i = next_.fetch_add(1);
            if (i >= inputs_.size()) return;
            if (!direct_ && inputs_[i].output.empty()) {
                // Held outputs wait in memory or in open temporary files:
                // keep at most kAhead of them, so a slow input cannot make
                // the others hold memory or a descriptor each.
                std::unique_lock<std::mutex> lock(mutex_);
                ++waiting_;
                reported_.wait(lock, [&] { return i < reportedCount_ + kAhead; });
                --waiting_;
            }
            Outcome outcome;
            try {
                Convert(inputs_[i], outcome);
            } catch (const std::exception& e) {
                outcome.ok = false;
                outcome.error = inputs_[i].name + ": " + e.what();
            }
            doneCount_.fetch_add(1);
            if (outcome.ok) doneBytes_.fetch_add(outcome.bytes);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                outcome.done = true;
                outcomes_[i] = std::move(outcome);
            }
            ready_.notify_all();
        }
    }

    void Convert(const BatchInput& input, Outcome& outcome) {
        if (!input.refusal.empty()) {
            outcome.error = input.refusal;
            return;
        }
        std::string error;
        const auto file =
            host::PosixHostFile::Open(input.path, /*offer64Bit=*/true, outcome.error, input.name);
        if (!file) return;
        outcome.bytes = file->size();
        if (options_.skipExisting && !input.copy && !input.output.empty() &&
            !file->IsAt(input.output) && IsUpToDate(input.output, input.path)) {
            outcome.ok = true;
            outcome.skipped = true;
            return;
        }
        // Before any output exists, so a refused input leaves none.
        host::Recognition recognition;
        if (!RecogniseInput(*file, input.name, recognition, outcome.error)) return;
        if (!recognition.looksLikeFft && !options_.force) {
            outcome.error = host::RefusalLine(input.name, recognition);
            return;
        }
        formats::WriterOptions writerOptions = options_.writer;
        writerOptions.name = input.name;
        writerOptions.fileSize = outcome.bytes;
        writerOptions.looksLikeFft = recognition.looksLikeFft;
        writerOptions.nonFftShare = recognition.otherShare;

        PendingFile pending;
        std::unique_ptr<HeldOutput> held;
        formats::FileSink target(stdout);
        formats::ByteSink* sink = &target;
        std::string targetName = "standard output";
        if (!input.output.empty()) {
            if (file->IsAt(input.output)) {
                outcome.error = "'" + input.output + "' is the input '" + input.name +
                                "' itself; it is not overwritten";
                return;
            }
            if (!pending.Create(input.output, outcome.error)) return;
            target = formats::FileSink(pending.file());
            targetName = "'" + input.output + "'";
        } else if (!direct_) {
            held = std::make_unique<HeldOutput>();
            sink = &held->sink();
        }

        formats::OutputStream out(*sink);
        const auto writer = formats::MakeWriter(options_.format, out, writerOptions);
        if (!host::RunDocument(module_, file->file(), *writer, options_.run, error)) {
            outcome.error = input.name + ": " + error;
            return;
        }
        if (file->readError() != 0) {
            outcome.error = "cannot read '" + input.name + "': " + std::strerror(file->readError());
            return;
        }
        if (!out.Finish()) {
            // A held output failed in its spool (a temporary file), not on
            // standard output.
            outcome.error = held ? "cannot hold the output of '" + input.name + "'"
                                 : "cannot write " + targetName;
            outcome.error += std::string(": ") + std::strerror(out.error());
            return;
        }
        // Checked once the module has read all it will and the output is
        // written, and before it is committed or handed on: a file
        // truncated, grown, rewritten or replaced meanwhile gives no
        // output. A single input streamed to standard output has written
        // already; the failure still tells.
        if (file->ChangedSinceOpen()) {
            outcome.error = "'" + input.name + "' changed while being read";
            return;
        }
        if (!input.output.empty() && !pending.Commit(outcome.error)) return;
        outcome.held = std::move(held);
        outcome.ok = true;
    }

    Outcome& WaitFor(size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!outcomes_[i].done) {
            if (options_.progress) {
                lock.unlock();
                DrawProgress();
                lock.lock();
            }
            ready_.wait_for(lock, std::chrono::milliseconds(100));
        }
        return outcomes_[i];
    }

    // Writes what the input produced, or its error line, in input order.
    void Report(Outcome& outcome, BatchResult& result) {
        if (outcome.held) {
            const bool ok = outcome.held->CopyTo(stdout);
            outcome.held.reset();
            if (!ok) {
                outcome.ok = false;
                outcome.error = std::string("cannot write standard output: ") +
                                std::strerror(errno != 0 ? errno : EIO);
            }
        }
        if (outcome.skipped) {
            ++result.skipped;
        } else if (outcome.ok) {
            ++result.converted;
            result.bytes += outcome.bytes;
        } else {
            ++result.failed;
            if (options_.progress) ClearProgress();
            PrintMessage(outcome.error);
        }
    }

    void DrawProgress() {
        ProgressState state;
        state.done = doneCount_.load();
        state.total = inputs_.size();
        state.doneBytes = doneBytes_.load();
        state.totalBytes = totalBytes_;
        state.seconds = Seconds();
        ShowProgress(ProgressLine(state));
    }

    const host::Module& module_;
    const std::vector<BatchInput>& inputs_;
    const BatchOptions& options_;
    bool direct_ = true;
    uint64_t totalBytes_ = 0;
    Clock::time_point start_;

    std::atomic<size_t> next_{0};
    std::atomic<size_t> doneCount_{0};
    std::atomic<uint64_t> doneBytes_{0};
    std::mutex mutex_;
    std::condition_variable ready_;     // an outcome is done
    std::condition_variable reported_;  // the main thread reported one
    size_t reportedCount_ = 0;          // guarded by mutex_
    size_t waiting_ = 0;                // workers waiting on reported_; guarded by mutex_
    static constexpr size_t kAhead = 128;
    std::vector<Outcome> outcomes_;  // guarded by mutex_ until done
};

}  // namespace

BatchResult RunBatch(const host::Module& module, const std::vector<BatchInput>& inputs,
                     const BatchOptions& options) {
    Batch batch(module, inputs, options);
    return batch.Run();
}

}  // namespace fft::fftconv
