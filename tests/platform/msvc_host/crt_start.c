/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/* The program's entry point where the Visual C++ runtime's start-up object
 * would be: main with no arguments, then msvcrt's exit, which flushes stdio.
 * _fltused is the symbol the compiler references when floating point is used
 * and that the runtime's libraries define. */
#include <stdlib.h>

int main(int argc, char **argv);

int _fltused = 0x9875;

void __cdecl mainCRTStartup(void) {
    static char program[] = "host";
    static char *argv[] = {program, 0};
    exit(main(1, argv));
}
