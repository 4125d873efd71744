#include "output_plan.h"

#include <filesystem>
#include <map>

namespace fft::host {
namespace fs = std::filesystem;

namespace {

fs::path Absolute(const std::string& input) {
    std::error_code ignored;
    fs::path path = fs::absolute(input, ignored);
    return path.lexically_normal();
}

// The deepest folder that holds every one of paths.
fs::path CommonFolder(const std::vector<fs::path>& paths) {
    if (paths.empty()) return {};
    fs::path common = paths.front().parent_path();
    for (const fs::path& path : paths) {
        const fs::path folder = path.parent_path();
        fs::path shared;
        auto a = common.begin();
        auto b = folder.begin();
        for (; a != common.end() && b != folder.end() && *a == *b; ++a, ++b) shared /= *a;
        common = shared;
    }
    return common;
}

}  // namespace

std::vector<std::string> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                              const std::string& directory,
                                              std::string_view extension) {
    std::vector<fs::path> files;  // absolute paths of the real inputs
    for (const std::string& input : inputs) {
        if (input != "-") files.push_back(Absolute(input));
    }
    // A folder given as an input has no output, so it does not widen the
    // common folder.
    std::vector<fs::path> documents;
    for (const fs::path& file : files) {
        std::error_code ec;
        if (!fs::is_directory(file, ec)) documents.push_back(file);
    }
    const fs::path common = CommonFolder(documents.empty() ? files : documents);

    // Relative names, first with the extension replaced.
    std::vector<fs::path> relative;
    size_t next = 0;
    for (const std::string& input : inputs) {
        relative.push_back(input == "-" ? fs::path("stdin")
                                        : files[next++].lexically_relative(common));
    }
    std::vector<fs::path> named;
    std::map<fs::path, int> uses;
    for (const fs::path& rel : relative) {
        fs::path out = rel;
        out.replace_extension(fs::path(extension));
        named.push_back(out);
        ++uses[out];
    }
    std::vector<std::string> outputs;
    for (size_t i = 0; i < inputs.size(); ++i) {
        fs::path out = named[i];
        if (uses[out] > 1) {
            out = relative[i];
            out += fs::path(extension);
        }
        outputs.push_back((fs::path(directory) / out).string());
    }
    return outputs;
}

}  // namespace fft::host
