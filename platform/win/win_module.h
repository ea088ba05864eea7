// Module loading: the program's libraries by module name. A module "NAME" (or "NAME.DLL", in
// any case) is the shared library libNAME.so with NAME in lower case, found the way the
// dynamic loader finds libraries.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct win_module win_module;

// Nonzero when the process has loaded the module already; takes no reference.
int win_module_loaded(const char *name);
// Loads the module (another reference when it is loaded already); null when it cannot be.
win_module *win_module_load(const char *name);
// An exported entry of the module by name; null when it has none.
void *win_module_entry(win_module *module, const char *entry);
// Gives back one reference.
void win_module_free(win_module *module);

// Text resources of a module instance by type and name (names compare without regard to
// case): a program's start code adds them, as a linker would bind them into its image; the
// text, or null when the module has no such resource.
void win_module_add_text(uint32_t instance, const char *type, const char *name, const char *text);
const char *win_module_text(uint32_t instance, const char *type, const char *name);
void win_module_clear_texts(uint32_t instance);
// Binary resources of a custom type (a pattern, a bitmap) kept the same way; the bytes and
// their size, or null.
void win_module_add_data(uint32_t instance, const char *type, const char *name, const void *bytes, size_t size);
const void *win_module_data(uint32_t instance, const char *type, const char *name, size_t *size);

#ifdef __cplusplus
}
#endif
