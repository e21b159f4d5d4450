// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Drives the six operations behind the exports with call sequences decoded
// from the fuzz input: any unit index, any bytes as raw records, calibration
// records full of NaN, infinities and huge values, any configuration block.
//
// Each input starts from a fresh library instance, zero as at load, so that a
// finding reproduces from its input alone; the exports are one-line shims over
// these operations.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "api/library.hpp"
#include "fuzz_input.hpp"
#include "records/raw_record.hpp"

namespace {

using namespace tavrix;

// Mostly the valid indexes, sometimes one the library must refuse.
int read_unit(input_reader& in) {
    const std::uint8_t b = in.byte();
    if (b < 0xE0) {
        return b % MAX_UNITS;
    }
    constexpr int refused[] = {-1, 4, 5, 255, 256, -4, INT_MIN, INT_MAX};
    return refused[b % 8];
}

void put_float(std::uint8_t* out, float value) { std::memcpy(out, &value, sizeof value); }

// A calibration record whose floats come through read_float.
void read_calibration(input_reader& in, std::uint8_t (&cal)[TAVRIX_CAL_RECORD_SIZE]) {
    std::memset(cal, 0, sizeof cal);
    const std::uint16_t marker = in.byte() < 0xF0 ? TAVRIX_CAL_MARKER : 0x1234;
    cal[2] = static_cast<std::uint8_t>(marker);
    cal[3] = static_cast<std::uint8_t>(marker >> 8);
    for (std::size_t block = 0; block < 3; ++block) {
        for (std::size_t i = 0; i < 12; ++i) {
            put_float(cal + 128 * block + 32 + 4 * i, read_float(in));
        }
    }
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

constexpr std::uint8_t FILL = 0xAA;
constexpr std::size_t GUARD = 16;

// The bytes after the documented size must never be written.
template <std::size_t N>
bool guard_intact(const std::uint8_t (&buffer)[N], std::size_t size) {
    for (std::size_t i = size; i < N; ++i) {
        if (buffer[i] != FILL) {
            return false;
        }
    }
    return true;
}

template <std::size_t N>
bool untouched(const std::uint8_t (&buffer)[N]) {
    return guard_intact(buffer, 0);
}

void compute(library_state& lib, int unit, const std::uint8_t* raw) {
    std::uint8_t result[TAVRIX_RESULT_SIZE + GUARD];
    std::memset(result, FILL, sizeof result);
    const int rc = library_compute(lib, unit, raw, result);
    check(rc == 0 || rc == 1);
    check(guard_intact(result, TAVRIX_RESULT_SIZE));
    check(rc == 1 || untouched(result));
}

// A run of records from one template whose counter advances by `step`, so
// that a unit gets through its start-up and into many processing passes.
void compute_burst(library_state& lib, int unit, input_reader& in) {
    const int count = 1 + in.byte() % 96;
    const int step = in.byte() % 4;
    const int wobble = in.byte();
    std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
    in.bytes(raw, sizeof raw);
    for (int i = 0; i < count; ++i) {
        const auto counter = static_cast<std::uint8_t>(raw[1] + step * i);
        std::uint8_t record[TAVRIX_RAW_RECORD_SIZE];
        std::memcpy(record, raw, sizeof record);
        if (tavrix::read_record_counter(record).format == 0) {
            tavrix::write_record_counter(record, counter);
        } else {
            record[1] = counter;
        }
        // Move one channel's low bits a little so that the passes differ.
        const std::size_t channel_byte = 4 + 2 * static_cast<std::size_t>(wobble % 8);
        record[channel_byte] = static_cast<std::uint8_t>(record[channel_byte] + (i * (wobble | 1)) % 7);
        compute(lib, unit, record);
    }
}

// A null pointer in place of any buffer is refused with 0 and changes no byte
// of the instance, whatever state the input has brought it to.
void check_null_pointers(library_state& lib, int unit) {
    static library_state before;
    std::memcpy(&before, &lib, sizeof lib);
    std::uint8_t buffer[TAVRIX_CAL_RECORD_SIZE] = {};
    check(library_version(nullptr) == 0);
    check(library_caldata(lib, unit, nullptr) == 0);
    check(library_compute(lib, unit, nullptr, buffer) == 0);
    check(library_compute(lib, unit, buffer, nullptr) == 0);
    check(library_getconfig(lib, unit, nullptr) == 0);
    check(library_setconfig(lib, unit, nullptr) == 0);
    check(std::memcmp(&before, &lib, sizeof lib) == 0);
}

void run_operation(library_state& lib, input_reader& in) {
    const std::uint8_t operation = in.byte() % 8;
    if (operation == 0) {
        char version[TAVRIX_VERSION_SIZE + GUARD];
        std::memset(version, FILL, sizeof version);
        check(library_version(version) == TAVRIX_VERSION_SIZE);
        check(std::memcmp(version, "1.02", TAVRIX_VERSION_SIZE) == 0);
        check(static_cast<std::uint8_t>(version[TAVRIX_VERSION_SIZE]) == FILL);
        return;
    }
    const int unit = read_unit(in);
    // A refused index must leave every byte of the instance as it was.
    static library_state before;
    const bool refused = !valid_unit(unit);
    if (refused) {
        std::memcpy(&before, &lib, sizeof lib);
    }
    switch (operation) {
        case 1: {
            std::uint8_t cal[TAVRIX_CAL_RECORD_SIZE];
            read_calibration(in, cal);
            const int rc = library_caldata(lib, unit, cal);
            check(rc == 0 || rc == 1);
            break;
        }
        case 2: {
            std::uint8_t raw[TAVRIX_RAW_RECORD_SIZE];
            in.bytes(raw, sizeof raw);
            compute(lib, unit, raw);
            break;
        }
        case 3:
            compute_burst(lib, unit, in);
            break;
        case 4: {
            std::uint8_t config[TAVRIX_CONFIG_SIZE + GUARD];
            std::memset(config, FILL, sizeof config);
            const int rc = library_getconfig(lib, unit, config);
            check(rc == (valid_unit(unit) ? 1 : 0));
            check(guard_intact(config, TAVRIX_CONFIG_SIZE));
            check(rc == 1 || untouched(config));
            break;
        }
        case 5:
            check(library_reset(lib, unit) == (valid_unit(unit) ? 1 : 0));
            break;
        case 6: {
            std::uint8_t config[TAVRIX_CONFIG_SIZE];
            in.bytes(config, sizeof config);
            const int rc = library_setconfig(lib, unit, config);
            check(rc == 0 || rc == 1 || rc == TAVRIX_BAD_OUTPUT_MODE || rc == TAVRIX_BAD_SMOOTHING);
            break;
        }
        default: {
            // Any 336 bytes at all as a calibration record.
            std::uint8_t cal[TAVRIX_CAL_RECORD_SIZE];
            in.bytes(cal, sizeof cal);
            library_caldata(lib, unit, cal);
            break;
        }
    }
    if (refused) {
        check(std::memcmp(&before, &lib, sizeof lib) == 0);
    } else if (operation == 2) {
        check_null_pointers(lib, unit);
    }
}

library_state lib;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lib = library_state{};
    input_reader in(data, size);
    while (!in.empty()) {
        run_operation(lib, in);
    }
    return 0;
}
