// Query description: a query's select list as the server describes it, and for each select
// item the table columns it comes from, one per query block of a compound query. The query
// manager's parser gives the tree: query blocks are its nodes of kind 1 (the block after a
// set operator hangs under a node of kind 5), FROM table references its nodes of kind 19 and
// select items its nodes of kind 14.
//
// Entry points: qexec_scan_query_text, qexec_describe_text, dbx_map_column_type,
// qexec_free_lists.
#include "query_description.h"

#include "db.h"
#include "zelbrod.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// These are token type codes compared with what cakongtype returns, except kTokenError, which is a
// state of the whole stream and is compared with cakosgstate.
constexpr uint32_t kSelect = 86, kInto = 51, kUpdate = 103, kOpenParen = 376, kDot = 387, kAt = 385,
                   kStar = 380, kAs = 10, kTokenError = 26;

void heap_free(void *block) { std::free(block); }
void *heap_resize(void *block, size_t size) { return std::realloc(block, size); }

// Owns the token stream and the parse tree built over it, so each early return in
// qexec_scan_query_text releases both. Pass it by reference: a copy would release the same two
// pointers a second time.
struct Tree {
    ca_context *ca;
    // The same allocator pair goes to roaslt and to roafre, so the tree is freed by the functions
    // that were given to build it.
    ro_memory memory{heap_free, heap_resize};
    ca_token_stream *stream = nullptr;
    roa_node *root = nullptr;
    explicit Tree(ca_context *c) : ca(c) {}
    ~Tree()
    {
        // Either pointer may still be null here, when tokenizing or parsing did not get that far.
        // The tree goes first, as its leaves refer to tokens of the stream.
        if (root)
            roafre(nullptr, ca, &memory, root);
        if (stream)
            cakpdestroy(ca, stream);
    }
    std::string text(int32_t token) const
    {
        // A token is a slice of the query text, so it is cut out by offset and length. Quotes
        // around a name are kept; callers that compare names strip them with unquoted.
        return std::string(cakosgtext(ca, stream) + cakongoffset(ca, stream, token),
                           cakonglength(ca, stream, token));
    }
};

// The token leaves under a node, in order, without those under nodes of kind `stop`.
void leaves(const roa_node *node, std::vector<int32_t> &out, uint32_t stop = ~0u)
{
    if (!node)
        return;
    if (node->kind == ROA_K_LEAF) {
        out.push_back(node->token);
        return;
    }
    // Only children are tested against `stop`; the node the walk starts from is entered whatever
    // its kind.
    for (uint32_t i = 0; i < node->count; ++i)
        if (node->children[i] && node->children[i]->kind != stop)
            leaves(node->children[i], out, stop);
}

// The nodes of `kind` below a query block, not looking into nested blocks (kind 1) or the
// block that follows a set operator (kind 5).
void find_in_block(const roa_node *node, uint32_t kind, std::vector<const roa_node *> &out)
{
    for (uint32_t i = 0; node && i < node->count; ++i) {
        const roa_node *c = node->children[i];
        if (!c || c->kind == ROA_K_S || c->kind == ROA_K_S5)
            continue;
        // A match is not searched further, so a node of the same kind nested inside it is not
        // returned separately.
        if (c->kind == kind)
            out.push_back(c);
        else
            find_in_block(c, kind, out);
    }
}

// The query blocks of a statement in order: nodes of kind 1 with a select list, reached
// through statement, block and set-operator nodes only (so never a subquery).
void find_blocks(const roa_node *node, std::vector<const roa_node *> &out)
{
    if (!node)
        return;
    bool has_list = false;
    for (uint32_t i = 0; i < node->count; ++i)
        has_list |= node->children[i] && node->children[i]->kind == ROA_K_SL;
    // A kind 1 node without a select list only wraps others: it is passed through but not
    // collected. Adding the node before visiting its children keeps the blocks in text order,
    // which later fixes the order of each item's sources.
    if (node->kind == ROA_K_S && has_list)
        out.push_back(node);
    for (uint32_t i = 0; i < node->count; ++i) {
        const roa_node *c = node->children[i];
        if (c && (c->kind == ROA_K_S || c->kind == ROA_K_S5))
            find_blocks(c, out);
    }
}

