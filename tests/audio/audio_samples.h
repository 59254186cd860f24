// Test input for the conversion tests: deterministic full-range noise.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<int16_t> RandomSamples(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> s(n);
    for (int16_t &v : s) v = static_cast<int16_t>(dist(rng));
    return s;
}
