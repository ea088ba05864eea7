// Statements and queries typed at the interpreter: a statement's class (SQL for the database or
// Quarro for the program model's evaluation), a query told from a select into and shown as a
// text table in batches of ten lines with a closing row count.
#include "dei.h"
#include "model_internal.h"

#include "ca_sqltok.h"
#include "db.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    STATEMENT_NOT_CONNECTED = 0x1904F581u,
    QUERY_NOT_CONNECTED = 0x19052201u,
    QUERY_NO_ROWS = 0x19052202u,
    QUERY_ONE_ROW = 0x19052203u,
    QUERY_ROWS = 0x19052204u,
    NO_STATEMENT = 0x1910F887u,
};

// Token codes of the common area's SQL scanner.
enum : uint32_t {
    T_ALTER = 7, T_AUDIT = 12, T_COMMENT = 19, T_CREATE = 22, T_DROP = 31, T_GRANT = 39, T_IS = 52,
    T_INTO = 51, T_NOAUDIT = 61, T_RENAME = 79, T_REVOKE = 81, T_SELECT = 86, T_SET = 88, T_TRIGGER = 99,
    T_IF = 115, T_ROLE = 119, T_ANALYZE = 122, T_BEGIN = 158, T_BODY = 159, T_DECLARE = 188, T_END = 202,
    T_FUNCTION = 219, T_LOOP = 241, T_PACKAGE = 278, T_PROCEDURE = 290, T_TERMINATOR = 386, T_WORD = 403,
};

constexpr int kBatchRows = 10;
constexpr int kMaxCharWidth = 80;
constexpr size_t kDateWidth = 9;  // the default date form, DD-MON-YY

struct tokens {
    ca_context *c;
    const char *text;
    ca_token_stream *stream;
    tokens(ca_context *context, const char *t) : c(context), text(t), stream(cakpcreate(context, t, 0, 0, nullptr, 0, 0)) {}
    ~tokens()
    {
        if (stream)
            cakpdestroy(c, stream);
    }
    int32_t count() const { return stream ? cakosgnumtokens(c, stream) : 0; }
    uint32_t type(int32_t i) const { return cakongtype(c, stream, i); }
    std::string word(int32_t i) const
    {
        std::string w(text + cakongoffset(c, stream, i), cakonglength(c, stream, i));
        for (char &ch : w)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return w;
    }
};

bool blank_kind(uint32_t k)
{
    return k == CAKA_COMMENT || k == CAKA_COMMENT_OPEN || k == CAKA_LINE_COMMENT || k == CAKA_LINE_COMMENT_OPEN ||
           k == CAKA_HINT || k == CAKA_HINT_LINE;
}

uint32_t print(ca_context *c, dei_instance *in, const std::string &text) { return deiinmessage(c, in, text.c_str()); }

} // namespace

// Whether the text from its start forms a complete Quarro statement: the constructs that open
// a block (declare, begin, a subprogram or package, if, loop) are matched by their end, and the
// text ends with a terminator (or holds only comments, then blank_only is 1).
uint32_t deipriscomplete(ca_context *c, const char *text, int32_t *complete, int32_t *blank_only)
{
    *complete = 0;
    *blank_only = 0;
    tokens t(c, text);
    if (!t.stream)
        return caxercode(c);
    const int32_t n = t.count();
    if (n == 0)
        return 0;
    std::vector<uint32_t> stack;
    bool blank = true;
    uint32_t previous = 0, last = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t k = t.type(i);
        if (!blank_kind(k))
            blank = false;
        const uint32_t top = stack.empty() ? 0 : stack.back();
        switch (k) {
        case T_IS:
            if (top == T_PROCEDURE || top == T_FUNCTION)
                stack.back() = T_IS;
            break;
        case T_IF: case T_DECLARE: case T_FUNCTION: case T_LOOP: case T_PACKAGE: case T_PROCEDURE:
            if (previous != T_END && previous != T_DROP && previous != T_ALTER)
                stack.push_back(k);
            break;
        case T_BEGIN:
            if (top == T_DECLARE || top == T_BODY || top == T_IS)
                stack.back() = T_BEGIN;
            else
                stack.push_back(T_BEGIN);
            break;
        case T_BODY:
            if (top == T_PACKAGE)
                stack.back() = T_BODY;
            break;
        case T_END:
            if (!stack.empty())
                stack.pop_back();
            break;
        case T_TERMINATOR:
            if (top == T_PROCEDURE || top == T_FUNCTION)
                stack.pop_back();
            break;
        default:
            break;
        }
        previous = k;
        last = k;
    }
    *blank_only = blank ? 1 : 0;
    *complete = stack.empty() && (blank || last == T_TERMINATOR || blank_kind(last)) ? 1 : 0;
    return 0;
}

