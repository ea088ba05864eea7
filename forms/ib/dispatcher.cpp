// The built-in dispatcher: every forms built-in that compiled code calls arrives here with
// its code. The dispatcher reaches the language-integration context through the call's
// session, reads the arguments the descriptor's signature names (refusing a null where the
// letter is upper case), runs the action, writes the results back and turns a failure into
// an engine message and, where the form asks for it, a language exception.
//
// Actions kept here are those that stand on what the runtime has: built-ins that queue their
// engine command (with the modes of the query and clear built-ins), the outcome and
// last-message readers, MESSAGE, and FIND_ITEM (which triggers call in loops, so it is asked
// here before the groups of actions). Any other code fails as a code without an action.
#include "ib.h"
#include "builtin_values.h"
#include "parameter_lists.h"
#include "session_services.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dep.h"
#include "ca_check.h"
#include "ifgc.h"
#include "ifz.h"

namespace {

enum : int32_t { kFatal = 100500, kFailure = 100501, kInactive = 100502, kNullArgument = 100503, kValueError = 6502 };
enum : int32_t { kNoAction = 2, kQueued = 2014, kTruncated = 3 };

using slot = ibfrun_value;

struct call_state {
    void *call = nullptr;
    uint32_t arguments = 0;
    ipgch context = nullptr;
    pifgc engine = nullptr;
    ca_context *ca = nullptr;
    void *execution = nullptr;
    const ibfrun_descriptor *d = nullptr;
    slot in[8];
    slot out[4];
    // The parameters of the descriptor's letters and each one's first word (call_layout).
    const depcr_param *params = nullptr;
    const uint32_t *at = nullptr;
    int32_t count = 0;
    int32_t arity = 0;
    dep_argword words[40];
    bool queued = false;
    // How many slots of each side the last call used: those past them are as newly made.
    uint8_t used_in = 0, used_out = 0;

    // Ready for a call, as a newly made state but for the slots (see slots_for).
    void start(void *frame, uint32_t vector)
    {
        call = frame;
        arguments = vector;
        context = nullptr;
        engine = nullptr;
        ca = nullptr;
        execution = nullptr;
        d = nullptr;
        params = nullptr;
        at = nullptr;
        count = 0;
        arity = 0;
        queued = false;
    }

    // The slots a call of `arguments` and `results` reads, as newly made. An action reads and
    // writes only the slots its signature names, so clearing those the last call used as well
    // leaves every slot as a fresh state has it, at a fraction of clearing all twelve.
    void slots_for(int32_t arguments_used, int32_t results_used)
    {
        const int32_t n_in = arguments_used > used_in ? arguments_used : used_in;
        const int32_t n_out = results_used > used_out ? results_used : used_out;
        for (int32_t k = 0; k < n_in; ++k) in[k].clear();
        for (int32_t k = 0; k < n_out; ++k) out[k].clear();
        used_in = uint8_t(arguments_used);
        used_out = uint8_t(results_used);
    }
};

} // namespace

// The states of the calls in progress in a session, one for each level of built-ins that run
// code calling built-ins: making a state's dozen slots on every call cost more than most
// built-ins' work. A level deeper than these has a state of its own.
struct ibfrun_states {
    call_state states[6];
    int32_t depth = 0;  // the states in use: calls nest, so they are always the first ones
};

void ibfrun_free_states(ipgch context)
{
    delete context->builtin_states;
    context->builtin_states = nullptr;
}

