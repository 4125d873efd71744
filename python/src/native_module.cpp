// fftfilter._native: the conversion library (convert/) bound for the Python
// package. A call's choices are made once into an Options record (options),
// which every conversion takes; every conversion runs without the GIL; the
// Python layer (fftfilter/__init__.py) chooses the module and shapes the
// results.
#include <Python.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/folder_walk.h"
#include "convert/output_plan.h"
#include "convert/usable_cpus.h"
#include "python/src/conversion.h"
#include "python/src/document_objects.h"
#include "python/src/event_stream.h"
#include "python/src/interruptible_run.h"
#include "python/src/result_buffer.h"
#include "python/src/text_builder.h"
#include "python/src/threaded_sink.h"

namespace py = pybind11;
using fft::python::Failure;
using fft::python::FailureKind;

namespace {

PyObject* g_notFft = nullptr;

// Text that may hold a path, as a str: the file system's bytes that are not
// UTF-8 are kept as os.fsdecode keeps them (surrogateescape), so a message
// naming such a file is still told, and os.fsencode gives its bytes back.
py::str FsText(const std::string& text) {
    PyObject* decoded =
        PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

void SetError(PyObject* type, const std::string& message) {
    PyObject* text =
        PyUnicode_DecodeFSDefaultAndSize(message.data(), static_cast<Py_ssize_t>(message.size()));
    if (text == nullptr) return;  // the decoding's own error is raised
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

// A path the package is given arrives as bytes (or str) that may hold a NUL,
// which would end the name early: refused, as open() refuses it.
const std::string& CheckedPath(const std::string& path, const char* what = "path") {
    if (path.find('\0') != std::string::npos) {
        throw py::value_error(std::string("embedded null byte in the ") + what);
    }
    return path;
}

// The interpreter ends a thread that asks for the GIL once it is finalizing
// (pthread_exit, unwinding through the conversion's frames, where it cannot
// pass). A thread that comes back from a conversion run without the GIL
// therefore asks for it only through WithoutGil or Gil (below): once the
// interpreter's atexit callbacks have run this module's, any thread but the
// exiting one waits there for the process to end instead. g_taking counts
// the threads between deciding to take the GIL and having it; the exiting
// thread lets them have it before it goes on to finalize.
std::atomic<bool> g_exiting{false};
std::atomic<int> g_taking{0};
std::thread::id g_exitingThread;

[[noreturn]] void WaitForTheEnd() {
    for (;;) ::pause();
}

void BeginTaking() {
    g_taking.fetch_add(1);
    if (g_exiting.load() && std::this_thread::get_id() != g_exitingThread) {
        g_taking.fetch_sub(1);
        WaitForTheEnd();
    }
}

// Called by atexit with the GIL: from now on no other thread takes the GIL
// back from native code, and those that decided to before have it.
void HoldBackAtExit() {
    g_exitingThread = std::this_thread::get_id();
    g_exiting.store(true);
    PyThreadState* state = PyEval_SaveThread();
    while (g_taking.load() != 0) std::this_thread::yield();
    PyEval_RestoreThread(state);
}

// py::gil_scoped_release, but taking the GIL back through BeginTaking.
class WithoutGil {
   public:
    WithoutGil() : state_(PyEval_SaveThread()) {}
    ~WithoutGil() {
        BeginTaking();
        PyEval_RestoreThread(state_);
        g_taking.fetch_sub(1);
    }

    // Takes the GIL back for a moment to run the signal handlers that are
    // due (Ctrl-C's raises KeyboardInterrupt); true when one raised, its
    // exception then set for the call to raise once the GIL is back.
    bool SignalRaised() {
        BeginTaking();
        PyEval_RestoreThread(state_);
        g_taking.fetch_sub(1);
        const bool raised = PyErr_CheckSignals() != 0;
        state_ = PyEval_SaveThread();
        return raised;
    }
    WithoutGil(const WithoutGil&) = delete;
    WithoutGil& operator=(const WithoutGil&) = delete;

   private:
    PyThreadState* state_;
};

// py::gil_scoped_acquire for any thread, through BeginTaking.
class Gil {
   public:
    Gil() {
        BeginTaking();
        state_ = PyGILState_Ensure();
        g_taking.fetch_sub(1);
    }
    ~Gil() { PyGILState_Release(state_); }
    Gil(const Gil&) = delete;
    Gil& operator=(const Gil&) = delete;

   private:
    PyGILState_STATE state_;
};

// NotFFTError(message), with the share its start measured; the Python
// layer names the file (filename), which only it can tell from data.
void RaiseNotFft(const Failure& failure) {
    try {
        py::object error = py::reinterpret_borrow<py::object>(g_notFft)(FsText(failure.message));
        error.attr("share") = failure.share;
        PyErr_SetObject(g_notFft, error.ptr());
    } catch (py::error_already_set& raised) {
        raised.restore();
    }
}

void Raise(const Failure& failure) {
    PyObject* type = PyExc_RuntimeError;
    switch (failure.kind) {
        case FailureKind::FileNotFound: type = PyExc_FileNotFoundError; break;
        case FailureKind::Permission: type = PyExc_PermissionError; break;
        case FailureKind::IsDirectory: type = PyExc_IsADirectoryError; break;
        case FailureKind::File: type = PyExc_OSError; break;
        case FailureKind::NotFft: RaiseNotFft(failure); return;
        case FailureKind::Argument: SetError(PyExc_ValueError, failure.message); return;
        case FailureKind::Module: break;
    }
    // Running out of memory is Python's MemoryError wherever it happens:
    // the result's own pages report ENOMEM, other allocations bad_alloc.
    if (failure.kind == FailureKind::File && failure.error == ENOMEM) {
        SetError(PyExc_MemoryError, failure.message);
        return;
    }
    if (failure.kind == FailureKind::Module) {
        SetError(type, failure.message);
        return;
    }
    // OSError(errno, reason, filename), which shows the file once:
    // "[Errno 2] No such file or directory: 'a.fft'".
    try {
        py::object error = py::reinterpret_borrow<py::object>(type)(
            failure.error, FsText(fft::python::ReasonOf(failure)), FsText(failure.file));
        PyErr_SetObject(type, error.ptr());
    } catch (py::error_already_set& raised) {
        raised.restore();
    }
}

// The options of a conversion as the package's calls give them; the names
// are checked here, before anything is read or written.
fft::convert::ConversionOptions MakeOptions(const std::string& module, const std::string& to,
                                            std::optional<uint32_t> codepage,
                                            const std::string& lineEnds, bool plain, bool force,
                                            bool withEvents, bool stopAtBreaks, bool skipExisting,
                                            const std::string& paper) {
    fft::convert::ConversionOptions options = fft::python::PackageOptions();
    options.module = CheckedPath(module, "module");
    options.format = fft::python::FormatNamed(to);
    options.codePage = codepage;
    options.lineEnds = fft::python::LineEndsNamed(lineEnds);
    options.plain = plain;
    options.force = force;
    options.withEvents = withEvents;
    options.stopAtBreaks = stopAtBreaks;
    options.skipExisting = skipExisting;
    options.paper = fft::python::PaperNamed(paper);
    return options;
}

// The source a call names: a path (bytes, as the file system names the
// file), or a bytes object (held by the caller for the length of the call).
fft::convert::Input MakeSource(const std::optional<std::string>& path, const py::object& data,
                               const std::string& name) {
    fft::convert::Input source;
    source.name = name;
    if (path) {
        source.path = CheckedPath(*path);
    } else {
        char* bytes = nullptr;
        Py_ssize_t size = 0;
        if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
        source.bytes = std::string_view(bytes, static_cast<size_t>(size));
    }
    return source;
}

// The bytes object of a buffer's output. The object is made with the GIL
// and filled without it: no other thread can see it until it is returned.
py::object BytesOf(fft::python::ResultBuffer& buffer) {
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(buffer.size()));
    if (bytes == nullptr) throw py::error_already_set();
    {
        WithoutGil release;
        buffer.MoveBytes(PyBytes_AS_STRING(bytes));
    }
    return py::reinterpret_steal<py::object>(bytes);
}

// A str that a TextBuilder writes its units into while the conversion runs
// without the GIL: the GIL is taken only to make the str, widen it or give
// it more room, which happens a few times a conversion. No other thread
// sees the str until it is returned.
class StrStore final : public fft::python::UnitStore {
   public:
    ~StrStore() override {
        if (str_ == nullptr) return;
        py::gil_scoped_acquire gil;
        Py_DECREF(str_);
    }

    void* Resize(size_t capacity, fft::python::TextKind kind, size_t kept) override {
        Gil gil;
        const auto size = static_cast<Py_ssize_t>(capacity);
        if (str_ != nullptr && kind == kind_) {
            // Grown in place where it can be (a large str is its own mapping).
            if (PyUnicode_Resize(&str_, size) != 0) return Failed();
        } else {
            PyObject* wider =
                PyUnicode_New(size, static_cast<Py_UCS4>(fft::python::WidestOf(kind)));
            if (wider == nullptr) return Failed();
            if (kept > 0 &&
                PyUnicode_CopyCharacters(wider, 0, str_, 0, static_cast<Py_ssize_t>(kept)) < 0) {
                Py_DECREF(wider);
                return Failed();
            }
            Py_XDECREF(str_);
            str_ = wider;
            kind_ = kind;
        }
        return PyUnicode_DATA(str_);
    }

    // The str of the first length units; called with the GIL.
    py::object Take(size_t length) {
        if (str_ == nullptr) return py::reinterpret_steal<py::object>(PyUnicode_New(0, 0));
        if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(length)) != 0) {
            throw py::error_already_set();
        }
        return py::reinterpret_steal<py::object>(std::exchange(str_, nullptr));
    }

