// rombelt: the automation layer of the toolkit. Converts toolkit property values to and from
// automation values (VARIANT, DISPPARAMS, BSTR), gets and sets properties and calls methods of
// automation objects, and keeps argument lists.
//
// Entry points: uatlst / uatlsh / uatlqv (library), uatuUtplpToDispparams,
// uatuDispparamsToUtplp, uatuVariantToUtplp, uatuBSTRToUist and their frees (conversions),
// uatpgv / uatpsv / uatmiv (properties and methods), uatal* (argument lists), uatm* / uatp*
// (method and property descriptions of a class description).
#pragma once

#include <stdint.h>

#include "quistal.h"
#include "win_com.h"

extern "C" {

// Statuses of the layer beyond the toolkit's 0, 1, 12 and 17.
enum {
    UAT_COPY_FAILED = 2,
    UAT_MISSING = 3,
    UAT_BAD_TYPE = 4,
    UAT_DUPLICATE_NAME = 18,
    UAT_BAD_START = 4096,
    UAT_NO_OLE = 4097,
    UAT_NO_SUCH_NAMED = 4117,
    UAT_TYPE_NO_MEMORY = 4128,
    UAT_DISP_BADPARAMCOUNT = 4144,
    UAT_DISP_EXCEPTION = 4146,
    UAT_DISP_MEMBERNOTFOUND = 4147,
    UAT_UNKNOWN_METHOD = 4155,
    UAT_UNKNOWN_PROPERTY = 4176,
    UAT_UNKNOWN_PROPERTY_NAME = 4177,
};

// Property value codes of the toolkit that the layer converts (the same code + 0x8000 is the
// kind passed by reference).
enum {
    UAT_EMPTY = 0, UAT_BOOLEAN = 1, UAT_DOUBLE = 12, UAT_TEXT = 13, UAT_POINTER = 14, UAT_STRING = 20,
    UAT_BYTES = 21, UAT_OBJECT = 22, UAT_LIST = 23, UAT_AUTOMATION = 24, UAT_DATE = 25, UAT_CURRENCY = 26,
    UAT_BYREF = 0x8000
};

// Start record: mask 0x1 the version (must be 2), 0x2 the allocator entries.
typedef struct uat_start {
    uint32_t mask;
    int32_t version;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;
    ut_free_fn free;
} uat_start;

struct uat_class;
// An automation object: its dispatch interface and, once made, its class description.
typedef struct uat_object {
    IDispatch *dispatch;
    struct uat_class *klass;
} uat_object;

typedef struct uat_param {
    uint32_t mask;        // 0x1F as filled
    ut_quark name;        // 0x1
    uint32_t unused;      // 0x2
    DISPID id;            // 0x4
    uint16_t type;        // 0x8: property value code
    int32_t required;     // 0x10
} uat_param;

typedef struct uat_method {
    uint32_t mask;        // 0x3FB as filled
    ut_quark name;        // 0x1
    ut_tkstring *doc;     // 0x2
    uint32_t unused;      // 0x4
    DISPID id;            // 0x8
    int32_t param_count;  // 0x10
    uat_param *params;    // 0x20
    uint32_t reserved[4]; // 0x40 to 0x200
} uat_method;

typedef struct uat_property {
    uint32_t mask;        // 0x1F
    ut_quark name;        // 0x1
    ut_tkstring *doc;     // 0x2
    DISPID id;            // 0x4
    uint16_t type;        // 0x8
    uint32_t flags;       // 0x10: 0x1 bindable, 0x2 requests edit, 0x4 default-bound, 0x8 display-bound
} uat_property;

typedef struct uat_class {
    void *type_info;
    int32_t method_count;
    uat_method *methods;
    int32_t property_count;
    uat_property *properties;
} uat_class;

typedef struct uat_named {
    DISPID id;
    ut_prop_value value;
} uat_named;

typedef struct uat_arglist {
    int32_t count;
    ut_prop_value *values;
    int32_t named_count;
    uat_named *named;
} uat_arglist;

// What an invocation's exception leaves for the caller.
typedef struct uat_exception {
    int32_t code;
    ut_tkstring description;
} uat_exception;

int uatlst(ut_context *context, const uat_start *start);
int uatlsh(ut_context *context);
int uatlqv(int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *release);

int uatuUtplpToDispparams(ut_context *context, ut_prop_value *values, int32_t count, const DISPID *named,
                          int32_t named_count, DISPPARAMS *out);
int uatuFreeDispparams(ut_context *context, DISPPARAMS *parameters);
int uatuDispparamsToUtplp(ut_context *context, DISPPARAMS *parameters, ut_prop_value **values, int32_t *count,
                          DISPID **named, int32_t *named_count);
int uatuFreeUtplp(ut_context *context, ut_prop_value *values, int32_t count);
int uatuVariantToUtplp(ut_context *context, VARIANT *variant, ut_prop_value *out);
int uatuBSTRToUist(ut_context *context, BSTR *texts, ut_tkstring *out, int32_t count);
int uatuFreeUist(ut_context *context, ut_tkstring *string);
uint16_t uatuUtplFromVARTYPE(ut_context *context, VARTYPE type);
int uatuFilluatma(ut_context *context, ITypeInfo *info, uint32_t index, uat_method *out);
uat_class *uatocl(ut_context *context, uat_object *object);

int uatmgc(ut_context *context, uat_class *klass, int32_t *count);
int uatmid(ut_context *context, uat_class *klass, int32_t count, const ut_quark *names, DISPID *ids);
int uatmg(ut_context *context, uat_class *klass, DISPID id, uat_method *out);
int uatmf(ut_context *context, uat_method *method);
int uatmac(ut_context *context, uat_class *klass, DISPID id, int32_t *count);
int uatmaid(ut_context *context, uat_class *klass, DISPID id, int32_t count, const ut_quark *names, DISPID *ids);
int uatmag(ut_context *context, uat_class *klass, DISPID id, const uint32_t *masks, uat_param *out);
int uatmiv(ut_context *context, uat_object *object, DISPID id, uat_arglist *arguments, uat_exception *exception);

int uatpgc(ut_context *context, uat_class *klass, int32_t *count);
int uatpid(ut_context *context, uat_class *klass, int32_t count, const ut_quark *names, DISPID *ids);
int uatpg(ut_context *context, uat_class *klass, DISPID id, uat_property *out);
int uatpf(ut_context *context, uat_property *property);
int uatpgv(ut_context *context, uat_object *object, DISPID id, ut_prop_value *out, uat_exception *exception);
int uatpsv(ut_context *context, uat_object *object, DISPID id, ut_prop_value *value, uat_exception *exception);

int uatalc(ut_context *context, void *ignored, uat_arglist **out);
int uatald(ut_context *context, uat_arglist *list);
int uatalf(ut_context *context, ut_prop_value *value);
int uatalpa(ut_context *context, uat_arglist *list, const ut_prop_value *value, int32_t index);
int uatalpr(ut_context *context, uat_arglist *list, int32_t index, int32_t count);
int uatalps(ut_context *context, uat_arglist *list, const ut_prop_value *value, int32_t index);
int uatalpg(ut_context *context, uat_arglist *list, ut_prop_value *out, int32_t index);
int uatalpc(ut_context *context, uat_arglist *list);
int uatalna(ut_context *context, uat_arglist *list, const ut_prop_value *value, DISPID id);
int uatalnr(ut_context *context, uat_arglist *list, DISPID id);
int uatalns(ut_context *context, uat_arglist *list, const ut_prop_value *value, DISPID id);
int uatalng(ut_context *context, uat_arglist *list, ut_prop_value *out, DISPID id);

// Families kept for the callers that bind them; they do nothing.
int uatcc(...);
int uatcd(...);
int uatcti(...);
int uatcfi(...);
int uatcg(...);
void uatcf(...);
void uatcu(...);
int uatcnc(...);
int uatcfr(...);
int uatcobj(...);
int uatcopn(...);
int uatcdoc(...);
int uatofi(...);
void uatofr(...);
int uatofl(...);
int uatofn(...);
int uatoff(...);
int uatoenu(...);
int uatonc(...);
int uatond(...);
int uatmc(...);
int uatmnag(...);
void uatmaf(...);
}
