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

}  // namespace tavrix::platform
