#include "fftconv/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/held_output.h"
#include "convert/input_copy.h"
#include "fftconv/messages.h"
#include "fftconv/progress.h"
#include "formats/output/output_stream.h"
#include "formats/output/temporary_file.h"
#include "host/last_error.h"

namespace fft::fftconv {
namespace {

using Clock = std::chrono::steady_clock;

// What a worker leaves for the reporting of one input.
struct Outcome {
    bool ok = false;
    bool skipped = false;              // ok, and left out by skipExisting
    std::string error;                 // the stderr line, without "fftconv: "
    std::string warning;               // converted, but with this line to tell
    uint64_t bytes = 0;                // the input's size
    size_t worker = 0;                 // who converted it
    std::unique_ptr<convert::HeldOutput> held;  // standard-output text held for its turn
};

// An input's outcome, and whether it is there to be reported.
struct Slot {
    std::atomic<bool> done{false};
    Outcome outcome;
};

// The workers take inputs by an atomic index over the list, each going on
// to its next input as soon as it has ended one, whatever turn has come:
// its output waits in its OutputHold, in memory within the batch's bound
// and in the worker's temporary file past it. Whoever ends an input
// reports every outcome whose turn has come (its error line, or its held
// output copied to standard output), in input order: the reporting goes
// to one worker at a time by an atomic flag that the others never wait
// for, since an outcome left behind is picked up by the next one to end or
// by the reporter itself before it lets go. So no worker ever waits for
// another: with more workers than CPUs, the one whose input has the turn
// is never left descheduled behind others that wait for it.
class Batch {
   public:
    Batch(const std::vector<convert::PlannedInput>& inputs, const BatchOptions& options)
        : inputs_(inputs), options_(options), slots_(inputs.size()) {
        // A single input streams straight to standard output. In a batch
        // each input's output is held until it is complete and its turn
        // has come, so a failed input writes nothing there.
        direct_ = inputs.size() <= 1;
        // The progress line's estimate goes by bytes.
        if (options.progress) {
            for (const convert::PlannedInput& input : inputs) {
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
        // The calling thread is one of the workers, unless it draws the
        // progress line.
        std::vector<std::thread> threads;
        const size_t wanted = options_.progress || workers == 0 ? workers : workers - 1;
        holds_.reserve(workers);
        for (size_t i = 0; i < workers; ++i) {
            holds_.push_back(std::make_unique<convert::OutputHold>(heldMemory_));
        }
        const size_t started = StartWorkers(threads, wanted);
        const int refused = errno;
        // With fewer threads the batch goes on with those started; the
        // calling thread is a worker too where no thread started at all,
        // and then draws no progress line.
        const bool callerWorks = workers > 0 && (!options_.progress || started == 0);
        if (started < wanted) {
            const std::string running = std::to_string(started + (callerWorks ? 1 : 0));
            PrintMessage("could start only " + running + " of " + std::to_string(workers) +
                         " worker threads (" + std::strerror(refused) + "); going on with " +
                         running);
        }
        if (callerWorks) {
            Work(started);
        } else if (options_.progress) {
            ShowProgressUntilReported();
        }
        for (std::thread& thread : threads) thread.join();
        BatchResult result = result_;
        result.seconds = Seconds();
        if (options_.progress) ClearProgress();
        // A skipped input is told even when it was the only one: it would
        // otherwise leave no trace at all.
        if (options_.summary && !stopped_.load() &&
            (inputs_.size() > 1 || result.skipped > 0 || !options_.summaryNote.empty())) {
            std::optional<size_t> skipped;
            if (options_.conversion.skipExisting) skipped = result.skipped;
            std::string line =
                SummaryLine(result.converted, result.failed, result.bytes, result.seconds, skipped);
            if (!options_.summaryNote.empty()) line += "; " + options_.summaryNote;
            PrintMessage(line);
        }
        return result;
    }

   private:
    // Starts up to wanted worker threads, for workers 0, 1, ...; returns how
    // many were started. At the first that cannot be (a limit on processes
    // or on address space) it stops, with errno telling why: the batch goes
    // on with those started, where an exception thrown past the joinable
    // threads would end the process.
    size_t StartWorkers(std::vector<std::thread>& threads, size_t wanted) {
        try {
            threads.reserve(wanted);
            for (size_t i = 0; i < wanted; ++i) threads.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error& e) {
            errno = e.code().value();
        } catch (const std::exception&) {
            errno = ENOMEM;
        }
        return threads.size();
    }

    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    void Work(size_t worker) {
        for (;;) {
            if (stopped_.load()) return;
            const size_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= inputs_.size()) return;
            Outcome& outcome = slots_[i].outcome;
            outcome.worker = worker;
            try {
                Convert(inputs_[i], outcome);
            } catch (const std::exception& e) {
                outcome.ok = false;
                outcome.error = inputs_[i].name + ": " + e.what();
            }
            doneCount_.fetch_add(1, std::memory_order_relaxed);
            if (outcome.ok) doneBytes_.fetch_add(outcome.bytes, std::memory_order_relaxed);
            slots_[i].done.store(true);
            ReportReady();
            // Farther ahead of the turn than there are workers, some of
            // the outputs between wait done: the worker whose input has
            // the turn is held up, most often descheduled behind the
            // others where they outnumber the CPUs. This one lets it run
            // first, so that the outputs waiting stay few.
            if (i >= turn_.load() + holds_.size()) std::this_thread::yield();
        }
    }

    // Reports the outcomes whose turn has come, unless another worker is
    // at it. Every flag here is sequentially consistent: a reporter that
    // lets go looks once more at the next turn, so an outcome ended while
    // it was reporting is never left unreported.
    void ReportReady() {
        const size_t count = inputs_.size();
        for (;;) {
            bool idle = false;
            if (!reporting_.compare_exchange_strong(idle, true)) return;
            size_t turn = turn_.load();
            while (turn < count && slots_[turn].done.load() && !stopped_.load()) {
                Report(slots_[turn].outcome);
                turn_.store(++turn);
            }
            // Standard output can take nothing more: what is left is not
            // reported, and every turn is taken for come, so that the
            // progress line ends.
            if (stopped_.load() && turn < count) {
                turn = count;
                turn_.store(turn);
            }
            if (turn == count && options_.progress) {
                { const std::lock_guard<std::mutex> lock(screenMutex_); }
                allReported_.notify_all();
            }
            reporting_.store(false);
            if (turn == count || !slots_[turn].done.load()) return;
        }
    }

    void ShowProgressUntilReported() {
        std::unique_lock<std::mutex> lock(screenMutex_);
        while (turn_.load() < inputs_.size()) {
            DrawProgress();
            allReported_.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return turn_.load() == inputs_.size(); });
        }
    }

