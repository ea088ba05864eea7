// The table-driven LALR parser of the Quarro compiler: shift and reduce from the compressed
// tables, the grammar actions at each reduction, and local repair or panic-mode recovery with
// exactly one report per syntax error.
//
// Entry point: ph1_parse. Read beside it: parse_tables.h (the tables, built from quarro.y),
// grammar_actions.cpp (what each reduction builds) and scanner.cpp (the token stream).
//
// Design notes:
//  1. A token is first *recorded*: its actions (at most 59 reductions ending in a shift or
//     accept) are simulated on states only, never on the stack's entries — for each token on
//     the run's copy of the entries' states (put back if the recording fails), and for the
//     look-ahead and recovery on a view: a base part (the real entries up to some depth) and a
//     small overlay of states pushed above it. Only a recording that ends well is replayed on
//     the real stack, so an error leaves the stack as it was before the token.
//  2. Recovery tries configurations of the stack at the error (pop, delete, assume a
//     nonterminal, insert, substitute), each judged by the look-ahead test on an overlay copy;
//     tokens read ahead go back to the scanner's push-back stack in their order.
//  3. Ownership: the driver owns the current token; a shifted token's value (node, or the host
//     text of a number or string) moves onto the stack, which frees texts when it pops them.
//     Every way out frees what the stack and the push-back stack still hold.
//  4. The parse never recurses: nesting depth is bounded by the 200 entries of the stack, and
//     the 201st push ends the run with message 102.
//  5. Most reductions are plain moves (a chain rule handing $1 up, an empty rule, an empty
//     tail); replay does those itself, without a grammar action call (ph1_rule_shortcut), and
//     of a run of chain rules over one entry writes only the last.
#include "lurvick.h"
#include "parse_tables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxReductions = 59;
constexpr int kIdentifier = 333;
constexpr int kNumber = 336;
constexpr int kString = 337;
constexpr int kEndOfFile = 0;
constexpr int kSemicolon = ';';
constexpr int kNull = 307;
constexpr int kRepairListLimit = 320;
constexpr int kFatalListLimit = 310;
constexpr int kNonterminalListLimit = 320;
constexpr int kLineWidth = 60;

const char kFixPreceding[] = "Fatal syntax error. Fix preceding errors and recompile.\n";
const char kNoRecoveryBeforeEnd[] = "Fatal syntax error. Unable to recover before the end of the file.\n";
const char kUnableToRecover[] = "Fatal syntax error, unable to recover.\n";
const char kInsertionLied[] = "Fatal error: insertion lied.\n";
const char kImpossibleProcedure[] = "Internal error, impossible recovery procedure.\n";

// Named starts of a run, ended by symbol -1.
struct named_start {
    const char *name;
    int16_t symbol;
};
const named_start named_starts[] = {{"compilation", 4102}, {nullptr, -1}};

// Recovery rules (token, stack symbol, first step), ended by token -1; a rule's steps run up to
// the next rule's first step. Step words: low 3 bits the operation, the rest a symbol.
enum : int32_t { STEP_NOTHING = 0, STEP_DONE = 1, STEP_POP = 2, STEP_PUSH = 3, STEP_TRY_PUSH = 4 };
struct recovery_rule {
    int16_t token, symbol, first;
};
const recovery_rule recovery_rules[] = {
    {kSemicolon, kSemicolon, 0},
    {kSemicolon, 4192, 1}, {kSemicolon, 4177, 1}, {kSemicolon, 4184, 1}, {kSemicolon, 4331, 1},
    {kSemicolon, 4117, 1}, {kSemicolon, 4241, 1}, {kSemicolon, 4272, 1}, {kSemicolon, 4223, 1},
    {kSemicolon, 4226, 1},
    {kSemicolon, 283, 1},   // begin
    {kSemicolon, 303, 2},   // loop
    {-1, 0, 3},
};
const int32_t recovery_steps[] = {STEP_DONE, (kNull << 3) | STEP_PUSH, (kNull << 3) | STEP_PUSH};

enum repair_kind : int32_t {
    REPAIR_INSERT = 1, REPAIR_DELETE = 4, REPAIR_ASSUME = 8, REPAIR_DROP = 16, REPAIR_REPLACE = 32,
    REPAIR_NONE = 128,
};

enum procedure_result { PROC_DONE, PROC_COMPLETED, PROC_FATAL, PROC_TRY_NEXT };

// ---- Table access

// The terminal row of a token code, -1 for a code that is no terminal.
int terminal_row(int token) { return ph1_table_terminal_row(ph1_grammar, token); }

// The dense lookup: a run without a named start and a token with a terminal row.
inline int16_t comb_action(int state, int row, int16_t *value) { return ph1_table_action(ph1_grammar, state, row, value); }

// `row` is the token's terminal row, given so that a run without a named start can use the
// dense rows; the entry lists answer every other case.
int16_t lookup(int state, int token, int row, int start, int16_t *value)
{
    if (start == 0 && row >= 0)
        return comb_action(state, row, value);
    for (const ph1_entry *e = &ph1_entries[ph1_row_start[ph1_row_class[state]]]; e->token != -1; ++e) {
        if (e->token == -2) {
            if (e->type == start) {
                *value = 0;
                return PH1_ACCEPT;
            }
            continue;
        }
        if (e->token != token)
            continue;
        if (e->type == PH1_ACCEPT && token != start)
            continue;
        *value = e->value;
        return e->type;
    }
    *value = ph1_default_rule[state];
    return *value ? PH1_REDUCE : PH1_ERROR;
}

