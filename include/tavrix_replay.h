/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * TavrixAlg replay: a whole recording through the classic chain or the Kalman
 * estimator (live or forward and backward), in one call, with the rows
 * `tavrix replay` writes as CSV written into the caller's memory instead. The
 * Python binding's arrays come from here. The same code as the tool runs the
 * records, checks the input and counts the summary; settings are the tool's
 * options by name.
 *
 * A library of its own (libtavrixalg_replay) beside the classic one, which
 * keeps its six exports. Calls may run at once from several threads: each
 * works on its own state. Memory is the caller's rows plus a fixed amount.
 */
#ifndef TAVRIX_REPLAY_H
#define TAVRIX_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TAVRIX_REPLAY_BUILDING)
#  define TAVRIX_REPLAY_API __attribute__((visibility("default")))
#else
#  define TAVRIX_REPLAY_API
#endif

/* Answers, as the tool's exit codes. */
#define TAVRIX_REPLAY_OK 0
#define TAVRIX_REPLAY_FAILED 1      /* the input cannot be replayed: the message says why */
#define TAVRIX_REPLAY_BAD_SETTING 2 /* an option the tool would refuse as usage */

#define TAVRIX_REPLAY_COLUMNS_SIZE 256
#define TAVRIX_REPLAY_SUMMARY_SIZE 512

/* A recording (20-byte raw records) and a 336-byte calibration record, each as
 * a file or as bytes in memory, and replay's options. */
typedef struct tavrix_replay_input {
    const char* recording_path; /* a file; NULL for the bytes below */
    const uint8_t* recording;
    uint64_t recording_size;
    const char* calibration_path; /* a file; NULL for the bytes below; both NULL: none */
    const uint8_t* calibration;
    uint64_t calibration_size;
    /* The tool's option names without dashes ("output-mode", "no-zero-at-start",
     * "estimator", "offline", "mag-lag", ...) and their values, "" for a flag. */
    const char* const* option_names;
    const char* const* option_values;
    int32_t option_count;
} tavrix_replay_input;

/* What a replay of the input will write: one row per record. */
typedef struct tavrix_replay_plan {
    uint64_t rows;
    char columns[TAVRIX_REPLAY_COLUMNS_SIZE]; /* the CSV header's names, comma-separated */
} tavrix_replay_plan;

/* Where the rows go: row i at base + i * stride, each field at its offset
 * (-1: not written). index int64, time_s double, answer int8, the result's
 * values as consecutive doubles in the CSV's units (NaN while answer is 0),
 * uncertainty_deg double (NaN without one). */
typedef struct tavrix_replay_rows {
    void* base;
    uint64_t capacity;
    uint64_t stride;
    int64_t index_offset;
    int64_t time_offset;
    int64_t answer_offset;
    int64_t values_offset;
    int64_t uncertainty_offset;
} tavrix_replay_rows;

/* replay's summary: the counts, the Kalman estimator's restarts (forward and
 * backward for an offline run), and the line the tool ends with. */
typedef struct tavrix_replay_summary {
    uint64_t read;
    uint64_t results;
    uint64_t start_up;
    uint64_t dropped_bad;
    uint64_t dropped_counter;
    uint64_t non_finite_results;
    int64_t forward_restarts;
    int64_t backward_restarts;
    char text[TAVRIX_REPLAY_SUMMARY_SIZE];
} tavrix_replay_summary;

/* The records' raw channels, one entry per record: row i of each array. */
typedef struct tavrix_decoded_records {
    float* volts;      /* 8 per record, in channel order; NaN for a record of neither format */
    uint8_t* counters; /* the sample counter */
    int8_t* formats;   /* 0, 1, or -1 for neither */
    uint8_t* faults;   /* the channel fault bits */
    uint8_t* verdicts; /* TAVRIX_RECORD_... */
    uint64_t capacity;
} tavrix_decoded_records;

/* What replay's checks make of a record. */
#define TAVRIX_RECORD_GOOD 0
#define TAVRIX_RECORD_FAULT 1          /* a fault on a channel the library uses: dropped */
#define TAVRIX_RECORD_COUNTER_STILL 2  /* its counter equals the record before it: dropped once running */
#define TAVRIX_RECORD_UNKNOWN_FORMAT 3 /* neither format: nothing decoded */

/* Checks the options, the calibration (when given) and the recording's size,
 * and says how many rows and which columns a replay writes. The message
 * (NUL-terminated, cut to message_size) says what is wrong. */
TAVRIX_REPLAY_API int tavrix_replay_plan_rows(const tavrix_replay_input* input, tavrix_replay_plan* plan, char* message,
                                              size_t message_size);

/* Replays the input into `rows` (capacity at least the plan's rows) and fills
 * `summary`. A calibration with values that are not finite is warned about on
 * standard error, as the tool does; non-finite results and the Kalman
 * estimator's restarts are counted in the summary. */
TAVRIX_REPLAY_API int tavrix_replay_run(const tavrix_replay_input* input, const tavrix_replay_rows* rows,
                                        tavrix_replay_summary* summary, char* message, size_t message_size);

/* Decodes every record of the input's recording (the calibration and options
 * are not used) into `out`; `count` gets the records decoded. */
TAVRIX_REPLAY_API int tavrix_replay_decode(const tavrix_replay_input* input, tavrix_decoded_records* out,
                                           uint64_t* count, char* message, size_t message_size);

#ifdef __cplusplus
}
#endif

#endif
