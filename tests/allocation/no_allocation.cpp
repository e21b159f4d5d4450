// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The library sits in other people's processes and runs per record: no export
// may touch the heap. This program replaces the global allocation functions
// (and, outside the sanitizers, which own malloc themselves, the C allocator)
// with counting ones and drives every export thousands of times.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "support/records.hpp"
#include "tavrixalg.h"

#if defined(__SANITIZE_ADDRESS__)
#  define TAVRIX_SANITIZED_MALLOC 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define TAVRIX_SANITIZED_MALLOC 1
#  endif
#endif

namespace {

// Counted only while a test window is open, so that the test framework's own
// allocations do not count.
bool counting = false;
std::size_t allocations = 0;

void note_allocation() {
    if (counting) {
        ++allocations;
    }
}

void* allocate(std::size_t size) {
    note_allocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    note_allocation();
    const std::size_t alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    note_allocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    note_allocation();
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if !defined(TAVRIX_SANITIZED_MALLOC) && defined(__GLIBC__)
// glibc's own entry points, so that a malloc the library might call directly
// is seen too.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size) {
    note_allocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    note_allocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    note_allocation();
    return __libc_realloc(p, size);
}
}
#endif

namespace {

using namespace tavrix;
using namespace tavrix::test;

constexpr double PI = 3.141592653589793;

struct allocation_window {
    allocation_window() {
        allocations = 0;
        counting = true;
    }
    ~allocation_window() { counting = false; }
    std::size_t count() const { return allocations; }
};

// A unit turning about its x axis with a field and a gyro signal that follow,
// so that the chain runs its moving and its still paths.
raw_bytes turning_record(int step, bool moving) {
    const double angle = moving ? 0.02 * step : 0.3;
    const double gyro = moving ? 0.4 * std::sin(0.05 * step) : 0.0;
    const std::array<double, 8> volts = {
        0.5 * std::cos(angle), 0.0, 0.5 * std::sin(angle), std::sin(angle), 0.0, gyro, gyro, std::cos(angle)};
    channel_codes n{};
    for (std::size_t i = 0; i < n.size(); ++i) {
        n[i] = volts_code(volts[i], true);
    }
    return format0_record(static_cast<std::uint8_t>(step), n);
}

// The counters must see what they are there to catch.
TEST(NoAllocation, CountersSeeAllocations) {
    allocation_window window;
    delete new int(1);
    const std::size_t after_new = window.count();
    EXPECT_GE(after_new, 1u);
#if !defined(TAVRIX_SANITIZED_MALLOC) && defined(__GLIBC__)
    void* volatile p = std::malloc(16);
    std::free(p);
    EXPECT_GT(window.count(), after_new);
#endif
}

TEST(NoAllocation, VersionCalibrationAndConfiguration) {
    const cal_bytes good = calibration_record(identity_calibration(1.0f));
    calibration_values wrong_marker = identity_calibration(1.0f);
    wrong_marker.marker = 0x1234;
    const cal_bytes bad = calibration_record(wrong_marker);
    const unit_config configs[] = {
        config_block(with_gyro_write(0x1F), TAVRIX_OUTPUT_ANGLES, 10),
        config_block(0x04, TAVRIX_OUTPUT_MATRIX, 5, {100, -200, 300}),
        config_block(0x00, TAVRIX_OUTPUT_QUATERNION, 0),
        config_block(0x04, 0, 10),  // refused: output mode
        config_block(0x04, 2, 11),  // refused: smoothing level
    };

    allocation_window window;
    for (int i = 0; i < 4000; ++i) {
        const int unit = i % 6 - 1;  // includes the refused indexes -1 and 4
        char version[8];
        _tavrixGetDllVersion(version);
        _tavrixalgorithm_caldata(unit, (i % 3 == 0 ? bad : good).data());
        unit_config block;
        _tavrixalgorithm_getconfig(unit, &block);
        _tavrixalgorithm_setconfig(unit, &configs[i % 5]);
        _tavrixalgorithm_reset(unit);
    }
    EXPECT_EQ(window.count(), 0u);
}

TEST(NoAllocation, ComputeInEveryConfigurationAndOutputForm) {
    const cal_bytes cal = calibration_record(identity_calibration(1.0f));
    result_bytes result{};
    int results = 0;

    allocation_window window;
    int step = 0;
    for (std::uint8_t gyros = 0; gyros < 4; ++gyros) {
        for (std::uint8_t mode = TAVRIX_OUTPUT_ANGLES; mode <= TAVRIX_OUTPUT_QUATERNION; ++mode) {
            for (std::uint8_t float_output = 0; float_output < 2; ++float_output) {
                const auto flags = static_cast<std::uint8_t>(gyros | (float_output ? FLAG_FLOAT_OUTPUT : 0));
                const unit_config config = config_block(with_gyro_write(flags), mode, 10);
                for (int unit = 0; unit < MAX_UNITS; ++unit) {
                    _tavrixalgorithm_caldata(unit, cal.data());
                    _tavrixalgorithm_setconfig(unit, &config);  // restarts: zero-at-start is clear
                }
                for (int i = 0; i < 400; ++i, ++step) {
                    const raw_bytes raw = turning_record(step, (i / 100) % 2 == 1);
                    for (int unit = 0; unit < MAX_UNITS; ++unit) {
                        results += _tavrixalgorithm_compute(unit, raw.data(), result.data());
                    }
                }
            }
        }
    }
    EXPECT_EQ(window.count(), 0u);
    // Every unit reached its running phase in every configuration: the first
    // 49 records of each start-up answer no result.
    EXPECT_EQ(results, 24 * MAX_UNITS * (400 - 49));
}

}  // namespace
