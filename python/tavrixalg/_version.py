# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""The project's version; the wheel's build checks it against CMakeLists.txt."""

__version__ = "1.0.2"
