// Byte vectors for documents written out in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fft::test {

std::vector<uint8_t> Bytes(std::initializer_list<int> values);

// The parts one after the other, for documents built from pieces.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace fft::test