// Codes 1 to 366 count as names too, so keywords such as kAs (10) pass, while kOpenParen, kStar,
// kAt and kDot lie above the range. Callers that treat AS specially must test for it themselves.
bool is_name(uint32_t type) { return type == CAKA_IDENTIFIER || type == CAKA_QUOTED || (type > 0 && type < 367); }

// The size test keeps a lone quote character from being taken for an opening and a closing one.
std::string unquoted(const std::string &t)
{
    return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

bool same_name(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// One table of a FROM clause. The names are kept as the query spells them, quotes included, so
// that `reference` can be put back into SQL text. `columns` stays empty until
// qexec_scan_query_text has described the table.
struct FromTable {
    std::string schema, table, link, alias, reference;
    std::vector<std::string> columns;
};

// A table reference "[schema.]table[@link] [alias]"; false for anything else (a subquery).
bool read_table(const Tree &t, const roa_node *node, FromTable *out)
{
    // Traced on "hr.emp@lnk e": hr and emp become the parts, the @ takes lnk as the link and
    // leaves i on e, which becomes the alias. The reference is then "hr.emp@lnk", without the
    // alias.
    std::vector<int32_t> ls;
    leaves(node, ls);
    std::vector<std::string> parts;
    size_t i = 0;
    for (; i < ls.size(); ++i) {
        uint32_t type = cakongtype(t.ca, t.stream, ls[i]);
        if (type == kAt) {
            out->link = i + 1 < ls.size() ? t.text(ls[++i]) : "";
            ++i;
            break;
        }
        if (type == kDot)
            continue;
        if (!is_name(type))
            return false;
        // A name that does not follow a dot ends the table name. In "emp e" the loop stops with i
        // on e; in "emp as e" it stops on AS, which the step below skips.
        if (i > 0 && cakongtype(t.ca, t.stream, ls[i - 1]) != kDot)
            break;
        parts.push_back(t.text(ls[i]));
    }
    if (parts.empty() || parts.size() > 2)
        return false;
    if (i < ls.size() && cakongtype(t.ca, t.stream, ls[i]) == kAs)
        ++i;
    if (i < ls.size())
        out->alias = t.text(ls[i]);
    out->table = parts.back();
    if (parts.size() == 2)
        out->schema = parts[0];
    out->reference = (out->schema.empty() ? "" : out->schema + ".") + out->table +
                     (out->link.empty() ? "" : "@" + out->link);
    return true;
}

// Joins the parts that are not empty with dots, after dropping one trailing blank from each: "",
// "emp" and "ENAME " give "emp.ENAME".
std::string qualified(const std::string &schema, const std::string &table, const std::string &column)
{
    std::string out;
    for (const std::string *p : {&schema, &table, &column}) {
        std::string part = *p;
        if (!part.empty() && part.back() == ' ')
            part.pop_back();
        if (part.empty())
            continue;
        out += (out.empty() ? "" : ".") + part;
    }
    return out;
}

// The source names of one query block's select list; false when an item cannot be resolved.
bool resolve_block(const Tree &t, const roa_node *block, std::vector<FromTable> &tables,
                   std::vector<std::string> *sources)
{
    // Each select item adds exactly one source, except a star, which adds one per column. The
    // caller relies on this when it matches sources to described items by position.
    std::vector<const roa_node *> elements;
    find_in_block(block, ROA_K_SE, elements);
    if (elements.empty())
        for (uint32_t i = 0; i < block->count; ++i)
            if (block->children[i] && block->children[i]->kind == ROA_K_SL)
                elements.push_back(block->children[i]);  // a bare "*"
    for (const roa_node *e : elements) {
        std::vector<int32_t> ls;
        leaves(e, ls);
        std::vector<uint32_t> types;
        for (int32_t l : ls)
            types.push_back(cakongtype(t.ca, t.stream, l));
        // "*" and "t.*" expand to the described columns.
        if (!types.empty() && types.back() == kStar && (types.size() == 1 || (types.size() == 3 && types[1] == kDot))) {
            std::string qualifier = types.size() == 3 ? unquoted(t.text(ls[0])) : "";
            // Tables are taken in FROM order and columns in described order, so the expansion
            // lines up with the server's own. For "*", tables of 8 and 3 columns give 11 sources.
            for (const FromTable &f : tables) {
                if (!qualifier.empty() && !same_name(qualifier, f.alias) && !same_name(qualifier, f.table))
                    continue;
                for (const std::string &c : f.columns)
                    sources->push_back(qualified(f.schema, f.table, c));
            }
            continue;
        }
        // A plain column, maybe qualified and maybe with an alias.
        std::vector<std::string> names;
        // Collects the dotted name at the front and leaves i on the first token after it. "e.ename
        // n" gives the names e and ename, with i on n.
        size_t i = 0;
        for (; i < ls.size(); ++i) {
            if (types[i] == kDot)
                continue;
            if (!is_name(types[i]) || (i > 0 && types[i - 1] != kDot))
                break;
            names.push_back(unquoted(t.text(ls[i])));
        }
        std::string column = names.empty() ? "" : names.back();
        std::string item_name = ls.empty() ? "" : t.text(ls.back());
        // What follows the name may only be AS or a single last name, the alias. Anything else
        // makes the item an expression, whose source is the text of its last token: "sal + 1
        // total" gives "total".
        if (i < ls.size() && !(types[i] == kAs || (is_name(types[i]) && i + 1 == ls.size())) ) {
            sources->push_back(item_name);
            continue;
        }
        if (names.empty() || names.size() > 3) {
            sources->push_back(item_name);
            continue;
        }
        // The qualifier is the part just before the column, so "hr.emp.ename" looks for emp among
        // the aliases and table names.
        std::string qualifier = names.size() >= 2 ? names[names.size() - 2] : "";
        const FromTable *owner = nullptr;
        std::string described;
        for (const FromTable &f : tables) {
            if (!qualifier.empty() && !same_name(qualifier, f.alias) && !same_name(qualifier, f.table))
                continue;
            // The first table in FROM order that has the column wins. Its described spelling is
            // kept for the source, rather than the spelling in the query.
            for (const std::string &c : f.columns)
                if (same_name(c, column) && !owner) {
                    owner = &f;
                    described = c;
                }
        }
        // A column that no listed table has keeps its bare name, so it still fills its position.
        sources->push_back(owner ? qualified(owner->schema, owner->table, described) : column);
    }
    // Items without an owner do not fail the block; the result is false only when there are no
    // sources at all.
    return !sources->empty();
}

// The tokens of a query: the tokenizer did not stop in error, a SELECT comes first after
// opening parentheses and the leading codes 393, 395, 405, 406, and no INTO or UPDATE follows.
uint32_t qexec_check_select_tokens(run_context *rc, const Tree &t, bool stopped)
{
    // Each refusal is pushed on the context and returned under the same code, so the caller only
    // has to pass the code on.
    if (stopped || cakosgstate(rc->ca, t.stream) == kTokenError) {
        caxer0push(rc->ca, 495);
        return 495;
    }
    const int32_t count = cakosgnumtokens(rc->ca, t.stream);
    // This runs before the search for SELECT, so an unfinished string is reported as 492 even when
    // the text is not a query.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t type = cakongtype(rc->ca, t.stream, i);
        if (type == CAKA_COMMENT_OPEN || type == CAKA_LINE_COMMENT_OPEN || type == CAKA_STRING_OPEN ||
            type == CAKA_LABEL_OPEN || type == CAKA_QUOTED_OPEN) {
            // A token the text leaves unfinished: its text is the offending part.
            caxer1push(rc->ca, 492, t.text(i).c_str());
            return 492;
        }
    }
    int32_t first = 0;
    while (first < count) {
        uint32_t type = cakongtype(rc->ca, t.stream, first);
        if (type != kOpenParen && type != 393 && type != 395 && type != 405 && type != 406)
            break;
        ++first;
    }
    // The bound is tested first, which covers empty text and text made up only of skipped tokens
    // without reading past the last token.
    if (first >= count || cakongtype(rc->ca, t.stream, first) != kSelect) {
        caxer0push(rc->ca, 303);
        return 303;
    }
    // The scan covers the rest of the text, subqueries included, so an INTO or UPDATE token at any
    // depth refuses the query.
    for (int32_t i = first; i < count; ++i) {
        uint32_t type = cakongtype(rc->ca, t.stream, i);
        if (type == kInto || type == kUpdate) {
            caxer0push(rc->ca, type == kInto ? 301 : 307);
            return type == kInto ? 301 : 307;
        }
    }
    return 0;
}

} // namespace

