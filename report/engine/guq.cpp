// The report package GUQ as the report's Quarro code reaches it: the table of its 20
// interface functions (interface group 4, codes 2049 to 2068), the rule of where each
// procedure may be called, and the turning of a failed program unit into one run message.
//
// Every interface function finds the run through the session's host record, reads its
// arguments in order, and raises a package exception as the running unit's result, keeping
// the procedure's code in the run for the message.
#include "bridge.h"

#include "numdate.h"
#include "k25_messages.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Call {
    void *call;
    uint32_t arguments;
    ca_context *ca = nullptr;
    run_context *rc = nullptr;
    // Room for the largest argument list, SET_ATTR's object id and attribute record.
    dep_argword words[2048] = {};

    Call(void *c, uint32_t a) : call(c), arguments(a)
    {
        depcr_request r{};
        r.mask = 0x1 | 0x2;
        if (depcrget(call, &r) == 0) {
            ca = r.context;
            if (qro_host_record *h = r.session ? qroenv_host_record(r.session) : nullptr)
                rc = h->rc;
        }
    }
    bool load(std::initializer_list<depcr_param> params)
    {
        return depcrload(call, arguments, params.begin(), static_cast<int32_t>(params.size()), words,
                         sizeof words / sizeof words[0]) == 0;
    }
    void raise(int32_t code, int32_t exception)
    {
        if (rc && rc->bridge) {
            rc->bridge->failing_procedure = code;
            qroenv_set_result_value(rc, exception);
        }
    }
    // Checks the context; a refusal raises CONTEXT_FAILURE.
    bool allowed(int32_t code)
    {
        if (guq_call_allowed(rc, code))
            return true;
        raise(code, GUQ_CONTEXT_FAILURE);
        return false;
    }
};

// ---- Argument readers: each reads the argument at word `at` of a loaded call ----

// A VARCHAR2 argument: false when null.
bool guqarg_text(ca_context *ca, dep_argword *words, uint32_t at, std::string *out)
{
    depch_request r{};
    r.mask = 0x1 | 0x2 | 0x10;
    if (depchget(ca, words, at, DEP_MODE_IN, &r) || r.null_flag || !r.text)
        return false;
    out->assign(r.text, r.length);
    depcxtfree(ca, 0, r.text);
    return true;
}

// A NUMBER argument's counted bytes: false when null.
bool guqarg_number(ca_context *ca, dep_argword *words, uint32_t at, uint8_t (&out)[numdate::EVN_VALUE_SIZE])
{
    depnu_request r{};
    r.mask = 0x1 | 0x2 | 0x10;
    if (depnuget(ca, words, at, DEP_MODE_IN, &r) || r.null_flag || !r.value)
        return false;
    std::memcpy(out, r.value, std::min<size_t>(r.value[0] + 1u, sizeof out));
    depcxtfree(ca, 0, r.value);
    return true;
}

// A NUMBER argument as a signed 32-bit integer: 0 read, 1 null, 2 not such an integer.
int guqarg_integer(ca_context *ca, dep_argword *words, uint32_t at, int32_t *out)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    if (!guqarg_number(ca, words, at, value))
        return 1;
    int status = 0;
    *out = numdate::evnnb4(value, &status);
    return status ? 2 : 0;
}

// An integer given back, as a NUMBER, through an IN OUT argument.
void guqarg_set_number(ca_context *ca, dep_argword *words, uint32_t at, void *frame, int64_t value)
{
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_from_int64(value, number);
    depnu_request r{};
    r.mask = 0x2 | 0x40;
    r.value = number;
    r.frame = frame;
    depnuset(ca, words, at, DEP_MODE_IN_OUT, &r);
}

// A DATE argument's 7 bytes: false when null.
bool guqarg_date(ca_context *ca, dep_argword *words, uint32_t at, uint8_t (&out)[7])
{
    depda_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.date = out;
    return depdaget(ca, words, at, DEP_MODE_IN, &r) == 0 && !r.null_flag;
}

