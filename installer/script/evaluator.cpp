// The evaluator: it reads a script's tokens and acts on them as it goes, re-reading marked
// stretches for loops and reading skipped parts in skip mode to find their ends. Errors are
// signals that travel out through blocks until a handler list after a block takes them.
#include "pendrax_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using namespace pendrax;

namespace {

// The fields behind a signal's cell. The signal owns value and file, which yvsnds frees; name is
// an atom and is left alone. message is 0 after yvsnmk, and whoever raises a numbered signal sets
// it afterwards.
struct SignalBody {
    void *name;
    yvvl value;
    void *file;
    int32_t line;
    uint32_t message;
};

// The fields behind a function's cell. entry may be null, and a call then checks its arguments and
// gives no value. secret is passed to the trace with each logged call and makes the call's result
// hidden there.
struct FunctionBody {
    yvfn_entry entry;
    void *types;  // the argument types, first argument first
    void *name;
    uint32_t secret;
};

// A cell's payload is the address of its fields, and memcpy reads it without asking the payload to
// be aligned for a pointer. Nothing is tested here, so the caller must know that the cell is there
// and is of the right type.
template <typename Body> Body *body_of(void *cell)
{
    Body *body;
    std::memcpy(&body, cell, sizeof body);
    return body;
}

// Nesting of blocks, parentheses and right-grouped operators that one script may use; deeper
// text is a syntax error rather than a stack overflow.
constexpr int kDeepest = 400;
// Tested when one more argument is about to be read, so the hundredth is taken and a token for the
// next one raises ARGUMENT_MISMATCH.
constexpr size_t kMostArguments = 100;

// Indexed by token kind in read(), so the order must follow the YVTK_ values.
const char *const kKindTexts[] = {"", "End of File", "Lexical Error", "String Too Long", "Range Error", "File Error"};

// What apply() raises for one operator: the message numbers for a wrong left and a wrong right
// operand, then the signal name and number for a result that could not be made.
struct OperatorRule {
    uint32_t left, right, limit;
    const char *limit_name;
};

// Indexed by operator code, so a row must stay at the place of its YVOP_ value. The rows of zeros
// are for operators that take operands of different types and so raise nothing from here.
const OperatorRule kRules[] = {
    {1801, 1802, 1803, "OVERFLOW"}, {1804, 1805, 1806, "UNDERFLOW"}, {1807, 1808, 1809, "OVERFLOW"},
    {1810, 1811, 1812, "DIVIDE_BY_ZERO"}, {0, 0, 0, nullptr}, {0, 0, 0, nullptr},
    {1814, 1813, 0, nullptr}, {1816, 1815, 0, nullptr}, {1817, 1818, 0, nullptr},
    {1819, 1820, 0, nullptr}, {1821, 1822, 0, nullptr}, {1823, 1824, 1825, "OVERFLOW"},
    {1826, 1827, 1828, "OVERFLOW"}, {1829, 1830, 1831, "OVERFLOW"},
};

bool is_signal(yvvl value) { return type_of(value) == YVVL_SIGNAL; }
bool is_failure(yvvl value) { return type_of(value) == YVVL_FAILURE; }
// The test made after nearly every step of the grammar. A signal may be taken by a handler list on
// its way out; a failure leaves each block at once, without the rest of the block or a handler
// list being read.
bool stops(yvvl value) { return is_signal(value) || is_failure(value); }
// A volume map counts as a number for arithmetic and for the order comparisons.
bool numeric(yvvl value) { return type_of(value) == YVVL_NUMBER || type_of(value) == YVVL_VOLUMEMAP; }

uint32_t number_of(yvmmctx *context, yvvl value)
{
    const uint32_t *number = yvnmrd(context, datum_of_value(value));
    return number ? *number : 0;
}

// Gives yvvlds the shape of the destroy callback that yvsnds and yvlsds take.
void destroy_value(yvmmctx *context, void *value) { yvvlds(context, value); }

}  // namespace

// An empty type that gives function cells a pointer type of their own. The data is in
// FunctionBody, reached through body_of.
struct yvfnfunction {};

// What lasts for a script's whole run. yvinrs puts a new lexer in for each file and puts the old
// one back, so a file run with the same parser shares its flags, temporaries and response keys.
// Bit 0 of flags says whether statements act or are merely read past.
struct yvpsparser {
    yvinrecord *record;
    yvnsspace *space;
    yvlxlexer *lexer;
    uint32_t flags;
    yvvl product = nullptr;
    void *caller = nullptr;
    uint32_t kind = 0;
    uint32_t option = 0;
    std::vector<yvvl> temporaries = {};  // values made by one statement, freed when it ends
    std::string response_name = {};      // the script's name for its response file, "" for none
    std::vector<std::string> response_keys = {};  // the response keys this script has asked
    pendrax::ScriptTexts *texts = nullptr;        // the script's texts in the catalogue, if any
};

pendrax::ScriptTexts *pendrax::script_texts(yvpsparser *parser) { return parser->texts; }

namespace {

// A recursive-descent reader that acts while it reads. Its grammar methods return null for done
// without a value, a plain value, or a signal or failure that the caller must return or destroy.
// The same methods serve skip mode: they consume the same tokens, but bind nothing and call no
// built-in.
class Evaluator {
public:
    Evaluator(yvmmctx *context, yvpsparser *parser, const char *path)
        : context_(context), parser_(parser), path_(path)
    {
        // The reserved names are looked up once: loops test them on every pass.
        for (int i = 0; i < kReservedCount; ++i)
            reserved_[i] = atom(kReserved[i]);
    }

    yvvl run();

private:
    yvlxlexer *lexer() const { return parser_->lexer; }
    yvnsspace *space() const { return yvlxgs(context_, lexer()); }
    bool executing() const { return parser_->flags & 1; }
    // The lexer is told as well as the parser, so the two must be changed together through here.
    // The other flag bits survive: flags of 5 become 4 when execution goes off and 5 again when it
    // comes back.
    void set_executing(bool on)
    {
        parser_->flags = on ? (parser_->flags | 1) : (parser_->flags & ~1u);
        yvlxex(context_, lexer(), on);
    }
    int32_t line() const { return yvlxgl(context_, lexer()); }
    void *atom(const char *name) { return yvammk(context_, parser_->record->atoms, name); }
    // Finds the atom made in the constructor by comparing texts; a name outside kReserved is
    // looked up as an ordinary atom. Either way the result can be compared by address.
    void *reserved(const char *name)
    {
        for (int i = 0; i < kReservedCount; ++i)
            if (std::strcmp(kReserved[i], name) == 0)
                return reserved_[i];
        return atom(name);
    }
    // Atoms are compared by address, not by text. The is_signal test must come first, since
    // body_of would read through any other value.
    bool named(yvvl signal, const char *name)
    {
        return is_signal(signal) && body_of<SignalBody>(signal)->name == reserved(name);
    }

    yvvl raise(const char *name, uint32_t message, const std::string &text)
    {
        return raise_string(name, message, yvsgmk(context_, text.c_str()));
    }
    // Raises the signal with a message string made for it (none when it could not be made).
    yvvl raise_string(const char *name, uint32_t message, void *value)
    {
        if (!value)
            return yvvlmf(context_);
        void *file = yvpsbf(context_, yvlxgf(context_, lexer()));
        void *signal = yvsnmk(context_, atom(name), value, file, line());
        // yvsnmk takes over value and file when it succeeds. On failure both still belong to this
        // method, which frees them and answers with a failure.
        if (!signal) {
            yvsgds(context_, value);
            yvsgds(context_, file);
            return yvvlmf(context_);
        }
        body_of<SignalBody>(signal)->message = message;
        return signal;
    }
    yvflstream *stream() const { return yvlxgf(context_, lexer()); }
    // The place that opens an error text, copied out of a string cell that is freed at once. It is
    // empty when that cell could not be made.
    std::string where() const
    {
        void *head = yvsgsch(context_, stream(), line());
        std::string text = head ? yvsgrd(context_, head) : "";
        yvsgds(context_, head);
        return text;
    }
    // Quotes the lexer's text as it stands at this moment, so the error must be built before
    // another token is read or put back.
    yvvl syntax_error(const char *expected)
    {
        return raise_string("{FAILURE}", 0, yvsgew(context_, stream(), line(), expected, yvlxtx(context_, lexer())));
    }
    // position counts from 0: a wrong first argument is reported with 0, as is the condition of an
    // if or while. Both types are told by name, taken from a sample value of each.
    yvvl type_mismatch(void *function, uint32_t position, yvvl expected, yvvl found)
    {
        char want[16], have[16];
        yvvltn(context_, expected, want);
        yvvltn(context_, found, have);
        return raise_string("TYPE_MISMATCH", 0, yvsgtm(context_, stream(), line(), function, position, want, have));
    }
    // A cancel that is waiting comes before the operator's own error.
    yvvl operator_signal(const char *name, uint32_t message)
    {
        yvvl check = yvinie(context_, parser_);
        if (check)
            return check;
        return yvinms(context_, parser_, space(), name, yvlxgf(context_, lexer()), line(), message);
    }

    // Reads a token into `token`; a lexer error token or an end not allowed is a signal.
    yvvl read(void *&token, const char *expected, bool end_allowed)
    {
        token = yvlxgt(context_, lexer());
        uint32_t kind = token_kind(token);
        // No token at all is reported as a failure, not as a signal a script could handle.
        if (kind == YVTK_NONE)
            return yvvlmf(context_);
        // The error kinds lie next to each other in the YVTK_ values, which this range test and
        // the index into kKindTexts both need.
        if (kind >= YVTK_LEXICAL_ERROR && kind <= YVTK_RANGE_ERROR)
            return raise("{FAILURE}", 0, where() + kKindTexts[kind] + ": " + yvlxtx(context_, lexer()));
        // A file error raises {EOF} even where an end is allowed. An allowed end of file returns
        // null with the token in place, so a caller that passes true must look at the token's kind
        // itself.
        if ((kind == YVTK_END_OF_FILE && !end_allowed) || kind == YVTK_FILE_ERROR)
            return raise("{EOF}", 0, where() + expected + ": " + kKindTexts[kind]);
        return nullptr;
    }
    // Consumes one required punctuation token. Null means it was there.
    yvvl expect(uint32_t code, const char *expected)
    {
        void *token;
        yvvl failed = read(token, expected, false);
        if (is_failure(failed))
            return failed;
        if (failed) {
            // An end where one particular token must stand is a syntax error, not {EOF}.
            if (named(failed, "{EOF}"))
                body_of<SignalBody>(failed)->name = reserved("{FAILURE}");
            return failed;
        }
        if (!is_punctuation(token, code)) {
            // The token stays to be read again, so that a block skipped after the error still
            // finds its own closing brace.
            yvvl error = syntax_error(expected);
            unget();
            return error;
        }
        return nullptr;
    }
    bool is_punctuation(void *token, uint32_t code)
    {
        // A punctuation token holds its code in place of an address, so the kind must be tested
        // before the datum is read as a number.
        return token_kind(token) == YVTK_PUNCTUATION && uintptr_t(datum_of_value(token)) == code;
    }
    void unget() { yvlxut(context_, lexer()); }
    // Whether the next token is the punctuation `code`; it stays to be read.
    bool followed_by(uint32_t code)
    {
        // No error is raised from here: a lexer error or the end of the file answers false, and
        // the read that comes next meets the same token and reports it.
        void *next = yvlxgt(context_, lexer());
        const bool is = is_punctuation(next, code);
        unget();
        return is;
    }
    // The variable of a built-in function's name. A map may name a group as a built-in is
    // named (its reader knows no functions), and a script reaches that group by the name
    // wherever no call can stand: not before "(".
    void *variable_of(void *function)
    {
        return yvvrmk(context_, space(), yvsgrd(context_, body_of<FunctionBody>(function)->name));
    }
    // Does nothing for null, a failure or a plain value, so callers may pass whatever a step
    // returned without testing it.
    void destroy_signal(yvvl signal)
    {
        if (is_signal(signal))
            yvsnds(context_, signal, destroy_value);
    }
    // Hands a value to the current statement's clean-up. Signals and failures are left out because
    // they outlive the statement on their way outwards. A value may be handed in twice;
    // release_temporaries frees it once.
    void keep(yvvl value)
    {
        // Boxes live as long as the context: only cells need freeing.
        if (!(type_of(value) == YVVL_VOID) && !stops(value) && !is_boxed(value))
            parser_->temporaries.push_back(value);
    }
    void release_temporaries()
    {
        auto &list = parser_->temporaries;
        // Sorting by address puts equal entries side by side for unique to remove. Duplicates are
        // normal: call() keeps a built-in's result and block_body keeps it again as the
        // statement's value, and without this step it would be freed twice.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        // A value that the namespace holds is passed over, since a variable still needs it after
        // the statement.
        for (yvvl value : list)
            if (!yvnswh(context_, space(), value))
                yvvlds(context_, value);
        list.clear();
        last_made_ = nullptr;  // it may be freed now, and its address be given out again
    }
    template <typename Step> yvvl skipped(Step step)
    {
        // When already skipping, the mode is left alone. Otherwise an inner if, read inside a
        // skipped branch, would switch execution on again for the rest of that branch.
        if (!executing())
            return step();
        set_executing(false);
        yvvl result = step();
        set_executing(true);
        return result;
    }
    // Binds a copy that this namespace owns alone, freeing the copy it replaces.
    void assign(void *variable, yvvl value)
    {
        // The number an operator has just made, which no built-in has seen since, is bound as it
        // is: the namespace adopts it, and the end of the statement then leaves it alone.
        bool fresh = value && value == last_made_;
        // Cleared before anything else, so that one result cannot be adopted by two variables.
        last_made_ = nullptr;
        // apply() put the number on this list. It is taken off because from here on the variable
        // owns it.
        if (fresh && !parser_->temporaries.empty() && parser_->temporaries.back() == value)
            parser_->temporaries.pop_back();
        // The copy must be made before the old binding is freed below: in x = x the value is the
        // old binding.
        yvvl copy = fresh ? value : yvvlcp(context_, nullptr, value);
        // A copy has its own address, so the mark that hides a text from the trace has to be set
        // again for it.
        if (copy != value && trace_hidden(record(), value))
            trace_hide(record(), copy);
        bool bound = false;
        yvvl old = own_binding(context_, space(), variable, bound);
        // The old value is freed only when this namespace itself bound it, it is a number or
        // string, and disown gives it up. It must also differ from the new one, or the variable
        // would be left bound to freed memory.
        if (bound && old != copy && (type_of(old) == YVVL_NUMBER || type_of(old) == YVVL_STRING) &&
            disown(context_, space(), old))
            yvvlds(context_, old);
        yvnsbn(context_, space(), variable, copy);
    }

    // The keyword stands where a function's name would be in the message, and a boolean of 0
    // supplies the name of the expected type. The keyword's string is freed once the message is
    // built.
    yvvl statement_mismatch(const char *keyword, yvvl condition)
    {
        void *name = yvsgmk(context_, keyword);
        yvvl result = type_mismatch(name, 0, yvvlmb(context_, 0), condition);
        yvsgds(context_, name);
        return result;
    }
    yvvl block_or_statement();
    yvvl block_body();
    yvvl statement();
    yvvl if_statement();
    yvvl while_statement();
    yvvl mark_statement();
    yvvl expression(int depth);
    yvvl operand(int depth);
    yvvl call(void *function, int depth);
    yvvl apply(uint32_t code, yvvl left, yvvl right);
    yvvl skip(uint32_t open, uint32_t close, const char *expected);
    // Logs an operand of a condition and hands it back unchanged, so that operand() can wrap its
    // return values in it.
    yvvl traced(yvvl operand)
    {
        if (condition_ && tracing())
            trace_operand(context_, record(), operand);
        return operand;
    }
    yvvl dispatch(yvvl signal);
    yvvl handler_variables(yvvl signal, bool bind);

    // Must equal the number of texts in kReserved, and reserved_ holds the atoms in the same
    // order.
    static constexpr int kReservedCount = 7;
    static constexpr const char *kReserved[kReservedCount] = {"{FAILURE}", "{EOF}", "{RETURN}", "{CONTINUE}",
                                                              "{BREAK}", "{GB1}", "{GB2}"};
    yvinrecord *record() const { return parser_->record; }
    // Needs execution as well as a trace stream, so skipped text leaves no lines in the log.
    bool tracing() const { return executing() && trace_stream(parser_->record); }

    yvmmctx *context_;
    yvpsparser *parser_;
    const char *path_;
    void *reserved_[kReservedCount] = {};
    // Counts open blocks. Nesting inside expressions is counted apart, by the depth argument of
    // expression(), operand() and call().
    int depth_ = 0;
    bool condition_ = false;  // reading an if or while condition, whose operands are traced
    yvvl last_made_ = nullptr;  // the result of the last operator, while nothing else has held it
};

yvvl Evaluator::run()
{
    // The opening brace is consumed here because block_body starts after it.
    yvvl result = expect(YVTK_LBRACE, "Start block token");
    if (!result) {
        trace_script(context_, record(), path_, true, nullptr, false);
        result = block_body();
        trace_script(context_, record(), path_, false, result, named(result, "{RETURN}"));
    }
    // No loop is left to take these two, so a break or continue outside a loop ends the script as
    // {FAILURE}. {RETURN} keeps its name for the caller of yvinrs.
    if (named(result, "{CONTINUE}") || named(result, "{BREAK}"))
        body_of<SignalBody>(result)->name = reserved("{FAILURE}");
    // After a block that ended without a signal, the end of the file must follow. After a signal
    // the rest of the file is not looked at.
    if (!stops(result)) {
        void *token;
        result = read(token, "EOF", true);
        if (!result && token_kind(token) != YVTK_END_OF_FILE)
            result = syntax_error("EOF");
    }
    release_temporaries();
    return result;
}

// The body of an if, a loop or a handler. A statement's value has no use here, so it is freed and
// the result is null, a signal or a failure.
yvvl Evaluator::block_or_statement()
{
    void *token;
    if (yvvl failed = read(token, "Block start or statement", false))
        return failed;
    if (is_punctuation(token, YVTK_LBRACE))
        return block_body();
    unget();
    yvvl result = statement();
    if (stops(result))
        return result;
    keep(result);
    release_temporaries();
    return nullptr;
}

// Runs a block whose opening brace has been read, through to its closing brace and any handler
// list behind it. Since the list is dealt with here, a caller that gets null finds the reading
// place after both.
yvvl Evaluator::block_body()
{
    // The count is taken back before leaving, since the common exit at the end is not reached from
    // here.
    if (++depth_ > kDeepest) {
        --depth_;
        return syntax_error("Block end or statement");
    }
    yvvl result = nullptr;
    for (;;) {
        void *token;
        result = read(token, "Block end or statement", false);
        if (!result) {
            if (is_punctuation(token, YVTK_RBRACE))
                break;
            if (is_punctuation(token, YVTK_LBRACE)) {
                result = block_body();
            } else {
                unget();
                result = statement();
            }
        }
        // A failure leaves with the text half read: nothing after it is parsed.
        if (is_failure(result))
            break;
        if (is_signal(result)) {
            // The rest of the block is read past first, because the handler list stands behind the
            // closing brace. An error found on the way replaces the signal, which is destroyed so
            // that one signal at a time travels.
            yvvl skipping = skipped([&] { return skip(YVTK_LBRACE, YVTK_RBRACE, "End block"); });
            if (skipping) {
                destroy_signal(result);
                result = skipping;
            } else {
                result = dispatch(result);
            }
            break;
        }
        // Values live for one statement: what it made is freed before the next one is read, unless
        // a variable holds it.
        keep(result);
        release_temporaries();
        result = nullptr;
    }
    // Nothing is travelling outwards here, so a handler list that stands next has no work and is
    // read past. When the token is something else it goes back for the caller.
    if (!result) {
        void *token;
        // The end is allowed because the script's outermost block may be the last thing in the
        // file; its token is put back for run() to find.
        result = read(token, "Exception handler", true);
        if (!result) {
            if (is_punctuation(token, YVTK_LBRACKET))
                result = skipped([&] { return skip(YVTK_LBRACKET, YVTK_RBRACKET, "end exception handler"); });
            else
                unget();
        }
    }
    --depth_;
    return result;
}

yvvl Evaluator::skip(uint32_t open, uint32_t close, const char *expected)
{
    // Starts at 1 for the opening token already read. With braces, the rest "a; { b; } }" takes
    // the count from 1 to 2, to 1, and to 0 at the last brace. Callers switch execution off first.
    for (int open_count = 1;;) {
        void *token;
        if (yvvl failed = read(token, expected, false))
            return failed;
        if (is_punctuation(token, open))
            ++open_count;
        else if (is_punctuation(token, close) && --open_count == 0)
            return nullptr;
    }
}

yvvl Evaluator::statement()
{
    void *token;
    if (yvvl failed = read(token, "Statement", false))
        return failed;
    uint32_t kind = token_kind(token);
    // The variable this statement assigns to, or null. A built-in's name counts as a variable only
    // when the assignment sign follows it; otherwise the statement is a call.
    void *assigned = kind == YVTK_VARIABLE                                ? datum_of_value(token)
                     : kind == YVTK_FUNCTION && followed_by(YVTK_ASSIGN) ? variable_of(datum_of_value(token))
                                                                          : nullptr;
    if (is_punctuation(token, YVTK_IF))
        return if_statement();
    if (is_punctuation(token, YVTK_WHILE))
        return while_statement();
    if (is_punctuation(token, YVTK_MARK))
        return mark_statement();
    if (kind == YVTK_FUNCTION && !assigned) {
        yvvl result = call(datum_of_value(token), 0);
        if (is_failure(result))
            return result;
        // The semicolon behind a call that raised a signal is still consumed. A loop body without
        // braces may be this one statement, and after a {BREAK} the script goes on right behind
        // it, where a leftover semicolon would be a syntax error. An error met while looking for
        // it gives way to the call's signal.
        if (is_signal(result)) {
            void *next;
            yvvl failed = read(next, "End statement marker", true);
            if (failed)
                destroy_signal(failed);
            else if (!is_punctuation(next, YVTK_SEMICOLON))
                unget();
            return result;
        }
        if (yvvl failed = expect(YVTK_SEMICOLON, "End statement marker")) {
            keep(result);
            return failed;
        }
        return result;
    }
    if (assigned) {
        void *variable = assigned;
        if (yvvl failed = expect(YVTK_ASSIGN, "Assignment"))
            return failed;
        // Only an operator in this expression may leave a result to adopt: x = a + b binds the sum
        // itself, while x = y binds a copy of y's value.
        last_made_ = nullptr;
        yvvl value = expression(0);
        if (stops(value))
            return value;
        if (executing()) {
            // Logged before the binding, because assign() may free the value: in x = x it is the
            // old binding that is being replaced.
            if (trace_stream(record()))
                trace_assignment(context_, record(), line(), yvsgrd(context_, variable), value);
            assign(variable, value);
        }
        // The variable is already bound here, so a missing semicolon raises its error after the
        // assignment has taken effect.
        return expect(YVTK_SEMICOLON, "End statement marker");
    }
    return syntax_error("Statement");
}

// Reads both branches whatever the condition says, one of them at most with execution on, so that
// the reading place ends up behind the whole statement.
yvvl Evaluator::if_statement()
{
    int32_t start = line();
    if (yvvl failed = expect(YVTK_LPAREN, "Expression start marker"))
        return failed;
    if (tracing())
        trace_note(record(), "-- evaluate 'if' conditional --");
    condition_ = true;
    yvvl condition = expression(0);
    condition_ = false;
    if (stops(condition))
        return condition;
    if (yvvl failed = expect(YVTK_RPAREN, "Expression end marker"))
        return failed;
    // Tested only when executing, since in skip mode the expression yields no real value.
    if (executing() && type_of(condition) != YVVL_BOOLEAN)
        return statement_mismatch("if", condition);
    // A boolean's datum is null for false. It is read before release_temporaries, which may free
    // the condition.
    bool taken = executing() && datum_of_value(condition) != nullptr;
    release_temporaries();
    void *token;
    if (taken) {
        trace_note(record(), "-- 'if' conditional TRUE --");
        trace_open(record(), start, "if () {");
        yvvl result = block_or_statement();
        trace_close(record(), start);
        // A signal leaves without a look for an else. The enclosing block reads past whatever is
        // left.
        if (stops(result))
            return result;
        if (yvvl failed = read(token, "Else or block end", true))
            return failed;
        // The branch was taken, so the else part is only read to find its end.
        if (is_punctuation(token, YVTK_ELSE))
            return skipped([&] { return block_or_statement(); });
        unget();
        return result;
    }
    bool was_executing = executing();
    yvvl result = skipped([&] { return block_or_statement(); });
    if (was_executing)
        trace_note(record(), "-- 'if' conditional FALSE --");
    if (stops(result))
        return result;
    if (yvvl failed = read(token, "Else or block end", true))
        return failed;
    if (!is_punctuation(token, YVTK_ELSE)) {
        unget();
        return result;
    }
    // skipped() has put the earlier mode back, so the else part runs if the if was executing and
    // is read past if the whole if is being skipped.
    if (!tracing())
        return block_or_statement();
    int32_t at = line();
    trace_open(record(), at, "else {");
    result = block_or_statement();
    trace_close(record(), at);
    return result;
}

yvvl Evaluator::while_statement()
{
    int32_t start = line();
    // Taken once, so that the closing line of the trace is written exactly when the opening one
    // was.
    bool traced = tracing();
    if (traced)
        trace_open(record(), start, "while {");
    // Marks the place before the condition's opening parenthesis, to which yvlxrw returns for each
    // pass. The loop is left by break alone, so that yvlxrm takes the mark off on every path.
    yvlxpm(context_, lexer());
    yvvl result = nullptr;
    for (;;) {
        if ((result = expect(YVTK_LPAREN, "Expression start marker")))
            break;
        if (tracing())
            trace_note(record(), "-- evaluate 'while' conditional --");
        condition_ = true;
        yvvl condition = expression(0);
        condition_ = false;
        if (stops(condition)) {
            result = condition;
            break;
        }
        if ((result = expect(YVTK_RPAREN, "Expression end marker")))
            break;
        // In skip mode the condition and body are read through once, just to get behind them.
        if (!executing()) {
            result = block_or_statement();
            break;
        }
        if (type_of(condition) != YVVL_BOOLEAN) {
            result = statement_mismatch("while", condition);
            break;
        }
        // Read before release_temporaries, as in if_statement.
        bool go_on = datum_of_value(condition) != nullptr;
        if (tracing())
            trace_note(record(), go_on ? "-- 'while' conditional TRUE --" : "-- 'while' conditional FALSE --");
        release_temporaries();
        if (!go_on) {
            // The body is read once more without acting, to move the reading place behind the
            // loop.
            result = skipped([&] { return block_or_statement(); });
            break;
        }
        result = block_or_statement();
        // By now the body has been read to its end: a block skips to its closing brace before it
        // returns a signal, and a lone call consumes its semicolon. The script can therefore go on
        // from here.
        if (named(result, "{BREAK}")) {
            destroy_signal(result);
            result = nullptr;
            break;
        }
        // The rest of the body is already passed, so dropping the signal leads on to the rewind
        // and the next test of the condition.
        if (named(result, "{CONTINUE}")) {
            destroy_signal(result);
            result = nullptr;
        }
        if (stops(result))
            break;
        yvlxrw(context_, lexer());
    }
    yvlxrm(context_, lexer());
    if (traced)
        trace_close(record(), start);
    return result;
}

// Runs its body once, and again from the start each time {GB1} comes out of it. Any other result
// ends it.
yvvl Evaluator::mark_statement()
{
    int32_t start = line();
    bool traced = tracing();
    if (traced)
        trace_open(record(), start, "mark {");
    // Counted on the record, which outlasts this parser, so the decrement below must be reached on
    // each way out of the loop.
    ++parser_->record->mark_depth;
    yvlxpm(context_, lexer());
    yvvl result;
    for (;;) {
        result = block_or_statement();
        // Goes back two marks: this one ends, and the new name makes the next enclosing mark
        // rewind. With one mark inside another, {GB2} in the inner body restarts the outer body.
        if (named(result, "{GB2}")) {
            body_of<SignalBody>(result)->name = reserved("{GB1}");
            break;
        }
        if (!named(result, "{GB1}"))
            break;
        destroy_signal(result);
        yvlxrw(context_, lexer());
    }
    yvlxrm(context_, lexer());
    --parser_->record->mark_depth;
    if (traced)
        trace_close(record(), start);
    return result;
}

// Operators have no precedence and group to the right: 10 - 4 - 3 is 10 - (4 - 3), which is 9, and
// 2 * 3 + 4 is 2 * (3 + 4), which is 14. Both sides are evaluated before the operator is applied,
// so AND and OR do not stop early.
yvvl Evaluator::expression(int depth)
{
    if (depth > kDeepest)
        return syntax_error("Operator");
    yvvl left = operand(depth);
    if (stops(left))
        return left;
    void *token;
    // An expression cannot be the last thing in a file, so an end here is an error. A token that
    // is no operator ends the expression and goes back for the caller.
    if (yvvl failed = read(token, "Operator", false))
        return failed;
    if (token_kind(token) != YVTK_OPERATOR) {
        unget();
        return left;
    }
    uint32_t code = uint32_t(uintptr_t(datum_of_value(token)));
    if (condition_ && tracing())
        trace_operator(record(), code);
    // Each operator in a chain goes one level deeper, so a long chain counts towards kDeepest just
    // as parentheses do.
    yvvl right = expression(depth + 1);
    if (stops(right))
        return right;
    // A placeholder: skipped operands have no values to work on.
    if (!executing())
        return yvvlmn(context_, nullptr);
    return apply(code, left, right);
}

yvvl Evaluator::apply(uint32_t code, yvvl left, yvvl right)
{
    // A waiting cancel is noticed at each operator, so a loop that merely computes can still be
    // stopped.
    if (yvvl check = yvinie(context_, parser_))
        return check;
    const OperatorRule &rule = kRules[code];
    void *a = datum_of_value(left), *b = datum_of_value(right);
    switch (code) {
    case YVOP_EQ:
    case YVOP_NE:
        // Any two values may be compared. For YVOP_NE the right side is false, so a yvvlsm of 0
        // gives true.
        return yvvlmb(context_, uint32_t(yvvlsm(context_, left, right) == (code == YVOP_EQ)));
    case YVOP_LT:
    case YVOP_GT: {
        // The left operand decides the kind of comparison: a string needs a string on the right, a
        // number or volume map needs one of those two.
        bool strings = type_of(left) == YVVL_STRING;
        if (!numeric(left) && !strings)
            return operator_signal("TYPE_MISMATCH", rule.left);
        if (strings ? type_of(right) != YVVL_STRING : !numeric(right))
            return operator_signal("TYPE_MISMATCH", rule.right);
        bool greater = code == YVOP_GT;
        // There is one string comparison, "greater"; less-than is the same call with the operands
        // exchanged.
        if (strings)
            return yvvlmb(context_, uint32_t(greater ? yvsggr(context_, a, b) : yvsggr(context_, b, a)));
        uint32_t x = number_of(context_, left), y = number_of(context_, right);
        return yvvlmb(context_, greater ? x > y : x < y);
    }
    case YVOP_AND:
    case YVOP_OR:
    case YVOP_XOR: {
        if (type_of(left) != YVVL_BOOLEAN)
            return operator_signal("TYPE_MISMATCH", rule.left);
        if (type_of(right) != YVVL_BOOLEAN)
            return operator_signal("TYPE_MISMATCH", rule.right);
        bool x = a != nullptr, y = b != nullptr;
        return yvvlmb(context_, code == YVOP_AND ? (x && y) : code == YVOP_OR ? (x || y) : (x != y));
    }
    default:
        break;
    }
    // The comparison and boolean operators have returned above, so what is left up to YVOP_BITXOR
    // works on numbers.
    if (code > YVOP_BITXOR)
        return syntax_error("Operator");
    if (!numeric(left))
        return operator_signal("TYPE_MISMATCH", rule.left);
    if (!numeric(right))
        return operator_signal("TYPE_MISMATCH", rule.right);
    void *result = nullptr;
    switch (code) {
    case YVOP_PLUS: result = yvnmpl(context_, a, b); break;
    case YVOP_MINUS: result = yvnmmi(context_, a, b); break;
    case YVOP_TIMES: result = yvnmmu(context_, a, b); break;
    case YVOP_DIVIDE: result = yvnmdv(context_, a, b); break;
    case YVOP_BITAND: result = yvnman(context_, a, b); break;
    case YVOP_BITOR: result = yvnmor(context_, a, b); break;
    default: result = yvnmxo(context_, a, b); break;
    }
    // A null from the arithmetic is raised as the limit in the operator's row, such as OVERFLOW or
    // DIVIDE_BY_ZERO.
    if (!result)
        return operator_signal(rule.limit_name, rule.limit);
    yvvl value = yvvlmn(context_, result);
    // Listed for freeing at the end of the statement, and remembered so that assign() may adopt
    // it. assign() expects to find it last on the list, so nothing may be kept between these two
    // steps.
    keep(value);
    last_made_ = value;
    return value;
}

// Reads one value: a literal, a call, a variable or a parenthesised expression. A number or string
// token is itself the value, a boolean token holds one, and an atom has to be wrapped first.
yvvl Evaluator::operand(int depth)
{
    void *token;
    if (yvvl failed = read(token, "Parameter", false))
        return failed;
    switch (token_kind(token)) {
    case YVTK_BOOLEAN:
        return traced(datum_of_value(token));
    case YVTK_ATOM:
        return traced(yvvlma(context_, datum_of_value(token)));
    case YVTK_NUMBER:
    case YVTK_STRING:
    case YVTK_STRING_PERCENT:
        return traced(token);
    case YVTK_FUNCTION:
        if (followed_by(YVTK_LPAREN))
            return call(datum_of_value(token), depth + 1);
        [[fallthrough]];
    case YVTK_VARIABLE: {
        // Variables are not looked up in skip mode, so a name that is unbound in a branch not
        // taken raises nothing.
        if (!executing())
            return nullptr;
        void *variable = token_kind(token) == YVTK_FUNCTION ? variable_of(datum_of_value(token)) : datum_of_value(token);
        yvvl value = yvnslu(context_, space(), variable);
        if ((type_of(value) == YVVL_VOID))
            return raise_string("UNBOUND_VARIABLE", 0, yvsguv(context_, stream(), line(), variable, 0));
        return traced(value);
    }
    default:
        if (is_punctuation(token, YVTK_LPAREN)) {
            yvvl value = expression(depth + 1);
            if (stops(value))
                return value;
            if (yvvl failed = expect(YVTK_RPAREN, "Expression end marker"))
                return failed;
            return value;
        }
        return syntax_error("Parameter");
    }
}

// Reads the arguments against the function's type list, then calls its entry at the closing
// parenthesis. The argument counts are checked in skip mode too; the types are checked only when
// executing.
yvvl Evaluator::call(void *function, int depth)
{
    if (depth > kDeepest)
        return syntax_error("Parameter");
    FunctionBody *body = body_of<FunctionBody>(function);
    const char *name = yvsgrd(context_, body->name);
    if (yvvl failed = expect(YVTK_LPAREN, "Argument start marker"))
        return failed;
    // The prototype, read once from the function's type list for the checks by position below.
    std::vector<yvvl> types;
    for (void *cell = body->types; !yvlsmt(context_, cell); cell = yvlscd(context_, cell))
        types.push_back(yvlsca(context_, cell));
    const uint32_t count = uint32_t(types.size());
    std::vector<yvvl> arguments;
    // The place in types of the next argument's type.
    uint32_t head = 0;
    // Set on passing the marker in the type list. The type behind the marker then serves all
    // further arguments, none included, and head stays on it. With the list number, marker,
    // string, the calls f(1), f(1, "a") and f(1, "a", "b") all pass.
    bool optional = false;
    auto mismatch = [&](const char *text) {
        return raise_string("ARGUMENT_MISMATCH", 0, yvsgam(context_, stream(), line(), text, body->name));
    };
    for (;;) {
        if (!optional && head < count && yvvlio(context_, types[head])) {
            ++head;
            optional = true;
        }
        yvvl expected = head < count ? types[head] : nullptr;
        void *token;
        if (yvvl failed = read(token, "Argument end marker or parameter", false))
            return failed;
        if (is_punctuation(token, YVTK_RPAREN)) {
            if (head < count && !optional)
                return mismatch("Too few arguments to");
            if (!executing() || !body->entry)
                return nullptr;
            // Asked once, so that the call and its result are logged together or not at all.
            bool logged = trace_stream(record()) != nullptr;
            if (logged)
                trace_call(context_, record(), line(), name, body->secret, int32_t(arguments.size()),
                           arguments.data());
            last_made_ = nullptr;
            yvvl result = body->entry(context_, parser_, space(), yvlxgf(context_, lexer()), line(),
                                      static_cast<yvfnfunction *>(function), int32_t(arguments.size()),
                                      arguments.data());
            if (logged) {
                // What a built-in makes of a hidden text may be that text: it stays hidden too.
                bool hides = body->secret || yvtxsm(name, "nls", 65535);
                for (yvvl argument : arguments)
                    hides = hides || trace_hidden(record(), argument);
                // The result is marked before trace_result sees it, and the mark stays for later
                // trace lines that show the same value.
                if (hides)
                    trace_hide(record(), result);
                trace_result(context_, record(), line(), name, body->secret, result);
            }
            keep(result);
            return result;
        }
        if (is_punctuation(token, YVTK_COMMA) || arguments.size() == kMostArguments)
            return mismatch("Too many arguments to");
        unget();
        // The arguments of a call inside a condition are not operands of that condition, so their
        // trace is off while they are read. The old setting comes back even when the argument
        // stops with a signal.
        bool in_condition = condition_;
        condition_ = false;
        yvvl argument = expression(depth + 1);
        condition_ = in_condition;
        if (stops(argument))
            return argument;
        // The position reported is the number of arguments already taken, so the first is 0.
        if (executing() && !yvvltc(context_, argument, expected))
            return type_mismatch(body->name, uint32_t(arguments.size()), expected, argument);
        arguments.push_back(argument);
        if (!optional) {
            ++head;
            // All required arguments are in. The top of the loop then takes a closing parenthesis
            // as the call and a comma as one argument too many.
            if (head >= count)
                continue;
        }
        if (yvvl failed = read(token, "Parameter separater", false))
            return failed;
        if (is_punctuation(token, YVTK_COMMA))
            continue;
        unget();
        // Without a comma the list may end only where the marker comes next. So for a function of
        // two required arguments f(1) is a syntax error here, while f() is reported above as too
        // few arguments.
        if (!optional && !yvvlio(context_, types[head]))
            return syntax_error("Parameter separater");
    }
}

// Reads the optional list of up to four variables behind a handler's atom. They receive, in order,
// the signal's name, value, file and line; a shorter list takes the first ones. With bind false
// the list is read and nothing is assigned.
yvvl Evaluator::handler_variables(yvvl signal, bool bind)
{
    void *token;
    if (yvvl failed = read(token, "Expression start", false))
        return failed;
    if (!is_punctuation(token, YVTK_LPAREN)) {
        unget();
        return nullptr;
    }
    SignalBody *body = body_of<SignalBody>(signal);
    for (int slot = 0; slot < 4; ++slot) {
        if (yvvl failed = read(token, slot ? "Parameter separator" : "variable, separator, or expression end", false))
            return failed;
        if (is_punctuation(token, YVTK_RPAREN))
            return nullptr;
        if (slot) {
            if (!is_punctuation(token, YVTK_COMMA))
                return syntax_error("Parameter separator");
            if (yvvl failed = read(token, "variable", false))
                return failed;
        }
        if (token_kind(token) != YVTK_VARIABLE)
            return syntax_error("Variable");
        if (!bind || !executing())
            continue;
        void *variable = datum_of_value(token);
        yvvl made = slot == 0   ? yvvlma(context_, body->name)
                    : slot == 1 ? body->value
                    : slot == 2 ? yvsgmk(context_, body->file ? yvsgrd(context_, body->file) : "")
                                : yvvlmn(context_, yvnmmk(context_, uint32_t(body->line)));
        assign(variable, made);
        // assign() has bound a copy, so the file string and line number made here are freed. The
        // value in slot 1 belongs to the signal and must be left to it.
        if (slot >= 2)
            yvvlds(context_, made);
    }
    return expect(YVTK_RPAREN, "Expression end");
}

// Offers a signal to the handler list behind its block. It takes over the signal and returns it
// when no handler matches; otherwise it destroys it and returns what the handler left, or the
// error that broke off the reading.
yvvl Evaluator::dispatch(yvvl signal)
{
    void *token;
    if (yvvl failed = read(token, "exception handler", true)) {
        // A file error behind the block gives way to the signal already travelling. Any other
        // error replaces that signal.
        if (named(failed, "{EOF}")) {
            destroy_signal(failed);
            return signal;
        }
        destroy_signal(signal);
        return failed;
    }
    if (!is_punctuation(token, YVTK_LBRACKET)) {
        unget();
        return signal;
    }
    SignalBody *body = body_of<SignalBody>(signal);
    // Handlers are tried in the order written, and "default" takes any name but {RETURN}, so it
    // hides the handlers listed after it.
    void *fallback = atom("default"), *returning = reserved("{RETURN}");
    for (;;) {
        yvvl failed = read(token, "Exception handler end or atom", false);
        if (!failed && is_punctuation(token, YVTK_RBRACKET))
            return signal;
        bool matched = false;
        while (!failed) {
            // Puts back the token read for the bracket test, or the one read after a comma, so
            // that each round starts by reading its atom afresh.
            unget();
            if ((failed = read(token, "Atom", false)))
                break;
            if (token_kind(token) != YVTK_ATOM) {
                failed = syntax_error("Atom");
                break;
            }
            void *name = datum_of_value(token);
            matched = name == body->name || (name == fallback && body->name != returning);
            if ((failed = handler_variables(signal, matched)))
                break;
            if (matched) {
                // The remaining names of the matched handler are passed over up to the colon, so
                // its variables are bound once.
                while (!(failed = read(token, "exception handler separator", false)) &&
                       !is_punctuation(token, YVTK_COLON)) {
                }
                break;
            }
            if ((failed = read(token, "Exception handler separator or parameter separator", false)))
                break;
            if (is_punctuation(token, YVTK_COLON))
                break;
            if (!is_punctuation(token, YVTK_COMMA)) {
                failed = syntax_error("Exception handler separator or parameter separator");
                break;
            }
            if ((failed = read(token, "Atom", false)))
                break;
        }
        if (failed) {
            destroy_signal(signal);
            return failed;
        }
        if (matched) {
            // The variables hold copies by now, so the signal can go before the handler runs. A
            // signal raised in the handler is returned to block_body and travels outwards; this
            // list is not tried again for it.
            destroy_signal(signal);
            yvvl result = block_or_statement();
            // A {CONTINUE} raised in a handler ends there: the script goes on behind the handler
            // list, and a loop around it does not see the signal.
            if (named(result, "{CONTINUE}")) {
                destroy_signal(result);
                result = nullptr;
            }
            yvvl ending = read(token, "Exception handler end or atom", false);
            if (!ending && !is_punctuation(token, YVTK_RBRACKET) && token_kind(token) != YVTK_ATOM)
                ending = syntax_error("Atom or signal handler end");
            // skip() starts with one bracket open, so the closing one must be there for it to
            // read. An atom stays consumed, as it merely opens the next handler.
            if (!ending && is_punctuation(token, YVTK_RBRACKET))
                unget();
            if (!ending)
                ending = skipped([&] { return skip(YVTK_LBRACKET, YVTK_RBRACKET, "end exception handler"); });
            // An error in the rest of the list counts only when the handler itself left nothing;
            // otherwise it is dropped and the handler's signal goes on.
            if (ending && !result)
                return ending;
            destroy_signal(ending);
            return result;
        }
        // The body of a handler that does not match is read past to reach the next one.
        yvvl skipped_result = skipped([&] { return block_or_statement(); });
        if (is_failure(skipped_result)) {
            destroy_signal(signal);
            return skipped_result;
        }
        if (is_signal(skipped_result)) {
            // An error inside skipped text replaces the signal. The rest of the list is passed
            // first, and a second error found there is dropped.
            destroy_signal(skipped([&] { return skip(YVTK_LBRACKET, YVTK_RBRACKET, "end exception handler"); }));
            destroy_signal(signal);
            return skipped_result;
        }
    }
}

}  // namespace

