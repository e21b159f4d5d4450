/*
 * Turns each record's sample counter into a due time: counter steps add up from the first record,
 * and their total divided by RECORDS_PER_SECOND is added to the start.
 */
#include "input/record_pacer.hpp"

#include "input/record_framer.hpp"
#include "records/record_clock.hpp"

namespace tavrix::tool {

pace_clock::time_point record_pacer::due(const std::uint8_t* record) {
    const record_header header = read_header(record);
    // A header of no known format leaves steps_ and previous_counter_ alone, so that record is due
    // with the one before.
    if (header.format >= 0) {
        if (previous_counter_ >= 0) {
            steps_ += counter_step(previous_counter_, header.counter, counter_modulus(header.format));
        }
        previous_counter_ = header.counter;
    }
    first_ = false;
    const auto offset = std::chrono::duration<double>(double(steps_) / RECORDS_PER_SECOND);
    return start_ + std::chrono::duration_cast<pace_clock::duration>(offset);
}

}  // namespace tavrix::tool