// ---- Readers of a record argument's fields: each reads the field at word *at of a loaded
// call and moves *at past it ----

void guqarg_skip_record_number(ca_context *ca, dep_argword *words, uint32_t *at)
{
    deprn_request r{};
    r.mask = 0x10;
    deprnget(ca, words, *at, &r);
    *at += r.words;
}

void guqarg_skip_record_text(ca_context *ca, dep_argword *words, uint32_t *at)
{
    deprc_request r{};
    r.mask = 0x10;
    deprcget(ca, words, *at, &r);
    *at += r.words;
}

// A NUMBER field's counted bytes: false when null.
bool guqarg_record_number(ca_context *ca, dep_argword *words, uint32_t *at, uint8_t (&out)[numdate::EVN_VALUE_SIZE])
{
    const uint32_t field = *at;
    guqarg_skip_record_number(ca, words, at);
    deprn_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.bytes = out;
    r.length = sizeof out;
    return deprnget(ca, words, field, &r) == 0 && !r.null_flag;
}

// A NUMBER field as a signed 32-bit integer: 0 read, 1 null, 2 not such an integer.
int guqarg_record_integer(ca_context *ca, dep_argword *words, uint32_t *at, int32_t *out)
{
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    if (!guqarg_record_number(ca, words, at, value))
        return 1;
    int status = 0;
    *out = numdate::evnnb4(value, &status);
    return status ? 2 : 0;
}

// A VARCHAR2 field: false when null.
bool guqarg_record_text(ca_context *ca, dep_argword *words, uint32_t *at, std::string *out)
{
    const uint32_t field = *at;
    guqarg_skip_record_text(ca, words, at);
    deprc_request r{};
    r.mask = 0x1 | 0x2;
    if (deprcget(ca, words, field, &r) || r.null_flag || !r.text)
        return false;
    out->assign(r.text, r.length);
    depcxtfree(ca, 0, r.text);
    return true;
}

constexpr depcr_param kText = {DEP_ARG_CHAR, DEP_MODE_IN};
constexpr depcr_param kNumber = {DEP_ARG_NUMBER, DEP_MODE_IN};

// GENERIC_ATTR's fields in declaration order: MASK, the object level's 23 and the report
// level's six escape pairs.
constexpr depcr_param kAttrFields[] = {
    kNumber, kNumber, kText, kText, kText, kText, kText, kText, kText, kText, kNumber, kText, kNumber,
    kNumber, kNumber, kText, kNumber, kNumber, kNumber, kText, kText, kText, kText, kText,
    kText, kNumber, kText, kNumber, kText, kNumber, kText, kNumber, kText, kNumber, kText, kNumber};
constexpr int32_t kObjectFields = 23;

