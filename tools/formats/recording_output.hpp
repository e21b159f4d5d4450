// A simulated recording written to its three files, each through a temporary
// file renamed into place once complete, with progress on a terminal.
#pragma once

#include <string>

#include "sim/recording_files.hpp"

namespace tavrix::tool {

bool write_recording(const char* command, const sim::simulation_settings& settings, const sim::recording_paths& paths,
                     std::string& error);

}  // namespace tavrix::tool
