/* SPDX-FileCopyrightText: The TavrixAlg developers */
/* SPDX-License-Identifier: MIT */

/*
 * pe_loader: a 32-bit Windows DLL run inside an i386 Linux process (see
 * pe_loader.h). Built only for i386 Linux; the DLL's code runs natively there
 * (or under qemu-i386), so what runs is exactly what a Windows host loads.
 */
#define _GNU_SOURCE
#include "pe_loader.h"

#include <asm/ldt.h>
#include <errno.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define PAGE_EXECUTE_READWRITE 0x40

/* Calling conventions of what the DLL calls: the kernel's functions pop their
 * own arguments; none may rely on the caller's stack alignment. */
#define WINAPI __attribute__((stdcall, force_align_arg_pointer))
#define CRTAPI __attribute__((cdecl, force_align_arg_pointer))

struct pe_image {
    unsigned char *base;
    uint32_t size;
    uint32_t entry_rva;
    uint32_t export_rva, export_size;
    uint32_t tls_rva;
};

/* The loaded image, for the kernel stand-ins that ask about it. */
static struct pe_image *loaded;

static void die(const char *what, ...) {
    va_list args;
    va_start(args, what);
    fprintf(stderr, "pe_loader: ");
    vfprintf(stderr, what, args);
    fprintf(stderr, "\n");
    va_end(args);
    exit(2);
}

