// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// A library instance with its units loaded: calibration and configuration in,
// raw records through, decoded results and the records' own clock out. replay
// and live both run their records through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/result_csv.hpp"
#include "formats/result_fields.hpp"
#include "session/estimator_choice.hpp"
#include "tavrixalg.h"

namespace tavrix {
struct library_state;
}

namespace tavrix::tool {

// Per unit: its configuration, the Kalman estimator when it was chosen over the
// classic chain, and the running count of counter steps.
struct session_unit {
    bool loaded = false;
    tavrix_unit_config config{};
    kalman_session_ptr kalman;
    std::size_t records = 0;
    long counter_steps = 0;
    int previous_counter = -1;
};

struct library_session {
    std::unique_ptr<library_state> lib;
    session_unit units[TAVRIX_MAX_UNITS];

    library_session();
    ~library_session();
    library_session(const library_session&) = delete;
    library_session& operator=(const library_session&) = delete;
};

// Loads a calibration file's bytes: exactly 336, read no further than one byte
// past them (non-finite values are warned about under `command`); false with
// `error` naming the file otherwise.
bool read_calibration(const char* command, const std::string& path, std::vector<std::uint8_t>& cal, std::string& error);
// The same checks for a record already in memory, named `name` in messages.
bool take_calibration(const char* command, const std::string& name, const std::uint8_t* bytes, std::size_t size,
                      std::vector<std::uint8_t>& cal, std::string& error);

// Loads `cal` into `unit`, warning about a wrong marker (the library loads the
// record all the same), and stores `config`; with the Kalman estimator, its
// records go to that estimator instead, which takes only the output mode of
// `config`. False with `error` when the library refuses the configuration.
bool load_unit(library_session& session, int unit, const std::vector<std::uint8_t>& cal,
               const tavrix_unit_config& config, estimator_kind estimator, const char* command,
               const std::string& cal_path, std::string& error);

// The next record of `unit` comes `steps` counter steps after the last one,
// whatever its counter says: the framing lost the stream and found it again
// with a counter that cannot tell.
void resync_clock(library_session& session, int unit, int steps);

// The records' own clock for one more record of `state`: sets the row's
// index, time_s and counter_moved.
void advance_clock(session_unit& state, const std::uint8_t* raw, session_result& out);

// Runs one 20-byte raw record through `unit`.
session_result process_record(library_session& session, int unit, const std::uint8_t* raw);

}  // namespace tavrix::tool