namespace {

class claimed_state {
public:
    explicit claimed_state(ipgch context)
    {
        if (!context->builtin_states) context->builtin_states = new ibfrun_states;
        states = context->builtin_states;
        if (states->depth < 6) {
            taken = states->depth++;
            state = &states->states[taken];
            return;
        }
        own = std::make_unique<call_state>();
        state = own.get();
    }
    ~claimed_state()
    {
        if (taken >= 0) --states->depth;
    }
    claimed_state(const claimed_state &) = delete;
    claimed_state &operator=(const claimed_state &) = delete;
    call_state &operator*() const { return *state; }

private:
    ibfrun_states *states = nullptr;
    int32_t taken = -1;
    call_state *state = nullptr;
    std::unique_ptr<call_state> own;
};

// Numbers come in as language numbers; integer results and object ids travel as integers.
int32_t type_of(char letter, bool result)
{
    switch (letter | 0x20) {
    case 'c': return DEP_ARG_CHAR;
    case 'b': return DEP_ARG_BOOLEAN;
    case 'd': return DEP_ARG_DATE;
    case 'o': case 'f': return DEP_ARG_NUMBER;
    case 'n': return result ? DEP_ARG_BINARY_INTEGER : DEP_ARG_NUMBER;
    default: return DEP_ARG_BINARY_INTEGER;
    }
}

// A language number argument as an integer (its digits before any fraction).
bool integer_of(ca_context *ca, dep_argword *words, uint32_t at, int32_t *value)
{
    const uint8_t *block = dep_value_block(words, at, DEP_MODE_IN);
    if (!block || (block[0] == 0xFF && block[1] == 0xFF) || block[2] == 0) return false;
    char digits[48];
    if (depcrnum2char(ca, nullptr, block + 2, digits, 40)) return false;
    *value = int32_t(std::strtol(digits, nullptr, 10));
    return true;
}

// The parameters a descriptor's letters name, in the layout of the loaded words, made once
// for every code: building them on each call cost as much as a short built-in's work.
struct call_layout {
    depcr_param params[12];
    uint32_t at[12];  // each parameter's first word
    int32_t count = 0;
    int32_t arity = 0;
};

call_layout layout_for(const ibfrun_descriptor &d)
{
    call_layout l;
    if (!d.name) return l;
    for (const char *p = d.arguments; *p; ++p) l.params[l.count++] = {type_of(*p, false), DEP_MODE_IN, nullptr, 0};
    l.arity = l.count;
    for (const char *p = d.results; *p; ++p) l.params[l.count++] = {type_of(*p, true), DEP_MODE_OUT, nullptr, 0};
    uint32_t at = 0;
    for (int32_t i = 0; i < l.count; ++i) {
        const depcr_param &p = l.params[i];
        l.at[i] = at;
        const bool one = (p.type == DEP_ARG_CHAR || p.type == DEP_ARG_NUMBER) && p.mode == DEP_MODE_IN;
        at += one ? 1 : p.type == DEP_ARG_DATE ? 3 : 2;
    }
    return l;
}

const call_layout &layout_of(int32_t code)
{
    static const std::array<call_layout, IBFRUN_CODES> layouts = [] {
        std::array<call_layout, IBFRUN_CODES> all{};
        for (int32_t k = 0; k < IBFRUN_CODES; ++k) all[size_t(k)] = layout_for(ibfrun_descriptors[k]);
        return all;
    }();
    return layouts[size_t(code)];
}

bool read_arguments(call_state &s, int32_t *null_position)
{
    const char *a = s.d->arguments, *r = s.d->results;
    const call_layout &l = layout_of(int32_t(s.d - ibfrun_descriptors));
    s.params = l.params;
    s.at = l.at;
    s.count = l.count;
    s.arity = l.arity;
    s.slots_for(l.arity, l.count - l.arity);
    if (depcrload(s.call, s.arguments, s.params, s.count, s.words, sizeof s.words / sizeof s.words[0])) {
        caxerclear(s.ca);
        return false;
    }
    for (int32_t i = 0; a[i]; ++i) {
        slot &v = s.in[i];
        const uint32_t at = s.at[i];
        if (s.params[i].type == DEP_ARG_CHAR) {
            // The text is copied once, from where the call keeps it into the slot.
            const char *text = nullptr;
            uint32_t length = 0;
            int32_t null = 1;
            v.null = depchview(s.ca, s.words, at, DEP_MODE_IN, &text, &length, &null) != 0 || null;
            if (!v.null) v.text.assign(text, length);
        } else if (s.params[i].type == DEP_ARG_BINARY_INTEGER || s.params[i].type == DEP_ARG_BOOLEAN) {
            depbi_request q{};
            q.mask = DEPBI_NULL | DEPBI_VALUE;
            (s.params[i].type == DEP_ARG_BOOLEAN ? depboget : depbiget)(s.ca, s.words, at, DEP_MODE_IN, &q);
            v.null = q.null_flag;
            v.integer = v.null ? 0 : q.value;
        } else if (s.params[i].type == DEP_ARG_NUMBER && (a[i] | 0x20) == 'n') {
            v.null = !integer_of(s.ca, s.words, at, &v.integer);
        } else if (s.params[i].type == DEP_ARG_NUMBER && (a[i] | 0x20) == 'o') {
            const uint8_t *bytes = nullptr;
            uint32_t length = 0;
            int32_t null = 1;
            if (depnuview(s.ca, s.words, at, DEP_MODE_IN, &bytes, &length, &null)) null = 1;
            v.null = null || length == 0;
            v.number_length = v.null ? 0 : (length < 21 ? length : 21);
            if (!v.null) std::memcpy(v.number, bytes, v.number_length);
        } else if (s.params[i].type == DEP_ARG_DATE) {
            depda_request q{};
            q.mask = DEPDA_NULL | DEPDA_DATE | DEPDA_CALLER_BUFFER;
            q.date = v.date;
            if (depdaget(s.ca, s.words, at, DEP_MODE_IN, &q)) q.null_flag = 1;
            v.null = q.null_flag;
        } else if (s.params[i].type == DEP_ARG_NUMBER && (a[i] | 0x20) == 'f') {
            const uint8_t *block = dep_value_block(s.words, at, DEP_MODE_IN);
            char digits[64];
            v.null = !block || (block[0] == 0xFF && block[1] == 0xFF) || block[2] == 0 ||
                     depcrnum2char(s.ca, nullptr, block + 2, digits, 60) != 0;
            v.real = v.null ? 0 : std::strtod(digits, nullptr);
        } else {
            v.null = 1;
        }
        if (v.null && a[i] >= 'A' && a[i] <= 'Z') {
            *null_position = i + 1;
            return false;
        }
    }
    for (int32_t i = 0; r[i]; ++i) {
        const int32_t n = s.arity + i;
        if (s.params[n].type == DEP_ARG_CHAR) {
            depch_request q{};
            q.mask = DEPCH_MAXIMUM;
            depchget(s.ca, s.words, s.at[n], DEP_MODE_OUT, &q);
            s.out[i].maximum = q.maximum == uint32_t(-1) || q.maximum == 0 ? (s.d->long_text ? 32767 : 255)
                                                                           : int32_t(q.maximum);
        }
    }
    caxerclear(s.ca);
    return true;
}

[[gnu::always_inline]] inline void write_results(call_state &s, bool all_null)
{
    const char *r = s.d->results;
    bool value_error = false;
    for (int32_t i = 0; r[i]; ++i) {
        const int32_t n = s.arity + i;
        const uint32_t at = s.at[n];
        slot &v = s.out[i];
        const bool null = all_null || v.null;
        if (s.params[n].type == DEP_ARG_CHAR) {
            depch_request q{};
            q.mask = DEPCH_NULL | DEPCH_TEXT | DEPCH_LENGTH | DEPCH_FRAME;
            q.frame = s.call;
            const bool too_long = !null && int32_t(v.text.size()) > v.maximum;
            value_error |= too_long;
            q.null_flag = null || too_long || v.text.empty();
            q.text = const_cast<char *>(q.null_flag ? "" : v.text.c_str());
            q.length = q.null_flag ? 0 : uint32_t(v.text.size());
            depchset(s.ca, s.words, at, DEP_MODE_OUT, &q);
        } else if (s.params[n].type == DEP_ARG_BINARY_INTEGER || s.params[n].type == DEP_ARG_BOOLEAN) {
            depbi_request q{};
            q.mask = DEPBI_NULL | DEPBI_VALUE;
            q.null_flag = null;
            q.value = null ? 0 : v.integer;
            if (s.params[n].type == DEP_ARG_BOOLEAN)
                depboset(s.ca, s.words, at, DEP_MODE_OUT, &q);
            else
                depbiset(s.ca, s.words, at, DEP_MODE_OUT, &q);
        } else if (s.params[n].type == DEP_ARG_NUMBER && (r[i] | 0x20) == 'o') {
            depnu_request q{};
            q.mask = DEPNU_NULL | DEPNU_VALUE | DEPNU_BYTES | DEPNU_ENGINE;
            q.frame = s.call;
            q.null_flag = null || v.number_length == 0;
            q.value = v.number;
            q.length = q.null_flag ? 0 : v.number_length;
            depnuset(s.ca, s.words, at, DEP_MODE_OUT, &q);
        } else if (s.params[n].type == DEP_ARG_DATE) {
            depda_request q{};
            q.mask = DEPDA_NULL | DEPDA_DATE;
            q.null_flag = null;
            q.date = null ? nullptr : v.date;
            depdaset(s.ca, s.words, at, DEP_MODE_OUT, &q);
        }
    }
    depcrstore(s.call, s.arguments, s.params, s.count, s.words);
    caxerclear(s.ca);
    if (value_error) depcrraise(s.call, kValueError);
}

// The built-ins that read the outcome of earlier work leave the result code alone.
bool reads_outcome(int32_t code)
{
    switch (code) {
    case IBFRUN_DISPLAY_ERROR: case IBFRUN_MESSAGE_CODE: case IBFRUN_MESSAGE_TEXT: case IBFRUN_MESSAGE_TYPE:
    case IBFRUN_DBMS_ERROR_CODE: case IBFRUN_DBMS_ERROR_TEXT: case IBFRUN_FORM_FAILURE: case IBFRUN_FORM_FATAL:
    case IBFRUN_FORM_SUCCESS: case IBFRUN_ERROR_TEXT: case IBFRUN_ERROR_TYPE:
    case IBFRUN_ERROR_CODE:
        return true;
    default:
        return false;
    }
}

void text_result(slot &v, const char *text, int32_t length)
{
    v.text.assign(text, size_t(length));
    v.null = length == 0;
}

// The groups of actions kept beside the dispatcher, and for each code the first that may
// answer it.
using action_group = int32_t (*)(ipgch, pifgc, int32_t, ibfrun_value *, ibfrun_value *);
constexpr action_group action_groups[] = {ibrg_run_group_builtin, ibpl_run_list_builtin, ibact_run_builtin,
                                          ibev_run_builtin};
constexpr uint8_t kGroups = sizeof action_groups / sizeof action_groups[0];
std::atomic<uint8_t> first_group[IBFRUN_CODES];

int32_t act(call_state &s, int32_t code)
{
    ipgch c = s.context;
    void *e = s.engine;
    const int32_t key = s.d->key_code;
    int32_t n = 0;
    const char *t = nullptr;
    switch (code) {
    case IBFRUN_FORM_FAILURE: s.out[0].integer = ipfbv_form_failure(e); return 0;
    case IBFRUN_FORM_FATAL: s.out[0].integer = ipfbv_form_fatal(e); return 0;
    case IBFRUN_FORM_SUCCESS: s.out[0].integer = ipfbv_form_success(e); return 0;
    case IBFRUN_ERROR_CODE: ipfbv_error_code(e, &s.out[0].integer); return 0;
    case IBFRUN_MESSAGE_CODE: ipfbv_message_code(e, &s.out[0].integer); return 0;
    case IBFRUN_ERROR_TEXT: ipfbv_error_text(e, &t, &n), text_result(s.out[0], t, n); return 0;
    case IBFRUN_ERROR_TYPE: ipfbv_error_type(e, &t, &n), text_result(s.out[0], t, n); return 0;
    case IBFRUN_MESSAGE_TEXT: ipfbv_message_text(e, &t, &n), text_result(s.out[0], t, n); return 0;
    case IBFRUN_MESSAGE_TYPE: ipfbv_message_type(e, &t, &n), text_result(s.out[0], t, n); return 0;
    case IBFRUN_DBMS_ERROR_CODE: case IBFRUN_DBMS_ERROR_TEXT: {
        // The database's own code and message of the session's last refused call, read from
        // the common context's error record; a text longer than the receiving variable is cut.
        const size_t room = size_t(s.out[0].maximum > 0 ? s.out[0].maximum : 0);
        std::string text(room, '\0');
        size_t length = 0;
        int32_t number = 0;
        const int32_t cut = icv_last_db_error(static_cast<pifgc>(e)->common, text.data(), room, &length, &number);
        if (code == IBFRUN_DBMS_ERROR_CODE) {
            s.out[0].integer = number;
            return 0;
        }
        text_result(s.out[0], text.data(), int32_t(length));
        return cut;
    }
    case IBFRUN_FIND_ITEM:
        // FIND_ITEM: the form's own lookup, asked straight, as triggers call it in loops.
        if (ibm_find_item(c, s.engine, s.in[0].text.data(), s.in[0].text.size(), &s.out[0].integer)) {
            s.out[0].null = 1;
            return 1;
        }
        return 0;
    case IBFRUN_MESSAGE_C: case IBFRUN_MESSAGE_CN:
        // MESSAGE shows its text on the message line and keeps it as the last message.
        ifzmsg_show_text(s.engine, s.in[0].text.c_str(), 1);
        ifzmsg_keep_text(s.engine, s.in[0].text.c_str(), 1);
        return 0;
    case IBFRUN_ERASE: case IBFRUN_GO_BLOCK: case IBFRUN_GO_FIELD: case IBFRUN_EXECUTE_TRIGGER: case IBFRUN_DO_KEY:
    case IBFRUN_GO_RECORD: case IBFRUN_HIDE_PAGE: case IBFRUN_SHOW_PAGE: case IBFRUN_EXIT_FORM: case IBFRUN_ANCHOR_VIEW:
    case IBFRUN_MOVE_VIEW: case IBFRUN_RESIZE_VIEW: case IBFRUN_DISPLAY_PAGE: {
        // An engine command with its arguments as nodes: text s0 (ERASE, GO_BLOCK, GO_FIELD,
        // EXECUTE_TRIGGER, DO_KEY), number s0 (GO_RECORD, HIDE_PAGE, SHOW_PAGE), numbers s0
        // and s1 (EXIT_FORM's commit and rollback modes), s0 to s2 (the view commands), or
        // number s0 and text s1 (DISPLAY_PAGE).
        const char *kinds = code <= IBFRUN_DO_KEY          ? "4"
                            : code <= IBFRUN_SHOW_PAGE    ? "3"
                            : code == IBFRUN_EXIT_FORM    ? "33"
                            : code == IBFRUN_DISPLAY_PAGE ? "34"
                                                          : "333";
        ibfrun_slot args[3]{};
        const int32_t n = int32_t(std::strlen(kinds));
        for (int32_t k = 0; k < n; ++k)
            args[k] = kinds[k] == '4' ? ibfrun_slot{0, 0, s.in[k].text.c_str(), int32_t(s.in[k].text.size())}
                                      : ibfrun_slot{s.in[k].null, s.in[k].integer, nullptr, 0};
        const int32_t status = n == 1   ? ibf_push_command1(c, key, kinds[0] - '0', &args[0])
                               : n == 2 ? ibf_push_command2(c, key, kinds[0] - '0', &args[0], kinds[1] - '0', &args[1])
                                        : ibf_push_command3(c, key, 3, &args[0], 3, &args[1], 3, &args[2]);
        if (status) {
            // A key that cannot be queued is a fatal failure of the code that pressed it.
            if (code == IBFRUN_DO_KEY) return kNoAction;
            return 1;
        }
        s.queued = true;
        return 0;
    }
    case IBFRUN_EXECUTE_QUERY_N: case IBFRUN_EXECUTE_QUERY_NN: case IBFRUN_EXECUTE_QUERY_NNN: case IBFRUN_CLEAR_BLOCK:
    case IBFRUN_CLEAR_FORM: case IBFRUN_ENTER_QUERY_N: case IBFRUN_ENTER_QUERY_NN: case IBFRUN_ENTER_QUERY_NNN: {
        const int32_t arity = s.arity;
        const int32_t m1 = arity > 0 ? s.in[0].integer : 0, m2 = arity > 1 ? s.in[1].integer : 0,
                      m3 = arity > 2 ? s.in[2].integer : 0;
        if (ibf_push_mode_command(c, key, m1, m2, m3)) return 1;
        s.queued = true;
        return 0;
    }
    default:
        // The groups are asked in order; each answers its own codes only, so a code starts at
        // the group that last answered it, past those that never will.
        for (uint8_t g = first_group[code].load(std::memory_order_relaxed); g < kGroups; ++g)
            if (const int32_t r = action_groups[g](c, s.engine, code, s.in, s.out); r != kNoAction) {
                first_group[code].store(g, std::memory_order_relaxed);
                return r;
            }
        break;
    }
    // A built-in that only runs its engine command queues it.
    if (key && !*s.d->arguments && !*s.d->results) {
        if (ibf_push_args(c, key, nullptr)) return 1;
        s.queued = true;
        return 0;
    }
    return kNoAction;
}

} // namespace

// The integration context the session carries as its host data, and the running context.
[[gnu::always_inline]] static inline ipgch integration_of(void *call, ca_context **ca, void **execution)
{
    depcr_request r{};
    r.mask = DEPCR_SESSION | DEPCR_CONTEXT;
    if (depcrget(call, &r) || !r.session) return nullptr;
    *ca = r.context;
    // Only the two masked words are read back: the rest of the large request is left as it
    // is, since clearing it costs more than the call it serves.
    depcx_request x;
    x.mask0 = 0x81;
    x.mask1 = 0;
    x.host_data = 0;
    x.current_execution = nullptr;
    if (depcxget(r.session, &x)) return nullptr;
    *execution = x.current_execution;
    void *host = reinterpret_cast<void *>(x.host_data);
    const bool integration = icci(host);
    IFZ_CHECK(integration, "ibm");
    return integration ? static_cast<ipgch>(host) : nullptr;
}


int32_t ibfrun_run_builtin(void *call, uint32_t arguments, int32_t code)
{
    ca_context *ca = nullptr;
    void *execution = nullptr;
    const ipgch context = integration_of(call, &ca, &execution);
    if (!context || !context->form) {
        depcrraise(call, kInactive);
        return 1;
    }
    const claimed_state claimed(context);
    call_state &s = *claimed;
    s.start(call, arguments);
    s.context = context;
    s.ca = ca;
    s.execution = execution;
    s.engine = static_cast<pifgc>(context->form);
    if (code < 0 || code >= IBFRUN_CODES || !ibfrun_descriptors[code].name) {
        ifzmsg_issue(s.engine, 115);
        ifz_set_result(s.engine, 2);
        depcrraise(call, kFatal);
        return 1;
    }
    s.d = &ibfrun_descriptors[code];
    s.context->builtin = s.d->name;
    int32_t null_position = 0;
    if (!read_arguments(s, &null_position)) {
        if (null_position) {
            char position[16];
            std::snprintf(position, sizeof position, "%d", int(null_position));
            ifzmsg_issue(s.engine, 128, position, s.d->name);
        }
        depcrraise(call, null_position ? kNullArgument : kFatal);
        return 1;
    }
    if (!reads_outcome(code)) ifz_set_result(s.engine, 0);
    int32_t result = act(s, code);
    if (result == kQueued) result = 0, s.queued = true;
    if (result == 0 || result == kTruncated) {
        write_results(s, false);
        if (result == kTruncated) depcrraise(call, kValueError);
        // A queued command runs in the engine before the code goes on.
        if (s.queued && s.execution) depxcsuspend(s.ca, static_cast<dep_execution *>(s.execution), 0);
        return 0;
    }
    // A failed built-in leaves the form's outcome failed unless its message made it fatal.
    if (s.engine->result == 0) ifz_set_result(s.engine, 1);
    if (result == 2016)
        ifzmsg_issue(s.engine, 340, s.d->name);
    else if (s.d->report)
        ifzmsg_issue(s.engine, 114, s.d->name);
    if (result == kNoAction) {
        ifz_set_result(s.engine, 2);
        depcrraise(call, kFatal);
    } else if (!s.queued && s.engine->last_kind == 2 &&
               ((s.context->flags & IPGC_EXCEPTION_MODE) ||
                (s.engine->current_run && (s.engine->current_run->flags & IFXC_ERROR_NOTIFICATION)))) {
        depcrraise(call, s.engine->result == 2 ? kFatal : kFailure);
    }
    write_results(s, true);
    return 1;
}

ipgch ibfrun_integration_of(void *call, void **execution)
{
    ca_context *ca = nullptr;
    return integration_of(call, &ca, execution);
}
