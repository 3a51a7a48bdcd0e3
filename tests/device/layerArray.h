#pragma once
// An array of doubles in the device layer's memory, held by the raw layer API
// for the tests of the layer on its own: allocated on construction, released
// on destruction, each status checked as a test expectation.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "devicelayer.h"

namespace devicetest {

struct LayerArray {
    double* p = nullptr;
    int n = 0;

    explicit LayerArray(int size) : n(size)
    {
        void* memory = nullptr;
        EXPECT_EQ(devicelayer::deviceMalloc(&memory, static_cast<std::size_t>(size) * sizeof(double)),
                  devicelayer::Status::success);
        p = static_cast<double*>(memory);
    }
    ~LayerArray()
    {
        if (p != nullptr) {
            EXPECT_EQ(devicelayer::deviceFree(p), devicelayer::Status::success);
        }
    }
    LayerArray(LayerArray&& other) noexcept : p(std::exchange(other.p, nullptr)), n(other.n) {}
    LayerArray(const LayerArray&) = delete;
    LayerArray& operator=(const LayerArray&) = delete;
    LayerArray& operator=(LayerArray&&) = delete;
};

}  // namespace devicetest
