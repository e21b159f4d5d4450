/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * pe_loader: maps a 32-bit Windows DLL into an i386 Linux process and runs
 * its own code, without Windows. The image is copied section by section to
 * wherever mmap puts it and relocated there (as a loader with address space
 * randomisation would), its imports are bound to small stand-ins of the few
 * C runtime and kernel functions it uses, a thread block is set up behind %fs
 * for the runtime's start-up code, and its TLS callbacks and entry point run
 * as on process attach. Exports are then found by name or by ordinal.
 *
 * Calls into the DLL go through pe_call_cdecl, which places the arguments on
 * a stack aligned to 4 bytes and never to 16, as 32-bit hosts built with
 * other compilers may call, and checks that the callee kept the cdecl rules.
 *
 * Every failure (a malformed image, an import without a stand-in, a missing
 * export) is reported on stderr with what was found and exits with 2.
 */
#ifndef TAVRIX_PE_LOADER_H
#define TAVRIX_PE_LOADER_H

#include <stdint.h>

struct pe_image;

/* Maps, relocates and binds the DLL at path and runs its start-up. */
struct pe_image *pe_load(const char *path);

/* The address of an export, by name or by ordinal; NULL if absent. */
void *pe_export_by_name(const struct pe_image *image, const char *name);
void *pe_export_by_ordinal(const struct pe_image *image, unsigned ordinal);

/* How many names the export table holds, and the one at index i. */
unsigned pe_export_name_count(const struct pe_image *image);
const char *pe_export_name(const struct pe_image *image, unsigned i);

/* Runs the entry point for process detach, as FreeLibrary would. */
void pe_unload(struct pe_image *image);

/* Calls fn(args[0], ..., args[count - 1]) as cdecl with the stack pointer
 * at the call 4, 8 or 12 bytes past a multiple of 16 (misalignment). After
 * the return the stack pointer must be where it was at the call (the caller
 * removes the arguments), ebx, esi, edi and ebp unchanged and the direction
 * flag clear; otherwise it reports which, naming the function, and exits 2. */
int pe_call_cdecl(const char *name, void *fn, const uint32_t *args, int count, uint32_t misalignment);

/* pe_call_cdecl with the stack 4, 8 or 12 bytes off a 16-byte boundary, in
 * turn from one call to the next, as hosts of other compilers may call. */
int pe_call_cdecl_in_turn(const char *name, void *fn, const uint32_t *args, int count);

/* A pointer as a 32-bit argument. */
#define PE_ARG(x) ((uint32_t)(uintptr_t)(x))

#endif