// The object level's fields, read from word `at` on: each whose bit is set, whose value is
// given and which the output mode takes, converted; the others leave their bit clear.
void object_attributes(Call &c, uint32_t at, uint32_t given, bool character, guq_attributes *a)
{
    auto number = [&](uint32_t bit, int32_t *out) {
        if (!(given & bit)) {
            guqarg_skip_record_number(c.ca, c.words, &at);
            return false;
        }
        return guqarg_record_integer(c.ca, c.words, &at, out) == 0;
    };
    auto text = [&](uint32_t bit, std::string *out) {
        if (!(given & bit))
            guqarg_skip_record_text(c.ca, c.words, &at);
        else if (guqarg_record_text(c.ca, c.words, &at, out))
            a->mask |= bit;
    };
    int32_t v = 0;
    if (number(0x1, &v)) {
        a->border_width = character ? v != 0 : v;
        a->mask |= 0x1;
    }
    text(0x2, &a->before_code);
    text(0x4, &a->after_code);
    text(0x8, &a->fb_colour);
    text(0x10, &a->bb_colour);
    text(character ? 0 : 0x20, &a->border_pattern);
    text(0x40, &a->ff_colour);
    text(0x80, &a->bf_colour);
    text(0x100, &a->fill_pattern);
    if (character && (a->mask & 0x100))
        a->fill = strcasecmp(a->fill_pattern.c_str(), "transparent") != 0;
    static const int32_t kTextCodes[] = {0, 2, 1, 3, 4, 6, 5, 7};
    if (number(0x200, &v) && v >= 0 && v <= 7) {
        a->text_attribute = kTextCodes[v];
        a->mask |= 0x200;
    }
    text(0x400, &a->face);
    if (number(0x800, &v)) {
        a->size = character ? v : v * 100;
        a->mask |= 0x800;
    }
    if (number(0x1000, &v) && v >= 0 && v <= 8) {
        a->style = character || v == 0 ? 0 : 1 << (v - 1);
        a->mask |= 0x1000;
    }
    if (number(0x2000, &v) && v >= 0 && v <= 7) {
        a->weight = character ? 0 : v + 1;
        a->mask |= 0x2000;
    }
    text(0x4000, &a->g_colour);
    int32_t spacing = -1;
    if (number(character ? 0 : 0x8000, &v) && v >= 0 && v <= 3)
        spacing = v;
    // The custom amount is read only for custom spacing.
    const bool custom = number(spacing == 3 ? 0x8000 : 0, &a->custom_spacing);
    if (spacing >= 0 && (spacing != 3 || custom)) {
        a->spacing = spacing;
        a->mask |= 0x8000;
    }
    if (number(0x10000, &v) && v >= 0 && v <= 7 && (v & 3) <= 2) {
        a->justification = (1 << (v & 3)) | (v & 4 ? 8 : 0);
        a->mask |= 0x10000;
    }
    text(0x20000, &a->format_mask);
    text(0x40000, &a->link_tag);
    text(0x80000, &a->bookmark);
    text(0x100000, &a->action);
    text(0x200000, &a->hyperlink);
}

// The report level's six escapes (before and after the report, the form and each page), read
// past the object level's fields from word `at` on: a value with its type, 0 TEXT_ESCAPE or 1
// FILE_ESCAPE (kept as 1 and 2); a null value clears.
void report_escapes(Call &c, uint32_t at, uint32_t given, guq_attributes *a)
{
    for (int32_t f = 1; f <= kObjectFields; ++f) {
        if (kAttrFields[f].type == DEP_ARG_NUMBER)
            guqarg_skip_record_number(c.ca, c.words, &at);
        else
            guqarg_skip_record_text(c.ca, c.words, &at);
    }
    for (uint32_t i = 0; i < 6; ++i) {
        guq_attributes::escape &e = a->escapes[i];
        if (!(given & (1u << i))) {
            guqarg_skip_record_text(c.ca, c.words, &at);
            guqarg_skip_record_number(c.ca, c.words, &at);
            continue;
        }
        if (!guqarg_record_text(c.ca, c.words, &at, &e.value)) {
            guqarg_skip_record_number(c.ca, c.words, &at);
            e.kind = 0;
            a->mask |= 1u << i;
            continue;
        }
        int32_t type = -1;
        if (guqarg_record_integer(c.ca, c.words, &at, &type) != 0 || (type != 0 && type != 1))
            continue;
        // The report's escape slots hold 256 bytes.
        if (e.value.size() > 256)
            e.value.resize(256);
        e.kind = type + 1;
        a->mask |= 1u << i;
    }
}

