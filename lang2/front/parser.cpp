// The second-generation parser: the shared LALR tables of the second-generation grammar driven
// one token at a time; recovery inserts a missing terminal or else pops to the nearest state
// taking the token, and there is one syntax report per error (none again until three tokens
// have been shifted).
#include "front.h"
#include "tree_builder.h"

#include "lalr_tables.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

extern const ph1_grammar_tables pxn_grammar;

namespace {

constexpr int kReductionLimit = 4 * PXN_STACK_DEPTH;
constexpr int kQuietShifts = 3;

enum class step { shifted, accepted, error, overflow };

// The entries of a stack that a move overwrote below where its top stood, kept so that a
// move that ends in an error can put them back: a reduction only writes at the top after its
// pops, so what was overwritten is always one run, from `low` up to the old top.
struct stack_undo {
    int32_t old_top;
    int32_t low;   // old_top + 1 while nothing below it was overwritten
    int16_t states[PXN_STACK_DEPTH];
    uint32_t values[PXN_STACK_DEPTH];

    explicit stack_undo(int32_t top) : old_top(top), low(top + 1) {}
    // Before an entry at `at` is overwritten: a reduction pops a few entries, so the run grows
    // by a few at a time.
    void keep(const int16_t *s, const uint32_t *v, int32_t at)
    {
        for (; low > at; --low) {
            states[low - 1] = s[low - 1];
            if (v)
                values[low - 1] = v[low - 1];
        }
    }
    void restore(int16_t *s, uint32_t *v) const
    {
        if (low > old_top)
            return;
        const size_t n = static_cast<size_t>(old_top + 1 - low);
        std::memcpy(s + low, states + low, n * sizeof states[0]);
        if (v)
            std::memcpy(v + low, values + low, n * sizeof values[0]);
    }
};

// One instance for each of: with or without a builder, with or without an undo record.
template <bool Build, bool Undo>
step run_token_on(const ph1_grammar_tables &g, int16_t *states, uint32_t *values, int32_t *top_at, int32_t kind,
                  pxn_builder *builder, uint32_t token_value, stack_undo *undo)
{
    const int row = ph1_table_terminal_row(g, kind);
    if (row < 0)
        return step::error;
    // The tables in registers: the loop stores into the stacks, which the compiler cannot tell
    // apart from them.
    const ph1_state_row *const rows = g.state_rows;
    const ph1_comb_slot *const actions = g.action_comb;
    const ph1_comb_slot *const gotos = g.goto_comb;
    const ph1_rule *const rules = g.rules;
    int32_t top = *top_at;
    int state = states[top];
    step result = step::error;
    for (int reductions = 0; reductions < kReductionLimit; ++reductions) {
        const ph1_state_row &sr = rows[state];
        const ph1_comb_slot slot = actions[sr.action_base + row];
        int type, value;
        if (slot.check == row) {
            // type * 1024 + value, never negative.
            const unsigned entry = static_cast<uint16_t>(slot.value);
            type = static_cast<int>(entry >> 10);
            value = static_cast<int>(entry & 1023);
        } else {
            value = sr.default_rule;
            type = value ? PH1_REDUCE : PH1_ERROR;
        }
        if (type == PH1_REDUCE) {
            const ph1_rule rule = rules[value];
            if (rule.length > top)
                break;
            top -= rule.length;
            const ph1_comb_slot go = gotos[rows[states[top]].goto_base + rule.lhs];
            if (go.check != rule.lhs || go.value < 0)
                break;
            if (top + 1 >= PXN_STACK_DEPTH) {
                result = step::overflow;
                break;
            }
            state = go.value;
            if constexpr (Undo)
                undo->keep(states, Build ? values : nullptr, top + 1);
            states[++top] = static_cast<int16_t>(state);
            if constexpr (Build) {
                if (builder->acting[value])
                    values[top] = pxn_reduce(builder, value, values + top);
                else if (rule.length == 0)
                    values[top] = 0;
            }
            continue;
        }
        if (type == PH1_SHIFT) {
            if (top + 1 >= PXN_STACK_DEPTH) {
                result = step::overflow;
                break;
            }
            if constexpr (Undo)
                undo->keep(states, Build ? values : nullptr, top + 1);
            states[++top] = static_cast<int16_t>(value);
            if constexpr (Build)
                values[top] = token_value;
            result = step::shifted;
        } else if (type == PH1_ACCEPT) {
            result = kind == PXN_T_END ? step::accepted : step::error;
        }
        break;
    }
    *top_at = top;
    return result;
}

// Runs the token's reductions and its shift on a state stack; the stack is changed only as far
// as the moves went, so a caller that must not change its stack hands a copy or an undo record.
// With a builder, each reduction runs its rule's action over the value stack and the shift
// pushes the token's value; trial runs pass none. A rule without an action of one symbol hands
// that symbol's value up where it stands, so only its state changes.
step run_token(const ph1_grammar_tables &g, int16_t *states, uint32_t *values, int32_t *top_at, int32_t kind,
               pxn_builder *builder, uint32_t token_value, stack_undo *undo = nullptr)
{
    if (builder)
        return undo ? run_token_on<true, true>(g, states, values, top_at, kind, builder, token_value, undo)
                    : run_token_on<true, false>(g, states, values, top_at, kind, builder, token_value, undo);
    return undo ? run_token_on<false, true>(g, states, values, top_at, kind, builder, token_value, undo)
                : run_token_on<false, false>(g, states, values, top_at, kind, builder, token_value, undo);
}

void report_syntax(ph1_lexer_state *lx, const ph1_token &t)
{
    char text[160];
    if (t.kind == PXN_T_END) {
        std::snprintf(text, sizeof text, "Encountered the end of the input");
    } else {
        const uint32_t shown = t.length < 60 ? t.length : 60;
        std::snprintf(text, sizeof text, "Encountered the symbol \"%.*s\"", static_cast<int>(shown),
                      lx->buffer_start + t.offset);
    }
    pcmmsg(lx->ectx, PXN_MSG_SYNTAX, 2, t.line, t.column, 0, text, nullptr, nullptr, nullptr);
}

struct memory_source {
    const char *text;
    uint32_t left;
};

// Whether the parser, as it stands, shifts a token of the kind: a trial on a copy of its stack.
bool takes(const pxn_parser &p, int32_t kind)
{
    int16_t states[PXN_STACK_DEPTH];
    int32_t top = p.top;
    std::memcpy(states, p.states, static_cast<size_t>(top + 1) * sizeof states[0]);
    return run_token(*p.tables, states, nullptr, &top, kind, nullptr, 0) == step::shifted;
}

uint32_t read_memory(void *state, char *into, uint32_t room)
{
    auto *m = static_cast<memory_source *>(state);
    const uint32_t n = m->left < room ? m->left : room;
    std::memcpy(into, m->text, n);
    m->text += n;
    m->left -= n;
    return n;
}

} // namespace