extern "C" {

// On success the signal owns value and file; on null both still belong to the caller, who must
// free them. value may be null, as yvinsg passes it.
void *yvsnmk(yvmmctx *context, void *name, yvvl value, void *file, int32_t line)
{
    if (!usable(context))
        return nullptr;
    void *cell = yvmhml(context, sizeof(SignalBody *), "signal");
    auto *body = static_cast<SignalBody *>(std::malloc(sizeof(SignalBody)));
    if (!cell || !body) {
        yvmhfr(context, cell);
        std::free(body);
        return nullptr;
    }
    *body = SignalBody{name, value, file, line, 0};
    std::memcpy(cell, &body, sizeof body);
    return yvvlme(context, cell);
}

// Immediate and boxed values have no cell of their own and are left alone. Without a destroy
// callback the value is not freed, so the caller must see to it.
void yvsnds(yvmmctx *context, void *signal, yvsy_destroy destroy)
{
    if (is_immediate(signal) || is_boxed(signal))
        return;
    SignalBody *body = body_of<SignalBody>(signal);
    if (destroy)
        destroy(context, body->value);
    yvsgds(context, body->file);
    std::free(body);
    yvmhfr(context, signal);
}

// These accessors answer null or 0 for anything that is not a signal. The pointers stay the
// signal's own and must not be freed by the caller.
void *yvsnga(yvmmctx *, void *signal) { return is_signal(signal) ? body_of<SignalBody>(signal)->name : nullptr; }
yvvl yvsngv(yvmmctx *, void *signal) { return is_signal(signal) ? body_of<SignalBody>(signal)->value : nullptr; }
void *yvsngf(yvmmctx *, void *signal) { return is_signal(signal) ? body_of<SignalBody>(signal)->file : nullptr; }
int32_t yvsngl(yvmmctx *, void *signal) { return is_signal(signal) ? body_of<SignalBody>(signal)->line : 0; }
uint32_t yvsngm(yvmmctx *, void *signal) { return is_signal(signal) ? body_of<SignalBody>(signal)->message : 0; }

// Turns a status code into the name of the signal raised for it. The texts are static and need no
// freeing. A code without an entry, such as 8, gives UNKNOWN_ERROR.
const char *yvines(int32_t code)
{
    static const struct {
        int32_t code;
        const char *name;
    } kNames[] = {
        {3, "LEXICAL_ERROR"}, {4, "STRING_TOO_LONG"}, {5, "MEMORY_ERROR"}, {6, "UNBOUND_ENVIRONMENT_VARIABLE"},
        {7, "INVALID_DELIMITER"}, {9, "INVALID_PASSWORD"}, {10, "INVALID_SID"}, {12, "INVALID_LOCATION"},
        {20, "READ_ERROR"}, {21, "WRITE_ERROR"}, {22, "FILE_NOT_FOUND"}, {23, "INVALID_FILE_NAME"},
        {24, "INVALID_VOLUME"}, {25, "WRITE_PROTECTED"}, {26, "DEVICE_NOT_READY"}, {27, "PERMISSION_DENIED"},
        {28, "DISK_FULL"}, {29, "OS_ERROR"}, {30, "UNKNOWN_USER"}, {31, "UNKNOWN_GROUP"},
        {32, "INVALID_PRIVILEGE_STRING"}, {33, "MULTILEVEL_DIRECTORY_CHECK_FAILED"}, {40, "ALREADY_EXISTS"},
        {41, "OUT_OF_MEMORY"}, {42, "NOT_POSSIBLE_VOLUME"}, {43, "NOT_POSSIBLE_SERVER"}, {44, "BINDERY_LOCKED"},
        {45, "NETWARE_OS_ERROR"}, {46, "INCORRECT_ATOM"}, {47, "VERSION_TOO_OLD"},
        {48, "SHARED_MEMORY_UNMAPPABLE"}, {50, "FILE_CORRUPTED"}, {51, "RECALIBRATION_FAILURE"},
        {52, "TOO_MANY_OPEN_FILES"}, {53, "SHARING_VIOLATION"}, {54, "LOCKING_VIOLATION"}, {55, "NO_RESPONSE"},
        {56, "DRIVE_LOCKED"}, {60, "INVALID_KEY"}, {61, "SERVICE_ALREADY_RUNNING"}, {62, "SERVICE_NOT_ACTIVE"},
        {63, "SERVICE_DOES_NOT_EXIST"}, {64, "INVALID_SERVICE_NAME"}, {65, "SERVICE_ALREADY_EXIST"},
    };
    for (const auto &entry : kNames)
        if (entry.code == code)
            return entry.name;
    return "UNKNOWN_ERROR";
}

yvfnfunction *yvfnmk(yvmmctx *context, yvfn_entry entry, const char *name)
{
    if (!usable(context))
        return nullptr;
    void *cell = yvmhml(context, sizeof(FunctionBody *), "Function");
    auto *body = static_cast<FunctionBody *>(std::calloc(1, sizeof(FunctionBody)));
    void *types = yvlsmk(context);
    void *text = yvsgmk(context, name ? name : "");
    // All four parts are requested first and tested together, so that one clean-up serves
    // whichever of them failed.
    if (!cell || !body || !types || !text) {
        yvmhfr(context, cell);
        std::free(body);
        yvlsds(context, types, 1, nullptr);
        yvsgds(context, text);
        return nullptr;
    }
    *body = FunctionBody{entry, types, text, 0};
    std::memcpy(cell, &body, sizeof body);
    return static_cast<yvfnfunction *>(cell);
}

void yvfnds(yvmmctx *context, yvfnfunction *function)
{
    if (!function)
        return;
    FunctionBody *body = body_of<FunctionBody>(function);
    yvlsds(context, body->types, 1, destroy_value);
    yvsgds(context, body->name);
    std::free(body);
    yvmhfr(context, function);
}

// Puts the type at the front of the list, so a prototype is built from its last argument to its
// first: for (number, string) add the string type and then the number type.
void yvfnaa(yvmmctx *context, yvfnfunction *function, yvvl type)
{
    if (!usable(context) || !function)
        return;
    FunctionBody *body = body_of<FunctionBody>(function);
    // Out of memory the list stays as it was, so the function never loses the types it has.
    if (void *cell = yvlscs(context, type, body->types))
        body->types = cell;
}

namespace {
// Takes the place of a null entry in yvfnep, so its callers can call the result without a test. It
// also makes two functions without an entry compare as equal in yvfnse.
yvvl no_entry(yvmmctx *, yvpsparser *, yvnsspace *, yvflstream *, int32_t, yvfnfunction *, int32_t, yvvl *)
{
    return nullptr;
}
}  // namespace

yvfn_entry yvfnep(yvmmctx *, yvfnfunction *function)
{
    return function && body_of<FunctionBody>(function)->entry ? body_of<FunctionBody>(function)->entry : no_entry;
}

void *yvfnal(yvmmctx *context, yvfnfunction *function)
{
    if (!usable(context))
        return nullptr;
    // For a function this is its own list, which yvfnds frees. For null it is a new empty list.
    return function ? body_of<FunctionBody>(function)->types : yvlsmk(context);
}

int32_t yvfnse(yvmmctx *context, yvfnfunction *first, yvfnfunction *second)
{
    return yvfnep(context, first) == yvfnep(context, second);
}

int32_t yvfneq(yvmmctx *, void *first, void *second) { return first == second; }

// Each function holds its own name entry, so only a function shares one with itself.
int32_t yvfnsn(yvmmctx *context, yvfnfunction *first, yvfnfunction *second)
{
    return yvfngn(context, first) == yvfngn(context, second);
}

int32_t yvopeq(yvmmctx *, uint32_t first, uint32_t second) { return first == second; }

// Hashes by address, in step with yvfneq, which compares addresses. No buckets gives 0 and avoids
// a division by zero.
uint32_t yvfnhs(yvmmctx *, void *function, uint32_t buckets)
{
    return buckets ? uint32_t(reinterpret_cast<uintptr_t>(function) % buckets) : 0;
}

// A function table is a namespace whose variables are bound to functions. An unknown name gives
// null.
yvfnfunction *yvfnlu(yvmmctx *context, yvnsspace *table, const char *name)
{
    if (!usable(context) || !name)
        return nullptr;
    void *variable = find_variable(context, table, name);
    return variable ? static_cast<yvfnfunction *>(yvnslu(context, table, variable)) : nullptr;
}

void yvfntd(yvmmctx *context, yvnsspace *table)
{
    yvnsds(
        context, table, [](yvmmctx *c, void *name) { yvsgds(c, name); },
        [](yvmmctx *c, void *function) { yvfnds(c, static_cast<yvfnfunction *>(function)); });
}

void yvfnhd(yvmmctx *, yvfnfunction *function)
{
    if (function)
        body_of<FunctionBody>(function)->secret = 1;
}

void *yvfngn(yvmmctx *, yvfnfunction *function)
{
    return function ? body_of<FunctionBody>(function)->name : nullptr;
}

yvpsparser *yvpsmk(yvmmctx *, yvinrecord *record, yvnsspace *space, uint32_t flags)
{
    // The parser starts without a lexer; yvinrs sets one for as long as a file is being read.
    auto *parser = new (std::nothrow) yvpsparser{record, space, nullptr, flags};
    return parser;
}

// The lexer is not freed here, since yvinrs destroys each one it makes.
void yvpsds(yvmmctx *, yvpsparser *parser)
{
    if (parser)
        pendrax::release_script_texts(&parser->texts);
    delete parser;
}

yvlxlexer *yvpsgl(yvmmctx *, yvpsparser *parser) { return parser ? parser->lexer : nullptr; }
yvinrecord *yvpsgi(yvmmctx *, yvpsparser *parser) { return parser ? parser->record : nullptr; }
yvvl yvpsgr(yvmmctx *, yvpsparser *parser) { return parser ? parser->product : nullptr; }
uint32_t yvpsgt(yvmmctx *, yvpsparser *parser) { return parser ? parser->kind : 0; }
uint32_t yvpsgc(yvmmctx *, yvpsparser *parser) { return parser ? parser->option : 0; }
uint32_t yvpsga(yvmmctx *, yvpsparser *parser) { return parser ? parser->flags : 0; }
int32_t yvpsii(yvmmctx *, yvpsparser *parser) { return parser ? int32_t(parser->flags & 1) : 0; }

// The text belongs to the parser and may move when yvpssrn sets another name, so it should not be
// held across that call.
const char *yvpsgrn(yvmmctx *, yvpsparser *parser) { return parser ? parser->response_name.c_str() : ""; }

void yvpssrn(yvmmctx *, yvpsparser *parser, const char *name)
{
    if (parser)
        parser->response_name = name ? name : "";
}

// Answers 1 when the key was asked before. Otherwise it records the key and answers 0, so asking
// twice for a new key gives 0 and then 1.
int32_t yvpsruk(yvmmctx *, yvpsparser *parser, const char *key)
{
    if (!parser || !key)
        return 0;
    for (const std::string &used : parser->response_keys)
        if (yvtxsm(used.c_str(), key, 65535))
            return 1;
    parser->response_keys.emplace_back(key);
    return 0;
}

// A file name from its name and extension; a file without an extension gets no full stop.
void *yvpsbt(yvmmctx *context, void *name, const char *extension)
{
    const char *text = name ? yvsgrd(context, name) : nullptr;
    std::string joined = text ? text : "";
    if (extension && *extension)
        joined += std::string(".") + extension;
    return yvsgmk(context, joined.c_str());
}

// Makes a new string that the caller owns, usually to hand to a signal. A missing stream gives an
// empty text; null is left to mean that a string could not be made.
void *yvpsbf(yvmmctx *context, yvflstream *stream)
{
    if (!stream)
        return yvsgmk(context, "");
    void *name = yvsgmk(context, yvflgn(stream) ? yvflgn(stream) : "");
    if (!name)
        return nullptr;
    void *joined = yvpsbt(context, name, yvflge(stream));
    yvsgds(context, name);
    return joined;
}

// Null means that nothing is waiting and the caller may go on. Otherwise the result is the
// "cancel" signal or a failure, which the caller must return.
yvvl yvinie(yvmmctx *context, yvpsparser *parser)
{
    if (!usable(context) || !parser)
        return yvvlmf(context);
    if (context->state != 2)
        return nullptr;
    // Reset before the signal is made, so one request raises one signal and a handler for it can
    // run without being cancelled again.
    context->state = 0;
    void *file = yvpsbf(context, yvlxgf(context, parser->lexer));
    void *text = yvsgmk(context, "cancel");
    void *signal = yvsnmk(context, yvammk(context, parser->record->atoms, "cancel"), text, file,
                          yvlxgl(context, parser->lexer));
    if (!signal) {
        yvsgds(context, text);
        yvsgds(context, file);
        return yvvlmf(context);
    }
    body_of<SignalBody>(signal)->message = 5001;
    return signal;
}

yvvl yvinms(yvmmctx *context, yvpsparser *parser, yvnsspace *, const char *name, yvflstream *stream, int32_t line,
            uint32_t message)
{
    if (yvvl check = yvinie(context, parser))
        return check;
    void *file = yvpsbf(context, stream);
    // The message file's text for the number; without one the signal's name and number stand in.
    std::string said = std::string(name) + " (message " + std::to_string(message) + ")";
    yvinsession *session = parser->record->session;
    char *looked_up = nullptr;
    if (session && session->messages &&
        yvnlgst(static_cast<yvnlhandle *>(session->messages), message, &looked_up) == 0 && looked_up)
        said = looked_up;
    // Freed only after its text has been copied into said.
    yvsdfm(looked_up);
    void *value = yvsggn(context, stream, line, said.c_str());
    std::string text = value ? yvsgrd(context, value) : "";
    void *signal = yvsnmk(context, yvammk(context, parser->record->atoms, name), value, file, line);
    if (!signal) {
        yvsgds(context, value);
        yvsgds(context, file);
        return yvvlmf(context);
    }
    body_of<SignalBody>(signal)->message = message;
    // Logged only when the script is executing, as with the rest of the trace.
    if (yvpsii(context, parser))
        trace_signal(parser->record, line, name, text.c_str());
    return signal;
}

yvvl yvinmi(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
            int32_t status, uint32_t message, const char *argument)
{
    if (yvvl check = yvinie(context, parser))
        return check;
    // Lack of memory becomes a failure, which no handler can take.
    if (status == 5)
        return yvvlmf(context);
    // Status 8 stands for a cancel: the state is set as if one had been requested, and yvinie
    // turns it into the signal and resets it.
    if (status == 8) {
        context->state = 2;
        return yvinie(context, parser);
    }
    if (!argument || !*argument || !parser || !stream)
        return yvinms(context, parser, space, yvines(status), stream, line, message);
    // With the file or value the failure is about: "p1.ins(4): FILE_NOT_FOUND while copying the
    // file home\a.txt", so that the person sees which entry it was.
    const char *name = yvines(status);
    yvinsession *session = parser->record->session;
    void *file = yvsgmk(context, yvflgn(stream) ? yvflgn(stream) : "");
    void *object = yvsgmk(context, argument);
    void *said = file && object ? yvsgio(context, file, yvflge(stream), line, name, message, object,
                                         session ? session->messages : nullptr)
                                : nullptr;
    yvsgds(context, object);
    // The fuller message could not be built, so the plain one is raised in its place.
    if (!said) {
        yvsgds(context, file);
        return yvinms(context, parser, space, name, stream, line, message);
    }
    std::string text = yvsgrd(context, said);
    // The signal gets a file text of its own with the extension joined on. file holds the bare
    // name, served the message only, and is freed next.
    void *signal = yvsnmk(context, yvammk(context, parser->record->atoms, name), said, yvpsbf(context, stream), line);
    yvsgds(context, file);
    if (!signal) {
        yvsgds(context, said);
        return yvvlmf(context);
    }
    body_of<SignalBody>(signal)->message = message;
    if (yvpsii(context, parser))
        trace_signal(parser->record, line, name, text.c_str());
    return signal;
}

// Makes a signal that carries a name and a place but no value.
yvvl yvinsg(yvmmctx *context, yvpsparser *parser, void *atom)
{
    if (!usable(context) || !parser)
        return yvvlmf(context);
    void *signal = yvsnmk(context, atom, nullptr, yvpsbf(context, yvlxgf(context, parser->lexer)),
                          yvlxgl(context, parser->lexer));
    return signal ? signal : yvvlmf(context);
}

yvvl yvinrs(yvmmctx *context, yvnsspace *space, yvpsparser *parser, const char *drive, const char *directory,
            const char *name, const char *extension)
{
    if (!usable(context) || !parser)
        return yvvlmf(context);
    yvlxlexer *lexer = yvlxmk(context, parser->record->atoms, parser->record->functions, space, 1,
                              int32_t(parser->flags & 1), drive, directory, name, extension);
    if (!lexer)
        return nullptr;
    // Kept so that a script started from within another can hand the reading back to it where it
    // stopped.
    yvlxlexer *outer = parser->lexer;
    parser->lexer = lexer;
    char path[260];
    yvsdcm(path, drive, directory, name, extension);
    yvvl result;
    // The evaluator's vectors and strings may throw. Catching it here turns that into a failure
    // and still lets the outer lexer be put back.
    try {
        result = Evaluator(context, parser, path).run();
    } catch (const std::bad_alloc &) {
        result = yvvlmf(context);
    }
    // Put back before the lexer is destroyed, so the parser is not left pointing at a freed one.
    parser->lexer = outer;
    yvlxds(context, lexer);
    return result;
}

yvvl yvinevp(yvinsession *session, yvnsspace *space, const char *path, yvvl product, uint32_t flags, uint32_t kind,
             uint32_t option, void *caller)
{
    // Relies on usable() refusing a null context, which keeps session->record from being read for
    // a null session.
    yvmmctx *context = session ? session->context : nullptr;
    if (!usable(context) || !session->record || !path)
        return yvvlmf(context);
    yvinssv(context, session->record, space, names::current_script, path);
    yvpsparser *parser = yvpsmk(context, session->record, space, flags);
    if (!parser)
        return yvvlmf(context);
    // Set before the script runs, since its built-ins can read them through the yvpsg functions.
    parser->product = product;
    parser->kind = kind;
    parser->option = option;
    parser->caller = caller;
    // Paths are this system's: either slash separates, as the back end's normalisation makes it.
    char normal[260], drive[260], directory[260], name[260], extension[260];
    yvtxcp(normal, path, sizeof normal - 1);
    yvsdpt(normal);
    yvsdup(normal, drive, directory, name, extension);
    // A script without texts still runs: its lookups answer that there are none.
    pendrax::open_script_texts(session, &parser->texts, normal);
    yvvl result = yvinrs(context, space, parser, drive, directory, name, extension);
    pendrax::release_script_texts(&parser->texts);
    yvpsds(context, parser);
    return result;
}

}  // extern "C"
