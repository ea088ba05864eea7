// Elements (small reference-counted records naming a directory, a database location or an
// item by kind, class and text), resolution of a file name against a list of directory
// elements and default extensions, connect strings of the form user/password@database,
// and a null-safe string equality.
#pragma once

#include "ca_context.h"
#include "ca_list.h"
#include "ca_object.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CAELD_DIRECTORY 0x1008B181u
#define CAELD_DATABASE 0x1008B182u
#define CAELD_DEFAULT 0x1008B183u
#define CAELC_DEFAULT 0x1008B101u
#define CAELC_REPORT 0x1008B102u

typedef struct ca_element {
    camr_header reference;
    uint32_t kind;
    uint32_t element_class;
    char *text;
    uint32_t length;
    uintptr_t value;
    uintptr_t client_a;
    uintptr_t client_b;
} ca_element;

enum {
    CAEL_ATTR_KIND = 0x1, CAEL_ATTR_CLASS = 0x2, CAEL_ATTR_TEXT = 0x4, CAEL_ATTR_LENGTH = 0x8,
    CAEL_ATTR_VALUE = 0x10, CAEL_ATTR_CLIENT_A = 0x20, CAEL_ATTR_CLIENT_B = 0x40
};

typedef struct cael_attributes {
    uint32_t mask;
    uint32_t kind;
    uint32_t element_class;
    char *text;
    uint32_t length;
    uintptr_t value;
    uintptr_t client_a;
    uintptr_t client_b;
} cael_attributes;

ca_element *caelcreate(ca_context *context, cael_attributes *attributes);
uint32_t caelget(ca_context *context, ca_element *element, cael_attributes *attributes);
uint32_t caelset(ca_context *context, ca_element *element, cael_attributes *attributes);
uint32_t caeldestroy(ca_context *context, void *element);
uint32_t caelldestroy(ca_context *context, ca_list *list);
uint32_t caepnresolve(ca_context *context, ca_list *elements, const char *name, char *output,
                      uint32_t *length, ca_list *extensions);
int caepzresolve(ca_context *context, const char *name, uint32_t name_length, char *output,
                 uint32_t *length, ca_list *extensions);
char *caelbuilddbspec(ca_context *context, const char *connect, const char *password,
                      const char *database, int include_password);
int caisequal(ca_context *context, const char *a, const char *b);

#ifdef __cplusplus
}
#endif