void guq_set_attr(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.allowed(1))
        return;
    depcr_param attr = {DEP_ARG_RECORD, DEP_MODE_IN};
    attr.fields = kAttrFields;
    attr.field_count = static_cast<int32_t>(sizeof kAttrFields / sizeof kAttrFields[0]);
    if (!c.load({kNumber, attr}))
        return;
    qro_bridge *b = c.rc->bridge;
    int32_t object = 0;
    guqarg_integer(c.ca, c.words, 0, &object);
    // The object of a format trigger is the formatter's current object; elsewhere only the
    // report level (REPORT_ID) has something to change.
    const bool format = b->trigger_kind == QRO_TRIGGERS_FORMAT;
    if (object != 1 && !format) {
        c.raise(1, GUQ_CONTEXT_FAILURE);
        return;
    }
    uint32_t at = 1;
    int32_t given = 0;
    if (guqarg_record_integer(c.ca, c.words, &at, &given) != 0)
        return;
    guq_attributes a{};
    a.report_level = object == 1;
    if (a.report_level)
        report_escapes(c, at, static_cast<uint32_t>(given), &a);
    else
        object_attributes(c, at, static_cast<uint32_t>(given), b->character_mode != 0, &a);
    if (!format) {
        for (int i = 0; i < 6; ++i)
            if (a.mask & (1u << i))
                b->report_escapes[i] = a.escapes[i];
    } else if (b->set_attributes && b->set_attributes(c.rc, a, b->set_attributes_data) != 0) {
        c.raise(1, GUQ_PROGRAM_ERROR);
    }
}

void reference(void *, uint32_t) {}

void do_sql(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    std::string text;
    if (!c.rc || !c.load({kText}))
        return;
    if (!guqarg_text(c.ca, c.words, 0, &text)) {
        c.raise(3, GUQ_NULL_ARGUMENTS);
        return;
    }
    int32_t exception = 0;
    guq_do_sql(c.rc, text.data(), text.size(), &exception);
    if (exception)
        c.raise(3, exception);
}

void user_exit(void *call, uint32_t arguments, int32_t code, int32_t type)
{
    Call c(call, arguments);
    std::string text;
    if (!c.rc || !c.load({kText}))
        return;
    if (!guqarg_text(c.ca, c.words, 0, &text)) {
        c.raise(code, GUQ_NULL_ARGUMENTS);
        return;
    }
    int32_t exception = 0;
    uexit_map_outcome(c.rc, uexit_call(c.rc, text.c_str(), type), &exception);
    if (exception)
        c.raise(code, exception);
}
void user_exit4(void *call, uint32_t arguments) { user_exit(call, arguments, 4, 4); }
void user_exit14(void *call, uint32_t arguments) { user_exit(call, arguments, 14, 14); }

void run_report(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    std::string command;
    if (!c.rc || !c.load({kText}))
        return;
    if (!guqarg_text(c.ca, c.words, 0, &command)) {
        c.raise(5, GUQ_NULL_ARGUMENTS);
        return;
    }
    qro_bridge *b = c.rc->bridge;
    // Run control takes the command line as one argument; it never reaches a shell.
    b->run_report_code = b->run_report ? b->run_report(c.rc, command.c_str(), b->validating_parameter) : 1428;
    if (b->run_report_code == 0 || b->run_report_code == 98)
        return;
    c.raise(5, b->run_report_code == 1434   ? GUQ_RUN_REPORT_USERIDSET
               : b->run_report_code == 1429 ? GUQ_RUN_REPORT_BATCHNO
                                            : GUQ_RUN_REPORT_FAILURE);
}

void message(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.load({kNumber, kText}))
        return;
    int32_t number = 0;
    std::string text;
    int got = guqarg_integer(c.ca, c.words, 0, &number);
    if (got == 1 || !guqarg_text(c.ca, c.words, 1, &text)) {
        c.raise(6, GUQ_NULL_ARGUMENTS);
        return;
    }
    if (got == 2) {
        c.raise(6, GUQ_INTEGER_ERROR);
        return;
    }
    std::string line(std::strlen("MSG-000000000000: ") + text.size() + 1, '\0');
    int n = std::snprintf(line.data(), line.size(), "MSG-%05ld: %s", static_cast<long>(number), text.c_str());
    line.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), line.size() - 1));
    if (trc_active(c.rc) && (c.rc->trace->options & TRC_OPT_ERR)) {
        trc_settings &t = *c.rc->trace;
        // The trace gets the message as a record of its own, not as an error line.
        t.options &= static_cast<uint8_t>(~TRC_OPT_ERR);
        err_emit_message(c.rc, line.c_str());
        t.options |= TRC_OPT_ERR;
        trc_write_message(c.rc, 32011, line.c_str());
    } else {
        err_emit_message(c.rc, line.c_str());
    }
}

