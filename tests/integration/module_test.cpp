// The module as a host meets it: what dlopen and VwGetRtns give.
#include <dlfcn.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helpers.h"
#include "host/module.h"

namespace fft::integration {
namespace {

using ::testing::HasSubstr;

// A failed load is recorded here but still returns null, because EXPECT does not leave the
// function. Callers therefore assert on the pointer before they use it.
std::unique_ptr<host::Module> LoadModule() {
    std::string error;
    auto module = host::Module::Load(kModulePath, error);
    EXPECT_NE(module, nullptr) << error;
    return module;
}

// The exported name of the function at address, found through the loader's
// symbol table (no dlsym involved).
std::string NameAt(void* address) {
    Dl_info info{};
    // dladdr returns 0 for an address in no loaded object, and leaves dli_sname null when no
    // symbol matches. Both become an empty string, which fails the comparison and avoids building
    // a string from a null pointer.
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_sname == nullptr) return "";
    return info.dli_sname;
}

// The names VwGetRtns puts at indices 0 to 13.
const char* const kEntryNames[] = {
    "VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell", "VwStreamSeek",
    "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",    "VwLocalDown",
    "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn",
};

class EntryTableForN : public ::testing::TestWithParam<uint16_t> {};

TEST_P(EntryTableForN, WritesExactlyTheEntriesForN) {
    const uint16_t n = GetParam();
    const auto module = LoadModule();
    ASSERT_NE(module, nullptr);

    // Room beyond the 36 entries shows that nothing past them is written.
    int marker = 0;
    void* const kMarker = &marker;
    std::array<void*, FFT_ENTRY_TABLE_MIN + 4> table;
    table.fill(kMarker);
    module->getRtns()(table.data(), n);

    enum class Want { Marker, Null, Set };
    // The order of these tests matters: entries 34 and 35 come first because they are set to null
    // even when n is 0. For n = 19 the result is Set for 0 to 14, 17 and 18, Null for 15, 16, 34
    // and 35, and Marker for the rest.
    auto want = [n](size_t i) {
        if (i == 34 || i == 35) return Want::Null;
        if (i >= 36 || n == 0) return Want::Marker;
        if (i == 15 || i == 16) return Want::Null;
        if (i <= 17) return Want::Set;
        if (i == 18) return n >= 19 ? Want::Set : Want::Marker;
        if (i <= 22) return n >= 23 ? Want::Null : Want::Marker;
        return n >= 30 ? Want::Null : Want::Marker;
    };
    for (size_t i = 0; i < table.size(); ++i) {
        switch (want(i)) {
            case Want::Marker: EXPECT_EQ(table[i], kMarker) << "entry " << i; break;
            case Want::Null: EXPECT_EQ(table[i], nullptr) << "entry " << i; break;
            case Want::Set:
                EXPECT_NE(table[i], kMarker) << "entry " << i;
                EXPECT_NE(table[i], nullptr) << "entry " << i;
                break;
        }
    }
    // With n = 0 the slots used below still hold the address of an int, so looking them up by name
    // or calling them must not happen.
    if (n == 0) return;

    for (size_t i = 0; i < std::size(kEntryNames); ++i) {
        EXPECT_EQ(NameAt(table[i]), kEntryNames[i]) << "entry " << i;
    }
    if (n >= 19) {
        EXPECT_EQ(NameAt(table[FFT_ENTRY_DO_SPECIAL]), "VwDoSpecial");
    }
    // Entries 14 and 17 are the one no-op routine, of type int32_t(void).
    EXPECT_EQ(table[FFT_ENTRY_DUMMY_A], table[FFT_ENTRY_DUMMY_B]);
    EXPECT_EQ(reinterpret_cast<host::NoOpFn>(table[FFT_ENTRY_DUMMY_A])(), 0);
    EXPECT_EQ(reinterpret_cast<host::NoOpFn>(table[FFT_ENTRY_DUMMY_B])(), 0);
}

// 18 and 19 lie on both sides of the first threshold in want; 23 and 30 are the lowest counts that
// reach the other two.
INSTANTIATE_TEST_SUITE_P(Counts, EntryTableForN, ::testing::Values(0, 18, 19, 23, 30),
                         [](const auto& param) { return "n" + std::to_string(param.param); });

TEST(ModuleLoading, TheHostTakesEveryEntryFromTheTable) {
    const auto module = LoadModule();
    ASSERT_NE(module, nullptr);
    const host::EntryPoints& e = module->entries();
    const auto& t = module->table();
    EXPECT_EQ(reinterpret_cast<void*>(e.streamOpen), t[FFT_ENTRY_STREAM_OPEN]);
    EXPECT_EQ(reinterpret_cast<void*>(e.streamRead), t[FFT_ENTRY_STREAM_READ]);
    EXPECT_EQ(reinterpret_cast<void*>(e.setSoRtn), t[FFT_ENTRY_SET_SO_RTN]);
    EXPECT_EQ(reinterpret_cast<void*>(e.freeProc), t[FFT_ENTRY_FREE_PROC]);
    EXPECT_EQ(reinterpret_cast<void*>(e.doSpecial), t[FFT_ENTRY_DO_SPECIAL]);
    EXPECT_EQ(e.doSpecial(), 0);
    uint16_t saveSize = 0;
    EXPECT_EQ(e.getInfo(&saveSize, 1), 1);
    EXPECT_EQ(saveSize, FFT_SAVE_DATA_SIZE);
}

TEST(ModuleLoading, InternalFunctionsAreNotVisible) {
    void* handle = dlopen(kModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // This lookup has to succeed first: it shows that the handle answers, so the null results
    // below mean hidden names and not a broken lookup.
    EXPECT_NE(dlsym(handle, "VwGetRtns"), nullptr);
    // Each function is tried under its plain name and its mangled C++ name. A mangled name encodes
    // the parameter types, so it has to be updated with the signature, or the lookup gives null
    // whatever the visibility.
    for (const char* name :
         {"RefillBuffer", "_Z12RefillBufferP11LocalStream", "FlushPending",
          "_Z12FlushPendingP10FilterProc", "CreateStream", "_Z12CreateStreamP8HostFile"}) {
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
    }
    dlclose(handle);
}

TEST(ModuleLoading, FailuresNameThePathAndTheReason) {
    std::string error;
    EXPECT_EQ(host::Module::Load("/nonexistent/libfftfilter.so", error), nullptr);
    EXPECT_THAT(error, HasSubstr("'/nonexistent/libfftfilter.so'"));
    EXPECT_THAT(error, HasSubstr("No such file"));

    // A library that loads but is no filter: no VwGetRtns.
    error.clear();
    // The string was cleared so that the texts found below can only come from this second load.
    EXPECT_EQ(host::Module::Load(kUtilityPath, error), nullptr);
    EXPECT_THAT(error, HasSubstr(kUtilityPath));
    EXPECT_THAT(error, HasSubstr("VwGetRtns"));
}

}  // namespace
}  // namespace fft::integration