// `n` is a nonterminal index, the left side of a rule.
inline int goto_of(int state, int n) { return ph1_table_goto(ph1_grammar, state, n); }

int goto_state(int state, int symbol)
{
    int n = symbol - PH1_NONTERMINAL_BASE;
    if (n < 0 || n >= PH1_NONTERMINAL_COUNT)
        return -1;
    return goto_of(state, n);
}

const char *terminal_name(int code)
{
    for (const ph1_terminal &t : ph1_terminals)
        if (t.code == code)
            return t.name;
    return "";
}

const char *symbol_name(int symbol)
{
    if (symbol >= PH1_NONTERMINAL_BASE)
        return ph1_nonterminal_descriptions[symbol - PH1_NONTERMINAL_BASE];
    return terminal_name(symbol);
}

// ---- Recording on a stack view

enum record_result { REC_SHIFT, REC_ACCEPT, REC_ERROR, REC_FATAL, REC_OVERFLOW };

// The moves of a view, on counts that the recording loop keeps in registers.
struct view_counts {
    int base_top;  // index of the top base entry still in the view
    int extra_count;

    int depth() const { return base_top + 1 + extra_count; }
    int top_state(const ph1_stack_entry *base, const int16_t *extra) const
    {
        return extra_count ? extra[extra_count - 1] : base[base_top].state;
    }
    bool push(int16_t *extra, int state)
    {
        if (depth() >= PH1_STACK_DEPTH)
            return false;
        extra[extra_count++] = static_cast<int16_t>(state);
        return true;
    }
    bool pop(int n)
    {
        if (n > depth())
            return false;
        int from_extra = n < extra_count ? n : extra_count;
        extra_count -= from_extra;
        base_top -= n - from_extra;
        return true;
    }
};

struct view {
    const ph1_stack_entry *base;
    view_counts at;
    int16_t extra[PH1_STACK_DEPTH + 1];

    int depth() const { return at.depth(); }
    int top_state() const { return at.top_state(base, extra); }
    bool push(int state) { return at.push(extra, state); }
    bool pop(int n) { return at.pop(n); }
};

void view_of(view *v, const ph1_parse_stack *stack)
{
    v->base = stack->entries;
    v->at.base_top = stack->top;
    v->at.extra_count = 0;
}

struct recording {
    int count;
    int16_t rules[kMaxReductions];
    int16_t gotos[kMaxReductions];  // the state each reduction goes to
    int16_t shift_to;
    // What replay reads: the arrays above, or those of the remembered recording that answered
    // (record_token), which nothing changes before the replay ends.
    const int16_t *replay_rules;
    const int16_t *replay_gotos;
};

record_result record(view *v, int token, int start, recording *out)
{
    // The view's counts and the recording's length live in locals until the one way out, so
    // that each reduction costs table reads and no stores of bookkeeping.
    int row = terminal_row(token);
    bool dense = start == 0 && row >= 0;
    view_counts at = v->at;
    int count = 0;
    int top = at.top_state(v->base, v->extra);  // kept in step with every push
    record_result result = REC_ERROR;
    for (int reductions = 0;; ++reductions) {
        int16_t value;
        int16_t type = dense ? comb_action(top, row, &value) : lookup(top, token, row, start, &value);
        if (type == PH1_REDUCE) {
            if (reductions == kMaxReductions) {
                result = REC_FATAL;
                break;
            }
            if (!at.pop(ph1_rules[value].length) || at.depth() == 0)
                break;
            int next = goto_of(at.top_state(v->base, v->extra), ph1_rules[value].lhs);
            if (next < 0)
                break;
            if (!at.push(v->extra, next)) {
                result = REC_OVERFLOW;
                break;
            }
            top = next;
            if (out) {
                out->rules[count] = value;
                out->gotos[count++] = static_cast<int16_t>(next);
            }
            continue;
        }
        if (type == PH1_SHIFT) {
            if (!at.push(v->extra, value)) {
                result = REC_OVERFLOW;
                break;
            }
            if (out)
                out->shift_to = value;
            result = REC_SHIFT;
        } else if (type == PH1_ACCEPT) {
            result = REC_ACCEPT;
        }
        break;
    }
    v->at = at;
    if (out)
        out->count = count;
    return result;
}

bool records_cleanly(const view &from, int token, int start)
{
    view v = from;
    record_result r = record(&v, token, start, nullptr);
    return r == REC_SHIFT || r == REC_ACCEPT;
}

// ---- One run

struct memo_bucket;

struct run {
    ph1_parse_stack *stack;
    syntax_pass_state *state;
    ph1_lexer *lexer;
    // The thread's remembered recordings (record_token), found once per run: a thread-local
    // of a shared library costs a call at every use.
    memo_bucket *memo;
    // The entries' states side by side, so that recording a token walks a plain array. Every
    // push and every in-place change writes both; a recording that fails puts back what it
    // overwrote.
    int16_t states[PH1_STACK_DEPTH];
};

ph1_token *next_token(run &r)
{
    ph1_stream_request q{r.lexer, 1, nullptr, nullptr, nullptr, 0, 0};
    return ph1_token_stream(&q);
}

void push_back(run &r, ph1_token *t)
{
    ph1_stream_request q{r.lexer, 2, t, nullptr, nullptr, 0, 0};
    ph1_token_stream(&q);
}

