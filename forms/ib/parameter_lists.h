// Parameter lists of form code and RUN_PRODUCT, which turns a list into the arguments of
// another product of the suite and runs it through the engine's tools-integration context;
// and the callbacks through which the started product reads the form's record groups. The
// callbacks take that context first (type code 7): its engine, its chart item (object 2)
// and the chart item's record (object 9).
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtin_values.h"
#include "ifgc.h"
#include "iigc.h"

enum : int32_t {
    IBPL_MERROW = 1, IBPL_TARVEX = 2, IBPL_OSTREL = 3, IBPL_SABRIN = 4, IBPL_SABRIN20 = 5,
    IBPL_SYNCHRONOUS = 1, IBPL_ASYNCHRONOUS = 2, IBPL_BATCH = 21, IBPL_RUNTIME = 22, IBPL_FILESYSTEM = 11,
    IBPL_DB = 12, IBPL_TEXT_PARAMETER = 1, IBPL_DATA_PARAMETER = 6,
};

int32_t ibfrun_create_parameter_list(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_get_parameter_list(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_destroy_parameter_list(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_add_parameter(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_delete_parameter(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_get_parameter_attr(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_set_parameter_attr(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
int32_t ibfrun_run_product(ipgch c, pifgc e, ibfrun_value *in, ibfrun_value *out);
// The parameter-list built-ins by code: 2 when the code is not one of them.
int32_t ibpl_run_list_builtin(ipgch c, pifgc e, int32_t code, ibfrun_value *in, ibfrun_value *out);

// ---- the started product's callbacks
int32_t ifzgch_product_describe_column(iigc_context *context, const char *group, int32_t column, int32_t *width,
                                       int32_t *type, char *name, int32_t *name_length, int32_t *first,
                                       int32_t *second);
int32_t ifzgch_product_describe_columns(iigc_context *context, const char *group, int32_t first_column,
                                        int32_t *count, int32_t *widths, int32_t *types, char **names,
                                        int32_t *name_lengths, int32_t *firsts, int32_t *seconds);
int32_t ifzgch_product_fetch_row(iigc_context *context, const char *group, int32_t row, int32_t columns,
                                 const int32_t *capacities, int32_t *types, void **values, int32_t *lengths,
                                 int32_t *nulls);
int32_t ifzgch_product_fetch_rows(iigc_context *context, const char *group, int32_t first_row, int32_t columns,
                                  int32_t *rows, const int32_t *capacities, int32_t *types, void **values,
                                  int32_t *lengths, int32_t *nulls);
int32_t ifzgch_product_logon_texts(iigc_context *context, char *user, int32_t *user_length, char *password,
                                   int32_t *password_length);
int32_t ifzgch_product_noop();
struct ifzgch_message_text {
    const char *text;
    int32_t length;
};
int32_t ifzgch_product_show_messages(iigc_context *context, void *unused, int32_t count,
                                     const ifzgch_message_text *texts);
int32_t ifzgch_product_deliver_chart(iigc_context *context, const void *drawing, const void *colours,
                                     int32_t colour_count, void *fonts, int32_t kind, uint32_t flags);
enum : int32_t {
    IFZGCH_FAILED = 0x6B513001, IFZGCH_NO_GROUP = 0x6B51300B, IFZGCH_BAD_COLUMN = 0x6B51300C,
    IFZGCH_NO_ROWS = 0x6B51300D, IFZGCH_BAD_CONTEXT = 0x6B5EC00A,
};
