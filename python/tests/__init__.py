# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT
