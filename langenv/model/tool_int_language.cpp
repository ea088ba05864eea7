// The language environment's side of tools integration's TOOL_INT package: its interface calls
// read and write their arguments, and the package goes into a session, through these entries,
// which fill the package's hook as soon as this library is loaded.
#include "dep.h"
#include "tool_int.h"

#include <string>

#include "ca_context.h"
#include "core.h"

namespace {

depcr_param param_of(nntp_argument kind)
{
    switch (kind) {
    case NNTP_TEXT_IN: return {DEP_ARG_CHAR, DEP_MODE_IN};
    case NNTP_NUMBER_IN: return {DEP_ARG_NUMBER, DEP_MODE_IN};
    case NNTP_INTEGER_OUT: return {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT};
    case NNTP_TEXT_OUT: return {DEP_ARG_CHAR, DEP_MODE_OUT};
    }
    return {DEP_ARG_CHAR, DEP_MODE_IN};
}

constexpr int32_t most_arguments = 8;

bool params_of(const nntp_argument *kinds, int32_t count, depcr_param *params)
{
    if (count > most_arguments) return false;
    for (int32_t i = 0; i < count; ++i) params[i] = param_of(kinds[i]);
    return true;
}

bool contexts(void *call, ca_context **context, ca_context **system)
{
    depcr_request cr{};
    cr.mask = 0x1 | 0x2;
    if (depcrget(call, &cr) != 0 || !cr.session || !cr.context) return false;
    *context = cr.context;
    *system = depcxsyscontext(cr.session);
    return true;
}

bool load(void *call, uint32_t arguments, const nntp_argument *kinds, int32_t count, uintptr_t *words,
          uint32_t capacity)
{
    depcr_param params[most_arguments];
    return params_of(kinds, count, params) && depcrload(call, arguments, params, count, words, capacity) == 0;
}

bool store(void *call, uint32_t arguments, const nntp_argument *kinds, int32_t count, const uintptr_t *words)
{
    depcr_param params[most_arguments];
    return params_of(kinds, count, params) && depcrstore(call, arguments, params, count, words) == 0;
}

void raise(void *call, int32_t exception) { depcrraise(call, exception); }

bool text(ca_context *context, uintptr_t *words, uint32_t index, std::string *out, bool *null, uint32_t *used)
{
    depch_request ch{};
    ch.mask = 0x1 | 0x2 | 0x10;
    if (depchget(context, words, index, DEP_MODE_IN, &ch) != 0) return false;
    *null = ch.null_flag != 0 || !ch.text;
    out->assign(ch.text ? ch.text : "", ch.text ? ch.length : 0);
    depcxtfree(context, 0, ch.text);
    *used = static_cast<uint32_t>(ch.words);
    return true;
}

bool number(ca_context *context, uintptr_t *words, uint32_t index, int32_t *out, bool *null, bool *fits,
            uint32_t *used)
{
    depnu_request nu{};
    nu.mask = 0x1 | 0x2 | 0x10;
    if (depnuget(context, words, index, DEP_MODE_IN, &nu) != 0) return false;
    *used = static_cast<uint32_t>(nu.words);
    *null = nu.null_flag != 0 || !nu.value;
    *out = 0;
    *fits = *null || core_number_to_int(nu.value + 1, nu.value[0], out, sizeof *out, 1) == 0;
    depcxtfree(context, 0, nu.value);
    return true;
}

bool set_integer(ca_context *context, uintptr_t *words, uint32_t index, int32_t value)
{
    depbi_request bi{};
    bi.mask = 0x2;
    bi.value = value;
    return depbiset(context, words, index, DEP_MODE_OUT, &bi) == 0;
}

bool set_text(void *call, ca_context *context, uintptr_t *words, uint32_t index, const char *text, uint32_t length)
{
    depch_request ch{};
    ch.mask = 0x20 | (text ? 0x2 | 0x4 : 0x1);
    ch.null_flag = text ? 0 : 1;
    ch.text = const_cast<char *>(text);
    ch.length = text ? length : 0;
    ch.frame = call;
    return depchset(context, words, index, DEP_MODE_OUT, &ch) == 0;
}

ca_context *system_context(runtime_session *session) { return depcxsyscontext(session); }

// The session's directory keeps the table it is given, so the package's rows are copied once
// into a table of the directory's own rows, kept for the life of the process.
constexpr int32_t most_rows = 8;
depcd_row rows[most_rows];

bool install(runtime_session *session, const char *name, const char *specification, const char *body, int32_t index,
             const nntp_function_row *table, int32_t count)
{
    if (count > most_rows) return false;
    for (int32_t i = 0; i < count; ++i) rows[i] = {table[i].function, table[i].word};
    return depcxpackage(session, name, specification, body) == 0 &&
           depcxregistericds(session, index, rows, count) == 0;
}

const nntp_language language = {contexts, load, store, raise, text, number,
                                set_integer, set_text, system_context, install};

const bool registered = (nntp_set_language(&language), true);

}  // namespace