// Without a bridge the server kind counts as 0. Kind 0 is also the answer for unlisted codes, so a
// caller cannot tell those from the first group.
void dbx_map_column_type(run_context *rc, int32_t code, int32_t *kind)
{
    const int32_t server = rc->bridge ? rc->bridge->server_kind : 0;
    switch (code) {
    case 1: case 5: case 9: case 10: case 97: *kind = server == 5 ? 7 : 0; break;
    case 2: case 3: case 4: case 6: case 7: case 68: case 91: *kind = 1; break;
    case 12: *kind = 2; break;
    case 8: case 94: *kind = 4; break;
    case 15: case 23: *kind = 5; break;
    case 24: case 95: *kind = 6; break;
    case 11: *kind = 9; break;
    case 105: case 106: *kind = 10; break;
    default: *kind = 0; break;
    }
}

uint32_t qexec_describe_text(run_context *rc, const char *text, upi_logon_area *logon,
                             std::unique_ptr<qexec_description> *out)
{
    // The caller's pointer is emptied first and filled only at the very end, so after an error it
    // holds nothing.
    out->reset();
    auto d = std::make_unique<qexec_description>();
    int cursor;
    // The message is read before the cursor is closed, so that it belongs to the call that failed.
    // `close` is false only when opening failed and there is no cursor to close.
    auto database_error = [&](bool close) {
        char message[512] = {};
        upigem(logon, message, sizeof message);
        if (close)
            upicls(logon, cursor);
        caxer1push(rc->ca, 300, message);
        return 300u;
    };
    // Without a logon there is nothing to ask for a message, so 300 is pushed alone.
    if (!logon || upiopn(logon, &cursor, -1) != 0) {
        if (!logon) {
            caxer0push(rc->ca, 300);
            return 300;
        }
        return database_error(false);
    }
    int32_t started = rc->timing.on ? stat_clock_ms() : 0;
    int parsed = upiosq(logon, cursor, text, -1);
    // Only the upiosq call is timed; the describe calls below do not count towards database_time.
    if (rc->timing.on)
        rc->timing.database_time += stat_clock_ms() - started;
    if (parsed != 0)
        return database_error(true);
    int select_count = 0, bind_count = 0;
    upisct(logon, cursor, &select_count, &bind_count);
    // Bind and select positions start at 1.
    for (int i = 1; i <= bind_count; ++i) {
        char name[65];
        int length = 0;
        upibvn(logon, cursor, i, name, sizeof name, &length);
        d->binds.push_back(name);
    }
    for (int i = 1; i <= select_count; ++i) {
        std::vector<char> name(64);
        int size = 0, name_length, display = 0;
        int16_t type = 0, precision = 0, scale = 0, nulls = 0;
        for (;;) {
            // name_length goes in as the buffer's capacity and comes back as the name's length. A
            // length that fills the buffer may mean a cut name, so the call is repeated with 64
            // more bytes until there is room to spare: a 64-byte name is read again into 128.
            name_length = static_cast<int>(name.size());
            if (upidsc(logon, cursor, i, &size, &type, name.data(), &name_length, &display, &precision, &scale,
                       &nulls) != 0)
                return database_error(true);
            if (name_length < static_cast<int>(name.size()))
                break;
            name.resize(name.size() + 64);
        }
        qexec_item item;
        // The test has to come before the narrowing: as a uint8_t, -127 would be stored as 129.
        item.type = static_cast<uint8_t>(type == -127 ? 4 : type);
        item.scale = static_cast<uint8_t>(type == -127 ? 0 : scale);
        item.precision = static_cast<uint8_t>(precision);
        item.nullable = static_cast<uint8_t>(nulls);
        item.size = static_cast<uint32_t>(type == 11 && display > size ? display : size);
        if (type == 105 || type == 106)
            item.size = 512;
        item.name.assign(name.data(), static_cast<size_t>(name_length));
        if (item.name.empty() && rc->bridge && rc->bridge->server_kind == 6)
            item.name = "___DB2_EXPRESSION___";
        item.position = i;
        d->items.push_back(std::move(item));
    }
    upicls(logon, cursor);
    *out = std::move(d);
    return 0;
}

