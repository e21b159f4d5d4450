// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// Standard input, output and error the tool was started without (closed by
// its caller, as with `<&-`) are held open on stand-ins, so that no file the
// tool opens later takes their numbers and is read or written in their place.
#pragma once

namespace tavrix::platform {

// Call first, before anything opens a file. A closed standard input reads as
// empty and is refused by name; a closed standard output fails every write.
void hold_standard_streams();

bool standard_input_closed();
bool standard_output_closed();

// A reader that went away (SIGPIPE) or a file-size limit (SIGXFSZ) fails the
// write with EPIPE or EFBIG, which the command reports and cleans up after,
// instead of killing the process silently with a half-written temporary file
// left behind. Programs the tool starts get the default actions back.
void report_write_signals_as_errors();

}  // namespace tavrix::platform