// The text before its first statement terminator, reassembled by the scanner; empty when it
// has none.
std::string deiprstripsemi(ca_context *c, const char *text)
{
    tokens t(c, text);
    const int32_t end = t.stream ? cakonfind(c, t.stream, 0, T_TERMINATOR) : -1;
    if (end <= 0)
        return {};
    std::string out(cakorlen(c, t.stream, 0, end - 1, 3), '\0');
    out.resize(cakorassemble(c, t.stream, 0, end - 1, 3, &out[0], static_cast<uint32_t>(out.size())));
    return out;
}

// The statement's class: 0 Quarro, else the keyword that makes it SQL for the database; *unit
// is the unit keyword after create (the text then keeps its terminator).
uint32_t decplclassify(ca_context *c, const char *text, uint32_t *unit)
{
    *unit = 0;
    tokens t(c, text);
    uint32_t leading = 0;
    auto first = [&](int32_t i, uint32_t k) {
        switch (k) {
        case T_ALTER: case T_AUDIT: case T_COMMENT: case T_DROP: case T_GRANT: case T_NOAUDIT:
        case T_RENAME: case T_REVOKE: case T_ANALYZE: case T_CREATE: case T_SET:
            leading = k;
            break;
        case T_WORD: {
            const std::string w = t.word(i);
            if (w == "explain" || w == "truncate")
                leading = T_WORD;
            break;
        }
        default:
            break;
        }
    };
    for (int32_t i = 0; i < t.count(); ++i) {
        const uint32_t k = t.type(i);
        if (!leading) {
            first(i, k);
        } else if (leading == T_CREATE) {
            if (!*unit && (k == T_FUNCTION || k == T_PACKAGE || k == T_PROCEDURE || k == T_TRIGGER))
                *unit = k;
        } else if (leading == T_SET) {
            // Only set role goes to the database (the word after set decides it); any other set
            // statement is Quarro unless a later token makes it SQL, read as if from the start.
            leading = 0;
            if (k == T_ROLE)
                leading = T_ROLE;
            else
                first(i, k);
        }
    }
    return leading;
}

// Whether a select statement is a query to show (no into clause).
int32_t decseclassify(ca_context *c, const char *text)
{
    tokens t(c, text);
    return t.stream && cakonfind(c, t.stream, 0, T_INTO) < 0 ? 1 : 0;
}

// The text cut to the width and padded with blanks, after it when left-aligned.
void decsepad(std::string &out, const std::string &text, size_t width, bool left)
{
    const std::string cut = text.substr(0, width);
    const std::string pad(width - cut.size(), ' ');
    out += left ? cut + pad : pad + cut;
}