void release_record(ph1_lexer *lx, ph1_token *t, uint32_t size) { pmpfre(lx->ctx, t, size, 2); }

void free_text(run &r, uintptr_t value)
{
    if (!value)
        return;
    char *text = reinterpret_cast<char *>(value);
    r.stack->free(r.state, text, static_cast<uint32_t>(std::strlen(text) + 1));
}

// A token's text that never reached the stack goes back with the token.
void release(run &r, ph1_token *t)
{
    if (!t)
        return;
    if (t->value_kind == &ph1_kind_text)
        free_text(r, t->value);
    t->value_kind = &ph1_kind_code;
    t->value = t->code;
    ph1_stream_request q{r.lexer, 64, t, nullptr, release_record, 0, 0};
    ph1_token_stream(&q);
}

// A token the driver makes itself for a repair or a recovery step.
ph1_token *built_token(run &r, int code, const ph1_token *at)
{
    auto *t = static_cast<ph1_token *>(pmpalc(r.lexer->ctx, sizeof(ph1_token), 2));
    std::memset(t, 0, sizeof *t);
    t->code = static_cast<uint16_t>(code);
    t->line = at->line;
    t->column = at->column;
    t->value_kind = &ph1_kind_code;
    t->value = static_cast<uintptr_t>(code);
    return t;
}

// Writes entry `at` (and its state beside it) without moving the top.
void put_entry(run &r, int at, int state, int symbol, int line, int column, uintptr_t value)
{
    r.states[at] = static_cast<int16_t>(state);
    ph1_stack_entry &e = r.stack->entries[at];
    e.state = static_cast<int16_t>(state);
    e.symbol = static_cast<int16_t>(symbol);
    e.line = static_cast<uint16_t>(line);
    e.column = static_cast<uint16_t>(column);
    e.value = value;
}

void push_entry(run &r, int state, int symbol, int line, int column, uintptr_t value)
{
    ph1_parse_stack *stack = r.stack;
    int at = stack->top + 1;
    stack->top = static_cast<int16_t>(at);
    put_entry(r, at, state, symbol, line, column, value);
}

bool holds_text(const ph1_stack_entry &e) { return e.symbol == kNumber || e.symbol == kString; }

// Frees the texts of the n entries from `top` down, leaving the top where it is; the host's
// free entry never looks at the stack.
void free_entry_texts(run &r, int top, int n)
{
    const ph1_stack_entry *entries = r.stack->entries;
    for (int i = 0; i < n; ++i) {
        const ph1_stack_entry &e = entries[top - i];
        if (holds_text(e))
            free_text(r, e.value);
    }
}

void pop_entries(run &r, int n)
{
    ph1_parse_stack *stack = r.stack;
    int top = stack->top;
    stack->top = static_cast<int16_t>(top - n);
    free_entry_texts(r, top, n);
}

// Records a token on the run's own state array: the reductions it causes (at most 59) and
// the shift or accept that ends them, without touching the stack's entries. The states it
// overwrites are put back from the entries unless the recording ends well, so an error leaves
// the array as the stack is. Answers as record() does on a view of the stack. `Dense`: a run
// without a named start and a token with a terminal row, which the action comb answers alone.
// `reach` gets what the recording depended on: how far below the top it read states, and how
// far above the top it pushed.
struct record_reach {
    int below, above;
};

template <bool Dense>
record_result record_on(run &r, int token, int row, recording *out, record_reach *reach)
{
    // The tables' addresses in registers: the loop stores into the state array, which the
    // compiler cannot tell apart from them.
    const ph1_state_row *const rows = ph1_state_rows;
    const ph1_comb_slot *const actions = ph1_action_comb;
    const ph1_comb_slot *const gotos = ph1_goto_comb;
    const ph1_rule *const rules = ph1_rules;
    int16_t *const states = r.states;
    const int old_top = r.stack->top;
    const int start = r.stack->start_symbol;
    int sp = old_top, low = old_top, high = old_top, count = 0;
    int top = states[sp];
    record_result result = REC_ERROR;
    for (;;) {
        int type, value;
        if constexpr (Dense) {
            const ph1_state_row &sr = rows[top];
            const ph1_comb_slot slot = actions[sr.action_base + row];
            if (slot.check == row) {
                // type * 1024 + value, never negative.
                unsigned entry = static_cast<uint16_t>(slot.value);
                type = static_cast<int>(entry >> 10);
                value = static_cast<int>(entry & 1023);
            } else {
                value = sr.default_rule;
                type = value ? PH1_REDUCE : PH1_ERROR;
            }
        } else {
            int16_t v;
            type = lookup(top, token, row, start, &v);
            value = v;
        }
        if (type == PH1_REDUCE) {
            if (count == kMaxReductions) {
                result = REC_FATAL;
                break;
            }
            const ph1_rule rule = rules[value];
            sp -= rule.length;
            if (sp < 0)
                break;
            low = sp < low ? sp : low;
            const ph1_comb_slot slot = gotos[rows[states[sp]].goto_base + rule.lhs];
            if (slot.check != rule.lhs || slot.value < 0)
                break;
            if (sp + 1 >= PH1_STACK_DEPTH) {
                result = REC_OVERFLOW;
                break;
            }
            top = slot.value;
            states[++sp] = static_cast<int16_t>(top);
            high = sp > high ? sp : high;
            out->rules[count] = static_cast<int16_t>(value);
            out->gotos[count++] = static_cast<int16_t>(top);
            continue;
        }
        if (type == PH1_SHIFT) {
            if (sp + 1 >= PH1_STACK_DEPTH) {
                result = REC_OVERFLOW;
                break;
            }
            out->shift_to = static_cast<int16_t>(value);
            high = sp + 1 > high ? sp + 1 : high;
            result = REC_SHIFT;
        } else if (type == PH1_ACCEPT) {
            result = REC_ACCEPT;
        }
        break;
    }
    out->count = count;
    reach->below = old_top - low;
    reach->above = high - old_top;
    if (result != REC_SHIFT && result != REC_ACCEPT) {
        const ph1_stack_entry *entries = r.stack->entries;
        for (int i = low + 1; i <= old_top; ++i)
            states[i] = entries[i].state;
    }
    return result;
}

