// The translation-data library stand-in: a data file of entries, each the strings of one
// module and version that a translator must see, as nested items; kept as gettext PO text so
// that the ordinary gettext tools read, check, merge and translate it.
//
// The file: the PO header's fields carry the entries' headers ("X-Entry-N: ..."); each string
// item is one message whose msgctxt is "N/resource number/group codes/code/item index", its
// msgid the text, its item attributes extracted comments ("#. CRN window"); msgstr holds the
// translation of the file's language (its "Language" header field), empty until translated.
//
// Every call answers 0 on success and 1 on failure.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mrv_handle mrv_handle;

// The 136-byte entry header, field by field (texts end with a zero byte).
typedef struct mrv_entry_header {
    int32_t id;
    char type[4];
    char module[31];
    char version[21];
    char file[32];
    char language[4];
    char charset[31];
    char date[9];
} mrv_entry_header;

// An item: kind 1 a group (data: its code of at most three characters), kind 2 a string
// (data: an mrv_string_item).
typedef struct mrv_item {
    int16_t kind;
    const void *data;
} mrv_item;

typedef struct mrv_string_item {
    const char *code;
    const char *marker;
    void *scratch;
    int32_t resource;
    int32_t index;
    int32_t reserved;
    const char *text;
    int32_t length;
    int32_t charset;
} mrv_string_item;

// An attribute of the open item: a 4-byte code ("CRN") and its text.
typedef struct mrv_attribute {
    char code[4];
    const char *text;
} mrv_attribute;

typedef int32_t (*mrv_entry_callback)(mrv_handle *handle, const mrv_entry_header *header, void *spare, void *user);
typedef int32_t (*mrv_language_callback)(mrv_handle *handle, const char *language, void *spare, void *user);
// Receives each translation INSERT puts back: the string's resource number and item index
// and the translated text (UTF-8). A non-zero answer fails the insert.
typedef int32_t (*mrv_put_callback)(void *user, int32_t resource, int32_t index, const char *text, int32_t length);

int32_t mrv_create(mrv_handle **handle, int32_t mode, const char *language, int32_t spare);
int32_t mrv_create_file(mrv_handle *handle, const char *path);
int32_t mrv_open_file(mrv_handle *handle, const char *path);
// Writes the entry made since the file was opened or created, with its items.
int32_t mrv_write_file(mrv_handle *handle, int32_t spare);
int32_t mrv_close(mrv_handle *handle, int32_t mode);

int32_t mrv_enumerate_entries(mrv_handle *handle, mrv_entry_callback callback, void *user);
int32_t mrv_check_entry(mrv_handle *handle, int32_t id, int32_t *usable);
int32_t mrv_select_entry(mrv_handle *handle, int32_t id);
int32_t mrv_read_header(mrv_handle *handle, int32_t id, mrv_entry_header *header);
int32_t mrv_has_language(mrv_handle *handle, int32_t id, const char *language, int32_t *held);
int32_t mrv_enumerate_languages(mrv_handle *handle, int32_t id, mrv_language_callback callback, void *user);
// Puts the selected entry's translations of the selected language back through the put
// callback.
int32_t mrv_set_put_callback(mrv_handle *handle, mrv_put_callback callback, void *user);
int32_t mrv_insert(mrv_handle *handle, int32_t id);

int32_t mrv_add_header(mrv_handle *handle, const mrv_entry_header *header);
int32_t mrv_mark(mrv_handle *handle, int32_t *position);
int32_t mrv_close_to(mrv_handle *handle, int32_t position);
int32_t mrv_begin_item(mrv_handle *handle, const mrv_item *item);
int32_t mrv_item_attribute(mrv_handle *handle, int32_t kind, const mrv_attribute *attribute);
int32_t mrv_end_item(mrv_handle *handle);

#ifdef __cplusplus
}
#endif
