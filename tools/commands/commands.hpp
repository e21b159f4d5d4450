// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The subcommands of the tavrix tool; each takes the arguments after its name
// and returns the process exit code.
#pragma once

#include <string>

#include "sim/recording_files.hpp"

namespace tavrix::tool {

int run_simulate(int argc, char** argv);
int run_replay(int argc, char** argv);
int run_eval(int argc, char** argv);
int run_plot(int argc, char** argv);
int run_demo(int argc, char** argv);
int run_live(int argc, char** argv);
int run_emulate(int argc, char** argv);
int run_calibrate(int argc, char** argv);
int run_record(int argc, char** argv);
int run_start(int argc, char** argv);

// A simulated recording written to its three files (simulate and demo).
bool write_simulated_recording(const char* command, const sim::simulation_settings& settings,
                               const sim::recording_paths& paths, std::string& error);

}  // namespace tavrix::tool
