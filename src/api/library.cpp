// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#include "api/library.hpp"

#include <cstring>

#include "api/update_cycle.hpp"
#include "conditioning/calibration.hpp"

namespace tavrix {

namespace {

// Implements the classic library's entry points over a library_state. Each call first checks the
// unit index and pointers, then works on that unit's slot in the unit, status and output-memo
// tables. caldata loads the record, writes the default configuration and sets the unit idle.
// compute copies the raw record in, runs one update cycle, and copies the result out only once the
// unit's phase is running. caldata and compute also set current_unit, which all units share.
constexpr std::uint8_t DEFAULT_CONFIG_TAG = 7;
constexpr std::uint16_t DEFAULT_CONFIG_VERSION = 0x0102;
constexpr std::uint8_t DEFAULT_FLAGS = 0x1F;
constexpr std::uint8_t DEFAULT_SMOOTHING = 10;
constexpr std::uint8_t MAX_SMOOTHING = TAVRIX_MAX_SMOOTHING_LEVEL;
constexpr std::uint8_t ERROR_CAL_MARKER = TAVRIX_ERROR_CAL_MARKER;
// Keeps bits 0..4 only. Bits 5..7 of a given block carry just the gyro write pattern and are never
// stored.
constexpr std::uint8_t LOW_FLAG_BITS = 0x1F;

unit_config default_config() {
    unit_config config{};
    config.config_tag = DEFAULT_CONFIG_TAG;
    config.config_version = DEFAULT_CONFIG_VERSION;
    config.flags = DEFAULT_FLAGS;
    config.output_mode = static_cast<std::uint8_t>(output_mode::angles);
    config.smoothing_level = DEFAULT_SMOOTHING;
    return config;
}

// A byte copy, so the caller's block needs no alignment.
void read_config_block(const void* source, unit_config& block) {
    std::memcpy(&block, source, sizeof block);
    // The block is little-endian; the library only runs on little-endian hosts.
}

}  // namespace

bool valid_unit(int unit) { return unit >= 0 && unit < MAX_UNITS; }

int library_version(char* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    std::memcpy(buffer, VERSION_TEXT, VERSION_SIZE);
    return VERSION_SIZE;
}

int library_caldata(library_state& lib, int unit, const void* cal_record) {
    if (!valid_unit(unit) || cal_record == nullptr) {
        return 0;
    }
    lib.current_unit = unit;
    const auto* cal = static_cast<const std::uint8_t*>(cal_record);
    unit_state& state = lib.unit_table[lib.current_unit];
    // The record is loaded and the configuration replaced before the marker is checked. A wrong
    // marker therefore still changes both, returns 0, and leaves error_code 131 for getconfig.
    load_calibration(cal, state.calibration, state.conditioning.bias.gyro_bias);
    lib.status_table[lib.current_unit].phase = unit_phase::idle;
    state.config = default_config();
    if (calibration_marker(cal) == cal_layout::VALID_MARKER) {
        return 1;
    }
    state.config.error_code = ERROR_CAL_MARKER;
    return 0;
}

int library_compute(library_state& lib, int unit, const void* raw, void* result) {
    if (!valid_unit(unit) || raw == nullptr || result == nullptr) {
        return 0;
    }
    lib.current_unit = unit;
    unit_state& state = lib.unit_table[lib.current_unit];
    unit_status& status = lib.status_table[lib.current_unit];
    std::memcpy(state.raw.bytes, raw, sizeof state.raw.bytes);
    run_update_cycle(state, status, lib.output_memo_table[lib.current_unit]);
    // Until an update cycle leaves the unit running, the caller's result buffer is not written.
    if (status.phase != unit_phase::running) {
        return 0;
    }
    std::memcpy(result, state.output.result.bytes, sizeof state.output.result.bytes);
    return 1;
}

int library_getconfig(library_state& lib, int unit, void* config) {
    if (!valid_unit(unit) || config == nullptr) {
        return 0;
    }
    unit_state& state = lib.unit_table[unit];
    std::memcpy(config, &state.config, sizeof state.config);
    // Cleared after the copy, so a stored 131 is reported by one getconfig only.
    state.config.error_code = 0;
    return 1;
}

int library_reset(library_state& lib, int unit) {
    if (!valid_unit(unit)) {
        return 0;
    }
    lib.status_table[unit].phase = unit_phase::idle;
    return 1;
}

int library_setconfig(library_state& lib, int unit, const void* config) {
    if (!valid_unit(unit) || config == nullptr) {
        return 0;
    }
    unit_config block;
    read_config_block(config, block);
    unit_config& stored = lib.unit_table[unit].config;

    if (block.output_mode < std::uint8_t(output_mode::angles) ||
        block.output_mode > std::uint8_t(output_mode::quaternion)) {
        return TAVRIX_BAD_OUTPUT_MODE;
    }
    stored.output_mode = block.output_mode;
    // A bad smoothing_level returns 130 after output_mode has already been stored; flags and
    // angles keep their old values.
    if (block.smoothing_level > MAX_SMOOTHING) {
        return TAVRIX_BAD_SMOOTHING;
    }
    stored.smoothing_level = block.smoothing_level;

    // Example: flags 0xA3 gives 0xA3 >> 5 = 5, so 0xA3 & 0x1F = 0x03 is stored, gyro bits
    // included. Any other top pattern keeps the stored gyro bits and takes only the other low
    // bits.
    const bool gyro_write = (block.flags >> 5) == GYRO_WRITE_PATTERN;
    const std::uint8_t kept = gyro_write ? 0 : (stored.flags & GYRO_FLAGS);
    const std::uint8_t taken = gyro_write ? (block.flags & LOW_FLAG_BITS) : (block.flags & LOW_FLAG_BITS & ~GYRO_FLAGS);
    stored.flags = static_cast<std::uint8_t>(kept | taken);

    for (int i = 0; i < 3; ++i) {
        stored.reference_angles[i] = block.reference_angles[i];
        stored.alignment_angles[i] = block.alignment_angles[i];
    }
    // Tested on the merged flags, so a block whose zero-at-start bit was kept still skips the
    // reset.
    if (!(stored.flags & FLAG_ZERO_AT_START)) {
        library_reset(lib, unit);
    }
    return 1;
}

}  // namespace tavrix