// Recordings remembered by the token's row and the states they read (the top and as many
// below it as their pops reached): a recording is a function of those, and statements and
// expressions repeat the same few. Four ways to a bucket chosen by the row and the top two
// states; per thread, as the tables are the same for every run.
constexpr int kMemoBuckets = 512;
constexpr int kMemoWays = 4;
constexpr int kMemoDepth = 12;
constexpr int kMemoReductions = 24;

struct memo_slot {
    int16_t tag;                    // row + 1; 0 for a slot never filled
    int8_t below, above;            // the reach of the recording
    int16_t states[kMemoDepth];     // the top first, then the states below it that it read
    int8_t result;
    uint8_t count;
    int16_t shift_to;
    int16_t rules[kMemoReductions];
    int16_t gotos[kMemoReductions];
};

struct memo_bucket {
    memo_slot ways[kMemoWays];
    uint8_t next;  // the way the next new recording replaces
};

// Made at a thread's first parse, cleared by the system: as a part of every thread's own
// static block its quarter megabyte was cleared at each thread's start, a parsing one or
// not, where now only the pages that recordings land on are ever touched.
struct memo_release {
    void operator()(memo_bucket *memo) const { std::free(memo); }
};
thread_local std::unique_ptr<memo_bucket, memo_release> t_memo;

// The thread's recordings, or none when there is no memory for them.
memo_bucket *thread_memo()
{
    if (!t_memo)
        t_memo.reset(static_cast<memo_bucket *>(std::calloc(kMemoBuckets, sizeof(memo_bucket))));
    return t_memo.get();
}

record_result record_token(run &r, int token, recording *out)
{
    int row = terminal_row(token);
    if (r.stack->start_symbol != 0 || row < 0 || !r.memo) {
        out->replay_rules = out->rules;
        out->replay_gotos = out->gotos;
        record_reach reach;
        return record_on<false>(r, token, row, out, &reach);
    }
    const int top = r.stack->top;
    const int16_t *states = r.states;
    const int16_t below_top = top >= 1 ? states[top - 1] : -1;
    uint32_t hash = (static_cast<uint32_t>(row) * 0x9E3779B1u) ^ (static_cast<uint32_t>(states[top]) * 0x85EBCA77u) ^
                    (static_cast<uint32_t>(below_top) * 0xC2B2AE3Du);
    memo_bucket &bucket = r.memo[(hash ^ (hash >> 16)) & (kMemoBuckets - 1)];
    for (memo_slot &m : bucket.ways) {
        // A remembered recording must also not push past the stack's depth from here.
        if (m.tag != row + 1 || m.below > top || top + m.above >= PH1_STACK_DEPTH)
            continue;
        int i = 0;
        while (i <= m.below && m.states[i] == states[top - i])
            ++i;
        if (i <= m.below)
            continue;
        out->count = m.count;
        out->shift_to = m.shift_to;
        out->replay_rules = m.rules;
        out->replay_gotos = m.gotos;
        return static_cast<record_result>(m.result);
    }
    out->replay_rules = out->rules;
    out->replay_gotos = out->gotos;
    record_reach reach;
    record_result result = record_on<true>(r, token, row, out, &reach);
    if ((result == REC_SHIFT || result == REC_ACCEPT) && reach.below < kMemoDepth &&
        out->count <= kMemoReductions) {
        memo_slot &m = bucket.ways[bucket.next];
        bucket.next = static_cast<uint8_t>((bucket.next + 1) % kMemoWays);
        m.tag = static_cast<int16_t>(row + 1);
        m.below = static_cast<int8_t>(reach.below);
        m.above = static_cast<int8_t>(reach.above);
        // What the recording read, as it was before it ran: the entries still hold it.
        for (int i = 0; i <= reach.below; ++i)
            m.states[i] = r.stack->entries[top - i].state;
        m.result = static_cast<int8_t>(result);
        m.count = static_cast<uint8_t>(out->count);
        m.shift_to = out->shift_to;
        std::memcpy(m.rules, out->rules, sizeof(int16_t) * out->count);
        std::memcpy(m.gotos, out->gotos, sizeof(int16_t) * out->count);
    }
    return result;
}

