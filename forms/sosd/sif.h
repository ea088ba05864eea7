// The forms runtime's operating-system layer: memory, files and streams, temporary names, the
// module search path and module file images, configuration variables, user exits, host
// commands, message boxes and small formatting services. The engine reaches the system only
// through here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ic.h"

// ---- memory (every block zeroed; freeing none is allowed)

void *sif_calloc(size_t size);
void *sif_alloc(size_t size);
// The same block through the common context, so context-holding callers need not care how
// the engine's heap is reached.
void *sif_calloc_ctx(hicgc context, size_t size);
void *sif_realloc(void *block, size_t size);
void sif_free(void *block);

// ---- files and streams

struct sif_file {
    char name[513];
    FILE *stream;
};
FILE *sif_open_stream(const char *name, const char *mode);
int32_t sif_exists(const char *name);
int32_t sif_close_stream(FILE *stream);
int32_t sif_is_directory(const char *name);
long sif_file_size(FILE *stream);
int32_t sif_write_page(FILE *stream, const void *page);
int32_t sif_write_bytes(FILE *stream, const void *bytes, size_t count);
int32_t sif_rename(const char *from, const char *to);
int32_t sif_copy_file(const char *from, const char *to);
sif_file *sif_open_file(const char *name, int32_t kind);
long sif_write_blocks(sif_file *file, const void *data, size_t block_size, long number, long count,
                      int32_t positioned);
long sif_read_blocks(sif_file *file, void *data, size_t block_size, long number, long count, int32_t positioned);
int32_t sif_close_file(sif_file *file);
int32_t sif_delete_file(sif_file *file);

// A new temporary file, created exclusively (mode 0600) in TARVEX25_TMP, TMPDIR or /tmp: its
// descriptor with its name written into name, or -1.
int sif_create_temporary(char *name, size_t size, const char *prefix);

// ---- module files

enum : uint32_t { SIF_HEADER_SIZE = 4024, SIF_FILE_MARK = 6951, SIF_MAX_PIECES = 1000 };
enum : int32_t { SIF_FORM = 0, SIF_MENU = 1, SIF_LIBRARY = 2, SIF_TEXT = 4, SIF_CUSTOM = 5 };
enum : int32_t { SIF_SOURCE = 0, SIF_TEXT_FILE = 1, SIF_RUNTIME = 2, SIF_ERRORS = 3, SIF_SEARCHED_SOURCE = 6 };
// Loader statuses.
enum : int32_t { SIF_NO_NAME = 1, SIF_NO_MEMORY = 7, SIF_NOT_FOUND = 11, SIF_TOO_NEW = 12, SIF_TOO_OLD = 13,
                 SIF_WRONG_FILE = 31 };

// The header of a module file as numbers: mark, type, version, words 5 and 6, piece count - 1
// and the piece sizes.
struct sif_header {
    uint32_t word[6];
    uint32_t piece_size[SIF_MAX_PIECES];
};
uint32_t sif_header_size();
void sif_header_init(sif_header *header, uint32_t type, uint32_t version);
// Header words by number: 2 mark, 3 type, 4 version, 5, 6, 7 piece count - 1; 0 otherwise.
uint32_t sif_header_word(const sif_header *header, int32_t number);
// Sets words 5 to 7; other numbers are refused with 1.
int32_t sif_header_set_word(sif_header *header, int32_t number, uint32_t value);
void sif_header_set_piece_size(sif_header *header, uint32_t piece, uint32_t size);
// Writes exactly the 4024 header bytes, little-endian: 0, or 1 when fewer were written.
int32_t sif_header_write(const sif_header *header, FILE *stream);
// Reads the header from 4024 bytes.
void sif_header_read(sif_header *header, const unsigned char *bytes);

// A loaded module file image and its pieces (a piece of size 0 has no address).
struct sif_piece {
    const unsigned char *base;
    uint32_t size;
};
struct sif_image {
    sif_image *owner;
    void *view;
    size_t file_size;
    int32_t mapped;
    uint32_t piece_count;
    sif_piece *pieces;
};

const char *sif_extension(int32_t type, int32_t kind);
int32_t sif_uses_search_path(int32_t type, int32_t kind);
size_t sif_search_path(char *buffer, size_t size);
int32_t sif_find_file(hicgc context, const char *name, int32_t type, int32_t kind, char *path, size_t size,
                      FILE **stream);
int32_t sif_search_file(hicgc context, char *path, size_t size, const char *directory, const char *name,
                        int32_t type, int32_t kind, FILE **stream, int32_t compose_only, int32_t force_default,
                        int32_t open);
int32_t sif_library_kind(const char *name, int32_t kind);
// A view's platform window handle as unsigned decimal text (empty without a window): the
// text's length, the buffer always terminated.
struct ui_view;
size_t sif_window_handle_text(hicgc context, const struct ui_view *view, char *buffer, size_t size);
void sif_strip_extension(char *buffer, size_t size, const char *name);
int32_t sif_load_file_image(hicgc context, sif_image *owner, sif_image **image, int32_t type, const char *name,
                            const char *directory, char *path, uint32_t highest, uint32_t lowest,
                            uint32_t *version);
// Unloads the image and gives its owner back: 0.
int32_t sif_unmap_file(hicgc context, sif_image *image, sif_image **owner);
sif_image *sif_image_owner(const sif_image *image);

// ---- configuration

int32_t sif_session_flag();
// Application libraries: at most `room` upper-cased names into names (ended by none) and
// their count; 0 and a count of 0 when absent, too long or more names than room.
int32_t sif_application_libraries(hicgc context, char **names, int32_t room, int32_t *count);

// ---- user exits

uintptr_t sif_locate_user_exit(hicgc context, const char *name, size_t length);
void sif_unload_user_exits(hicgc context);
// The folder the product's user-exit libraries are loaded from.
const char *sif_user_exit_folder();

// ---- processes, messages, formatting

int32_t sif_host_command(const char *command, int32_t *show);
int32_t sif_run_and_wait(const char *command, int32_t show);
int32_t sif_run(const char *command);
void sif_message_box(const char *text);
void sif_warning_box(const char *text, ...);
void sif_print(FILE *stream, const char *format, ...);
void sif_vprint(FILE *stream, const char *format, va_list arguments);
size_t sif_format_number(double value, int32_t decimals, char *buffer, size_t size);

// The default font of MERROW45_DEFAULTFONT as a description (mask 0x100, 0x2 face, 0x4 size,
// 0x8 style, 0x10 weight); 0 when the variable gives one, 1 when it is absent.
struct sif_font {
    uint32_t mask;
    char face[64];
    int32_t size;
    int32_t style;
    int32_t weight;
};
int32_t sif_default_font(hicgc context, sif_font *font);

// The editor service of tools integration: edits a text with MERROW45_EDITOR (else $VISUAL,
// $EDITOR) on a private temporary file; 0 with a new text, 1 failure, 2 out of memory.
int32_t sif_edit_text(const char *text, size_t length, char **result, size_t *result_length);

// The catch-term scope: runs body(argument) so that, with catching on, a fatal signal ends
// the process with exit code 4 after the emergency shutdown; with catching off signals pass.
using sif_body = int32_t (*)(void *argument);
using sif_shutdown = void (*)(void *argument);
int32_t sif_guarded_run(int32_t catching, sif_body body, sif_shutdown shutdown, void *argument);