namespace {

upi_logon_area *logged_on(dep_session *session)
{
    auto *lda = static_cast<upi_logon_area *>(dep_cx(session)->connection);
    return lda && upilgn(lda) ? lda : nullptr;
}

uint32_t database_failure(ca_context *c, upi_logon_area *lda, int cursor)
{
    depupierpush(c, lda);
    if (cursor >= 0)
        upicls(lda, cursor);
    return 1;
}

uint32_t run_sql(ca_context *c, dei_instance *in, const std::string &text)
{
    upi_logon_area *lda = logged_on(deiinqrocx(in));
    if (!lda) {
        caxer0push(c, STATEMENT_NOT_CONNECTED);
        return 1;
    }
    int cursor = -1;
    if (upiopn(lda, &cursor, 0) || upiosq(lda, cursor, text.c_str(), -1) || upiexe(lda, cursor))
        return database_failure(c, lda, cursor);
    upicls(lda, cursor);
    // The statement may have changed what the database holds: its cached objects are read
    // again, and the read-only units, which copy stored ones, go.
    dep_session_context *cx = dep_cx(deiinqrocx(in));
    if (!cx->connection_object)
        return 0;
    if (depdbinvalidate(c, static_cast<dep_connection_object *>(cx->connection_object)))
        return 1;
    depcx_request all{};
    all.mask0 = 1u << 4;
    if (depcxget(deiinqrocx(in), &all))
        return 1;
    std::vector<dep_progunit *> read_only;
    for (int32_t i = 0; i < calpnitems(c, all.units); ++i) {
        auto *unit = reinterpret_cast<dep_progunit *>(calpitem(c, all.units, i));
        deppu_request r{};
        r.mask1 = 0x80000000u;
        r.mask2 = 0x400;
        if (deppuget(c, unit, &r))
            return 1;
        if (r.host_flag)
            read_only.push_back(unit);
    }
    for (dep_progunit *unit : read_only)
        if (deppudestroy(c, unit))
            return 1;
    return 0;
}

uint32_t run_quarro(ca_context *c, dei_instance *in, const std::string &text)
{
    dep_progunit *unit = nullptr;
    int32_t suspended = 0;
    return depspeval(c, deiinqrocx(in), text.c_str(), &unit, &suspended) ? 1 : 0;
}

} // namespace

// One column of a query as it is shown: what the database describes, its width, and the
// buffer its values are fetched into as text.
struct decse_column {
    std::string name;
    int16_t type = 0;
    int size = 0;
    int16_t precision = 0, scale = 0;
    size_t width = 0;
    bool masked = false;
    std::vector<char> value;
    int16_t indicator = 0;
    uint16_t length = 0;
    bool left() const { return type == UPI_VARCHAR2 || type == UPI_LONG || type == UPI_CHAR; }
};

// The column at a position of the query: its name, type and display width; 0 or the
// database's error.
int decsedescribe(upi_logon_area *lda, int cursor, int position, decse_column &col)
{
    char name[256];
    int name_length = sizeof name - 1, display = 0;
    int16_t nulls = 0;
    if (const int code = upidsc(lda, cursor, position, &col.size, &col.type, name, &name_length, &display,
                                &col.precision, &col.scale, &nulls))
        return code;
    col.name.assign(name, static_cast<size_t>(name_length));
    if (col.left()) {
        col.width = static_cast<size_t>(col.size < kMaxCharWidth ? (col.size > 0 ? col.size : 1) : kMaxCharWidth);
    } else if (col.type == UPI_NUMBER && col.precision > 0) {
        const int p = col.precision, sc = col.scale;
        col.masked = true;
        col.width = static_cast<size_t>(sc < 1 ? p : sc < p ? p + 1 : sc + 2) + 1;
    } else if (col.type == UPI_DATE) {
        col.width = kDateWidth;
    } else {
        col.width = 10;
    }
    if (col.name.size() > col.width)
        col.width = col.name.size();
    return 0;
}

// The column's value buffer, into which every value is fetched as text: numbers and dates as
// the database writes them. 0 or the database's error.
int decsedefine(upi_logon_area *lda, int cursor, int position, decse_column &col)
{
    col.value.assign(static_cast<size_t>(col.left() ? col.size : 128) + 1, '\0');
    return upidfn(lda, cursor, position, col.value.data(), static_cast<int>(col.value.size()), UPI_STRING,
                  &col.indicator, nullptr, -1, &col.length);
}

namespace {

// A number's text in its column: with a precision, to the column's scale; else the shortest
// form, "#" across the width when it does not fit.
std::string number_text(const decse_column &col, const char *value)
{
    std::string shown;
    if (col.masked) {
        char out[160];
        std::snprintf(out, sizeof out, "%.*f", col.scale > 0 ? col.scale : 0, std::strtod(value, nullptr));
        shown = out;
    } else {
        shown = value;
        shown.erase(0, shown.find_first_not_of(' '));
    }
    if (shown.size() > col.width)
        shown.assign(col.width, '#');
    return shown;
}

uint32_t run_query(ca_context *c, dei_instance *in, const std::string &statement)
{
    const std::string text = deiprstripsemi(c, statement.c_str());
    if (text.empty()) {
        caxer0push(c, NO_STATEMENT);
        return 1;
    }
    upi_logon_area *lda = logged_on(deiinqrocx(in));
    if (!lda) {
        caxer0push(c, QUERY_NOT_CONNECTED);
        return 1;
    }
    int cursor = -1, items = 0, binds = 0;
    if (upiopn(lda, &cursor, 0) || upiosq(lda, cursor, text.c_str(), -1) || upiexe(lda, cursor) ||
        upisct(lda, cursor, &items, &binds))
        return database_failure(c, lda, cursor);
    if (items <= 0) {
        upicls(lda, cursor);
        caxer0push(c, NO_STATEMENT);
        return 1;
    }
    std::vector<decse_column> columns(static_cast<size_t>(items));
    for (int i = 0; i < items; ++i)
        if (decsedescribe(lda, cursor, i + 1, columns[static_cast<size_t>(i)]) ||
            decsedefine(lda, cursor, i + 1, columns[static_cast<size_t>(i)]))
            return database_failure(c, lda, cursor);
    std::string heading, underline;
    for (size_t i = 0; i < columns.size(); ++i) {
        decsepad(heading, columns[i].name, columns[i].width, columns[i].left());
        underline += std::string(columns[i].width, '-');
        if (i + 1 < columns.size()) {
            heading += ' ';
            underline += ' ';
        }
    }
    print(c, in, heading + "\n" + underline);
    std::string batch;
    int32_t rows = 0, in_batch = 0;
    for (;;) {
        const int code = upifch(lda, cursor);
        if (code == 1403)
            break;
        if (code)
            return database_failure(c, lda, cursor);
        ++rows;
        if (in_batch)
            batch += '\n';
        for (size_t i = 0; i < columns.size(); ++i) {
            const decse_column &col = columns[i];
            const char *value = col.value.data();
            if (col.indicator == -1)
                batch += std::string(col.width, ' ');
            else if (col.type == UPI_NUMBER)
                decsepad(batch, number_text(col, value), col.width, false);
            else
                decsepad(batch, value, col.width, col.left());
            if (i + 1 < columns.size())
                batch += ' ';
        }
        if (++in_batch == kBatchRows) {
            print(c, in, batch);
            batch.clear();
            in_batch = 0;
        }
    }
    upicls(lda, cursor);
    if (in_batch)
        print(c, in, batch);
    const uint32_t closing = rows == 0 ? QUERY_NO_ROWS : rows == 1 ? QUERY_ONE_ROW : QUERY_ROWS;
    print(c, in, dep_message_line(c, deiinqrocx(in), closing, {}, {rows}));
    return 0;
}


} // namespace