   private:
    // No memory: the conversion fails with ENOMEM, which is reported.
    static void* Failed() {
        PyErr_Clear();
        return nullptr;
    }

    PyObject* str_ = nullptr;
    fft::python::TextKind kind_ = fft::python::TextKind::Ascii;
};

// From this input size on, a text result is decoded on a thread of its own
// while the conversion goes on; a smaller one is decoded on the converting
// thread, where starting a thread and its pool of chunks would weigh about
// as much as the decoding they take off (bench/README.md has the
// measurement).
constexpr uint64_t kDecodedBesideFrom = uint64_t{1} << 20;

// From this input size on, a conversion on the main thread runs on a thread
// of its own while the caller waits for it, running Python's signal
// handlers as it waits: Ctrl-C stops it within some 10 ms (rather than when
// the document is over). A smaller input converts in at most some 30 ms
// (to docx), too little to be worth it. Python runs signal handlers on the
// main thread only: on another, a conversion runs where it was called.
constexpr uint64_t kInterruptibleFrom = uint64_t{1} << 20;

bool OnMainThread() {
    py::object threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// Runs the conversion convert(stop) without the GIL, interruptibly when
// interruptible: true when a signal handler raised, its exception set.
template <typename Conversion>
bool RunWithoutGil(bool interruptible, const Conversion& convert) {
    WithoutGil release;
    if (!interruptible) {
        convert(nullptr);
        return false;
    }
    return fft::python::RunInterruptibly([&](const std::atomic<bool>& stop) { convert(&stop); },
                                         [&] { return release.SignalRaised(); });
}

// Whether the text result of an input of inputSize bytes is decoded on a
// thread of its own: only where the process may run on two CPUs at the
// time of the call. On one, the two threads would take turns on it, and
// the handing over of every chunk would come on top of the same work.
bool DecodedBeside(uint64_t inputSize) {
    return inputSize >= kDecodedBesideFrom && fft::convert::UsableCpus() > 1;
}

// (result, warning): the result as str (UTF-8 text formats) or bytes
// (office packages), and the conversion's warning line as str (empty when
// none). A text result is decoded into its str as the output is written
// (beside the conversion for a large input); output that is not valid
// UTF-8 (which no format writes) is decoded as a whole with its bad bytes
// kept as surrogates. A conversion a signal handler interrupted raises the
// handler's exception (KeyboardInterrupt), its output dropped.
py::tuple Convert(const fft::convert::ConversionOptions& request,
                  const std::optional<std::string>& path, const py::object& data,
                  const std::string& name, bool asText) {
    const fft::convert::Input source = MakeSource(path, data, name);
    const uint64_t inputSize = fft::python::InputSize(source);
    const size_t expected = fft::python::ExpectedOutputSize(request, inputSize);
    const bool interruptible = inputSize >= kInterruptibleFrom && OnMainThread();
    std::string warning;
    if (!asText) {
        std::optional<fft::python::ResultBuffer> buffer;
        if (RunWithoutGil(interruptible, [&](const std::atomic<bool>* stop) {
                buffer.emplace(expected);
                warning = fft::python::Convert(request, source, *buffer, stop);
            })) {
            throw py::error_already_set();
        }
        return py::make_tuple(BytesOf(*buffer), FsText(warning));
    }
    StrStore store;
    fft::python::TextBuilder text(store, expected);
    if (RunWithoutGil(interruptible, [&](const std::atomic<bool>* stop) {
            if (DecodedBeside(inputSize)) {
                // The decoding thread takes the GIL to grow the str. The
                // caller takes it back (for more than a signal handler's
                // moment) only once the sink is gone and its thread joined,
                // which leaving this block ensures even when the conversion
                // throws: neither ever waits for the other holding the GIL.
                fft::python::ThreadedSink decoding(text);
                warning = fft::python::Convert(request, source, decoding, stop);
            } else {
                warning = fft::python::Convert(request, source, text, stop);
            }
            text.End();
        })) {
        throw py::error_already_set();
    }
    if (text.valid()) return py::make_tuple(store.Take(text.length()), FsText(warning));
    const std::string& raw = text.raw();
    PyObject* decoded =
        PyUnicode_DecodeUTF8(raw.data(), static_cast<Py_ssize_t>(raw.size()), "surrogateescape");
    if (decoded == nullptr) throw py::error_already_set();
    return py::make_tuple(py::reinterpret_steal<py::object>(decoded), FsText(warning));
}

// (document, warning) for fftfilter.read: the json format's output of the
// conversion, held in pages of its own, made into the document's objects
// (runs and paragraphs of the classes given), each page given back once
// read. Interrupted as Convert is, and while the objects are made too.
py::tuple ReadDocument(const fft::convert::ConversionOptions& request,
                       const std::optional<std::string>& path, const py::object& data,
                       const std::string& name, const py::object& run,
                       const py::object& paragraph) {
    const fft::convert::Input source = MakeSource(path, data, name);
    const uint64_t inputSize = fft::python::InputSize(source);
    const bool interruptible = inputSize >= kInterruptibleFrom && OnMainThread();
    std::optional<fft::python::ResultBuffer> json;
    std::string warning;
    if (RunWithoutGil(interruptible, [&](const std::atomic<bool>* stop) {
            json.emplace(0);
            // The output's pages are first touched, and its bytes copied in,
            // beside the conversion, as a text result is decoded beside it.
            if (DecodedBeside(inputSize)) {
                fft::python::ThreadedSink beside(*json);
                warning = fft::python::Convert(request, source, beside, stop);
            } else {
                warning = fft::python::Convert(request, source, *json, stop);
            }
        })) {
        throw py::error_already_set();
    }
    PyObject* document = fft::python::DocumentObjects(*json, {run.ptr(), paragraph.ptr()});
    json.reset();
    if (document == nullptr) throw py::error_already_set();
    return py::make_tuple(py::reinterpret_steal<py::object>(document), FsText(warning));
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The native conversions of fftfilter (use the fftfilter package).";
    // The project's version, which the package's metadata also has.
    m.attr("__version__") = FFT_PACKAGE_VERSION;
    // A ValueError: the input is the wrong kind of value for the call.
    // filename is the path refused (None for data), share the share of its
    // start that is neither EBCDIC text nor controls.
    py::dict notFftAttributes;
    notFftAttributes["filename"] = py::none();
    notFftAttributes["share"] = 0.0;
    g_notFft = PyErr_NewExceptionWithDoc(
        "fftfilter.NotFFTError",
        "The input does not look like Final-Form Text (pass force=True to convert it anyway).\n\n"
        "filename: the path refused, None for data; share: the share of its start that is\n"
        "neither EBCDIC text nor Final-Form Text controls.",
        PyExc_ValueError, notFftAttributes.ptr());
    m.add_object("NotFFTError", py::reinterpret_borrow<py::object>(g_notFft));
    py::module_::import("atexit").attr("register")(py::cpp_function(&HoldBackAtExit));
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const Failure& caught) {
            Raise(caught);
        }
    });

    // Every choice of a conversion, named once: each call takes the options
    // made here.
    py::class_<fft::convert::ConversionOptions>(m, "Options");
    m.def("options", &MakeOptions, py::arg("module"), py::arg("to") = "text",
          py::arg("codepage") = py::none(), py::arg("line_ends") = "auto",
          py::arg("plain") = false, py::arg("force") = false, py::arg("with_events") = false,
          py::arg("stop_at_breaks") = false, py::arg("skip_existing") = false,
          py::arg("paper") = "letter");

    m.def("convert", &Convert, py::arg("options"), py::arg("path"), py::arg("data"),
          py::arg("name"), py::arg("as_text"));
    m.def("read_document", &ReadDocument, py::arg("options"), py::arg("path"), py::arg("data"),
          py::arg("name"), py::arg("run"), py::arg("paragraph"));

    // convert(..., output=PATH): the result written to the file, held by no
    // one in memory; returns the warning line. Interrupted as convert is,
    // with no file put in place.
    m.def(
        "convert_to_path",
        [](const fft::convert::ConversionOptions& options, const std::optional<std::string>& path,
           const py::object& data, const std::string& name, const std::string& output) {
            const fft::convert::Input source = MakeSource(path, data, name);
            CheckedPath(output, "output");
            const bool interruptible =
                fft::python::InputSize(source) >= kInterruptibleFrom && OnMainThread();
            std::string warning;
            if (RunWithoutGil(interruptible, [&](const std::atomic<bool>* stop) {
                    warning = fft::python::ConvertToPath(options, source, output, stop);
                })) {
                throw py::error_already_set();
            }
            return FsText(warning);
        },
        py::arg("options"), py::arg("path"), py::arg("data"), py::arg("name"), py::arg("output"));

    m.def(
        "convert_to_file",
        [](const fft::convert::ConversionOptions& options, const std::string& input,
           const std::string& output) {
            CheckedPath(input);
            CheckedPath(output);
            fft::convert::Converted outcome;
            {
                WithoutGil release;
                outcome = fft::convert::ConvertToFile(fft::convert::Input{input, {}, input}, output,
                                                      options);
            }
            // The reason and the warning name the file, whose name need not
            // be UTF-8.
            return py::make_tuple(outcome.ok, FsText(outcome.message), outcome.bytes,
                                  outcome.skipped, FsText(outcome.warning));
        },
        py::arg("options"), py::arg("input"), py::arg("output"));

    m.def(
        "plan_outputs",
        [](const std::vector<std::string>& inputs, const std::string& directory,
           const std::string& to, const std::vector<std::string>& walkedFolders) {
            const auto format = fft::python::FormatNamed(to);
            for (const auto& input : inputs) CheckedPath(input);
            for (const auto& folder : walkedFolders) CheckedPath(folder);
            const auto plan = fft::convert::PlanDirectoryOutputs(
                inputs, CheckedPath(directory), fft::formats::FormatExtension(format),
                walkedFolders);
            const auto refusals = fft::convert::OutputsThatAreInputs(plan);
            // The paths as bytes, as the file system holds them.
            py::list rows;
            for (size_t i = 0; i < plan.size(); ++i) {
                rows.append(py::make_tuple(py::bytes(plan[i].input), py::bytes(plan[i].output),
                                           FsText(refusals[i])));
            }
            return rows;
        },
        py::arg("inputs"), py::arg("directory"), py::arg("to"), py::arg("walked_folders"));

    m.def(
        "walk_folder",
        [](const std::string& root, const std::vector<std::string>& globs,
           const std::string& skip) {
            CheckedPath(root);
            CheckedPath(skip);
            std::vector<fft::convert::WalkedFile> files;
            {
                WithoutGil release;
                const auto skipped = skip.empty() ? std::nullopt : fft::convert::FolderIdOf(skip);
                files = fft::convert::WalkFolder(root, globs, skipped);
            }
            // The paths as bytes, as the file system holds them.
            py::list rows;
            for (const auto& file : files) {
                rows.append(py::make_tuple(py::bytes(file.path), FsText(file.error)));
            }
            return rows;
        },
        py::arg("root"), py::arg("globs"), py::arg("skip"));

    m.def(
        "looks_like_fft",
        [](const py::bytes& data) {
            const std::string_view bytes = data;
            const auto looks = fft::python::LooksLikeFft(bytes);
            return std::make_tuple(looks.fft, looks.share);
        },
        py::arg("data"));
    m.def(
        "looks_like_fft_file",
        [](const std::string& path) {
            CheckedPath(path);
            WithoutGil release;
            const auto looks = fft::python::LooksLikeFftFile(path);
            return std::make_tuple(looks.fft, looks.share);
        },
        py::arg("path"));

    m.def("codepages", &fft::python::CodePageNumbers);

    py::class_<fft::python::EventStream>(m, "EventStream")
        .def(py::init([](const fft::convert::ConversionOptions& options,
                         const std::optional<std::string>& path, const py::object& data,
                         const std::string& name) {
                 return new fft::python::EventStream(options, MakeSource(path, data, name));
             }),
             py::arg("options"), py::arg("path"), py::arg("data"), py::arg("name"))
        .def("next",
             [](fft::python::EventStream& stream) -> py::object {
                 std::optional<std::string> chunk;
                 {
                     WithoutGil release;
                     chunk = stream.Next();
                 }
                 if (!chunk) return py::none();
                 return py::str(*chunk);
             })
        .def("close", [](fft::python::EventStream& stream) {
            WithoutGil release;
            stream.Close();
        });
}
