// The host library's error paths, driven through a stand-in module whose
// entries can refuse what the real module never refuses.
#include <dlfcn.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_module.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/session.h"

namespace fft::integration {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kFakePath = FFT_FAKE_MODULE_PATH;

class HostErrors : public ::testing::Test {
   protected:
    void SetUp() override {
        // Kept open for the whole test, so that Module::Load finds the same
        // instance of the stand-in and its controls.
        handle_ = dlopen(kFakePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto control = reinterpret_cast<FakeModuleControlFn>(dlsym(handle_, "FakeModuleControl"));
        ASSERT_NE(control, nullptr);
        control_ = control();
        *control_ = FakeControl{};
        std::string error;
        file_ = host::PosixHostFile::Open(FFT_SAMPLE_PATH, true, error);
        ASSERT_NE(file_, nullptr) << error;
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }

    std::unique_ptr<host::Module> Load() {
        std::string error;
        auto module = host::Module::Load(kFakePath, error);
        EXPECT_NE(module, nullptr) << error;
        return module;
    }

    // A session over the sample that is expected to start.
    std::unique_ptr<host::Session> Start(const host::Module& module, host::Sink& sink) {
        std::string error;
        auto session = host::Session::Start(module, file_->file(), sink, error);
        EXPECT_NE(session, nullptr) << error;
        return session;
    }

    void* handle_ = nullptr;
    FakeControl* control_ = nullptr;
    std::unique_ptr<host::PosixHostFile> file_;
    host::Sink sink_;
};

TEST_F(HostErrors, ARefusedInstanceStopsTheStart) {
    control_->refuseInstance = true;
    const auto module = Load();
    ASSERT_NE(module, nullptr);
    std::string error;
    EXPECT_EQ(host::Session::Start(*module, file_->file(), sink_, error), nullptr);
    EXPECT_THAT(error, HasSubstr("VwAllocProc"));
    EXPECT_EQ(control_->localUps, 0);
    EXPECT_EQ(control_->frees, 0);
}

TEST_F(HostErrors, AMissingStreamStopsTheStartAndFreesTheInstance) {
    control_->refuseStream = true;
    const auto module = Load();
    ASSERT_NE(module, nullptr);
    std::string error;
    EXPECT_EQ(host::Session::Start(*module, file_->file(), sink_, error), nullptr);
    EXPECT_THAT(error, HasSubstr("VwLocalUp"));
    EXPECT_EQ(control_->allocs, 1);
    EXPECT_EQ(control_->frees, 1);
    EXPECT_EQ(control_->localDowns, 0);
}

TEST_F(HostErrors, ATableWithAnEmptyEntryIsNotLoaded) {
    control_->leaveEntryEmpty = true;
    std::string error;
    EXPECT_EQ(host::Module::Load(kFakePath, error), nullptr);
    EXPECT_THAT(error, HasSubstr(kFakePath));
    EXPECT_THAT(error, HasSubstr("entry 2"));
}

TEST_F(HostErrors, CallsWithWrongUserWordsReachNoSink) {
    struct Chars : host::Sink {
        std::vector<uint32_t> seen;
        void EmitChar(uint32_t ch) override { seen.push_back(ch); }
    } sink;
    const auto module = Load();
    ASSERT_NE(module, nullptr);
    std::string error;
    auto session = host::Session::Start(*module, file_->file(), sink, error);
    ASSERT_NE(session, nullptr) << error;
    const uint64_t strays = host::StrayCalls();
    EXPECT_EQ(session->Read(), -1);
    EXPECT_THAT(sink.seen, ElementsAre(0xC1u));
    EXPECT_EQ(host::StrayCalls(), strays + 2);
    session.reset();
    EXPECT_EQ(control_->localDowns, 1);
    EXPECT_EQ(control_->frees, 1);
}

// A sink with a character routine of its own: its quick path takes the
// character or hands it to EmitChar, which may throw.
struct OwnCharRoutine final : host::Sink {
    bool quick = true;
    bool throwing = false;
    std::vector<std::string> seen;
    bool PutCharQuickly(uint32_t ch) noexcept {
        if (!quick) return false;
        seen.push_back("quick " + std::to_string(ch));
        return true;
    }
    void EmitChar(uint32_t ch) final {
        if (throwing) throw std::runtime_error("sink failed");
        seen.push_back("held " + std::to_string(ch));
    }
    const host::CharRoutineTable* SessionCharRoutines() const override {
        return &host::Session::CharRoutines<OwnCharRoutine>;
    }
};

TEST_F(HostErrors, ASinksOwnCharacterRoutineChecksTheWordsAndHoldsWhatItThrows) {
    struct Case {
        bool quick;
        bool throwing;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {true, false, {"quick 193"}},
        {false, false, {"held 193"}},
        {false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quick " << c.quick << " throwing " << c.throwing);
        *control_ = FakeControl{};
        OwnCharRoutine sink;
        sink.quick = c.quick;
        sink.throwing = c.throwing;
        const auto module = Load();
        ASSERT_NE(module, nullptr);
        auto session = Start(*module, sink);
        ASSERT_NE(session, nullptr);
        const uint64_t strays = host::StrayCalls();
        if (c.throwing) {
            EXPECT_THROW(session->Read(), std::runtime_error);
        } else {
            EXPECT_EQ(session->Read(), -1);
        }
        EXPECT_EQ(sink.seen, c.seen);
        // The two calls with wrong words reach neither path.
        EXPECT_EQ(host::StrayCalls(), strays + 2);
    }
}

// Sinks of other types than OwnCharRoutine, recording in seen.
struct PlainChars : host::Sink {
    bool throwing = false;
    std::vector<std::string> seen;
    void EmitChar(uint32_t ch) override {
        if (throwing) throw std::runtime_error("sink failed");
        seen.push_back("plain " + std::to_string(ch));
    }
};
struct OtherCharRoutine final : host::Sink {
    std::vector<std::string> seen;
    bool PutCharQuickly(uint32_t ch) noexcept {
        seen.push_back("other quick " + std::to_string(ch));
        return true;
    }
    void EmitChar(uint32_t ch) final { seen.push_back("other " + std::to_string(ch)); }
    const host::CharRoutineTable* SessionCharRoutines() const override {
        return &host::Session::CharRoutines<OtherCharRoutine>;
    }
};

// A's words reach B's own character routine (one module instance serves
// both): the character goes to A's sink as the generic routine would give
// it, whatever type that sink is, and what it throws is held for A.
TEST_F(HostErrors, AnOwnCharacterRoutineGivenAnotherSessionsWordsReachesThatSink) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<host::Sink>()> make;
        std::function<const std::vector<std::string>&(host::Sink&)> seenBy;
        std::vector<std::string> seen;
        bool throws;
    };
    const auto plain = [](bool throwing) {
        return [throwing] {
            auto sink = std::make_unique<PlainChars>();
            sink->throwing = throwing;
            return std::unique_ptr<host::Sink>(std::move(sink));
        };
    };
    const auto plainSeen = [](host::Sink& s) -> const std::vector<std::string>& {
        return static_cast<PlainChars&>(s).seen;
    };
    const Case cases[] = {
        {"plain", plain(false), plainSeen, {"plain 193"}, false},
        {"plain throwing", plain(true), plainSeen, {}, true},
        {"another own routine",
         [] { return std::unique_ptr<host::Sink>(new OtherCharRoutine); },
         [](host::Sink& s) -> const std::vector<std::string>& {
             return static_cast<OtherCharRoutine&>(s).seen;
         },
         {"other 193"},
         false},
        {"the same own routine",
         [] { return std::unique_ptr<host::Sink>(new OwnCharRoutine); },
         [](host::Sink& s) -> const std::vector<std::string>& {
             return static_cast<OwnCharRoutine&>(s).seen;
         },
         {"quick 193"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *control_ = FakeControl{};
        const auto module = Load();
        ASSERT_NE(module, nullptr);
        const std::unique_ptr<host::Sink> first = c.make();
        auto a = Start(*module, *first);
        OwnCharRoutine second;
        auto b = Start(*module, second);  // the instance now calls B's routine
        ASSERT_TRUE(a != nullptr && b != nullptr);
        control_->firstUser1 = a->user1();
        const uint64_t strays = host::StrayCalls();
        EXPECT_EQ(b->Read(), -1);
        EXPECT_EQ(c.seenBy(*first), c.seen);
        EXPECT_TRUE(second.seen.empty());
        EXPECT_EQ(host::StrayCalls(), strays + 2);
        // What A's sink threw comes out of A's next call, never B's.
        control_->firstUser1 = 0;
        if (c.throws) {
            EXPECT_THROW(a->Read(), std::runtime_error);
        } else {
            EXPECT_EQ(a->Read(), -1);
        }
    }
}

// Every place for a character routine taken (one thread's sessions fill
// them all), a session of another thread registers the routine that looks
// its words up, and its characters still reach its sink.
TEST_F(HostErrors, ASessionBeyondTheCharacterRoutinesPlacesLooksItsWordsUp) {
    const auto module = Load();
    ASSERT_NE(module, nullptr);
    std::vector<OwnCharRoutine> sinks(host::kCharRoutines);
    std::vector<std::unique_ptr<host::Session>> holding;
    for (OwnCharRoutine& sink : sinks) {
        holding.push_back(Start(*module, sink));
        ASSERT_NE(holding.back(), nullptr);
    }
    OwnCharRoutine sink;
    std::thread([&] {
        auto session = Start(*module, sink);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->user1(), 1u);
        EXPECT_EQ(session->Read(), -1);
    }).join();
    EXPECT_EQ(sink.seen, std::vector<std::string>{"quick 193"});
    // The sessions holding the places read as well.
    EXPECT_EQ(holding.front()->Read(), -1);
    EXPECT_EQ(sinks.front().seen, std::vector<std::string>{"quick 193"});
}

}  // namespace
}  // namespace fft::integration
