// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

#pragma once

namespace tavrix::bench {

void register_pass_benchmarks();
void register_floor_benchmarks();

}  // namespace tavrix::bench
