#include "input/record_pacer.hpp"

#include "input/record_framer.hpp"

namespace tavrix::tool {

pace_clock::time_point record_pacer::due(const std::uint8_t* record) {
    const record_header header = read_header(record);
    if (header.format >= 0) {
        if (previous_counter_ >= 0) {
            const int modulus = header.format == 1 ? 128 : 256;
            steps_ += ((header.counter - previous_counter_) % modulus + modulus) % modulus;
        }
        previous_counter_ = header.counter;
    }
    first_ = false;
    const auto offset = std::chrono::duration<double>(double(steps_) / 160.0);
    return start_ + std::chrono::duration_cast<pace_clock::duration>(offset);
}

}  // namespace tavrix::tool