uint32_t qexec_scan_query_text(run_context *rc, const char *text, upi_logon_area *logon,
                               std::unique_ptr<qexec_description> *out)
{
    out->reset();
    // A missing bridge gives server kind 0 and so dialect 0.
    const int32_t server = rc->bridge ? rc->bridge->server_kind : 0;
    const int32_t dialect = server == 7 ? 1 : server == 6 ? 2 : 0;
    Tree t(rc->ca);
    // Result 2 is let through because the token check turns it into error 495; other nonzero
    // results go back as they are.
    uint32_t tokenized = qm_tokenize(rc->ca, text, dialect, &t.stream);
    if (tokenized != 0 && tokenized != 2)
        return tokenized;
    if (uint32_t e = qexec_check_select_tokens(rc, t, tokenized == 2))
        return e;
    std::unique_ptr<qexec_description> result;
    // When the parser fails, its errors are dropped and the server is asked instead. If the server
    // refuses the text too, its message is reported; if it accepts it, the answer is 496.
    if (roaslt(nullptr, rc->ca, &t.memory, t.stream, static_cast<uint32_t>(dialect), &t.root) != 0 || !t.root) {
        caxerclear(rc->ca);
        if (uint32_t e = qexec_describe_text(rc, text, logon, &result))
            return e;
        caxer0push(rc->ca, 496);
        return 496;
    }
    // The whole query is described before any table is, so a query the server rejects costs no
    // further calls.
    if (uint32_t e = qexec_describe_text(rc, text, logon, &result))
        return e;
    std::vector<const roa_node *> blocks;
    find_blocks(t.root, blocks);
    for (const roa_node *block : blocks) {
        std::vector<const roa_node *> references;
        find_in_block(block, ROA_K_TE, references);
        std::vector<FromTable> tables;
        for (const roa_node *r : references) {
            FromTable f;
            // A subquery in FROM is passed over, so its columns are not among those a star or a
            // name can resolve to.
            if (!read_table(t, r, &f))
                continue;
            std::unique_ptr<qexec_description> columns;
            // Describing "select * from" the reference yields the table's column names in order,
            // at the cost of one more cursor per table.
            if (uint32_t e = qexec_describe_text(rc, ("select * from " + f.reference).c_str(), logon, &columns))
                return e;
            for (const qexec_item &c : columns->items)
                f.columns.push_back(c.name);
            if (f.columns.empty()) {
                caxer0push(rc->ca, 497);
                return 497;
            }
            tables.push_back(std::move(f));
        }
        std::vector<std::string> sources;
        if (!resolve_block(t, block, tables, &sources)) {
            caxer0push(rc->ca, 497);
            return 497;
        }
        // Sources and items are paired by index, so the counts must agree for every block. Blocks
        // of a compound query are each held against the same item list.
        if (sources.size() != result->items.size()) {
            caxer0push(rc->ca, 315);
            return 315;
        }
        // Each block appends one source to every item: for "select a from t union select b from
        // u", item 1 gets the source from t and then the one from u.
        for (size_t i = 0; i < sources.size(); ++i)
            result->items[i].sources.push_back(sources[i]);
    }
    *out = std::move(result);
    return 0;
}

// Destroys the description with its items and binds and leaves the caller's pointer empty, so a
// second call does nothing.
void qexec_free_lists(run_context *, std::unique_ptr<qexec_description> *description) { description->reset(); }
