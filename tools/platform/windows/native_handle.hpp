// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The platform layer keeps Windows handles as integers in its portable
// headers; this turns one back.
#pragma once

#include <windows.h>
#include <cstdint>

namespace tavrix::platform::detail {

inline HANDLE native_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace tavrix::platform::detail
