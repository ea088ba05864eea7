// The rule protocol shared by every grammar rule: ordered alternatives, each building its
// node and matching its elements left to right, with full backtracking on failure and an
// immediate unwind when an error is on the common-area error stack.
#include "query_internal.h"

namespace roa {

namespace {

// The budget of the parse running on this thread, if any: state of one roaslt call only.
thread_local ParseBudget *current_budget = nullptr;

bool allowed(uint8_t dialects, uint32_t dialect)
{
    return dialects == ANY || (dialect <= 2 && (dialects & (1u << dialect)));
}

bool too_deep(const roa_node *parent)
{
    int depth = 0;
    for (const roa_node *n = parent; n; n = n->parent)
        if (++depth >= ROA_MAX_DEPTH)
            return true;
    return false;
}

roa_node *match(const Call &call, const Elem &elem, roa_node *node)
{
    switch (elem.type) {
    case TOK:
        return roamch(call.session, call.context, call.memory, elem.code, call.stream, call.index, node);
    case IDENT:
        return roaidm(call.session, call.context, call.memory, call.stream, call.index, node);
    case RULE:
        return elem.rule(call.session, call.context, call.memory, call.stream, call.dialect, call.index, node);
    case BUILTIN: {
        if (*call.index >= cakosgnumtokens(call.context, call.stream))
            return nullptr;
        uint32_t code = 0;
        if (cakonget(call.context, call.stream, *call.index, &code, nullptr, nullptr, nullptr) != 0 ||
            !is_builtin_function(code))
            return nullptr;
        return roamch(call.session, call.context, call.memory, code, call.stream, call.index, node);
    }
    case END:
        break;
    }
    return node;
}

// Whether an alternative fails at its first element whatever follows: that element wants one
// token and the current one (`code`, unreadable when !readable) is another.
bool fails_first(const Elem &first, bool readable, uint32_t code)
{
    switch (first.type) {
    case TOK: return !readable || code != first.code;
    case IDENT: return !readable || !is_identifier(code);
    case BUILTIN: return !readable || !is_builtin_function(code);
    default: return false;
    }
}

}  // namespace

ParseBudget::ParseBudget(uint64_t work) : left(work), outer(current_budget)
{
    current_budget = this;
}

ParseBudget::~ParseBudget()
{
    current_budget = outer;
}

roa_node *apply(const Call &call, uint32_t kind, bool optional, const Alt *alts, size_t count)
{
    const int32_t start = *call.index;
    roa_node *none = optional ? roa_matched : nullptr;
    if (start < 0 || start >= cakosgnumtokens(call.context, call.stream))
        return none;
    if (ParseBudget *budget = current_budget) {
        if (budget->left == 0) {
            caxer0push(call.context, RO_MSG_NOPARSE);
            return nullptr;
        }
        budget->left--;
    }
    if (too_deep(call.parent)) {
        caxer0push(call.context, RO_MSG_NOPARSE);
        return nullptr;
    }
    // Alternatives that want another token first are passed over without building the node
    // they would free again. Only where building it could not fail: a full parent or an
    // error already on the stack ends the rule at the first alternative tried.
    const bool may_pass = !(call.parent && call.parent->count >= ROA_MAX_CHILDREN) && !caxercode(call.context);
    uint32_t code = 0;
    const bool readable =
        may_pass && cakonget(call.context, call.stream, start, &code, nullptr, nullptr, nullptr) == 0;
    for (size_t a = 0; a < count; a++) {
        const Alt &alt = alts[a];
        if (!allowed(alt.dialects, call.dialect))
            continue;
        if (may_pass && fails_first(alt.elems[0], readable, code))
            continue;
        roa_node *node = roaitr(call.session, call.context, call.memory, kind, call.parent);
        if (!node)
            return nullptr;
        bool ok = true;
        for (const Elem &elem : alt.elems) {
            if (elem.type == END)
                break;
            if (!match(call, elem, node)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            if (node->count == 0) {
                roaftr(call.session, call.context, call.memory, node);
                return roa_matched;
            }
            return node;
        }
        roaftr(call.session, call.context, call.memory, node);
        if (caxercode(call.context))
            return nullptr;
        *call.index = start;
    }
    return none;
}

}  // namespace roa