void break_here(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.allowed(7))
        return;
    if (c.rc->bridge->break_callback)
        c.rc->bridge->break_callback(c.rc, {});
}

const guq_query_access *query_access(run_context *rc) { return rc->bridge ? rc->bridge->query_access : nullptr; }

void set_maxrow(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.load({kText, kNumber}))
        return;
    std::string query;
    int32_t rows = 0;
    bool have_query = guqarg_text(c.ca, c.words, 0, &query);
    int got = guqarg_integer(c.ca, c.words, 1, &rows);
    if (!have_query || got == 1) {
        c.raise(8, GUQ_NULL_ARGUMENTS);
        return;
    }
    if (!c.allowed(8))
        return;
    const guq_query_access *access = query_access(c.rc);
    if (!access || access->find(access->data, query.c_str()) != 0) {
        c.raise(8, GUQ_UNKNOWN_QUERY);
        return;
    }
    if (got == 2) {
        c.raise(8, GUQ_INTEGER_ERROR);
        return;
    }
    int32_t status = access->set_maxrow(access->data, query.c_str(), rows);
    if (status == 500)
        c.raise(8, GUQ_MAXROW_UNSET);
    else if (status != 0)
        c.raise(8, GUQ_MAXROW_INERR);
}

// GETERR_RUN: the text of the last RUN_REPORT that failed (its message when run control left
// no text of its own), null when none failed.
void geterr_run(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.load({{DEP_ARG_CHAR, DEP_MODE_OUT}}))
        return;
    qro_bridge *b = c.rc->bridge;
    std::string text;
    if (b->run_report_code > 0) {
        text = b->run_report_text;
        if (text.empty()) {
            char buffer[512];
            int32_t size = sizeof buffer;
            err_format_message(c.rc, b->run_report_code, nullptr, 1, buffer, &size);
            text = buffer;
        }
    }
    depch_request r{};
    r.mask = 0x2 | 0x4 | 0x20;
    r.text = text.empty() ? nullptr : text.data();
    r.length = static_cast<uint32_t>(text.size());
    r.frame = call;
    depchset(c.ca, c.words, 0, DEP_MODE_OUT, &r);
}

// SET_FIELD_NUM, SET_FIELD_CHAR, SET_FIELD_DATE (OBJECT_ID, value): the formatter's current
// field shows the value instead of its column's, when the column is of the value's type;
// REPORT_ID or a null value does nothing.
void set_field(void *call, uint32_t arguments, int32_t code, int32_t type)
{
    Call c(call, arguments);
    const depcr_param value = {type == 2 ? DEP_ARG_NUMBER : type == 12 ? DEP_ARG_DATE : DEP_ARG_CHAR, DEP_MODE_IN};
    if (!c.rc || !c.allowed(code) || !c.load({kNumber, value}))
        return;
    int32_t object = 0;
    if (guqarg_integer(c.ca, c.words, 0, &object) == 0 && object == 1)
        return;
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    uint8_t date[7] = {};
    std::string text;
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    if (type == 2 && guqarg_number(c.ca, c.words, 1, number)) {
        bytes = number + 1;
        length = number[0];
    } else if (type == 12 && guqarg_date(c.ca, c.words, 1, date)) {
        bytes = date;
        length = sizeof date;
    } else if (type == 1 && guqarg_text(c.ca, c.words, 1, &text)) {
        bytes = reinterpret_cast<const uint8_t *>(text.data());
        length = static_cast<uint32_t>(text.size());
    }
    qro_bridge *b = c.rc->bridge;
    if (bytes && b->set_field && b->set_field(c.rc, type, bytes, length) != 0)
        c.raise(code, GUQ_PROGRAM_ERROR);
}
void set_field_num(void *call, uint32_t arguments) { set_field(call, arguments, 10, 2); }
void set_field_char(void *call, uint32_t arguments) { set_field(call, arguments, 11, 1); }
void set_field_date(void *call, uint32_t arguments) { set_field(call, arguments, 12, 12); }
// GET_PAGE_NUM(PAGE_NUM IN OUT NUMBER): the page the formatter is on.
void get_page_num(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.allowed(13) || !c.load({{DEP_ARG_NUMBER, DEP_MODE_IN_OUT}}))
        return;
    guqarg_set_number(c.ca, c.words, 0, call, c.rc->bridge->page_number);
}