static uint16_t u16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
static uint32_t u32(const unsigned char *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* A pointer to rva..rva+length inside the image, or a clear failure. */
static unsigned char *at(const struct pe_image *image, uint32_t rva, uint32_t length, const char *what) {
    if (rva > image->size || length > image->size - rva)
        die("%s at RVA 0x%x (+%u) lies outside the image of 0x%x bytes", what, rva, length, image->size);
    return image->base + rva;
}

/* ---- Stand-ins for the kernel's functions ---- */

static void WINAPI critical_section_noop(void *section) { (void)section; }
static int WINAPI free_library(void *module) {
    (void)module;
    return 1;
}
static uint32_t WINAPI get_last_error(void) { return 0; }
static void *WINAPI get_module_handle(const char *name) {
    /* Only the DLL itself is "loaded"; the runtime asks for others (an unwinder
     * DLL) and falls back to its own code when they are absent. */
    return name == NULL ? loaded->base : NULL;
}
static void *WINAPI get_proc_address(void *module, const char *name) {
    (void)module;
    (void)name;
    return NULL;
}
static void *WINAPI load_library(const char *name) {
    (void)name;
    return NULL;
}
static void WINAPI sleep_ms(uint32_t ms) { (void)ms; }
static void *WINAPI tls_get_value(uint32_t index) {
    (void)index;
    return NULL;
}
static int WINAPI virtual_protect(void *address, uint32_t size, uint32_t protect, uint32_t *old) {
    (void)address;
    (void)size;
    (void)protect;
    *old = PAGE_EXECUTE_READWRITE; /* the whole image is mapped writable and executable */
    return 1;
}
static uint32_t WINAPI virtual_query(const void *address, uint32_t *info, uint32_t length) {
    /* MEMORY_BASIC_INFORMATION: one committed region, the whole image. */
    uint32_t base = (uint32_t)(uintptr_t)loaded->base;
    uint32_t page = (uint32_t)(uintptr_t)address & ~0xFFFu;
    if (length < 28 || page < base || page >= base + loaded->size) return 0;
    info[0] = page;
    info[1] = base;
    info[2] = PAGE_EXECUTE_READWRITE;
    info[3] = base + loaded->size - page;
    info[4] = 0x1000; /* MEM_COMMIT */
    info[5] = PAGE_EXECUTE_READWRITE;
    info[6] = 0x1000000; /* MEM_IMAGE */
    return 28;
}

/* ---- Stand-ins for the C runtime's functions ---- */

/* The runtime's stdin, stdout and stderr: an array of 32-byte records whose
 * addresses the DLL passes back to fwrite and vfprintf. */
static unsigned char iob[3][32];

static FILE *stream_of(const void *file) {
    if (file == iob[1]) return stdout;
    if (file == iob[2]) return stderr;
    die("the DLL wrote to a stream other than stdout or stderr (%p)", file);
    return NULL;
}

static void CRTAPI set_user_math_error(void *handler) { (void)handler; }
static void CRTAPI amsg_exit(int code) { die("the DLL's runtime stopped with message %d", code); }
static int *CRTAPI errno_location(void) { return &errno; }
static void CRTAPI initterm(void (**first)(void), void (**last)(void)) {
    for (; first < last; first++)
        if (*first != NULL) (*first)();
}
static void CRTAPI lock_noop(int which) { (void)which; }
static void CRTAPI abort_now(void) { die("the DLL called abort"); }
static void *CRTAPI calloc_c(size_t n, size_t size) { return calloc(n, size); }
static void CRTAPI free_c(void *p) { free(p); }
static void *CRTAPI malloc_c(size_t size) { return malloc(size); }
static void *CRTAPI realloc_c(void *p, size_t size) { return realloc(p, size); }
static size_t CRTAPI strlen_c(const char *s) { return strlen(s); }
static int CRTAPI strncmp_c(const char *a, const char *b, size_t n) { return strncmp(a, b, n); }
static void *CRTAPI memcpy_c(void *to, const void *from, size_t n) { return memcpy(to, from, n); }
static void *CRTAPI memmove_c(void *to, const void *from, size_t n) { return memmove(to, from, n); }
static void *CRTAPI memset_c(void *to, int c, size_t n) { return memset(to, c, n); }
static int CRTAPI memcmp_c(const void *a, const void *b, size_t n) { return memcmp(a, b, n); }
static size_t CRTAPI fwrite_c(const void *p, size_t size, size_t n, void *file) {
    return fwrite(p, size, n, stream_of(file));
}
/* The 32-bit runtimes pass a va_list the same way: a pointer to the arguments. */
static int CRTAPI vfprintf_c(void *file, const char *format, va_list args) {
    return vfprintf(stream_of(file), format, args);
}

/* No maths functions: the DLLs carry their own, and a DLL that imports one
 * again fails to load here, naming it. */
struct stand_in {
    const char *dll;
    const char *name;
    void *address;
};

#define S(dll, name, fn) \
  { dll, name, (void *)(fn) }
static const struct stand_in STAND_INS[] = {
    S("kernel32.dll", "DeleteCriticalSection", critical_section_noop),
    S("kernel32.dll", "EnterCriticalSection", critical_section_noop),
    S("kernel32.dll", "InitializeCriticalSection", critical_section_noop),
    S("kernel32.dll", "LeaveCriticalSection", critical_section_noop),
    S("kernel32.dll", "FreeLibrary", free_library),
    S("kernel32.dll", "GetLastError", get_last_error),
    S("kernel32.dll", "GetModuleHandleA", get_module_handle),
    S("kernel32.dll", "GetProcAddress", get_proc_address),
    S("kernel32.dll", "LoadLibraryA", load_library),
    S("kernel32.dll", "Sleep", sleep_ms),
    S("kernel32.dll", "TlsGetValue", tls_get_value),
    S("kernel32.dll", "VirtualProtect", virtual_protect),
    S("kernel32.dll", "VirtualQuery", virtual_query),
    S("msvcrt.dll", "__setusermatherr", set_user_math_error),
    S("msvcrt.dll", "_amsg_exit", amsg_exit),
    S("msvcrt.dll", "_errno", errno_location),
    S("msvcrt.dll", "_initterm", initterm),
    S("msvcrt.dll", "_iob", iob),
    S("msvcrt.dll", "_lock", lock_noop),
    S("msvcrt.dll", "_unlock", lock_noop),
    S("msvcrt.dll", "abort", abort_now),
    S("msvcrt.dll", "calloc", calloc_c),
    S("msvcrt.dll", "free", free_c),
    S("msvcrt.dll", "malloc", malloc_c),
    S("msvcrt.dll", "realloc", realloc_c),
    S("msvcrt.dll", "strlen", strlen_c),
    S("msvcrt.dll", "strncmp", strncmp_c),
    S("msvcrt.dll", "memcpy", memcpy_c),
    S("msvcrt.dll", "memmove", memmove_c),
    S("msvcrt.dll", "memset", memset_c),
    S("msvcrt.dll", "memcmp", memcmp_c),
    S("msvcrt.dll", "fwrite", fwrite_c),
    S("msvcrt.dll", "vfprintf", vfprintf_c),
};
#undef S

static void *stand_in_for(const char *dll, const char *name) {
    size_t i;
    for (i = 0; i < sizeof STAND_INS / sizeof STAND_INS[0]; i++)
        if (strcasecmp(STAND_INS[i].dll, dll) == 0 && strcmp(STAND_INS[i].name, name) == 0) return STAND_INS[i].address;
    return NULL;
}

/* ---- The thread block behind %fs ---- */

/* The runtime's start-up reads its thread block through %fs (the block's own
 * address at 0x18, the stack base at 4, TLS slots at 0x2c). An LDT entry gives
 * %fs a block of our own; Linux on i386 keeps its thread data behind %gs. */
static void set_up_thread_block(void) {
    static uint32_t block[1024] __attribute__((aligned(4096)));
    static void *tls_slots[64];
    struct user_desc entry;
    int stack_marker;
    uint16_t selector;

    block[0] = 0xFFFFFFFFu;                                    /* no exception handlers */
    block[1] = (uint32_t)(uintptr_t)&stack_marker + 0x10000u;  /* stack base (above) */
    block[2] = (uint32_t)(uintptr_t)&stack_marker - 0x100000u; /* stack limit (below) */
    block[0x18 / 4] = (uint32_t)(uintptr_t)block;              /* the block's own address */
    block[0x2c / 4] = (uint32_t)(uintptr_t)tls_slots;

    memset(&entry, 0, sizeof entry);
    entry.entry_number = 0;
    entry.base_addr = (unsigned int)(uintptr_t)block;
    entry.limit = sizeof block - 1;
    entry.seg_32bit = 1;
    entry.useable = 1;
    if (syscall(SYS_modify_ldt, 1, &entry, sizeof entry) != 0) die("modify_ldt failed: %s", strerror(errno));
    selector = (uint16_t)(entry.entry_number << 3 | 4 | 3); /* LDT, ring 3 */
    __asm__ volatile("movw %0, %%fs" : : "r"(selector));
}

/* ---- Loading ---- */

static unsigned char *read_file(const char *path, size_t *length) {
    FILE *f = fopen(path, "rb");
    unsigned char *data;
    long size;
    if (f == NULL) die("cannot open %s: %s", path, strerror(errno));
    if (fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) die("cannot read %s", path);
    data = malloc((size_t)size + 1);
    if (data == NULL || fread(data, 1, (size_t)size, f) != (size_t)size) die("cannot read %s", path);
    fclose(f);
    *length = (size_t)size;
    return data;
}

static void apply_relocations(struct pe_image *image, uint32_t rva, uint32_t size, uint32_t delta) {
    uint32_t offset = 0;
    while (offset + 8 <= size) {
        const unsigned char *block = at(image, rva + offset, 8, "relocation block");
        uint32_t page = u32(block), block_size = u32(block + 4), i;
        if (block_size < 8 || block_size > size - offset)
            die("relocation block at RVA 0x%x has a bad size %u", rva + offset, block_size);
        for (i = 8; i + 2 <= block_size; i += 2) {
            uint16_t entry = u16(block + i);
            unsigned type = entry >> 12;
            if (type == 0) /* padding */
                continue;
            if (type != 3) /* 32-bit absolute address */
                die("relocation type %u at RVA 0x%x is not one a 32-bit image uses", type, page + (entry & 0xFFF));
            unsigned char *target = at(image, page + (entry & 0xFFFu), 4, "relocated word");
            uint32_t value = u32(target) + delta;
            memcpy(target, &value, 4);
        }
        offset += block_size;
    }
}

static void bind_imports(struct pe_image *image, uint32_t rva) {
    for (;; rva += 20) {
        const unsigned char *descriptor = at(image, rva, 20, "import descriptor");
        uint32_t names_rva = u32(descriptor), dll_rva = u32(descriptor + 12), slots_rva = u32(descriptor + 16);
        const char *dll;
        uint32_t i;
        if (dll_rva == 0 && slots_rva == 0) return;
        dll = (const char *)at(image, dll_rva, 1, "imported DLL name");
        if (names_rva == 0) names_rva = slots_rva;
        for (i = 0;; i++) {
            uint32_t thunk = u32(at(image, names_rva + 4 * i, 4, "import name entry"));
            const char *name;
            void *address;
            if (thunk == 0) break;
            if (thunk & 0x80000000u)
                die("%s is imported by ordinal %u; only imports by name have stand-ins", dll, thunk & 0xFFFFu);
            name = (const char *)at(image, thunk + 2, 1, "import name");
            address = stand_in_for(dll, name);
            if (address == NULL) die("the DLL imports %s from %s, which has no stand-in here", name, dll);
            uint32_t value = (uint32_t)(uintptr_t)address;
            memcpy(at(image, slots_rva + 4 * i, 4, "import address slot"), &value, 4);
        }
    }
}

typedef void(__attribute__((stdcall)) * tls_callback)(void *, uint32_t, void *);
typedef int(__attribute__((stdcall)) * dll_entry)(void *, uint32_t, void *);

static void run_tls_callbacks(struct pe_image *image, uint32_t reason) {
    const unsigned char *directory;
    uint32_t image_base = (uint32_t)(uintptr_t)image->base, callbacks, index_at;
    if (image->tls_rva == 0) return;
    directory = at(image, image->tls_rva, 24, "TLS directory");
    index_at = u32(directory + 8);
    callbacks = u32(directory + 12);
    if (index_at != 0 && reason == DLL_PROCESS_ATTACH) {
        uint32_t zero = 0;
        memcpy(at(image, index_at - image_base, 4, "TLS index"), &zero, 4);
    }
    if (callbacks == 0) return;
    for (;; callbacks += 4) {
        uint32_t callback = u32(at(image, callbacks - image_base, 4, "TLS callback list"));
        if (callback == 0) break;
        ((tls_callback)(uintptr_t)callback)(image->base, reason, NULL);
    }
}

struct pe_image *pe_load(const char *path) {
    size_t length;
    unsigned char *file = read_file(path, &length);
    const unsigned char *pe, *optional, *sections;
    struct pe_image *image;
    uint32_t header_offset, image_base, headers_size, delta;
    unsigned section_count, optional_size, i;

    if (length < 0x40 || file[0] != 'M' || file[1] != 'Z') die("%s is not a PE image (no MZ header)", path);
    header_offset = u32(file + 0x3c);
    if (header_offset > length - 24 || memcmp(file + header_offset, "PE\0\0", 4) != 0)
        die("%s: no PE signature at offset 0x%x", path, header_offset);
    pe = file + header_offset;
    if (u16(pe + 4) != 0x14c) die("%s is for machine 0x%x, not i386", path, u16(pe + 4));
    if (!(u16(pe + 22) & 0x2000)) die("%s is not a DLL", path);
    section_count = u16(pe + 6);
    optional_size = u16(pe + 20);
    optional = pe + 24;
    if (optional_size < 224 || u16(optional) != 0x10b) die("%s has no 32-bit optional header", path);
    sections = optional + optional_size;
    if ((size_t)(sections - file) + 40u * section_count > length)
        die("%s: the section table runs past the end of the file", path);

    image = calloc(1, sizeof *image);
    image_base = u32(optional + 28);
    image->size = u32(optional + 56);
    headers_size = u32(optional + 60);
    image->entry_rva = u32(optional + 16);
    image->export_rva = u32(optional + 96);
    image->export_size = u32(optional + 100);
    image->tls_rva = u32(optional + 96 + 9 * 8);
    if (headers_size > length || headers_size > image->size) die("%s: headers larger than the file or the image", path);

    /* Wherever the kernel puts it: the image must relocate, as under randomisation. */
    image->base = mmap(NULL, image->size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (image->base == MAP_FAILED) die("cannot map 0x%x bytes: %s", image->size, strerror(errno));
    memcpy(image->base, file, headers_size);
    for (i = 0; i < section_count; i++) {
        const unsigned char *s = sections + 40 * i;
        uint32_t virtual_size = u32(s + 8), rva = u32(s + 12), raw_size = u32(s + 16), raw_offset = u32(s + 20);
        uint32_t copied = raw_size < virtual_size || virtual_size == 0 ? raw_size : virtual_size;
        if (raw_offset > length || copied > length - raw_offset)
            die("%s: section %.8s runs past the end of the file", path, (const char *)s);
        if (copied > 0) memcpy(at(image, rva, copied, "section"), file + raw_offset, copied);
    }

    delta = (uint32_t)(uintptr_t)image->base - image_base;
    if (delta != 0) {
        if (u16(pe + 22) & 0x0001) die("%s has no relocations and cannot load at %p", path, (void *)image->base);
        apply_relocations(image, u32(optional + 96 + 5 * 8), u32(optional + 96 + 5 * 8 + 4), delta);
    }
    loaded = image;
    if (u32(optional + 96 + 8) != 0) bind_imports(image, u32(optional + 96 + 8));
    free(file);

    set_up_thread_block();
    run_tls_callbacks(image, DLL_PROCESS_ATTACH);
    if (image->entry_rva != 0) {
        dll_entry entry = (dll_entry)(uintptr_t)at(image, image->entry_rva, 1, "entry point");
        if (!entry(image->base, DLL_PROCESS_ATTACH, NULL)) die("%s: the entry point refused process attach", path);
    }
    return image;
}

void pe_unload(struct pe_image *image) {
    if (image->entry_rva != 0) {
        dll_entry entry = (dll_entry)(uintptr_t)(image->base + image->entry_rva);
        entry(image->base, DLL_PROCESS_DETACH, NULL);
    }
    run_tls_callbacks(image, DLL_PROCESS_DETACH);
}

/* ---- Exports ---- */

static const unsigned char *export_directory(const struct pe_image *image) {
    if (image->export_rva == 0) die("the DLL has no export table");
    return at(image, image->export_rva, 40, "export directory");
}

static void *export_address(const struct pe_image *image, uint32_t index) {
    const unsigned char *directory = export_directory(image);
    uint32_t rva;
    if (index >= u32(directory + 20)) return NULL;
    rva = u32(at(image, u32(directory + 28) + 4 * index, 4, "export address"));
    if (rva == 0) return NULL;
    if (rva >= image->export_rva && rva < image->export_rva + image->export_size)
        die("export %u is forwarded to another DLL", index + u32(directory + 16));
    return at(image, rva, 1, "exported function");
}

unsigned pe_export_name_count(const struct pe_image *image) { return u32(export_directory(image) + 24); }

const char *pe_export_name(const struct pe_image *image, unsigned i) {
    const unsigned char *directory = export_directory(image);
    return (const char *)at(image, u32(at(image, u32(directory + 32) + 4 * i, 4, "export name")), 1, "export name");
}

void *pe_export_by_name(const struct pe_image *image, const char *name) {
    const unsigned char *directory = export_directory(image);
    unsigned i, count = pe_export_name_count(image);
    for (i = 0; i < count; i++)
        if (strcmp(pe_export_name(image, i), name) == 0)
            return export_address(image, u16(at(image, u32(directory + 36) + 2 * i, 2, "export ordinal")));
    return NULL;
}

void *pe_export_by_ordinal(const struct pe_image *image, unsigned ordinal) {
    uint32_t first = u32(export_directory(image) + 16);
    return ordinal < first ? NULL : export_address(image, ordinal - first);
}

/* ---- Calls with a stack aligned to 4 bytes only, and what the callee left ---- */

/* What the call left behind, written by pe_call_raw: [0] the stack pointer at
 * the call, [1] the caller's frame, [2] the stack pointer after the return,
 * [3..6] ebx, esi, edi, ebp after the return, [7] eflags after the return. */
__attribute__((visibility("hidden"))) uint32_t pe_call_registers[8];

/* What ebx, esi, edi and ebp hold when the callee starts: a cdecl function
 * must hand them back unchanged. */
#define MARK_EBX 0xB0B0B0B1u
#define MARK_ESI 0x51515152u
#define MARK_EDI 0xD1D1D1D3u
#define MARK_EBP 0xEBEBEB04u
#define DIRECTION_FLAG 0x400u

int pe_call_raw(void *fn, const uint32_t *args, int count, uint32_t misalignment);

/* int pe_call_raw(void *fn, const uint32_t *args, int count, uint32_t misalignment)
 * The arguments are copied below a 16-byte boundary less the misalignment,
 * so the called code starts with a stack that a 16-byte assumption breaks.
 * The callee gets marks in the callee-saved registers, and the caller keeps
 * no state in any register across the call: after the return, the state is
 * found through the instruction pointer alone, the registers are recorded in
 * pe_call_registers and the caller's own are restored from its frame, so a
 * callee that pops its arguments or clobbers a register is seen, not masked. */
__asm__(
    ".text\n"
    ".globl pe_call_raw\n"
    ".hidden pe_call_raw\n"
    ".type pe_call_raw, @function\n"
    "pe_call_raw:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 12(%ebp), %esi\n" /* args */
    "  movl 16(%ebp), %ecx\n" /* count */
    "  movl 20(%ebp), %edx\n" /* misalignment */
    "  leal 0(,%ecx,4), %eax\n"
    "  movl %esp, %edi\n"
    "  subl %eax, %edi\n"
    "  subl $64, %edi\n"
    "  andl $-16, %edi\n"
    "  addl %edx, %edi\n" /* the stack pointer at the call */
    "  movl %edi, %esp\n"
    "  cld\n"
    "  rep movsl\n"
    "  call 1f\n"
    "1:\n"
    "  popl %ecx\n"
    "  leal pe_call_registers-1b(%ecx), %ecx\n"
    "  movl %esp, 0(%ecx)\n"
    "  movl %ebp, 4(%ecx)\n"
    "  movl 8(%ebp), %eax\n" /* fn */
    "  movl $0xB0B0B0B1, %ebx\n"
    "  movl $0x51515152, %esi\n"
    "  movl $0xD1D1D1D3, %edi\n"
    "  movl $0xEBEBEB04, %ebp\n"
    "  call *%eax\n"
    "  call 2f\n" /* edx: caller-saved, free once an int came back in eax */
    "2:\n"
    "  popl %edx\n"
    "  leal pe_call_registers-2b(%edx), %edx\n"
    "  movl %esp, 8(%edx)\n"
    "  movl %ebx, 12(%edx)\n"
    "  movl %esi, 16(%edx)\n"
    "  movl %edi, 20(%edx)\n"
    "  movl %ebp, 24(%edx)\n"
    "  pushfl\n"
    "  popl %ecx\n"
    "  movl %ecx, 28(%edx)\n"
    "  movl 4(%edx), %ebp\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n"
    ".size pe_call_raw, .-pe_call_raw\n");

int pe_call_cdecl(const char *name, void *fn, const uint32_t *args, int count, uint32_t misalignment) {
    static const struct {
        int index;
        uint32_t mark;
        const char *name;
    } saved[] = {{3, MARK_EBX, "ebx"}, {4, MARK_ESI, "esi"}, {5, MARK_EDI, "edi"}, {6, MARK_EBP, "ebp"}};
    const uint32_t *r = pe_call_registers;
    unsigned i;
    int rc = pe_call_raw(fn, args, count, misalignment);
    if (r[2] != r[0])
        die("%s returned with the stack pointer %+d bytes off: it removed its own arguments or left some "
            "(not cdecl)",
            name, (int)(r[2] - r[0]));
    for (i = 0; i < sizeof saved / sizeof saved[0]; i++)
        if (r[saved[i].index] != saved[i].mark)
            die("%s returned with %s changed (0x%08x, was 0x%08x): it must keep the callee-saved registers", name,
                saved[i].name, r[saved[i].index], saved[i].mark);
    if (r[7] & DIRECTION_FLAG) die("%s returned with the direction flag set", name);
    return rc;
}

int pe_call_cdecl_in_turn(const char *name, void *fn, const uint32_t *args, int count) {
    static uint32_t misalignment = 4;
    int rc = pe_call_cdecl(name, fn, args, count, misalignment);
    misalignment = misalignment == 12 ? 4 : misalignment + 4;
    return rc;
}
