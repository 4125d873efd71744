/*
 * Opens the filter module and turns the untyped table that VwGetRtns fills into typed entry
 * points. Load builds the Module as soon as the library is open, so each later failure closes it
 * again through the destructor. Callers receive either a module whose required entries are all
 * present or null with a reason.
 */
#include "host/module.h"

#include <dlfcn.h>

#include <type_traits>

namespace fft::host {
namespace {

// The host never links against the module; these only compare types with
// the header's prototypes (unevaluated, so nothing is referenced).
static_assert(std::is_same_v<StreamOpenFn, decltype(&VwStreamOpen)>);
// A prototype changed in the header stops the build here instead of leading to calls through a
// pointer of the wrong type.
static_assert(std::is_same_v<StreamSectionFn, decltype(&VwStreamSection)>);
static_assert(std::is_same_v<StreamReadFn, decltype(&VwStreamRead)>);
static_assert(std::is_same_v<StreamTellFn, decltype(&VwStreamTell)>);
static_assert(std::is_same_v<StreamSeekFn, decltype(&VwStreamSeek)>);
static_assert(std::is_same_v<GetInfoFn, decltype(&VwGetInfo)>);
static_assert(std::is_same_v<GetDataFn, decltype(&VwGetData)>);
static_assert(std::is_same_v<SetDataFn, decltype(&VwSetData)>);
static_assert(std::is_same_v<LocalUpFn, decltype(&VwLocalUp)>);
static_assert(std::is_same_v<LocalDownFn, decltype(&VwLocalDown)>);
static_assert(std::is_same_v<AllocProcFn, decltype(&VwAllocProc)>);
static_assert(std::is_same_v<FreeProcFn, decltype(&VwFreeProc)>);
static_assert(std::is_same_v<SetUserFn, decltype(&VwSetUser)>);
static_assert(std::is_same_v<SetSoRtnFn, decltype(&VwSetSoRtn)>);
static_assert(std::is_same_v<NoOpFn, decltype(&SODummy)>);
static_assert(std::is_same_v<DoSpecialFn, decltype(&VwDoSpecial)>);
static_assert(std::is_same_v<VwGetRtnsFunc, decltype(&VwGetRtns)>);

// The cast checks nothing: Fn must be the type that belongs to the table index it is used with.
template <typename Fn>
Fn As(void* entry) {
    return reinterpret_cast<Fn>(entry);
}

// dlerror hands out its text once and then clears it, so call this a single time per failure.
std::string LoaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

}  // namespace

std::unique_ptr<Module> Module::Load(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "cannot load module '" + path + "': " + LoaderError();
        return nullptr;
    }
    // From here the module owns the handle, and an early return closes the library.
    std::unique_ptr<Module> module(new Module(handle, path));
    dlerror();  // clear, so that a null result can be told from a failure
    void* getRtns = dlsym(handle, "VwGetRtns");
    if (getRtns == nullptr) {
        // The text is taken before the return, as the dlclose that follows may replace it.
        error = "cannot load module '" + path + "': " + LoaderError();
        return nullptr;
    }
    module->getRtns_ = As<VwGetRtnsFunc>(getRtns);
    EntryTable& t = module->table_;
    // An entry the module does not write stays null, which the check at the end relies on.
    t.fill(nullptr);
    module->getRtns_(t.data(), kRequestedEntries);

    EntryPoints& e = module->entries_;
    e.streamOpen = As<StreamOpenFn>(t[FFT_ENTRY_STREAM_OPEN]);
    e.streamSection = As<StreamSectionFn>(t[FFT_ENTRY_STREAM_SECTION]);
    e.streamRead = As<StreamReadFn>(t[FFT_ENTRY_STREAM_READ]);
    e.streamTell = As<StreamTellFn>(t[FFT_ENTRY_STREAM_TELL]);
    e.streamSeek = As<StreamSeekFn>(t[FFT_ENTRY_STREAM_SEEK]);
    e.getInfo = As<GetInfoFn>(t[FFT_ENTRY_GET_INFO]);
    e.getData = As<GetDataFn>(t[FFT_ENTRY_GET_DATA]);
    e.setData = As<SetDataFn>(t[FFT_ENTRY_SET_DATA]);
    e.localUp = As<LocalUpFn>(t[FFT_ENTRY_LOCAL_UP]);
    e.localDown = As<LocalDownFn>(t[FFT_ENTRY_LOCAL_DOWN]);
    e.allocProc = As<AllocProcFn>(t[FFT_ENTRY_ALLOC_PROC]);
    e.freeProc = As<FreeProcFn>(t[FFT_ENTRY_FREE_PROC]);
    e.setUser = As<SetUserFn>(t[FFT_ENTRY_SET_USER]);
    e.setSoRtn = As<SetSoRtnFn>(t[FFT_ENTRY_SET_SO_RTN]);
    e.noOpA = As<NoOpFn>(t[FFT_ENTRY_DUMMY_A]);
    e.noOpB = As<NoOpFn>(t[FFT_ENTRY_DUMMY_B]);
    e.doSpecial = As<DoSpecialFn>(t[FFT_ENTRY_DO_SPECIAL]);

    // The entries a document needs; a table without them cannot be driven.
    for (int index = FFT_ENTRY_STREAM_OPEN; index <= FFT_ENTRY_SET_SO_RTN; ++index) {
        // The first empty entry ends the load. Entries outside this range may be null, so test
        // them before a call.
        if (t[index] == nullptr) {
            error = "cannot load module '" + path + "': VwGetRtns left entry " +
                    std::to_string(index) + " empty";
            return nullptr;
        }
    }
    return module;
}

// Pointers taken from entries(), table() or getRtns() must not be used after this.
Module::~Module() { dlclose(handle_); }

}  // namespace fft::host
