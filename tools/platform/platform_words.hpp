// SPDX-FileCopyrightText: The TavrixAlg developers
// SPDX-License-Identifier: MIT

// The words help texts and messages use for what the two systems name
// differently: how a run is stopped, what a serial line is called, where
// scratch files go, how a unit is recentred from outside the page. A user
// follows what the text says, so a Windows user must never be told to send
// SIGUSR1 or to look in /dev. They are string literals, so that a help text
// stays one literal joined from its pieces.
#pragma once

#ifdef _WIN32

// live --help: what ends a run, and the end of standard input.
#  define TAVRIX_WORDS_LIVE_STOP                                                       \
    "Ctrl-C, Ctrl-Break or closing the window flush the outputs and exit 0; so does\n" \
    "the end of standard input, or of the reader of --out - when it is the only\n"     \
    "output.\n"
// live --help: after "A source that is missing or goes away is tried again
// every second (--once: exit 1)".
#  define TAVRIX_WORDS_LIVE_RETRY_END ".\n"
#  define TAVRIX_WORDS_LIVE_RECENTRE \
    "The page's \"zero here\" button refers opentrack and the page to the current pose.\n"
#  define TAVRIX_WORDS_LIST_PORTS "list the serial ports (the COM ports Device Manager shows) and exit"
#  define TAVRIX_WORDS_FOLLOWED_FILE "as it goes (20 ms at most) for a program that follows it"

// emulate --help and the command list.
#  define TAVRIX_WORDS_EMULATE_LINK                                                   \
    "Serves\n"                                                                        \
    "a TCP server on 127.0.0.1 (--tcp-listen, required here: a host reads it as it\n" \
    "reads a unit's TCP stream) and prints ADDR:PORT; then writes\n"
#  define TAVRIX_WORDS_STOPPED_BY "Ctrl-C or closing the window"
#  define TAVRIX_WORDS_TCP_LISTEN "serve on 127.0.0.1:PORT (required here; 0 picks a port)"
#  define TAVRIX_WORDS_EMULATE_SUMMARY "a sensor unit in software on a TCP port"

// calibrate --help: after "the run ends with".
#  define TAVRIX_WORDS_CALIBRATE_END                                                \
    "Ctrl-C or closing the window. Without\n"                                       \
    "--http the fit is made and written when the run ends, as for a recording (a\n" \
    "lost serial line or TCP peer is tried again every second).\n"

// record --help: after "It runs until".
#  define TAVRIX_WORDS_RECORD_STOP "Ctrl-C or closing the\nwindow, or the end of --input,\n"

// Where scratch files go.
#  define TAVRIX_WORDS_SCRATCH_FOLDER "%TEMP%"
#  define TAVRIX_WORDS_SCRATCH_FOLDER_NAMED "%TEMP% names another folder"

// plot: PNG through an outside converter that Windows does not bring along.
#  define TAVRIX_WORDS_PNG_NEEDS "needs rsvg-convert on the PATH;\nelse write .svg and open it in a browser"
#  define TAVRIX_WORDS_PNG_MISSING                                                    \
    "writing PNG needs rsvg-convert, which is not on the PATH; write --out NAME.svg " \
    "instead and open it in a browser, which shows and prints it as it is"

#else

#  define TAVRIX_WORDS_LIVE_STOP                                                   \
    "SIGINT, SIGTERM or SIGHUP flush the outputs and exit 0; so does the end of\n" \
    "standard input, or of the reader of --out - when it is the only output.\n"
#  define TAVRIX_WORDS_LIVE_RETRY_END                                                    \
    ";\n"                                                                                \
    "not a pseudo-terminal named by its number (/dev/pts/N): once it closes, its unit\n" \
    "ends, since the number goes to the next terminal opened on the machine.\n"
#  define TAVRIX_WORDS_LIVE_RECENTRE \
    "SIGUSR1 refers opentrack and the page to the current pose, as \"zero here\" does.\n"
#  define TAVRIX_WORDS_LIST_PORTS "list the serial ports (stable /dev/serial/by-id names first) and exit"
#  define TAVRIX_WORDS_FOLLOWED_FILE "as it goes (20 ms at most) so `tail -f` follows it"

#  define TAVRIX_WORDS_EMULATE_LINK                                                    \
    "Creates\n"                                                                        \
    "a pseudo-terminal and prints its path (a host opens it like a serial line), or\n" \
    "with --tcp-listen a TCP server on 127.0.0.1 and prints ADDR:PORT; then writes\n"
#  define TAVRIX_WORDS_STOPPED_BY "SIGINT or SIGTERM"
#  define TAVRIX_WORDS_TCP_LISTEN "serve on 127.0.0.1:PORT instead of a pseudo-terminal (0 picks a port)"
#  define TAVRIX_WORDS_EMULATE_SUMMARY "a sensor unit in software on a pseudo-terminal or TCP port"

#  define TAVRIX_WORDS_CALIBRATE_END                                                    \
    "SIGINT or SIGTERM. Without --http\n"                                               \
    "the fit is made and written when the run ends, as for a recording, or when a\n"    \
    "pseudo-terminal named by its number (/dev/pts/N) closes: its number goes to the\n" \
    "next terminal opened, so it is never opened again (a lost serial line or TCP\n"    \
    "peer is tried again every second).\n"

#  define TAVRIX_WORDS_RECORD_STOP "SIGINT or SIGTERM, or the end of --input,\n"

#  define TAVRIX_WORDS_SCRATCH_FOLDER "TMPDIR (or /tmp)"
#  define TAVRIX_WORDS_SCRATCH_FOLDER_NAMED "TMPDIR names another folder"

#  define TAVRIX_WORDS_PNG_NEEDS "needs rsvg-convert,\nDebian package librsvg2-bin"
#  define TAVRIX_WORDS_PNG_MISSING \
    "writing PNG needs rsvg-convert (Debian package librsvg2-bin); install it or write .svg"

#endif