// Replays a clean recording on the real stack, running the grammar actions. The top's index
// stays in a local and goes to the stack only before an action, which reads it: a top read
// back from the stack after each store waited on that store.
void replay(run &r, const recording &rec, ph1_token *t, record_result how)
{
    ph1_parse_stack *const stack = r.stack;
    ph1_stack_entry *const entries = stack->entries;
    int16_t *const states = r.states;
    const int16_t *const rules = rec.replay_rules;
    const int16_t *const gotos = rec.replay_gotos;
    const bool building = r.state->result == 0;
    const int count = rec.count;
    int sp = stack->top;
    for (int i = 0; i < count; ++i) {
        const int rule = rules[i];
        const ph1_rule info = ph1_rules[rule];
        int length = info.length;
        const int lhs = info.lhs + PH1_NONTERMINAL_BASE;
        if (sp + 1 < length) {
            stack->top = static_cast<int16_t>(sp);
            stack->status = PH1_FATAL;
            return;
        }
        // Plain moves without the call; a token text never passes, so an entry holding one
        // takes the ordinary way, which frees it.
        ph1_stack_entry *top = &entries[sp];
        int shortcut = ph1_rule_shortcut(rule);
        if (shortcut == PH1_RULE_PASSES_EMPTY_TAIL) {
            shortcut = PH1_RULE_ACTS;
            if (length == 2 && !(building && top->value) && !holds_text(top[0]) && !holds_text(top[-1])) {
                // The empty $2 goes; what is left is a pass.
                --sp;
                --top;
                shortcut = PH1_RULE_PASSES;
                length = 1;
            }
        }
        switch (shortcut) {
        case PH1_RULE_PASSES: {
            if (length != 1 || holds_text(*top))
                break;
            // The entry becomes the left side's, in place; passes straight after it (chain
            // rules, each of one symbol) change it again, so only the last one is written.
            int last = i, last_lhs = lhs;
            while (last + 1 < count) {
                const int next = rules[last + 1];
                if (ph1_rules[next].length != 1 || ph1_rule_shortcut(next) != PH1_RULE_PASSES)
                    break;
                ++last;
                last_lhs = ph1_rules[next].lhs + PH1_NONTERMINAL_BASE;
            }
            i = last;
            top->state = gotos[last];
            top->symbol = static_cast<int16_t>(last_lhs);
            states[sp] = gotos[last];
            if (!building)
                top->value = 0;
            continue;
        }
        case PH1_RULE_EMPTY: {
            const ph1_stack_entry &first = entries[length ? sp - length + 1 : sp];
            const int line = first.line, column = first.column;
            free_entry_texts(r, sp, length);
            sp += 1 - length;
            put_entry(r, sp, gotos[i], lhs, line, column, 0);
            continue;
        }
        default:
            break;
        }
        const ph1_stack_entry &first = entries[length ? sp - length + 1 : sp];
        const int line = first.line, column = first.column;
        stack->top = static_cast<int16_t>(sp);
        uintptr_t result = 0;
        if (building) {
            ph1_rule_record rr{rule, lhs, length};
            ph1_action(stack, &rr, &result, r.state);
        }
        free_entry_texts(r, sp, length);
        sp += 1 - length;
        put_entry(r, sp, gotos[i], lhs, line, column, result);
    }
    stack->top = static_cast<int16_t>(sp);
    if (how == REC_ACCEPT) {
        stack->status = PH1_ACCEPTED;
        return;
    }
    push_entry(r, rec.shift_to, t->code, t->line, t->column, t->value);
    // The value now belongs to the stack.
    t->value_kind = &ph1_kind_code;
    t->value = t->code;
}

// Processes one token for real: record, retry a keyword as an identifier, then replay.
void process(run &r, ph1_token *t)
{
    ph1_parse_stack *stack = r.stack;
    if (stack->status != PH1_RUNNING)
        return;
    recording rec, again;
    const recording *taken = &rec;
    record_result how = record_token(r, t->code, &rec);
    if (how == REC_ERROR && ph1_may_be_name(t->code)) {
        record_result retry = record_token(r, kIdentifier, &again);
        if (retry == REC_SHIFT || retry == REC_ACCEPT) {
            t->code = kIdentifier;
            how = retry;
            taken = &again;
        }
    }
    switch (how) {
    case REC_ERROR: stack->status = PH1_SYNTAX_ERROR; return;
    case REC_FATAL: stack->status = PH1_FATAL; return;
    case REC_OVERFLOW: stack->status = PH1_OVERFLOW; return;
    default: replay(r, *taken, t, how);
    }
}

// Is this configuration good? Records the token and up to three more from the stream; the
// tokens read go back in their order.
bool lookahead(run &r, const view &config, int token)
{
    view v = config;
    int start = r.stack->start_symbol;
    record_result how = record(&v, token, start, nullptr);
    if (how == REC_ACCEPT)
        return true;
    if (how != REC_SHIFT)
        return false;
    ph1_token *read[3];
    int n = 0;
    bool good = true;
    while (n < 3) {
        read[n] = next_token(r);
        how = record(&v, read[n++]->code, start, nullptr);
        if (how == REC_ACCEPT)
            break;
        if (how != REC_SHIFT) {
            good = false;
            break;
        }
    }
    while (n > 0)
        push_back(r, read[--n]);
    return good;
}

// ---- Report texts, kept within PH1_REPORT_SIZE bytes

struct report {
    char text[PH1_REPORT_SIZE];
    size_t length = 0;

    report() { text[0] = '\0'; }
    void add(const char *s)
    {
        size_t n = std::strlen(s);
        if (length + n >= sizeof text)
            n = sizeof text - 1 - length;
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = '\0';
    }
    void addf(const char *format, const char *a)
    {
        char piece[PH1_REPORT_SIZE];
        std::snprintf(piece, sizeof piece, format, a);
        add(piece);
    }
};

