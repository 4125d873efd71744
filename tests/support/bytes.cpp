/*
 * Builds byte vectors for tests by appending to a fresh vector.
 */
#include "bytes.h"

namespace fft::test {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    // The cast keeps the low eight bits: 0x1FF and -1 both become 0xFF.
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace fft::test
