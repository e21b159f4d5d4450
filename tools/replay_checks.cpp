/*
 * Runs the checks replay makes beside the library. It names calibration floats that are NaN or
 * infinite, using a fixed table of offsets. It tells whether a raw record flags a fault on
 * channels 0 to 6 and tests decoded results for finite values. It also sorts each record into the
 * counts the summary reports; these depend on the order of add calls, since start-up ends at the
 * first answered record.
 */
#include "replay_checks.hpp"

#include <cmath>
#include <cstring>

namespace tavrix::tool {

namespace {

// The calibration record's layout: per sensor an offset vector and a
// row-major 3x3 matrix of little-endian floats; of the gyro matrix only the
// diagonal is read.
struct cal_values {
    const char* name;
    std::size_t offset;
    int count;
    int stride;  // in floats
};

// Element i sits at offset + 4 * i * stride bytes, so the gyro diagonal reads bytes 300, 316 and
// 332, the last ending at byte 336.
constexpr cal_values CAL_VALUES[] = {
    {"magnetometer offset", 32, 3, 1},   {"magnetometer matrix", 44, 9, 1}, {"accelerometer offset", 160, 3, 1},
    {"accelerometer matrix", 172, 9, 1}, {"gyro offset", 288, 3, 1},        {"gyro matrix diagonal", 300, 3, 4},
};

constexpr std::uint8_t FORMAT_MASK = 0x3F;
constexpr unsigned FORMAT1_FAULT_CODE = 16383;
// Channel 7 (accelerometer z) never makes a record bad.
constexpr unsigned BAD_CHANNELS = 0x7F;

}  // namespace

std::vector<std::string> non_finite_calibration_values(const std::uint8_t* cal) {
    std::vector<std::string> names;
    for (const cal_values& values : CAL_VALUES) {
        for (int i = 0; i < values.count; ++i) {
            float value = 0;
            std::memcpy(&value, cal + values.offset + 4 * std::size_t(i * values.stride), sizeof value);
            if (!std::isfinite(value)) {
                names.push_back(std::string(values.name) + " element " + std::to_string(i));
            }
        }
    }
    return names;
}

// Format 0 takes channel 0 from bit 6 of byte 2 and channels 1..7 from the low seven bits of byte
// 3. Format 1 holds a 14-bit value per channel c in bytes 3+2c and 4+2c, seven bits each, and the
// fault code marks that channel. Any other format has no fault.
bool record_has_fault(const std::uint8_t* raw) {
    const unsigned format = raw[0] & FORMAT_MASK;
    unsigned faults = 0;
    if (format == 0) {
        faults = (raw[3] & 0x7Fu) * 2u + ((raw[2] >> 6) & 1u);
    } else if (format == 1) {
        for (unsigned channel = 0; channel < 8; ++channel) {
            const unsigned low = 3 + 2 * channel;
            if ((raw[low + 1] & 0x7Fu) * 128u + (raw[low] & 0x7Fu) == FORMAT1_FAULT_CODE) {
                faults |= 1u << channel;
            }
        }
    }
    return (faults & BAD_CHANNELS) != 0;
}

bool result_is_finite(const decoded_result& result) {
    for (int i = 0; i < result.count; ++i) {
        if (!std::isfinite(result.values[i])) {
            return false;
        }
    }
    return true;
}

// Until the first answered record, every unanswered record is start-up, whatever its bytes. After
// that, a fault is checked before a still counter, and a record lands in at most one of the three.
void replay_counts::add(const std::uint8_t* raw, bool counter_moved, bool answered, bool finite) {
    ++read;
    if (results == 0 && !answered) {
        ++start_up;
    } else if (record_has_fault(raw)) {
        ++dropped_bad;
    } else if (!counter_moved) {
        ++dropped_counter;
    }
    if (answered) {
        ++results;
        non_finite_results += finite ? 0 : 1;
    }
}

std::string replay_counts::summary() const {
    std::string text = std::to_string(read) + " records read, " + std::to_string(dropped_bad) + " dropped as bad, " +
                       std::to_string(dropped_counter) + " dropped for the counter, " + std::to_string(results) +
                       " results written (" + std::to_string(start_up) + " records before the first)";
    if (non_finite_results > 0) {
        text += "; " + std::to_string(non_finite_results) + " results are not finite";
    }
    return text;
}

}  // namespace tavrix::tool
