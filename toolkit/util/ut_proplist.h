// Property lists: small typed dictionaries whose entries are named by quarks. The list owns
// copies of its values; values handed to callers are separate copies made with the
// allocator the caller chose when the list was made.
//
// Entry points: utplc / utpld (make, destroy), utpls / utplg / utplf (set, get and free by
// descriptor), utplps / utplpg / utplpd / utplpf (properties by name), utplop (a new list
// from an existing one through a chain of filters).
#pragma once

#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"
#include "ut_quark.h"

#ifdef __cplusplus
extern "C" {
#endif

// Results beyond 0.
enum {
    UTPL_NOT_MADE = 1,
    UTPL_OUT_OF_MEMORY = 2,
    UTPL_MISSING = 3,
    UTPL_BAD_ARGUMENT = UT_STATUS_BAD_ARGUMENT,
};

// Value types with a payload that is more than a plain record.
enum {
    UTPL_EMPTY = 0,
    UTPL_DOUBLE = 12,
    UTPL_TEXT = 13,
    UTPL_STRING = 20,
    UTPL_BYTES = 21,
    UTPL_OBJECT = 22,
    UTPL_LIST = 23,
};

// Operations of utplop; each but the last takes one argument.
enum {
    UTPL_OP_END = 0,
    UTPL_OP_WITHOUT_NAMES_OF = 1,  // property list
    UTPL_OP_ADD_NAMES_OF = 2,      // property list
    UTPL_OP_ONLY_NAMES_OF = 3,     // property list
    UTPL_OP_ONLY_VALUE = 4,        // const ut_prop_value *
    UTPL_OP_WITHOUT_NAME = 5,      // ut_quark
    UTPL_OP_ONLY_TYPE = 6,         // int32_t
};

// Descriptor flags.
enum {
    UTPL_DESC_CHARSET = 0x1,
    UTPL_DESC_PROPERTIES = 0x2,
    UTPL_DESC_ALLOCATOR = 0x4,
};

typedef struct ut_proplist ut_proplist;

// An object held by reference: its second and third fields add and release a reference.
typedef struct ut_prop_object {
    void *data;
    void (*add_reference)(struct ut_prop_object *object);
    void (*release)(struct ut_prop_object *object);
} ut_prop_object;

typedef struct ut_prop_value {
    uint16_t type;
    union {
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        double f64;
        uint16_t u16x2[2];
        uint16_t u16x4[4];
        struct {
            uint16_t u16;
            uint8_t u8x5[5];
        } mixed;
        uint32_t u32x2[2];
        char *text;
        ut_tkstring string;
        struct {
            void *data;
            uint32_t size;
        } bytes;
        ut_prop_object *object;
        ut_proplist *list;
    } v;
} ut_prop_value;

typedef struct ut_proplist_desc {
    uint32_t flags;
    int32_t charset;
    ut_prop_value *values;
    ut_quark *names;
    int32_t count;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_free_fn free;
} ut_proplist_desc;

int utplc(ut_context *context, ut_proplist **list, const ut_proplist_desc *descriptor);
int utpld(ut_context *context, ut_proplist *list);
int utpls(ut_context *context, ut_proplist *list, const ut_proplist_desc *descriptor);
int utplg(ut_context *context, ut_proplist *list, ut_proplist_desc *descriptor);
int utplf(ut_context *context, ut_proplist *list, ut_proplist_desc *descriptor);
int utplps(ut_context *context, ut_proplist *list, const ut_quark *names, const ut_prop_value *values,
           int32_t count, int create);
int utplpg(ut_context *context, ut_proplist *list, const ut_quark *names, ut_prop_value *values,
           int32_t count);
int utplpd(ut_context *context, ut_proplist *list, const ut_quark *names, int32_t count);
int utplpf(ut_context *context, ut_proplist *list, ut_prop_value *values, int32_t count);
int utplop(ut_context *context, ut_proplist **list, ut_proplist *source, ...);

#ifdef __cplusplus
}
#endif
