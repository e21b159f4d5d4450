// The fuzz targets' reading of their input: bytes in order, zero past the
// end, and floats that are mostly the values a calibration record must
// survive (NaN, infinities, extremes) or near a plausible one.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tavrix {

class input_reader {
public:
    input_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Past the end of the input the bytes read as zero.
    void bytes(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = byte();
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

inline float read_float(input_reader& in) {
    constexpr float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 FLT_MAX,
                                 -FLT_MAX,
                                 1e30f,
                                 -1e-30f,
                                 std::numeric_limits<float>::denorm_min(),
                                 0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f};
    const std::uint8_t selector = in.byte();
    if (selector < 48) {
        return special[selector % 12];
    }
    if (selector < 96) {
        std::uint8_t raw[4];
        in.bytes(raw, 4);
        float value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }
    // Near a plausible calibration: small offsets, matrix elements near 0 or 1.
    return static_cast<float>(selector - 176) / 64.0f;
}

}  // namespace tavrix
