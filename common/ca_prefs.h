// Preference files: name = value settings in a global file (CA_GPREFS) and a user file
// (CA_UPREFS), read at once under a product name, looked up with the user file and the
// product's own settings first, changed in memory and written back to the user file.
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAP_PRODUCT = 0x8000, CAP_GENERAL = 0x4000, CAP_USER = 0x2000, CAP_GLOBAL = 0x1000,
    CAP_USER_SYNTAX = 0x0080, CAP_GLOBAL_SYNTAX = 0x0040, CAP_USER_MISSING = 0x0020,
    CAP_GLOBAL_MISSING = 0x0010, CAP_UNSORTED = 0x0008, CAP_NOT_FOUND = 0x0004, CAP_NOMEM = 0x0002
};

typedef struct cap_entry {
    char *product;     // another product's name, or null
    char *name;
    ca_list *values;   // of NUL-terminated texts, or null
} cap_entry;

typedef struct cap_handle {
    ca_context *context;
    const char *product;
    ca_list *user_product;
    ca_list *user_general;
    ca_list *global_product;
    ca_list *global_general;
    ca_list *others;
    int32_t user_error_line;
    int32_t global_error_line;
    struct cap_handle *own;
} cap_handle;

#ifdef __cplusplus
}
#endif

// capget and capset are also the names of the C library's capability calls, so these
// functions have C++ linkage: their linker names are mangled and cannot interpose on the
// system's (nor be intercepted in their place by sanitizers).
uint16_t capopen(ca_context *context, const char *product, cap_handle **handle);
int32_t caperrlin(cap_handle *handle, uint16_t status);
uint16_t capget(cap_handle *handle, const char *name, uint16_t selector, ca_list *result, ca_list **out);
uint16_t capset(cap_handle *handle, const char *name, ca_list *values, uint16_t selector);
uint16_t capremove(cap_handle *handle, const char *name, uint16_t selector);
uint16_t capwrite(cap_handle *handle);
uint16_t capclose(cap_handle *handle);
