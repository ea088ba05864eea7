// The keyword=value command-line parser of the tools (cacl): an argument vector joined into
// one line, tokenised by the SQL analyzer, values assigned to option descriptors by keyword
// or by position and checked, further arguments read from a command file, defaults filled.
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CACL_NUMERIC = 0x0002, CACL_COMMAND_FILE = 0x0020, CACL_RANGE = 0x0100, CACL_MANY = 0x0200,
    CACL_ALLOWED = 0x0400, CACL_NOCASE = 0x0800, CACL_UNKNOWN = 0x1000, CACL_ADDED = 0x2000
};

enum {
    CACL_ERR_POSITIONS = 1, CACL_ERR_TWICE = 2, CACL_ERR_UNKNOWN = 3, CACL_ERR_POSITIONAL = 4,
    CACL_ERR_VALUE = 5, CACL_ERR_SYNTAX = 6, CACL_ERR_MANY = 7, CACL_ERR_FILE = 8,
    CACL_ERR_NOMEM = 9, CACL_ERR_HELP = 50
};

typedef struct ca_option {
    int32_t minimum;
    int32_t maximum;
    char *name;
    char *default_value;
    ca_list *allowed;  // of NUL-terminated strings
    ca_list *values;   // filled by the parser; the descriptor owns it and its strings
    uint16_t flags;
} ca_option;

typedef struct ca_parse_error {
    ca_option *option;
    uint32_t code;
    uint32_t where;  // 1 command line, 2 command file
} ca_parse_error;

char *caclmo(ca_context *context, int argc, const char *const *argv);
char *caclmoc(ca_context *context, int argc, const char *const *argv, int split);
ca_parse_error *caclps(ca_context *context, const char *line, ca_list *descriptors, int allow_unknown);
ca_parse_error *caclpsq(ca_context *context, const char *line, ca_list *descriptors, int allow_unknown,
                        int quote_file_lines);
ca_parse_error *caclpa(ca_context *context, int argc, const char *const *argv, ca_list *descriptors,
                       int allow_unknown);
ca_list *caclgv(ca_context *context, ca_list *descriptors, const char *name);
uint32_t cacledestroy(ca_context *context, ca_parse_error *error);

#ifdef __cplusplus
}
#endif