namespace {

dei_kwparam *add_keyword(ca_context *c, dei_descriptor *d, dei_arglist *args, uint32_t n)
{
    dei_kwentry *entry = deiktlookup(c, nullptr, d->keywords, dei_kw(n));
    dei_kwparam *p = entry ? deikpcreate(c, entry) : nullptr;
    if (p && deiptaddarg(c, args, p)) {
        deikpdestroy(c, p);
        return nullptr;
    }
    return p;
}

// The statement's text, the value of kw+42; null when the list has none.
const char *statement_text(ca_context *c, ca_list *parameters, bool remove)
{
    dei_kwparam *p = nullptr;
    if (deikpfnd(c, nullptr, parameters, dei_kw(42), &p, remove ? 1 : 0) || !p || dei_count(c, p->values) == 0)
        return nullptr;
    auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, 0));
    return v->kind == 2 ? reinterpret_cast<const char *>(v->value) : nullptr;
}

} // namespace

dei_descriptor *decpldcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{42, nullptr}, {89, nullptr}, {37, nullptr}};
    return dei_make_descriptor(c, s, STATEMENT_NOT_CONNECTED, 0x374, k, 3, decplexecute, decplparse);
}

dei_descriptor *decsedcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{42, nullptr}, {88, nullptr}};
    return dei_make_descriptor(c, s, QUERY_NOT_CONNECTED, 0x374, k, 2, decseexecute, decseparse);
}

uint32_t decplparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *k, dei_arglist **args)
{
    *args = nullptr;
    const uint32_t mark = deiprcnt(c, in, k);
    if (mark)
        return mark;
    int32_t complete = 0, blank = 0;
    if (deiprfscomplete(c, in, k, &complete, &blank))
        return 1;
    if (!complete)
        return 2;
    if (blank)
        return 0;
    deipt_request r{};
    r.mask = 0x1;
    r.descriptor = d;
    dei_arglist *list = deiptcreate(c, &r);
    if (!list)
        return 1;
    dei_kwparam *text = add_keyword(c, d, list, 42);
    char *copy = text ? dep_strdup(c, k->text + k->position) : nullptr;
    dei_kwvalue *value = copy ? deikvstring(c, copy) : nullptr;
    if (!value || deikpaddvalue(c, text, value)) {
        if (value)
            deikvdestroy(c, value);
        else
            dep_free(c, copy);
        deiptdestroy(c, list);
        return 1;
    }
    uint32_t unit = 0;
    if (decplclassify(c, copy, &unit) &&
        (!add_keyword(c, d, list, 89) || (unit && !add_keyword(c, d, list, 37)))) {
        deiptdestroy(c, list);
        return 1;
    }
    *args = list;
    return 0;
}

uint32_t decplexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    ca_list *copy = deiptcopyargs(c, args);
    if (!copy)
        return 1;
    const char *text = statement_text(c, copy, true);
    dei_kwparam *sql = nullptr, *unit = nullptr;
    const bool failed = deikpfnd(c, nullptr, copy, dei_kw(89), &sql, 1) || deikpfnd(c, nullptr, copy, dei_kw(37), &unit, 1);
    calpdestroy(c, copy);
    if (failed)
        return 1;
    if (!text)
        return 0;
    if (!sql)
        return run_quarro(c, in, text);
    if (unit)
        return run_sql(c, in, text);
    const std::string stripped = deiprstripsemi(c, text);
    if (stripped.empty()) {
        caxer0push(c, NO_STATEMENT);
        return 1;
    }
    return run_sql(c, in, stripped);
}

uint32_t decseparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *k, dei_arglist **args)
{
    const uint32_t r = decplparse(c, d, in, k, args);
    if (r || !*args)
        return r;
    const char *text = statement_text(c, (*args)->parameters, false);
    if (text && decseclassify(c, text) && !add_keyword(c, d, *args, 88)) {
        deiptdestroy(c, *args);
        *args = nullptr;
        return 1;
    }
    return 0;
}

uint32_t decseexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args)
{
    dei_kwparam *query = nullptr;
    if (deikpfnd(c, nullptr, args->parameters, dei_kw(88), &query, 0))
        return 1;
    if (!query)
        return decplexecute(c, d, in, args);
    const char *text = statement_text(c, args->parameters, false);
    return text ? run_query(c, in, text) : 0;
}
