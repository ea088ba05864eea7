// The resource-manager operations the error stack needs for its message templates, over a
// small in-memory store until the resource manager library joins the build. A host (or a
// test) fills a store with message objects and passes it as the context's resource-manager
// context; the error stack reads it only through the ca_rem_* calls below.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ca_rem_store ca_rem_store;
typedef struct ca_rem_node ca_rem_node;

// Where a string read lands: buffer, copied length, the node's string attribute.
typedef struct ca_rem_string_desc {
    char *buffer;
    int32_t length;
    int32_t attribute;
} ca_rem_string_desc;

ca_rem_store *ca_rem_store_create(void);
void ca_rem_store_destroy(ca_rem_store *store);
// Adds a message object: name (the message key), type (the message-set name); its tree
// holds the root node "CAXERROOT" with a string child named by the set, holding text.
int ca_rem_store_add_message(ca_rem_store *store, const char *key, const char *set_name,
                             const char *text);

// The calls, with the resource manager's names and results.
void *ca_rem_rff(void *rem, const char *name, const char *type);
ca_rem_node *ca_rem_ncr(void *rem);
int32_t ca_rem_rgc(void *rem, void *file, const char *name, const char *type, ca_rem_node *node,
                   const char *component);
ca_rem_node *ca_rem_nfd(void *rem, ca_rem_node *node, const char *path);
int32_t ca_rem_ngsl(void *rem, ca_rem_node *node, const char *path, int32_t *length);
int32_t ca_rem_nls(void *rem, ca_rem_node *node, const char *path, int32_t maximum,
                   ca_rem_string_desc *descriptor);
int32_t ca_rem_ndy(void *rem, ca_rem_node *node, const char *path);

#ifdef __cplusplus
}
#endif