// TRACE_ATTR: the options record, of which only the MASK is read.
constexpr depcr_param kTraceFields[] = {kNumber};

depcr_param trace_options()
{
    depcr_param options = {DEP_ARG_RECORD, DEP_MODE_IN};
    options.fields = kTraceFields;
    options.field_count = 1;
    return options;
}

// TRACE_START(TRCFILE, TRCMODE, TRCOPTS): the trace is closed and opened again with the new
// file, mode and options.
void trace_start(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (!c.rc || !c.load({kText, kNumber, trace_options()}))
        return;
    std::string file;
    const bool named = guqarg_text(c.ca, c.words, 0, &file);
    int32_t mode = 0, mask = 0;
    uint32_t at = 2;
    if (guqarg_integer(c.ca, c.words, 1, &mode) == 2 || mode < 0 || mode > 255 ||
        guqarg_record_integer(c.ca, c.words, &at, &mask) == 2) {
        c.raise(15, GUQ_INTEGER_ERROR);
        return;
    }
    if (trc_settings_create(c.rc) != 0) {
        err_report_message(c.rc, K25_OUT_OF_MEMORY_200, nullptr);
        return;
    }
    trc_settings &t = *c.rc->trace;
    trc_close(c.rc);
    rmem_free(c.rc, t.file_name);
    t.file_name = named ? rmem_strdup(c.rc, file.c_str()) : nullptr;
    t.mode = static_cast<uint8_t>(mode);
    t.options = static_cast<uint8_t>((t.options & TRC_OPT_KEEP) | (mask & TRC_OPT_ALL));
    t.first_write = 1;
    t.depth = 0;
    t.active = t.file_name != nullptr;
    if (t.active && (t.options & TRC_OPT_PRF))
        trc_start_timing(c.rc);
}

void trace_end(void *call, uint32_t arguments)
{
    Call c(call, arguments);
    if (c.rc)
        trc_close(c.rc);
}

// TRACE_ADD_OPTION and TRACE_REM_OPTION (the options record's MASK): only while tracing;
// profiling starts and stops the timing statistics with its option.
void trace_option(void *call, uint32_t arguments, int32_t code, bool add)
{
    Call c(call, arguments);
    if (!c.rc || !c.load({trace_options()}))
        return;
    if (!trc_active(c.rc)) {
        err_report_message(c.rc, K25_TRACING_IS_NOT_ON, nullptr);
        return;
    }
    trc_settings &t = *c.rc->trace;
    int32_t mask = 0;
    uint32_t at = 0;
    if (guqarg_record_integer(c.ca, c.words, &at, &mask) == 2) {
        c.raise(code, GUQ_INTEGER_ERROR);
        return;
    }
    const auto bits = static_cast<uint8_t>(mask & TRC_OPT_ALL);
    if (add) {
        t.options |= bits;
        if ((bits & TRC_OPT_PRF) && !c.rc->timing.on)
            trc_start_timing(c.rc);
    } else {
        if ((bits & TRC_OPT_PRF) && c.rc->timing.on)
            trc_stop_timing(c.rc);
        t.options &= static_cast<uint8_t>(~bits);
    }
}
void trace_add_option(void *call, uint32_t arguments) { trace_option(call, arguments, 17, true); }
void trace_rem_option(void *call, uint32_t arguments) { trace_option(call, arguments, 18, false); }

} // namespace