extern "C" {

const ph1_grammar_tables *pxn_tables(void) { return &pxn_grammar; }

void pxnspus(pxn_parser *p)
{
    p->tables = &pxn_grammar;
    p->top = 0;
    p->states[0] = 0;
    p->status = PXN_RUNNING;
    p->message = 0;
    p->builder = nullptr;
    p->token_value = 0;
}

void pxnmove(pxn_parser *p, int32_t kind)
{
    if (p->status == PXN_STOP || p->status == PXN_ACCEPTED)
        return;
    if (p->status == PXN_MESSAGE) {
        p->status = PXN_STOP;
        return;
    }
    // An error leaves the stack as it stood before the token: what the move overwrote below
    // the old top goes back.
    stack_undo undo(p->top);
    int32_t top = p->top;
    const step moved = run_token(*p->tables, p->states, p->values, &top, kind, p->builder, p->token_value, &undo);
    if (moved == step::error || moved == step::overflow) {
        undo.restore(p->states, p->builder ? p->values : nullptr);
        top = p->top;
    }
    switch (moved) {
    case step::shifted:
    case step::accepted:
        p->top = top;
        p->status = kind == PXN_T_END ? PXN_ACCEPTED : PXN_RUNNING;
        return;
    case step::error:
        p->status = PXN_SYNTAX_ERROR;
        return;
    case step::overflow:
        p->status = PXN_MESSAGE;
        p->message = PXN_MSG_STACK_FULL;
        return;
    }
}

int32_t pxnmstt(const pxn_parser *p) { return p->status; }

int32_t pxnrcov(pxn_parser *p, int32_t kind)
{
    const ph1_grammar_tables &g = *p->tables;
    int16_t states[PXN_STACK_DEPTH];
    // A missing terminal: the first one in table order after which the token moves on.
    for (int i = 0; i < g.counts.terminals; ++i) {
        const int32_t missing = g.terminals[i].code;
        if (missing == PXN_T_END || missing == PXN_T_ERROR)
            continue;
        int32_t top = p->top;
        std::memcpy(states, p->states, static_cast<size_t>(top + 1) * sizeof states[0]);
        if (run_token(g, states, nullptr, &top, missing, nullptr, 0) != step::shifted)
            continue;
        const int32_t shifted_top = top;
        const step s = run_token(g, states, nullptr, &top, kind, nullptr, 0);
        if (s == step::shifted || s == step::accepted) {
            // The missing terminal moves for real, building what it completes; it has no token.
            top = p->top;
            run_token(g, p->states, p->values, &top, missing, p->builder, 0);
            p->top = shifted_top;
            p->status = PXN_RUNNING;
            return 1;
        }
    }
    // Else the nearest state below that takes the token.
    for (int32_t depth = p->top; depth >= 0; --depth) {
        int32_t top = depth;
        std::memcpy(states, p->states, static_cast<size_t>(depth + 1) * sizeof states[0]);
        const step s = run_token(*p->tables, states, nullptr, &top, kind, nullptr, 0);
        if (s == step::shifted || s == step::accepted) {
            p->top = depth;
            p->status = PXN_RUNNING;
            return 1;
        }
    }
    p->status = kind == PXN_T_END ? PXN_STOP : PXN_RUNNING;
    return 0;
}

uint32_t pxn_parse(psi_engine_context *ectx, ph1_source_reader reader, void *reader_state)
{
    ph1_lexer_state lx;
    // Room for most units, within one extent of the call heap.
    ph1_lexer_open(&lx, ectx, reader, reader_state, 8192);
    pxn_parser p;
    pxnspus(&p);
    // The tree goes into the current unit when it has its tree parts.
    pl_library_unit *unit = ectx->unit;
    pl_part_ref *root_part = pkdlrf(ectx, unit, PK_SET_DIANA, PL_UDP);
    pxn_builder builder{ectx, &lx, 0, {}, {}, 0, {}, {}, pxn_rules_acting()};
    if (root_part && root_part->data) {
        builder.slot = trel2d(ectx, unit);
        if (!pl_writer_open(ectx, builder.slot, builder.writer))
            builder.writer.parts = nullptr;
        p.builder = &builder;
        // Every token is kept until the unit is built; room for a unit of some pages from the
        // start spares the copies of growing to it.
        builder.tokens.reserve(1024);
    }
    uint32_t errors = 0;
    int quiet = 0;
    ph1_token t;
    ph1_next_token(&lx, &t);
    if (p.builder)
        p.token_value = pxn_token_value(&builder, t);
    for (;;) {
        pxnmove(&p, t.kind);
        const int32_t status = pxnmstt(&p);
        if (status == PXN_ACCEPTED || status == PXN_STOP)
            break;
        if (status == PXN_MESSAGE) {
            ++errors;
            pcmmsg(ectx, p.message, 2, t.line, t.column, 0, nullptr, nullptr, nullptr, nullptr);
            break;
        }
        if (status == PXN_SYNTAX_ERROR) {
            if (quiet == 0) {
                ++errors;
                report_syntax(&lx, t);
            }
            quiet = kQuietShifts;
            if (pxnrcov(&p, t.kind))
                continue;
            if (t.kind == PXN_T_END)
                break;
        } else if (quiet > 0) {
            --quiet;
        }
        const bool after_dot = t.kind == PXN_T_DOT;
        ph1_next_token(&lx, &t);
        // An index table's methods EXISTS, PRIOR and DELETE are reserved words elsewhere; after
        // a dot they are the methods' names.
        if (after_dot && t.kind >= PXN_T_KEYWORDS) {
            const int32_t exists = pxn_word_kind("EXISTS", 6), prior = pxn_word_kind("PRIOR", 5),
                          remove = pxn_word_kind("DELETE", 6);
            if (t.kind == exists || t.kind == prior || t.kind == remove)
                t.kind = PXN_T_IDENTIFIER;
        }
        // REPLACE is reserved only where CREATE OR REPLACE takes it: elsewhere it is a name, as
        // STANDARD's REPLACE is, and as the first generation reads it everywhere.
        static const int32_t replace = pxn_word_kind("REPLACE", 7);
        if (t.kind == replace && !takes(p, replace) && takes(p, PXN_T_IDENTIFIER))
            t.kind = PXN_T_IDENTIFIER;
        // SOME after a comparison's operator is the quantifier even where a function's name
        // might stand (the first generation reserves the word everywhere).
        static const struct {
            const char *word;
            int32_t kind;
        } contextual[] = {{"ESCAPE", PXN_T_ESCAPE}, {"TO", PXN_T_TO}, {"TRANSACTION", PXN_T_TRANSACTION},
                          {"READ", PXN_T_READ}, {"ONLY", PXN_T_ONLY}, {"WRITE", PXN_T_WRITE},
                          {"NOWAIT", PXN_T_NOWAIT}, {"SOME", PXN_T_SOME}, {"RAW", PXN_T_RAW},
                          {"RELEASE", PXN_T_RELEASE}};
        if (t.kind == PXN_T_IDENTIFIER)
            for (const auto &c : contextual)
                if (t.length == std::strlen(c.word) && strncasecmp(lx.buffer_start + t.offset, c.word, t.length) == 0 &&
                    takes(p, c.kind) && (!takes(p, PXN_T_IDENTIFIER) || c.kind == PXN_T_SOME)) {
                    t.kind = c.kind;
                    break;
                }
        if (p.builder)
            p.token_value = pxn_token_value(&builder, t);
    }
    errors += lx.errors;
    // After a syntax error the tree holds the repairs; it is kept for inspection, and the
    // error count tells the caller not to go on with it.
    if (p.builder && builder.root)
        std::memcpy(root_part->data, &builder.root, sizeof builder.root);
    ph1_lexer_close(&lx);
    return errors;
}

int32_t pcisyn(psi_engine_context *ectx, pl_library_unit *unit, const char *text, uint32_t length)
{
    uint32_t errors = 0;
    memory_source source{text, length};
    const int code = kge_protected(ectx->kctx, [&] {
        if (unit) {
            ectx->unit = unit;
            pkamh2(ectx, unit, 1u << PK_SET_DIANA, 0, 0);
        }
        errors = pxn_parse(ectx, read_memory, &source);
    }, [](int) {});
    if (code != 0) {
        kgeres(ectx->kctx);
        return code;
    }
    return errors != 0;
}

} // extern "C"
