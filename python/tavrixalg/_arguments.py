# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

"""Checks of the records a caller hands over, shared by both kinds of unit."""


def exact_bytes(data, size, what):
    """The bytes of a bytes-like object of exactly `size` bytes. An integer or
    text is not one (bytes(20) would quietly make 20 zero bytes, and a list of
    numbers would become bytes too). The length is checked on the view, before
    anything is copied, so a huge buffer costs nothing to refuse."""
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"{what} must be bytes-like (bytes, bytearray, memoryview), not {type(data).__name__}") from None
    with view:
        if view.nbytes != size:
            raise ValueError(f"{what} must be {size} bytes, not {view.nbytes}")
        return view.tobytes()
