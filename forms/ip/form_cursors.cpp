// The cursors of form code: what the engine asks of the language session when a form's code
// is released, when a commit closes the cursors of close-at-commit forms, and when the
// database connection changes under the session (its standard cursors follow it).
//
// Entry points: ipfbv_close_form_cursors, ipfbv_free_block_cursor_code,
// ipfbv_free_all_block_cursors, ipfbv_close_std_cursors, ipfbv_close_all_std_cursors,
// ipfbv_set_session_connection.
#include "ca_context.h"
#include "dep.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ip.h"
#include "sulvane.h"

namespace {

ca_context *area(ipgch c) { return static_cast<ca_context *>(c->common_area); }
dep_session *session_of(ipgch c) { return static_cast<dep_session *>(c->session_context); }

// The language runtime's state of an execution context (its open cursors), or none.
execution_record *cursor_state(ipgch c, dep_execution *e)
{
    depxc_request r{};
    r.mask = 0x4;
    if (!e || depxcget(area(c), e, &r)) return nullptr;
    return static_cast<execution_record *>(r.runtime_state);
}

// The code that closes cursors must run in the form's session: a current menu session gives
// way for the call and is made current again after it.
struct form_session_for_call {
    ipgch c;
    bool menu;
    explicit form_session_for_call(ipgch context) : c(context), menu(context->flags & IPGC_MENU_CURRENT)
    {
        if (menu) c->flags &= ~IPGC_MENU_CURRENT;
    }
    ~form_session_for_call()
    {
        if (menu) c->flags |= IPGC_MENU_CURRENT;
    }
};

} // namespace

int32_t ipfbv_close_form_cursors(ipgch c, ipfbv_form_code *code)
{
    if (!c || !c->session_context || !code || !code->cached || !code->ns) return 0;
    execution_record *state = cursor_state(c, code->cached);
    depns_request n{};
    n.mask = 0x80;
    const bool found = depnsget(area(c), code->ns, &n) == 0;
    caxerclear(area(c));
    if (!state || !found || !n.runtime_library) return 0;
    form_session_for_call switched(c);
    return peicoc(session_of(c), state, n.runtime_library) != 0 ? 1 : 0;
}

int32_t ipfbv_free_block_cursor_code(ipgch c, ipfbv_form_code *code)
{
    if (!c || !c->session_context || !code || !code->cached) return 0;
    execution_record *state = cursor_state(c, code->cached);
    caxerclear(area(c));
    if (!state) return 0;
    form_session_for_call switched(c);
    return peicfr(nullptr, state) == 0 ? 1 : 0;
}

int32_t ipfbv_free_all_block_cursors(void *engine_context, int32_t only_close_at_commit)
{
    auto *engine = static_cast<pifgc>(engine_context);
    auto *c = engine ? static_cast<ipgch>(engine->language) : nullptr;
    if (!c || !c->session_context) return 0;
    for (ifpfd *open = engine->ifgc_open_forms; open; open = open->next) {
        ifxc *run = open->form;
        iffm *form = run ? run->form : nullptr;
        if (!form || !form->code || !form->code->cached) continue;
        if (only_close_at_commit && run->cursor_mode != IFXC_CLOSE_AT_COMMIT) continue;
        // Each call frees one cursor; the runtime says when none is left.
        while (ipfbv_free_block_cursor_code(c, form->code) == 0) {
        }
    }
    return 0;
}

void ipfbv_close_std_cursors(ipgch c, const uint32_t *connection, int32_t flag)
{
    if (!c || !c->session_context) return;
    dedstsnotify(area(c), session_of(c), connection, flag == 0 ? 1 : 0);
    caxerclear(area(c));
    if (flag == 0) deplu20closestdcurs(area(c), session_of(c));
    caxerclear(area(c));
}

void ipfbv_close_all_std_cursors(ipgch c)
{
    if (!c || !c->session_context) return;
    dedstsnotify(area(c), session_of(c), nullptr, 2);
    caxerclear(area(c));
    deplu20closestdcurs(area(c), session_of(c));
    caxerclear(area(c));
}

int32_t ipfbv_set_session_connection(void *engine_context, uint32_t, void *connection)
{
    auto *engine = static_cast<pifgc>(engine_context);
    auto *c = engine ? static_cast<ipgch>(engine->language) : nullptr;
    if (!c || !c->session_context) return 0;
    // The program model keeps one connection word per session; SQL of the session's code runs
    // on it from the next statement on.
    depcx_request r{};
    r.mask0 = 1u << 10;
    r.connection = connection;
    const uint32_t result = depcxset(session_of(c), &r);
    if (result) caxerclear(area(c));
    return int32_t(result);
}

void ipfbv_close_connection_cursors(void *language, pifgc engine, void *connection)
{
    auto *c = static_cast<ipgch>(language);
    if (!c || !c->session_context || !engine || !connection) return;
    // The cursors of every open form's code go while their connection is still there.
    const auto close_of = [c](iffm *form) {
        if (form && form->code) ipfbv_close_form_cursors(c, form->code);
    };
    close_of(engine->ifgc_cfm);
    for (ifpfd *open = engine->ifgc_open_forms; open; open = open->next)
        if (open->form && open->form->form != engine->ifgc_cfm) close_of(open->form->form);
    ipfbv_close_std_cursors(c, nullptr, 0);
    depcx_request got{};
    got.mask0 = 1u << 10;
    if (depcxget(session_of(c), &got) == 0 && got.connection == connection) ipfbv_set_session_connection(engine, 0, nullptr);
    caxerclear(area(c));
}
