#include "support/records.hpp"

#include <cmath>
#include <cstring>

#include "api/update_cycle.hpp"

namespace tavrix::test {

namespace {

constexpr double VOLTS_PER_STEP = 5.0 / 16384.0;

void put_channel(raw_bytes& bytes, int low_byte, std::uint16_t n) {
    bytes[static_cast<std::size_t>(low_byte)] = static_cast<std::uint8_t>(n & 0x7F);
    bytes[static_cast<std::size_t>(low_byte + 1)] = static_cast<std::uint8_t>((n >> 7) & 0x7F);
}

void put_floats(cal_bytes& bytes, std::size_t offset, const float* values, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[offset + 4 * static_cast<std::size_t>(i) + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
    }
}

}  // namespace

std::uint16_t volts_code(double volts, bool is_signed) {
    double steps = std::nearbyint(volts / VOLTS_PER_STEP);
    const double low = is_signed ? -8192.0 : 0.0;
    const double high = is_signed ? 8191.0 : 16383.0;
    steps = steps < low ? low : (steps > high ? high : steps);
    const long code = static_cast<long>(steps);
    return static_cast<std::uint16_t>(code < 0 ? code + 16384 : code);
}

channel_codes codes_for_volts(const std::array<double, 8>& volts, int format) {
    channel_codes n{};
    for (std::size_t i = 0; i < n.size(); ++i) {
        n[i] = volts_code(volts[i], format == 0 || i < 3);
    }
    return n;
}

channel_codes level_codes() { return codes_for_volts({0.2, 0.0, 0.3, 0.0, 0.0, 0.0, 0.0, 1.0}, 0); }

raw_bytes format0_record(std::uint8_t counter, const channel_codes& n, std::uint8_t faults) {
    raw_bytes bytes{};
    bytes[0] = static_cast<std::uint8_t>((counter & 1u) << 6);
    bytes[1] = static_cast<std::uint8_t>(counter >> 1);
    bytes[2] = static_cast<std::uint8_t>((faults & 1u) << 6);
    bytes[3] = static_cast<std::uint8_t>(faults >> 1);
    for (int i = 0; i < 8; ++i) {
        put_channel(bytes, 4 + 2 * i, n[static_cast<std::size_t>(i)]);
    }
    return bytes;
}

raw_bytes format1_record(std::uint8_t counter, const channel_codes& n) {
    raw_bytes bytes{};
    bytes[0] = 1;
    bytes[1] = counter;
    for (int i = 0; i < 8; ++i) {
        put_channel(bytes, 3 + 2 * i, n[static_cast<std::size_t>(i)]);
    }
    return bytes;
}

mat3 identity_mat3() { return mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

calibration_values identity_calibration(float gyro_scale) {
    calibration_values cal;
    cal.mag_matrix = identity_mat3();
    cal.accel_matrix = identity_mat3();
    cal.gyro_matrix = mat3{{gyro_scale, 0, 0, 0, gyro_scale, 0, 0, 0, gyro_scale}};
    return cal;
}

cal_bytes calibration_record(const calibration_values& cal, std::uint8_t filler) {
    cal_bytes bytes;
    bytes.fill(filler);
    bytes[cal_layout::MARKER] = static_cast<std::uint8_t>(cal.marker & 0xFF);
    bytes[cal_layout::MARKER + 1] = static_cast<std::uint8_t>(cal.marker >> 8);
    put_floats(bytes, cal_layout::MAG_OFFSET, cal.mag_offset.v, 3);
    put_floats(bytes, cal_layout::MAG_MATRIX, cal.mag_matrix.m, 9);
    put_floats(bytes, cal_layout::ACCEL_OFFSET, cal.accel_offset.v, 3);
    put_floats(bytes, cal_layout::ACCEL_MATRIX, cal.accel_matrix.m, 9);
    put_floats(bytes, cal_layout::GYRO_OFFSET, cal.gyro_offset.v, 3);
    put_floats(bytes, cal_layout::GYRO_MATRIX, cal.gyro_matrix.m, 9);
    return bytes;
}

unit_config config_block(std::uint8_t flags, std::uint8_t output_mode, std::uint8_t smoothing_level,
                         std::array<std::int16_t, 3> reference_angles,
                         std::array<std::int16_t, 3> alignment_angles) {
    unit_config config{};
    config.flags = flags;
    config.output_mode = output_mode;
    config.smoothing_level = smoothing_level;
    for (std::size_t i = 0; i < 3; ++i) {
        config.reference_angles[i] = reference_angles[i];
        config.alignment_angles[i] = alignment_angles[i];
    }
    return config;
}

std::uint8_t start_unit(library_state& lib, int unit, const calibration_values& cal, const channel_codes& n,
                        std::uint8_t first_counter) {
    const cal_bytes record = calibration_record(cal);
    library_caldata(lib, unit, record.data());
    std::uint8_t counter = first_counter;
    result_bytes result{};
    for (int i = 0; i < START_RECORDS; ++i) {
        counter = static_cast<std::uint8_t>(first_counter + i);
        const raw_bytes raw = format0_record(counter, n);
        library_compute(lib, unit, raw.data(), result.data());
    }
    return counter;
}

}  // namespace tavrix::test