    void Convert(const convert::PlannedInput& input, Outcome& outcome) {
        if (!input.refusal.empty()) {
            outcome.error = input.refusal;
            return;
        }
        // A FIFO is read to its end into a copy first, since the module
        // seeks. It is told by its path alone: opening it, even without
        // waiting, would let a writer start that a close then breaks.
        convert::InputCopy copy;
        bool copied = input.copy;
        struct stat info {};
        if (input.unexamined && ::stat(input.path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
            const std::optional<std::string> recogniseAs =
                options_.conversion.force ? std::nullopt : std::optional<std::string>(input.name);
            if (!copy.MakeOf(input.path, "'" + input.name + "'", outcome.error, recogniseAs))
                return;
            copied = true;
        }
        formats::DescriptorSink stream(STDOUT_FILENO);
        convert::Input one{copied && input.unexamined ? copy.path() : input.path,
                           {},
                           input.name,
                           copied,
                           input.skippable};
        convert::Output output{input.output};
        convert::OutputHold* hold = nullptr;
        if (input.output.empty()) {
            output.sink = &stream;
            if (!direct_) {
                hold = holds_[outcome.worker].get();
                hold->Begin();
                output.sink = hold;
                output.role = convert::Output::Role::Held;
            }
        }
        convert::Converted converted = convert::Convert(one, output, options_.conversion);
        outcome.ok = converted.ok;
        outcome.skipped = converted.skipped;
        outcome.error = std::move(converted.message);
        outcome.warning = std::move(converted.warning);
        outcome.bytes = converted.bytes;
        if (hold == nullptr) return;
        if (!outcome.ok) {
            hold->Drop();
            return;
        }
        // Its end goes on in the temporary file when the batch holds all
        // the memory it may: that write can fail too.
        outcome.held = hold->End();
        if (outcome.held == nullptr) {
            outcome.ok = false;
            outcome.error = "cannot convert '" + input.name +
                            "': " + formats::TemporaryWriteFailure(host::LastError());
        }
    }

    // Writes what the input produced, or its error line, and any warning
    // line, in input order.
    void Report(Outcome& outcome) {
        if (outcome.held) {
            formats::DescriptorSink standardOutput(STDOUT_FILENO);
            formats::OutputStream stream(standardOutput);
            const bool ok = holds_[outcome.worker]->CopyOut(std::move(outcome.held), stream, piece_);
            const int error = ok ? 0 : host::LastError();
            if (!ok) {
                outcome.ok = false;
                outcome.error =
                    std::string("cannot write standard output: ") + std::strerror(error);
                // A pipe whose reader has gone, or a full disk, takes none
                // of the outputs still to come: the batch ends with this
                // line, as cat or sort end, in place of one for each input.
                if (error == EPIPE || error == ENOSPC || error == EDQUOT) stopped_.store(true);
            }
        }
        if (outcome.skipped) {
            ++result_.skipped;
        } else if (outcome.ok) {
            ++result_.converted;
            result_.bytes += outcome.bytes;
            if (!outcome.warning.empty()) Tell(outcome.warning);
        } else {
            ++result_.failed;
            Tell(outcome.error);
        }
    }

    // A message line, over the progress line when there is one.
    void Tell(const std::string& line) {
        if (options_.progress) {
            const std::lock_guard<std::mutex> lock(screenMutex_);
            ClearProgress();
            PrintMessage(line);
        } else {
            PrintMessage(line);
        }
    }

    // Called with screenMutex_ held.
    void DrawProgress() {
        ProgressState state;
        state.done = doneCount_.load(std::memory_order_relaxed);
        state.total = inputs_.size();
        state.doneBytes = doneBytes_.load(std::memory_order_relaxed);
        state.totalBytes = totalBytes_;
        state.seconds = Seconds();
        // One column short of the terminal's width, which may change
        // between drawings: a line that fills the last column wraps on
        // some terminals, and every drawing after it would take a new line.
        ShowProgress(ProgressLine(state, TerminalWidth() - 1));
    }

    const std::vector<convert::PlannedInput>& inputs_;
    const BatchOptions& options_;
    bool direct_ = true;
    uint64_t totalBytes_ = 0;
    Clock::time_point start_;

    std::atomic<size_t> next_{0};  // the next input to take
    std::atomic<size_t> doneCount_{0};
    std::atomic<uint64_t> doneBytes_{0};
    std::vector<Slot> slots_;
    convert::HeldMemory heldMemory_;  // what the outputs waiting for their turn keep in memory
    std::vector<std::unique_ptr<convert::OutputHold>> holds_;  // one for each worker, by its index
    std::atomic<bool> reporting_{false};  // a worker is reporting
    std::atomic<size_t> turn_{0};         // the next outcome to report
    std::atomic<bool> stopped_{false};    // standard output takes nothing more
    // The reporter's only.
    BatchResult result_;
    std::string piece_;  // what a held output's part in a file is read through
    // The progress line and the messages between its drawings.
    std::mutex screenMutex_;
    std::condition_variable allReported_;
};

}  // namespace

BatchResult RunBatch(const std::vector<convert::PlannedInput>& inputs,
                     const BatchOptions& options) {
    Batch batch(inputs, options);
    return batch.Run();
}

}  // namespace fft::fftconv
