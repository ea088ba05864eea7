// The dialect filters of the SQL analyzer: cakacreate scans a text with the scanner and,
// for SQL Server or DB2 text, a token callback in front of the caller's that gives the
// dialect's reserved words and symbols their codes. Also the deep copy and release of
// extra-token lists.
#include "ca_sqltok.h"

#include <cstring>

// Adapts one scanner to several SQL dialects by recoding its tokens before the caller's callback
// sees them. cakacreate completes the request, chooses a filter by dialect number and gives the
// scanner that filter with a Closure that remembers the caller's callback. The filter looks the
// lower-cased word up in the tables here and ends in pass_on, which calls the caller. The Closure
// sits on cakacreate's stack and the extended token list is freed before it returns, so neither
// may be used once cakpxcreate is done.
const char *const cakakwss[123] = {
    "add", "all", "alter", "and", "any", "as", "asc", "avg",
    "begin", "between", "break", "browse", "bulk", "by", "checkpoint", "clustered",
    "commit", "compute", "confirm", "continue", "controlrow", "convert", "count", "create",
    "database", "dbcc", "debug", "declare", "default", "delete", "desc", "disk",
    "distinct", "drop", "dummy", "dump", "else", "end", "errlvl", "errorexit",
    "except", "exec", "execute", "exists", "exit", "fillfactor", "for", "from",
    "getdefault", "goto", "grant", "group", "having", "holdlock", "if", "in",
    "index", "insert", "intersect", "into", "is", "kill", "like", "lineno",
    "load", "max", "min", "mirrorexit", "nonclustered", "not", "null", "off",
    "offsets", "on", "once", "or", "order", "over", "perm", "permanent",
    "plan", "prepare", "print", "proc", "procedure", "processexit", "public", "raiserror",
    "readtext", "reconfigure", "return", "revoke", "rollback", "rowcount", "rule", "save",
    "select", "set", "setuser", "statistics", "sum", "table", "tape", "temp",
    "temporary", "textsize", "to", "tran", "transaction", "trigger", "truncate", "tsequal",
    "union", "unique", "update", "use", "values", "view", "waitfor", "where",
    "while", "with", "writetext",
};

// Both word tables must stay lower-case and in strcmp order, because listed searches them by
// halves. The count is repeated in the filter's call: a new word changes both numbers, and a size
// larger than the words given would leave null entries for strcmp.
const char *const cakakwdb2[82] = {
    "add", "all", "alter", "and", "any", "as", "asc", "audit",
    "between", "bufferpool", "by", "cluster", "collection", "column", "concat", "count",
    "current", "cursor", "database", "delete", "desc", "descriptor", "distinct", "drop",
    "editproc", "end-exec", "erase", "escape", "except", "execute", "exists", "fieldproc",
    "for", "from", "go", "grant", "group", "having", "immediate", "in",
    "index", "insert", "into", "is", "key", "like", "locksize", "not",
    "null", "numparts", "obid", "of", "on", "optimize", "or", "order",
    "package", "part", "plan", "priqty", "privileges", "program", "secqty", "select",
    "set", "some", "stogroup", "synonym", "table", "tablespace", "to", "union",
    "update", "user", "using", "validproc", "values", "vcat", "view", "volumes",
    "where", "with",
};

// The last number is the word's length in bytes, compared before the text; if it is wrong, the
// word is never recognised.
const cakp_entry cakaid2kw[2] = {{"browse", 407, 6}, {"holdlock", 408, 8}};

