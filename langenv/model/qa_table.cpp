// The QA interface table: a test host's ways into a session (its internal objects by handle,
// the identifier counter, the connection, copying and removing files). No program of the
// system registers it and no package ships for it; a test host brings its own specification
// binding codes 12801 to 12807. None of its functions raises: a failure skips the result.
//
// Entry points: dedqaregistericds, dedqagetctx and the interface functions dedqagethandle,
// dedqagetidcount, dedqanop, dedqaisconnected, dedqaremovefile, dedqacopyfile,
// dedqasetidcount.
#include "model_internal.h"

#include "numdate.h"
#include "sosd/sca_file.h"

#include <string>
#include <strings.h>

namespace {

constexpr int32_t kQaIndex = 25;


} // namespace

uint32_t dedqagetctx(void *call, dep_session **session, ca_context **context, void **interpreter, ls_env **language)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    *session = r.session;
    *context = r.context;
    dep_session_context *cx = r.session ? dep_cx(r.session) : nullptr;
    *interpreter = cx ? cx->interpreter : nullptr;
    *language = cx ? cx->language_env : nullptr;
    if (!cx || !r.context)
        return r.context ? caxercode(r.context) : 1;
    return 0;
}

// The session's interpreter instance ("deiinh"), session context ("depcxh") or common-area
// context ("cax"), as handle numbers of the session: their addresses do not fit a 32-bit value.
void dedqagethandle(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_BINARY_INTEGER, DEP_MODE_OUT}};
    dep_argword w[3] = {};
    std::string name;
    if (depcrload(call, arguments, params, 2, w, 3) != 0 || !dep_text_argument(c, w, 0, &name))
        return;
    dep_session_context *cx = dep_cx(s);
    void *object = strcasecmp(name.c_str(), "deiinh") == 0   ? interpreter
                   : strcasecmp(name.c_str(), "depcxh") == 0 ? static_cast<void *>(cx)
                   : strcasecmp(name.c_str(), "cax") == 0    ? static_cast<void *>(c)
                                                             : nullptr;
    int32_t handle = 0;
    if (object && !(handle = dep_host_handle_find(cx, DEP_HOST_QA_OBJECT, object)))
        handle = dep_host_handle_new(cx, DEP_HOST_QA_OBJECT, object);
    depbi_request r{};
    r.mask = handle ? 0x2 : 0x1;
    r.null_flag = handle == 0;
    r.value = handle;
    depbiset(c, w, 1, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 2, w);
}

void dedqagetidcount(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[1] = {{DEP_ARG_NUMBER, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (depcrload(call, arguments, params, 1, w, 2) != 0)
        return;
    uint8_t number[numdate::EVN_VALUE_SIZE] = {};
    numdate::evn_from_int64(static_cast<int64_t>(dep_cx(s)->id_counter) - 1, number);
    depnu_request r{};
    r.mask = 0x2 | 0x40;
    r.value = number;
    r.frame = call;
    depnuset(c, w, 0, DEP_MODE_OUT, &r);
}

void dedqanop(void *call, uint32_t)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    dedqagetctx(call, &s, &c, &interpreter, &language);
}

void dedqaisconnected(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[1] = {{DEP_ARG_BOOLEAN, DEP_MODE_OUT}};
    dep_argword w[2] = {};
    if (depcrload(call, arguments, params, 1, w, 2) != 0)
        return;
    depbi_request r{};
    r.mask = 0x2;
    r.value = dep_cx(s)->connection ? 1 : 0;
    depboset(c, w, 0, DEP_MODE_OUT, &r);
    depcrstore(call, arguments, params, 1, w);
}

void dedqaremovefile(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[1] = {{DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[1] = {};
    std::string name;
    if (depcrload(call, arguments, params, 1, w, 1) != 0 || !dep_text_argument(c, w, 0, &name) || scabremove(c, name.c_str()) != 0)
        caxerclear(c);
}

void dedqacopyfile(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[2] = {{DEP_ARG_CHAR, DEP_MODE_IN}, {DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[2] = {};
    std::string from, to;
    if (depcrload(call, arguments, params, 2, w, 2) != 0 || !dep_text_argument(c, w, 0, &from) || !dep_text_argument(c, w, 1, &to) ||
        scabcopy(c, from.c_str(), to.c_str()) != 0)
        caxerclear(c);
}

void dedqasetidcount(void *call, uint32_t arguments)
{
    dep_session *s;
    ca_context *c;
    void *interpreter;
    ls_env *language;
    if (dedqagetctx(call, &s, &c, &interpreter, &language) != 0)
        return;
    const depcr_param params[1] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}};
    dep_argword w[2] = {};
    if (depcrload(call, arguments, params, 1, w, 2) != 0)
        return;
    depbi_request r{};
    r.mask = 0x1 | 0x2;
    depbiget(c, w, 0, DEP_MODE_IN, &r);
    if (!r.null_flag)
        dep_cx(s)->id_counter = static_cast<uint16_t>(r.value - 1);
}

namespace {

// The second word of each row holds its row number.
const depcd_row qa_table[7] = {{dedqagethandle, 0},   {dedqagetidcount, 1}, {dedqanop, 2},      {dedqaisconnected, 3},
                               {dedqaremovefile, 4}, {dedqacopyfile, 5},   {dedqasetidcount, 6}};

} // namespace

int32_t dedqaregistericds(dep_session *session)
{
    return static_cast<int32_t>(depcxregistericds(session, kQaIndex, qa_table, 7));
}