// The spelling field holds 30 characters without a terminator when full; the end of the file
// has none, so its display name stands in.
void spelling_of(const ph1_token *t, char *out)
{
    size_t n = strnlen(t->spelling, sizeof t->spelling);
    std::memcpy(out, t->spelling, n);
    out[n] = '\0';
    if (n == 0)
        std::strcpy(out, terminal_name(t->code));
}

struct error_site {
    view at_error;  // the stack as it was at the error
    bool acceptable[PH1_TERMINAL_COUNT];
};

void find_acceptable(error_site *site, int start)
{
    for (int i = 0; i < PH1_TERMINAL_COUNT; ++i)
        site->acceptable[i] = records_cleanly(site->at_error, ph1_terminals[i].code, start);
}

// The limits count the whole report so far, so that the report's closing words still fit.
void expected_terminals(const error_site &site, size_t limit, report *out)
{
    bool identifier_ok = false;
    for (int i = 0; i < PH1_TERMINAL_COUNT; ++i)
        if (ph1_terminals[i].code == kIdentifier)
            identifier_ok = site.acceptable[i];
    const char *line_start = std::strrchr(out->text, '\n');
    size_t line = line_start ? out->length - static_cast<size_t>(line_start + 1 - out->text) : out->length;
    for (int i = 0; i < PH1_TERMINAL_COUNT; ++i) {
        if (!site.acceptable[i])
            continue;
        int code = ph1_terminals[i].code;
        if (identifier_ok && code >= 457 && code <= 461)
            continue;
        const char *name = ph1_terminals[i].name;
        size_t n = std::strlen(name);
        if (out->length + n + 3 > limit) {
            out->add(" etc.");
            break;
        }
        if (line + n + 3 > kLineWidth) {
            out->add("\n   ");
            line = 3;
        }
        bool bracketed = name[0] == '<' && ((name[1] >= 'a' && name[1] <= 'z') || (name[1] >= 'A' && name[1] <= 'Z'));
        size_t before = out->length;
        out->addf(bracketed ? " %s" : " \"%s\"", name);
        line += out->length - before;
    }
    out->add("\n");
}

// Returns whether any nonterminal was listed.
bool expected_nonterminals(const error_site &site, report *out)
{
    int top = site.at_error.top_state();
    bool any = false;
    for (int i = 0; i < PH1_NONTERMINAL_COUNT; ++i) {
        const char *description = ph1_nonterminal_descriptions[i];
        if (!*description || goto_state(top, PH1_NONTERMINAL_BASE + i) < 0)
            continue;
        if (out->length + std::strlen(description) + 2 > kNonterminalListLimit) {
            out->add("\tetc.\n");
            return true;
        }
        out->addf("\t%s\n", description);
        any = true;
    }
    return any;
}

void send_report(run &r, const ph1_token *at, const report &text)
{
    ph1_stream_request q{r.lexer, 16, nullptr, text.text, nullptr, at->line, at->column};
    ph1_token_stream(&q);
}

// ---- Local repair search

struct repair {
    int32_t kind = REPAIR_NONE;
    int symbol = 0;  // dropped symbol, assumed nonterminal, or inserted / substituted terminal
};

repair search_repair(run &r, const error_site &site, const ph1_token *t)
{
    repair found;
    const view &s = site.at_error;
    int start = r.stack->start_symbol;
    if (s.depth() > 1) {
        view v = s;
        int symbol = s.base[v.at.base_top].symbol;
        v.pop(1);
        if (lookahead(r, v, t->code))
            found = {REPAIR_DROP, symbol};
    }
    {
        ph1_token *after = next_token(r);
        if (lookahead(r, s, after->code))
            found = {REPAIR_DELETE, 0};
        push_back(r, after);
    }
    for (int i = 0; i < PH1_NONTERMINAL_COUNT; ++i) {
        int next = goto_state(s.top_state(), PH1_NONTERMINAL_BASE + i);
        if (next < 0)
            continue;
        view v = s;
        if (v.push(next) && lookahead(r, v, t->code)) {
            found = {REPAIR_ASSUME, PH1_NONTERMINAL_BASE + i};
            break;
        }
    }
    for (int i = 0; i < PH1_TERMINAL_COUNT; ++i) {
        if (!site.acceptable[i])
            continue;
        view v = s;
        record(&v, ph1_terminals[i].code, start, nullptr);
        if (lookahead(r, v, t->code))
            return {REPAIR_INSERT, ph1_terminals[i].code};
    }
    for (int i = 0; i < PH1_TERMINAL_COUNT; ++i) {
        if (!site.acceptable[i])
            continue;
        view v = s;
        record(&v, ph1_terminals[i].code, start, nullptr);
        ph1_token *after = next_token(r);
        bool good = lookahead(r, v, after->code);
        push_back(r, after);
        if (good)
            return {REPAIR_REPLACE, ph1_terminals[i].code};
    }
    return found;
}

// ---- Panic mode

bool is_sync_token(int code)
{
    for (const recovery_rule *rule = recovery_rules; rule->token != -1; ++rule)
        if (rule->token == code)
            return true;
    return false;
}

void fatal(run &r, const char *message)
{
    r.stack->status = PH1_FATAL;
    r.stack->message = message;
}