namespace {

// Transact-SQL's outer-join operators, left here and right below, which cakacreate adds to the
// scanner's tokens as codes 410 and 409.
const char star_equals[] = "*=";
const char equals_star[] = "=*";

// The scanner's callback carries a single integer argument, so the filter's needs travel as the
// address of this struct.
struct Closure {
    cakp_callback callback;
    uintptr_t argument;
    ca_context *context;
};

bool listed(const char *const *words, int count, const char *word)
{
    // The word, if present, lies in [lo, hi). Looking for "as" among the 123 words compares with
    // kill, desc, clustered, avg and and, then finds it at index 5.
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int r = std::strcmp(word, words[mid]);
        if (r == 0)
            return true;
        if (r < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

bool single_byte(ca_context *context)
{
    // A context without a language counts as single-byte. In other languages the filters give
    // identifiers no new code, but still turn unreserved words into identifiers.
    return !context->langp || (context->langp->flags & ESV_LANG_SINGLE_BYTE);
}

// Passes the (possibly changed) code on to the caller's callback, as the scanner would.
uint8_t pass_on(Closure *k, const char *text, uint32_t length, uint32_t code, uint32_t *cell)
{
    if (!k->callback) {
        *cell = code;
        return 1;
    }
    // Starts as the filtered code, so a callback that leaves the cell alone still yields that
    // code.
    uint32_t mine = code;
    uint8_t answer = k->callback(k->argument, text, length, code, &mine);
    *cell = mine;
    return answer;
}

// A lower-cased, terminated scratch copy of the token, from the context's allocator.
char *lowered(ca_context *context, const char *text, uint32_t length)
{
    // The filters free this copy themselves, and answer 2 when it is null.
    auto *copy = static_cast<char *>(context->allocate(context, length + 1));
    if (copy)
        esv_str_lower_copy_n(copy, length + 1, text, length, context->langp, &context->global);
    return copy;
}

uint8_t sql_server_filter(uintptr_t argument, const char *text, uint32_t length, uint32_t code, uint32_t *cell)
{
    auto *k = reinterpret_cast<Closure *>(argument);
    // Recoding goes both ways: an identifier may gain a dialect code, and a word coded 1 to 112
    // loses its code if the dialect does not reserve it. "audit", for instance, is in the DB2
    // table only, so here it would become an identifier.
    if ((code == CAKA_IDENTIFIER && single_byte(k->context)) || (code >= 1 && code <= 112)) {
        char *word = lowered(k->context, text, length);
        if (!word)
            return 2;
        if (code == CAKA_IDENTIFIER) {
            for (const cakp_entry &e : cakaid2kw)
                if (e.length == length && std::memcmp(e.text, word, length) == 0)
                    code = e.code;
        } else if (!listed(cakakwss, 123, word)) {
            code = CAKA_IDENTIFIER;
        }
        k->context->free(k->context, word);
    }
    // The caller receives the token's own spelling; the lowered copy is already freed.
    return pass_on(k, text, length, code, cell);
}

uint8_t db2_filter(uintptr_t argument, const char *text, uint32_t length, uint32_t code, uint32_t *cell)
{
    auto *k = reinterpret_cast<Closure *>(argument);
    bool sb = single_byte(k->context);
    // The single-byte condition covers code 131 and identifiers only; codes 1 to 112 are checked
    // against the table in every language.
    if ((code == 131 && sb) || (code == CAKA_IDENTIFIER && sb) || (code >= 1 && code <= 112)) {
        char *word = lowered(k->context, text, length);
        if (!word)
            return 2;
        if (code == 131) {
            if (esv_str_compare(word, "concat", k->context->langp, &k->context->global) == 0)
                code = 371;
        } else if (code == CAKA_IDENTIFIER) {
            if (esv_str_compare(word, "optimize", k->context->langp, &k->context->global) == 0)
                code = 411;
        } else if (!listed(cakakwdb2, 82, word)) {
            code = CAKA_IDENTIFIER;
        }
        k->context->free(k->context, word);
    }
    return pass_on(k, text, length, code, cell);
}

uint32_t append_token(ca_context *context, ca_list *list, const char *text, uint32_t length, uint32_t code)
{
    auto *entry = static_cast<caka_xtoken *>(context->allocate(context, sizeof(caka_xtoken)));
    auto *copy = static_cast<char *>(context->allocate(context, length + 1));
    // Both allocations are tried before this test, so either one may have succeeded and has to be
    // given back.
    if (!entry || !copy) {
        if (entry)
            context->free(context, entry);
        if (copy)
            context->free(context, copy);
        // The fallback keeps a failure from being returned as 0, which callers read as success.
        return caxercode(context) ? caxercode(context) : CAKA_ERR_NOMEM;
    }
    std::memcpy(copy, text, length);
    *entry = {copy, length, code};
    // From a successful insert on, the entry and its text belong to the list, and cakafrtoklist
    // frees them.
    uint32_t r = calpinsert(context, list, -2, reinterpret_cast<uintptr_t>(entry));
    if (r) {
        context->free(context, copy);
        context->free(context, entry);
    }
    return r;
}

}  // namespace

void cakafrtoklist(ca_context *context, ca_list *list)
{
    // Null is an ordinary argument: cakacreate passes it whenever the dialect is not 1.
    if (!list)
        return;
    for (int32_t i = 0; i < list->count; i++) {
        auto *entry = reinterpret_cast<caka_xtoken *>(list->items[i]);
        // Entry and text are separate allocations, so only lists whose texts came from this
        // context's allocator may be released here.
        context->free(context, const_cast<char *>(entry->text));
        context->free(context, entry);
    }
    calpdestroy(context, list);
}

uint32_t cakaclctoklst(ca_context *context, ca_list *list, ca_list **out)
{
    *out = calpcreate(context, list ? list->count : 0, nullptr);
    if (!*out)
        return caxercode(context);
    // A null source gives an empty list, not a null one, so that cakacreate can append its
    // operators even when the caller has no extra tokens.
    for (int32_t i = 0; list && i < list->count; i++) {
        auto *entry = reinterpret_cast<const caka_xtoken *>(list->items[i]);
        uint32_t r = append_token(context, *out, entry->text, entry->length, entry->code);
        if (r) {
            // Entries copied so far are released too, so a failed copy leaves the caller nothing
            // to free.
            cakafrtoklist(context, *out);
            *out = nullptr;
            return r;
        }
    }
    return 0;
}

ca_token_stream *cakacreate(ca_context *context, caka_request *request)
{
    if (!(request->mask & CAKA_REQ_TEXT))
        return nullptr;
    if (!(request->mask & CAKA_REQ_WEIGHT))
        request->weight = 1;
    if (!(request->mask & CAKA_REQ_MODE))
        request->mode = 1;
    if (!(request->mask & CAKA_REQ_CALLBACK))
        request->callback = nullptr;
    if (!(request->mask & CAKA_REQ_CBARG))
        request->cbarg = 0;
    if (!(request->mask & CAKA_REQ_STATE))
        request->state = 0;
    // The defaults are written into the caller's own request and marked as set, so a second call
    // with it finds them as given values.
    request->mask |= CAKA_REQ_WEIGHT | CAKA_REQ_MODE | CAKA_REQ_CALLBACK | CAKA_REQ_CBARG | CAKA_REQ_STATE;
    // Work goes on in a copy: the filter, the closure's address and the temporary list must not
    // remain in the caller's request after they are gone.
    caka_request r = *request;
    if (!(r.mask & CAKA_REQ_DIALECT))
        r.dialect = 0;
    Closure closure{r.callback, r.cbarg, context};
    ca_list *built = nullptr;
    if (r.dialect == 1) {
        if (cakaclctoklst(context, r.tokens, &built))
            return nullptr;
        // The operators go into the deep copy, leaving the caller's list unchanged; three caller
        // tokens make a list of five.
        if (append_token(context, built, star_equals, 2, 410) || append_token(context, built, equals_star, 2, 409)) {
            cakafrtoklist(context, built);
            return nullptr;
        }
        r.tokens = built;
        r.callback = sql_server_filter;
        r.cbarg = reinterpret_cast<uintptr_t>(&closure);
    } else if (r.dialect == 2) {
        r.callback = db2_filter;
        r.cbarg = reinterpret_cast<uintptr_t>(&closure);
    }
    ca_token_stream *stream = cakpxcreate(context, r.text, r.weight, r.mode, r.callback, r.cbarg, r.state, &r.tokens, 1);
    // Frees only the list built here, never the one the caller supplied.
    cakafrtoklist(context, built);
    return stream;
}