const depcd_row guq_interface_table[GUQ_INTERFACE_COUNT] = {
    {guq_set_attr, 0},     {reference, 0},     {reference, 0},      {reference, 0},      {do_sql, 0},
    {user_exit4, 0},   {run_report, 0},    {message, 0},        {break_here, 0},     {set_maxrow, 0},
    {geterr_run, 0},   {set_field_num, 0}, {set_field_char, 0}, {set_field_date, 0}, {get_page_num, 0},
    {user_exit14, 0},  {trace_start, 0},   {trace_end, 0},      {trace_add_option, 0}, {trace_rem_option, 0},
};

void guq_set_query_access(run_context *rc, const guq_query_access *access)
{
    if (qro_bridge *b = qro_bridge_of(rc))
        b->query_access = access;
}

uint32_t qroenv_set_result_value(run_context *rc, int32_t exception)
{
    qro_bridge *b = rc->bridge;
    if (!b || !b->executing)
        return 1;
    depxc_request r{};
    r.mask = 0x2;
    r.exception = exception;
    return depxcset(rc->ca, b->executing, &r);
}

int guq_call_allowed(run_context *rc, int32_t code)
{
    switch (rc->program_type) {
    case 1: case 2: case 5: case 6: case 7: break;
    default: return 1;
    }
    const bool set_field = code >= 10 && code <= 12;
    switch (rc->bridge ? rc->bridge->trigger_kind : QRO_TRIGGERS_FORMAT) {
    case QRO_TRIGGERS_FORM: return !(code == 7 || code == 8 || set_field || code == 13);
    case QRO_TRIGGERS_REPORT: return !(set_field || code == 13);
    case QRO_TRIGGERS_DATA: return !(code == 1 || set_field || code == 13);
    default: return 1;
    }
}

namespace {

struct exception_message {
    int32_t exception, message;
    bool procedure;  // argument 0 names the failing procedure
};
const exception_message kExceptions[] = {
    {GUQ_INTEGER_ERROR, 1417, true},       {GUQ_USER_EXIT_FAILURE, 1416, false},
    {GUQ_UNKNOWN_USER_EXIT, 1415, false},  {GUQ_PROGRAM_ERROR, 1420, false},
    {GUQ_PROGRAM_ABORT, 1419, false},      {GUQ_NULL_ARGUMENTS, 1418, true},
    {GUQ_RUN_REPORT_BATCHNO, 1429, false}, {GUQ_RUN_REPORT_FAILURE, 1428, false},
    {GUQ_TYPE_MISMATCH, 1421, true},       {GUQ_MAXROW_UNSET, 1423, false},
    {GUQ_MAXROW_INERR, 1424, false},       {GUQ_DO_SQL_FAILURE, 1425, false},
    {GUQ_CONTEXT_FAILURE, 1426, true},     {GUQ_UNKNOWN_QUERY, 1427, false},
    {GUQ_RUN_REPORT_USERIDSET, 1434, false}, {GUQ_TRUNCATED_VALUE, 1425, false},
    {GUQ_EXCEPTION_STUB3, 1436, true},
};

void procedure_argument(run_context *rc, int32_t code)
{
    char name[128];
    msg_get_text(rc, code >= 1 && code <= 14 ? 12099 + code : 12150, name, sizeof name);
    err_set_message_arg(rc, 0, name, 1);
}

} // namespace