procedure_result run_procedure(run &r, const recovery_rule *rule, const ph1_token *at)
{
    ph1_parse_stack *stack = r.stack;
    for (int i = rule->first; i < rule[1].first; ++i) {
        int32_t op = recovery_steps[i] & 7, symbol = recovery_steps[i] >> 3;
        switch (op) {
        case STEP_NOTHING: break;
        case STEP_DONE: return PROC_DONE;
        case STEP_POP: pop_entries(r, 1); break;
        case STEP_PUSH:
        case STEP_TRY_PUSH:
            if (symbol >= PH1_NONTERMINAL_BASE) {
                int next = goto_state(stack->entries[stack->top].state, symbol);
                if (next < 0) {
                    if (op == STEP_TRY_PUSH)
                        return PROC_TRY_NEXT;
                    fatal(r, kFixPreceding);
                    return PROC_FATAL;
                }
                const ph1_stack_entry &top = stack->entries[stack->top];
                push_entry(r, next, symbol, top.line, top.column, 0);
            } else {
                if (op == STEP_TRY_PUSH) {
                    view v;
                    view_of(&v, stack);
                    if (!records_cleanly(v, symbol, stack->start_symbol))
                        return PROC_TRY_NEXT;
                }
                ph1_token *built = built_token(r, symbol, at);
                process(r, built);
                release(r, built);
                if (stack->status != PH1_RUNNING) {
                    fatal(r, kFixPreceding);
                    return PROC_FATAL;
                }
            }
            break;
        default:
            fatal(r, kImpossibleProcedure);
            return PROC_FATAL;
        }
    }
    return PROC_COMPLETED;
}

// Skips to a synchronising token and pops the stack until a recovery rule takes it. `t` stays
// the caller's; the tokens skipped after it are released.
void panic(run &r, ph1_token *t)
{
    ph1_token *sync = t;
    while (!is_sync_token(sync->code) && sync->code != kEndOfFile) {
        if (sync != t)
            release(r, sync);
        sync = next_token(r);
    }
    if (sync->code == kEndOfFile) {
        if (sync != t)
            release(r, sync);
        fatal(r, kNoRecoveryBeforeEnd);
        return;
    }
    if (sync == t) {
        // The error token itself synchronises: it stays to be read again.
        sync = built_token(r, t->code, t);
        std::memcpy(sync, t, sizeof *t);
        t->value_kind = &ph1_kind_code;
        t->value = t->code;
    }
    push_back(r, sync);
    ph1_parse_stack *stack = r.stack;
    for (;;) {
        int top_symbol = stack->entries[stack->top].symbol;
        for (const recovery_rule *rule = recovery_rules; rule->token != -1; ++rule) {
            if (rule->token != sync->code || rule->symbol != top_symbol)
                continue;
            switch (run_procedure(r, rule, t)) {
            case PROC_DONE: release(r, next_token(r)); return;
            case PROC_COMPLETED:
            case PROC_FATAL: return;
            case PROC_TRY_NEXT: break;
            }
        }
        if (stack->top == 0) {
            fatal(r, kUnableToRecover);
            return;
        }
        pop_entries(r, 1);
    }
}

// ---- Recovery: one call per syntax error; always ends with exactly one report.

void recover(run &r, ph1_token *t)
{
    ph1_parse_stack *stack = r.stack;
    // The stack as it was at the error, for the expected lists of the report.
    ph1_stack_entry saved[PH1_STACK_DEPTH];
    std::memcpy(saved, stack->entries, sizeof(ph1_stack_entry) * (stack->top + 1));
    error_site site{};
    site.at_error.base = saved;
    site.at_error.at.base_top = stack->top;
    site.at_error.at.extra_count = 0;
    stack->status = PH1_RUNNING;
    find_acceptable(&site, stack->start_symbol);

    // The token may go back to the scanner before the report is made.
    char spelling[PH1_SPELLING + 1];
    spelling_of(t, spelling);
    ph1_token at{};
    at.line = t->line;
    at.column = t->column;
    bool unsupported = ph1_unsupported_word(t->code) != 0;
    repair fix = search_repair(r, site, t);

    ph1_token *resume = nullptr;
    switch (fix.kind) {
    case REPAIR_INSERT:
    case REPAIR_REPLACE: {
        ph1_token *built = built_token(r, fix.symbol, t);
        process(r, built);
        release(r, built);
        if (fix.kind == REPAIR_INSERT) {
            resume = t;
        } else {
            release(r, t);
            resume = next_token(r);
        }
        break;
    }
    case REPAIR_DELETE:
        release(r, t);
        resume = next_token(r);
        break;
    case REPAIR_ASSUME: {
        const ph1_stack_entry &top = stack->entries[stack->top];
        push_entry(r, goto_state(top.state, fix.symbol), fix.symbol, top.line, top.column, 0);
        resume = t;
        break;
    }
    case REPAIR_DROP:
        pop_entries(r, 1);
        resume = t;
        break;
    default:
        if (t->code == kEndOfFile) {
            fatal(r, kFixPreceding);
        } else {
            panic(r, t);
            if (stack->status == PH1_RUNNING)
                resume = next_token(r);
        }
        release(r, t);
        break;
    }
    if (stack->status == PH1_SYNTAX_ERROR)
        fatal(r, kInsertionLied);

    report text;
    if (stack->status == PH1_FATAL) {
        text.addf("Encountered the symbol \"%s\" when expecting one of the following:\n", spelling);
        expected_terminals(site, kFatalListLimit, &text);
        text.add(stack->message ? stack->message : kFixPreceding);
    } else if (fix.kind == REPAIR_DROP) {
        text.addf("The symbol \"%s\" was ignored.\n", symbol_name(fix.symbol));
    } else {
        text.addf("Encountered the symbol \"%s\" ", spelling);
        switch (fix.kind) {
        case REPAIR_INSERT:
            text.add("when expecting one of the following:\n");
            expected_terminals(site, kRepairListLimit, &text);
            text.add(terminal_name(fix.symbol));
            text.addf(" was inserted before \"%s\" to continue.\n", spelling);
            break;
        case REPAIR_REPLACE:
            text.add("when expecting one of the following:\n");
            expected_terminals(site, kRepairListLimit, &text);
            text.addf("Replacing \"%s\" with \"", spelling);
            text.add(terminal_name(fix.symbol));
            text.add("\".\n");
            break;
        case REPAIR_DELETE:
            text.add("while parsing. Symbol was ignored.\n");
            break;
        case REPAIR_ASSUME:
            text.add("when expecting one of the following:\n");
            expected_nonterminals(site, &text);
            text.add(symbol_name(fix.symbol));
            text.add(" was assumed present to continue.\n");
            break;
        default: {
            if (unsupported) {
                text.add("which is an unsupported reserved word.\n");
            } else {
                text.add("when expecting one of the following:\n");
                if (!expected_nonterminals(site, &text))
                    expected_terminals(site, kRepairListLimit, &text);
            }
            char where[64];
            std::snprintf(where, sizeof where, "Resuming parse at line %d, column %d.\n",
                          resume ? resume->line : 0, resume ? resume->column : 0);
            text.add(where);
            break;
        }
        }
    }
    send_report(r, &at, text);
    if (resume)
        push_back(r, resume);
}

