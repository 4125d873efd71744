// Where fftconv looks for the module: the installed library directory
// first, the build tree's ../lib when only that one holds it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fftconv/module_path.h"

namespace fft::fftconvtest {
namespace {

namespace fs = std::filesystem;

// The installed layout of a multiarch system, which is not the build tree's.
constexpr const char* kInstalledLibDir = "../lib/x86_64-linux-gnu";

struct LayoutCase {
    const char* name;
    bool installedExists;
    bool buildTreeExists;
    const char* expectedLibDir;
};

class ModuleBesideProgram : public ::testing::TestWithParam<LayoutCase> {
   protected:
    void SetUp() override {
        char pattern[] = "/tmp/fft-module-path-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "bin");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Place(const std::string& libDir) {
        const fs::path dir = root_ / "bin" / libDir / "fftfilter";
        fs::create_directories(dir);
        std::ofstream(dir / "libfftfilter.so") << "module";
    }
    std::string Program() const { return (root_ / "bin" / "fftconv").string(); }
    std::string Beside(const std::string& libDir) const {
        return (root_ / "bin").string() + "/" + libDir + "/fftfilter/libfftfilter.so";
    }

    fs::path root_;
};

TEST_P(ModuleBesideProgram, IsFoundWhereItLies) {
    const LayoutCase& c = GetParam();
    if (c.installedExists) Place(kInstalledLibDir);
    if (c.buildTreeExists) Place("../lib");
    EXPECT_EQ(fftconv::ModulePathBeside(Program(), kInstalledLibDir), Beside(c.expectedLibDir));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ModuleBesideProgram,
    ::testing::Values(LayoutCase{"Installed", true, false, kInstalledLibDir},
                      LayoutCase{"BuildTree", false, true, "../lib"},
                      LayoutCase{"BothPreferInstalled", true, true, kInstalledLibDir},
                      // The error then names where an installed fftconv looks.
                      LayoutCase{"NeitherNamesInstalled", false, false, kInstalledLibDir}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return p.param.name; });

// Without /proc the program is found by the name it was started by, on PATH.
TEST(ProgramOnPath, IsTheFirstExecutableFileOfThatName) {
    char pattern[] = "/tmp/fft-program-path-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    for (const char* folder : {"a", "b", "c", "d/fftconv"}) fs::create_directories(root / folder);
    std::ofstream(root / "b" / "fftconv") << "not executable";
    std::ofstream(root / "c" / "fftconv") << "program";
    fs::permissions(root / "c" / "fftconv", fs::perms::owner_all);
    const std::string a = (root / "a").string(), b = (root / "b").string(),
                      c = (root / "c").string(), d = (root / "d").string();
    // A folder of that name and a file that cannot run are passed over.
    EXPECT_EQ(fftconv::FindOnPath("fftconv", a + ":" + d + ":" + b + ":" + c), c + "/fftconv");
    EXPECT_EQ(fftconv::FindOnPath("fftconv", a + "::" + d + ":" + c), c + "/fftconv");
    EXPECT_EQ(fftconv::FindOnPath("fftconv", a + ":" + d), std::nullopt);
    EXPECT_EQ(fftconv::FindOnPath("fftconv", ""), std::nullopt);
    // An empty entry is the working folder.
    const fs::path before = fs::current_path();
    fs::current_path(c);
    EXPECT_EQ(fftconv::FindOnPath("fftconv", a + "::" + d), "./fftconv");
    fs::current_path(before);
    fs::remove_all(root);
}

}  // namespace
}  // namespace fft::fftconvtest