uint32_t guq_report_unit_failure(run_context *rc, dep_execution *execution, const char *unit_name,
                                 uint32_t outcome)
{
    if (outcome == 0)
        return 0;
    qro_bridge *b = rc->bridge;
    int32_t number = 1401;
    if (outcome == 1) {
        number = 1403;
        err_set_message_arg(rc, 2, unit_name, 1);
    } else {
        uint32_t status = caxercode(rc->ca);
        depxc_request got{};
        got.mask = 0x2;
        depxcget(rc->ca, execution, &got);
        const exception_message *known = nullptr;
        if (status == DEPXC_ERR_UNHANDLED)
            for (const exception_message &m : kExceptions)
                if (m.exception == got.exception)
                    known = &m;
        if (known) {
            number = known->message;
            if (known->procedure)
                procedure_argument(rc, b ? b->failing_procedure : 0);
            if (known->exception == GUQ_UNKNOWN_USER_EXIT) {
                err_set_message_arg(rc, 0, b ? b->failing_exit : "", 1);
                err_set_message_arg(rc, 1, b ? b->exit_load_failures.c_str() : "", 1);
            }
            if (known->exception == GUQ_USER_EXIT_FAILURE) {
                // The failure's own text is formatted through the message arguments: it is
                // taken before this message's are set, or the exit's name would be lost.
                char text[512];
                int32_t length = sizeof text;
                uexit_error_text(rc, text, &length);
                if (length == 0)
                    number = 1433;
                err_set_message_arg(rc, 0, b ? b->failing_exit : "", 1);
                err_set_message_arg(rc, 1, text, 1);
            }
            if (known->message == 1425)
                err_set_message_arg(rc, 0, b ? b->do_sql_error : "", 1);
            if (known->message == 1429 || known->message == 1428 || known->message == 1434)
                err_set_message_arg(rc, 0, "RUN_REPORT", 1);
            if (known->message == 1424 || known->message == 1427)
                err_set_message_arg(rc, 0, "SET_MAXROW", 1);
            err_set_message_arg(rc, 2, unit_name, 1);
        } else if (status == DEPXC_ERR_NO_CODE) {
            number = 1414;
            err_set_message_arg(rc, 0, unit_name, 1);
        } else {
            // The unit's error texts: what the engine said while it ran (an unhandled
            // exception's report, a line for each frame it left, an internal check) in the
            // engine's own words, and any other error of the run; the outcome's own entry is
            // not one of them. One to four as arguments, more joined line by line.
            std::vector<std::string> texts;
            for (int32_t i = 0; i < caxernerrors(rc->ca); ++i) {
                const ca_error_entry *entry = caxerget(rc->ca, i);
                if (entry->code == DEPXC_ERR_UNHANDLED || entry->code == DEPXC_ERR_RUNTIME)
                    continue;
                if (entry->code == DEPSD_ENGINE_MESSAGE && entry->nparams == 1) {
                    texts.emplace_back(entry->params[0] ? entry->params[0] : "");
                    continue;
                }
                char text[512];
                int32_t truncated = 0;
                if (err_format_common_area_entry(rc->ca, entry, text, sizeof text, &truncated) >= 0)
                    texts.push_back(text);
            }
            if (texts.empty()) {
                err_set_message_arg(rc, 0, unit_name, 1);
            } else if (texts.size() <= 4) {
                number = 450 + static_cast<int32_t>(texts.size()) - 1;
                for (size_t i = 0; i < texts.size(); ++i)
                    err_set_message_arg(rc, static_cast<int32_t>(i), texts[i].c_str(), 1);
            } else {
                number = 450;
                std::string joined;
                for (const std::string &t : texts)
                    joined += t + "\n";
                err_set_message_arg(rc, 0, joined.c_str(), 1);
            }
        }
    }
    caxerclear(rc->ca);
    err_report_message(rc, number, nullptr);
    return static_cast<uint32_t>(number);
}