// Every way out: what the stack still holds and the tokens read ahead go back.
void finish(run &r)
{
    pop_entries(r, r.stack->top + 1);
    // The token the scanner holds behind an IS is read ahead too, and its text is the scanner's.
    while (r.lexer->pushed_count > 0 || r.lexer->held_flag)
        release(r, next_token(r));
    r.stack->free(r.state, r.stack, sizeof(ph1_parse_stack));
    r.stack = nullptr;
}

// An internal error in a grammar action or the scanner leaves through the engine's exit; the
// run's stack and the tokens it holds go back on the way.
struct finish_on_exit {
    run &r;
    ph1_token *&current;
    ~finish_on_exit()
    {
        if (!r.stack)
            return;
        release(r, current);
        finish(r);
    }
};

} // namespace

char *ph1_parse(const char *, syntax_pass_state *state, uint8_t mode, ph1_allocate_op allocate, ph1_free_op free,
                ph1_lexer *scanner, uintptr_t, const char *start_name, void *destination, uint32_t length,
                int32_t no_recovery)
{
    auto *stack = static_cast<ph1_parse_stack *>(allocate(state, sizeof(ph1_parse_stack)));
    if (!stack)
        return nullptr;
    stack->mode = mode;
    stack->status = PH1_RUNNING;
    stack->top = -1;
    stack->message = nullptr;
    stack->allocate = allocate;
    stack->free = free;
    stack->start_symbol = 0;
    run r{stack, state, scanner, thread_memo(), {}};
    scanner->syntax = state;
    std::memset(state->append_heads, 0, sizeof state->append_heads);
    if (start_name) {
        const named_start *s = named_starts;
        while (s->symbol != -1 && std::strcmp(s->name, start_name) != 0)
            ++s;
        if (s->symbol == -1) {
            stack->status = PH1_FATAL;
            finish(r);
            return nullptr;
        }
        stack->start_symbol = s->symbol;
    }
    push_entry(r, 0, 0, 1, 1, 0);

    ph1_token *t = nullptr;
    finish_on_exit guard{r, t};
    t = next_token(r);
    for (;;) {
        process(r, t);
        switch (stack->status) {
        case PH1_ACCEPTED: {
            uintptr_t value = stack->entries[stack->top].value;
            if (destination)
                std::memcpy(destination, &value, length < sizeof value ? length : sizeof value);
            release(r, t);
            finish(r);
            return nullptr;
        }
        case PH1_SYNTAX_ERROR:
            if (no_recovery) {
                char *text = static_cast<char *>(allocate(state, PH1_REPORT_SIZE));
                if (text) {
                    error_site site;
                    view_of(&site.at_error, stack);
                    find_acceptable(&site, stack->start_symbol);
                    report list;
                    expected_terminals(site, kRepairListLimit, &list);
                    std::memcpy(text, list.text, list.length + 1);
                }
                release(r, t);
                finish(r);
                return text;
            }
            // No grammar action may see the values a repair makes up.
            state->result = -1;
            {
                ph1_token *held = t;
                t = nullptr;
                recover(r, held);
            }
            if (stack->status != PH1_RUNNING) {
                finish(r);
                return nullptr;
            }
            t = next_token(r);
            break;
        case PH1_FATAL:
            release(r, t);
            finish(r);
            return nullptr;
        case PH1_OVERFLOW: {
            const ph1_stack_entry &top = stack->entries[stack->top];
            pcmsg3(scanner->ctx, PH1_MSG_STACK_OVERFLOW, 4, top.line, top.column, 3);
            release(r, t);
            finish(r);
            return nullptr;
        }
        default:
            release(r, t);
            t = nullptr;
            if (no_recovery) {
                finish(r);
                return nullptr;
            }
            t = next_token(r);
            break;
        }
    }
}
