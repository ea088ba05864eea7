// Query-by-example: the operator's criteria in a block's query record become the WHERE
// clause of its query. Values are bound, never written into the text, except quoted literals
// and LIKE patterns (their quotes doubled, exactly one literal each) and the "#" criteria and
// query-where text, which pass only as one balanced condition without separator or comment.
#include <cctype>
#include <cstring>

#include "ict.h"
#include "ifbkf.h"
#include "ifksql.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifkupd_records.h"
#include "ifrff.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

int32_t type_class(int32_t datatype)
{
    return datatype >= 0 && datatype < ICT_TYPE_COUNT ? ict_conversion_table[datatype].type_class : 0;
}

bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Appends text as the inside of a quoted literal, each single quote doubled.
void append_quoted(pifgc c, const char *text, size_t length, int32_t upper)
{
    // The caller writes the outer quotes. O'Brien with upper set comes out as O''BRIEN.
    for (size_t i = 0; i < length; ++i) {
        char ch = text[i];
        if (upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        ifksql_append_char(c, ch);
        if (ch == '\'') ifksql_append_char(c, '\'');
    }
}

// The length of a quoted literal starting at text[0] == '\'' (doubled quotes inside), or 0
// when it does not close.
size_t literal_length(const char *text, size_t length)
{
    // For 'it''s' the answer is 7, both outer quotes counted: the pair in the middle is stepped
    // over and the quote after s closes the literal. text[0] is taken to be a quote without
    // looking.
    for (size_t i = 1; i < length; ++i)
        if (text[i] == '\'') {
            if (i + 1 < length && text[i + 1] == '\'') {
                ++i;
                continue;
            }
            return i + 1;
        }
    return 0;
}

// The comparison operator at the start of t: its length, 0 when there is none.
size_t operator_length(const char *t, size_t n)
{
    if (n >= 2) {
        const std::string two(t, 2);
        if (two == "!=" || two == "<>" || two == "<=" || two == ">=") return 2;
        // Accepts any pair made of <, = and >, even ones that are no comparison, such as <<.
        // criterion needs the full pair to refuse it; read as a single < the second sign would
        // become part of the value.
        if (std::strchr("<=>", t[0]) && std::strchr("<=>", t[1])) return 2;
    }
    if (n >= 1 && (t[0] == '=' || t[0] == '<' || t[0] == '>')) return 1;
    return 0;
}

bool has_letter(const char *t, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::isalpha(static_cast<unsigned char>(t[i]))) return true;
    return false;
}

// The value as the database is given it: numbers in their plain form, the rest as typed.
bool canonical(pifgc c, const iffi_item *item, const char *value, size_t length, std::string *out)
{
    // Parsing doubles as the validity test: a negative result refuses the value and leaves out
    // untouched. Types that are neither number nor date are parsed only for that test, and their
    // typed text goes on unchanged.
    const int32_t cls = type_class(item->datatype);
    uint8_t stored[64];
    std::memset(stored, 0, sizeof stored);
    const int32_t parsed =
        ict_call_parse(c->common, item->datatype, value, static_cast<long>(length), stored, sizeof stored, item->mask,
                       ICT_MODE_DISPLAY);
    if (parsed < 0) return false;
    if (cls == ICT_CLASS_NUMBER) {
        // The mask serves only to read the number; it is written back with no mask, so display
        // formatting stays out of the bound value.
        char text[128];
        ict_call_format(c->common, item->datatype, stored, static_cast<size_t>(parsed), text, sizeof text, nullptr,
                        ICT_MODE_PROGRAM);
        out->assign(text);
    } else if (cls == ICT_CLASS_DATE) {
        // Dates become 14 digits, year first: 1 March 1999 at 08:05 gives 19990301080500.
        // ifsm_datetime_criterion cuts the first eight as the day.
        uint8_t internal[8];
        icts_stored_to_date(c->common, item->datatype, stored, internal);
        char text[64];
        icts_date_to_text(c->common, text, sizeof text, "YYYYMMDDHH24MISS", internal, item->datatype);
        out->assign(text);
    } else {
        out->assign(value, length);
    }
    return true;
}

ifbk_bind_slot &slot_of(ifbk *block, const iffi_item *item)
{
    // Slots are indexed by iffi_fdn, which must not be negative, and the vector grows when the
    // index lies beyond it. Growth can move the slots, so a returned reference must not be kept
    // across another call.
    std::vector<ifbk_bind_slot> &binds = block->runtime->binds;
    if (binds.size() <= static_cast<size_t>(item->iffi_fdn)) binds.resize(static_cast<size_t>(item->iffi_fdn) + 1);
    return binds[static_cast<size_t>(item->iffi_fdn)];
}

void placeholder(pifgc c, int32_t *bind)
{
    char text[16];
    // *bind is the number of the next placeholder: with 3 it writes :3 and leaves 4. One counter
    // runs through the whole clause, so the numbers follow the order in the text.
    std::snprintf(text, sizeof text, ":%d", int((*bind)++));
    ifksql_append(c, text);
}

// The names the criteria's bind references introduced, with their items' columns.
struct reference_entry {
    std::string name;
    std::string column;
};
// Set only while ifksql_step_query_where runs, to a table on its stack; null otherwise. criterion
// fills it and ifsm_substitute_references looks names up in it.
thread_local std::vector<reference_entry> *references = nullptr;

} // namespace

int32_t ifsm_bind_criterion(pifgc c, ifbk *block, iffi_item *item, const char *value, size_t length, int32_t *bind,
                            int32_t as_it_stands)
{
    // Appends a placeholder only, neither column nor operator. as_it_stands skips the parsing, so
    // the value is bound exactly as given.
    std::string text(value, length);
    if (!as_it_stands && !canonical(c, item, value, length, &text)) {
        const int32_t cls = type_class(item->datatype);
        if (cls == ICT_CLASS_DAY) {
            // The old day types take a whole number as it stands.
            bool digits = length > 0;
            // Such a number is written into the text, where digits alone cannot form anything but
            // a number; no slot is filled and *bind does not move. An empty value does not count
            // as digits.
            for (size_t i = 0; i < length; ++i) digits = digits && std::isdigit(static_cast<unsigned char>(value[i]));
            if (digits) return ifksql_append_counted(c, value, length), 0;
            ifzmsg_issue(c, 79);
        } else {
            ifzmsg_issue(c, cls == ICT_CLASS_NUMBER ? 76 : cls == ICT_CLASS_DATE ? 78 : 77);
        }
        return 2000;
    }
    ifbk_bind_slot &slot = slot_of(block, item);
    slot.used = 1;
    slot.count = 1;
    slot.values[0] = text;
    slot.datatype = item->datatype;
    slot.first = *bind;
    placeholder(c, bind);
    return 0;
}

int32_t ifsm_bind_value(pifgc c, ifbk *block, iffi_item *item, const std::string &value, int32_t *bind)
{
    ifbk_bind_slot &slot = slot_of(block, item);
    // The first value of an item opens its slot and later ones join it. Only first and count are
    // kept, so an item's values must be bound one after another: three from 4 on are :4, :5 and
    // :6.
    if (!slot.used) {
        slot.used = 1;
        slot.count = 0;
        slot.values.clear();
        slot.datatype = item->datatype;
        slot.first = *bind;
    }
    slot.values.push_back(value);
    ++slot.count;
    placeholder(c, bind);
    return 0;
}

int32_t ifsm_datetime_criterion(pifgc c, ifbk *block, iffi_item *item, const char *value, size_t length,
                                int32_t *bind)
{
    std::string text;
    if (canonical(c, item, value, length, &text)) return ifsm_bind_criterion(c, block, item, value, length, bind, 0);
    // A date alone is read with the date part of the item's mask.
    iffi_item as_date = *item;
    // The change is made on a copy, so the item keeps its type and mask. date_mask must outlive
    // as_date, whose mask points into it.
    as_date.datatype = ICT_DATE;
    std::string date_mask = item->mask ? item->mask : "";
    // DD-MON-YYYY HH24:MI is cut to DD-MON-YYYY; a mask without a space stays whole, since find
    // then returns npos.
    date_mask = date_mask.substr(0, date_mask.find(' '));
    as_date.mask = date_mask.empty() ? nullptr : date_mask.c_str();
    if (!canonical(c, &as_date, value, length, &text)) {
        ifzmsg_issue(c, 78);
        return 2000;
    }
    ifbk_bind_slot &slot = slot_of(block, item);
    slot.used = 1;
    slot.count = 2;
    // A day typed alone covers all its seconds: 1 March 1999 is bound as 19990301000000 and
    // 19990301235959, two values in one slot with two consecutive placeholders.
    slot.values[0] = text.substr(0, 8) + "000000";
    slot.values[1] = text.substr(0, 8) + "235959";
    slot.datatype = ICT_DATETIME;
    slot.first = *bind;
    ifksql_append(c, iffi_column_name(item));
    ifksql_append(c, " between ");
    placeholder(c, bind);
    ifksql_append(c, " and ");
    placeholder(c, bind);
    return 0;
}

int32_t ifksql_case_insensitive_criterion(pifgc c, const char *column, const char *t, size_t n)
{
    // The UPPER comparison decides the match. The second half repeats the first two characters in
    // every case on the bare column, a condition an ordinary index on the column can serve. For
    // sm% it tries sm%, sM%, Sm% and SM%.
    ifksql_append(c, " UPPER(");
    ifksql_append(c, column);
    ifksql_append(c, ")");
    const bool wildcard = std::memchr(t, '%', n) || std::memchr(t, '_', n);
    ifksql_append(c, wildcard ? " LIKE '" : " = '");
    append_quoted(c, t, n, 1);
    ifksql_append(c, "' and (");
    auto letter = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
    // A letter has two spellings, anything else one, so there are one, two or four patterns. For a
    // one-character value take is 1 and the second position stays out of the pattern.
    const int f = n > 0 && letter(t[0]) ? 2 : 1;
    const int s = n > 1 && letter(t[1]) ? 2 : 1;
    const size_t take = n < 2 ? n : 2;
    if (f == 1 && s == 1) {
        ifksql_append(c, column);
        ifksql_append(c, " LIKE '");
        append_quoted(c, t, take, 0);
        ifksql_append(c, "%')");
        return 0;
    }
    bool first = true;
    for (int a = 0; a < f; ++a)
        for (int b = 0; b < s; ++b) {
            char pair[2] = {t[0], n > 1 ? t[1] : '\0'};
            if (f == 2) pair[0] = static_cast<char>(a ? std::toupper(static_cast<unsigned char>(t[0]))
                                                      : std::tolower(static_cast<unsigned char>(t[0])));
            if (s == 2) pair[1] = static_cast<char>(b ? std::toupper(static_cast<unsigned char>(t[1]))
                                                      : std::tolower(static_cast<unsigned char>(t[1])));
            if (!first) ifksql_append(c, " or ");
            first = false;
            ifksql_append(c, column);
            ifksql_append(c, " LIKE '");
            append_quoted(c, pair, take, 0);
            // A pair that already ends in % needs no second one: s% gives 's%', while sm gives
            // 'sm%'.
            ifksql_append(c, take > 1 && pair[1] == '%' ? "'" : "%'");
        }
    ifksql_append(c, ")");
    return 0;
}

int32_t ifsm_substitute_references(pifgc c, const char *text, size_t length)
{
    for (size_t i = 0; i < length;) {
        // Literals are copied whole, so a colon inside quotes is no reference; one that does not
        // close refuses the text.
        if (text[i] == '\'') {
            const size_t n = literal_length(text + i, length - i);
            if (n == 0) return 2000;
            ifksql_append_counted(c, text + i, n);
            i += n;
            continue;
        }
        if ((text[i] == ':' || text[i] == '&') && i + 1 < length &&
            (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_')) {
            size_t end = i + 1;
            while (end < length && (std::isalnum(static_cast<unsigned char>(text[end])) || std::strchr("_#$@.", text[end])))
                ++end;
            const std::string name(text + i + 1, end - i - 1);
            const reference_entry *found = nullptr;
            if (references) {
                // A number picks a reference by position from 1: :2 is the second one the criteria
                // introduced. A name is compared without regard to case, and the last match wins
                // if two items introduced the same name.
                if (std::isdigit(static_cast<unsigned char>(name[0]))) {
                    const size_t k = std::strtoul(name.c_str(), nullptr, 10);
                    if (k >= 1 && k <= references->size()) found = &(*references)[k - 1];
                } else {
                    for (const reference_entry &e : *references)
                        if (strcasecmp(e.name.c_str(), name.c_str()) == 0) found = &e;
                }
            }
            if (!found) {
                ifzmsg_issue(c, 16, name.c_str());
                return 2000;
            }
            ifksql_append(c, found->column.c_str());
            ifksql_append_char(c, ' ');
            i = end;
            continue;
        }
        ifksql_append_char(c, text[i++]);
    }
    return 0;
}

namespace {

// One item's criterion; 1 when the item gives none.
int32_t criterion(pifgc c, ifbk *block, iffi_item *item, const iffr_value &cell, int32_t *bind)
{
    const char *column = iffi_column_name(item);
    const char *t = cell.text.data();
    size_t n = cell.text.size();
    // Without this flag the cell is compared for equality as it stands: operators, wildcards and #
    // in it have no meaning.
    if (!(cell.iffr_flg & 0x1)) {
        ifksql_append(c, column);
        ifksql_append_char(c, '=');
        return ifsm_bind_criterion(c, block, item, t, n, bind, 1);
    }
    if (t[0] == ':' || t[0] == '&') {
        size_t end = 1;
        if (end < n && t[end] == '"') {
            while (++end < n && t[end] != '"') {}
            // Steps past the closing quote; when there is none, end passes n and the test below
            // refuses the criterion.
            ++end;
        } else {
            while (end < n && (std::isalnum(static_cast<unsigned char>(t[end])) || std::strchr("._#$@", t[end]))) ++end;
        }
        if (end - 1 > 30 || end > n) return ifzmsg_issue(c, 64), 2000;
        if (!references) return 2000;
        if (references->size() >= 25) return ifzmsg_issue(c, 64), 2000;
        references->push_back({std::string(t + 1, end - 1), column});
        // A bare name such as :S only introduces a reference for the query-where text; 1 tells the
        // caller that no condition was written.
        if (end >= n) return 1;
        // The rest is the operator's own condition text.
        if (!ifksql_one_condition(c, t + end, n - end)) return ifzmsg_issue(c, 77), 2000;
        ifksql_append(c, column);
        ifksql_append_char(c, ' ');
        ifksql_append_counted(c, t + end, n - end);
        return 0;
    }
    // #between 1 and 5 on SAL becomes SAL between 1 and 5. Nothing is bound, so the check is what
    // keeps the text from reaching beyond its parentheses.
    if (t[0] == '#') {
        if (!ifksql_one_condition(c, t + 1, n - 1)) return ifzmsg_issue(c, 77), 2000;
        ifksql_append(c, column);
        ifksql_append_char(c, ' ');
        ifksql_append_counted(c, t + 1, n - 1);
        return 0;
    }
    if ((item->iffi_flg & IFFI_CASE_INSENSITIVE) && has_letter(t, n))
        return ifksql_case_insensitive_criterion(c, column, t, n);
    size_t at = 0;
    while (at < n && blank(t[at])) ++at;
    const size_t op = operator_length(t + at, n - at);
    if (op) {
        // Two of "<", "=", ">" read as one operator, but only the comparisons among them make
        // a condition: "<<" or "=>" would reach the database as some other expression.
        const std::string typed(t + at, op);
        if (op == 2 && typed != "!=" && typed != "<>" && typed != "<=" && typed != ">=")
            return ifzmsg_issue(c, 77), 2000;
        size_t value = at + op;
        while (value < n && blank(t[value])) ++value;
        if (value < n && t[value] == '\'') {
            size_t lit = literal_length(t + value, n - value);
            size_t rest = value + lit;
            while (lit && rest < n && blank(t[rest])) ++rest;
            // Exactly one literal: nothing may follow it.
            if (!lit || rest != n) return ifzmsg_issue(c, 77), 2000;
            ifksql_append(c, column);
            ifksql_append_counted(c, t + at, value - at);
            const int32_t cls = type_class(item->datatype);
            // For these types the literal's inside is parsed with the item's mask, and the
            // resulting whole number is written in place of the quoted text.
            if (item->datatype == ICT_JDATE || item->datatype == ICT_EDATE || item->datatype == ICT_TIME) {
                uint8_t stored[8] = {0};
                std::string inside;
                // Takes the outer quotes off and makes each doubled quote single again: the bound
                // stops before the closing quote, and after a quote the second of the pair is
                // skipped.
                for (size_t i = value + 1; i + 1 < value + lit; ++i) {
                    inside += t[i];
                    if (t[i] == '\'') ++i;
                }
                if (ict_call_parse(c->common, item->datatype, inside.data(), static_cast<long>(inside.size()), stored,
                                   sizeof stored, item->mask, ICT_MODE_DISPLAY) < 0)
                    return ifzmsg_issue(c, 79), 2000;
                uint32_t whole = 0;
                std::memcpy(&whole, stored, 4);
                char number[16];
                std::snprintf(number, sizeof number, "%u", whole);
                ifksql_append(c, number);
            } else {
                (void)cls;
                ifksql_append_counted(c, t + value, lit);
            }
            return 0;
        }
        if (std::memchr(t + value, '\'', n - value)) return 2000;
        ifksql_append(c, column);
        ifksql_append_counted(c, t + at, op);
        ifksql_append_char(c, ' ');
        return ifsm_bind_criterion(c, block, item, t + value, n - value, bind, 0);
    }
    if (std::memchr(t, '%', n) || std::memchr(t, '_', n)) {
        const int32_t cls = type_class(item->datatype);
        if (item->datatype == ICT_TIME) return ifzmsg_issue(c, 322), 2000;
        // A pattern is typed against the displayed form, so the date is turned into text first:
        // %-MAR-1999 under the mask DD-MON-YYYY is compared with to_char(column,'DD-MON-YYYY').
        if (item->datatype == ICT_JDATE || item->datatype == ICT_EDATE || cls == ICT_CLASS_DATE) {
            ifksql_append(c, "to_char(");
            ifksql_append(c, column);
            ifksql_append(c, ",'");
            const char *mask = item->datatype == ICT_JDATE   ? "DATE"
                               : item->datatype == ICT_EDATE ? "EDATE"
                               : item->mask                  ? item->mask
                                                             : ict_default_mask(c->common, item->datatype, ICT_MASK_DISPLAY);
            append_quoted(c, mask, std::strlen(mask), 0);
            ifksql_append(c, "')");
        } else {
            ifksql_append(c, column);
        }
        ifksql_append(c, " LIKE '");
        append_quoted(c, t, n, 0);
        ifksql_append_char(c, '\'');
        slot_of(block, item).used = 0;
        return 0;
    }
    if (item->datatype == ICT_DATETIME) return ifsm_datetime_criterion(c, block, item, t, n, bind);
    ifksql_append(c, column);
    ifksql_append_char(c, '=');
    return ifsm_bind_criterion(c, block, item, t, n, bind, 0);
}

// The text before the first "order by " outside quoted literals, and the text after it.
void split_order_by(const std::string &text, std::string *where, std::string *order)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') quoted = !quoted;
        // Matches in any letter case but with single spaces only. SAL > 10 order by ENAME splits
        // into SAL > 10 and ENAME; the 9 skipped characters include the last space.
        if (!quoted && strncasecmp(text.c_str() + i, "order by ", 9) == 0) {
            *where = text.substr(0, i);
            *order = text.substr(i + 9);
            return;
        }
    }
    *where = text;
    order->clear();
}

// The block's DEFAULT_WHERE as analysed, each positional name written as the next placeholder
// of the statement; its values are bound first, from the block's chain of references.
int32_t default_where(pifgc c, ifbk *block, int32_t *bind)
{
    ifbk_runtime &rt = *block->runtime;
    // The text is analysed once; a DEFAULT_WHERE given since is analysed afresh.
    if ((!(rt.persistent & IFBK_WHERE_ANALYSED) || rt.analysed_source != rt.default_where) &&
        ifkupd_set_block_where(c, block, rt.default_where) != 0)
        return 2000;
    const char *text = reinterpret_cast<const char *>(ifbk_block_part(c, block, IFBK_PART_WHERE));
    const size_t n = text ? std::strlen(text) : 0;
    for (size_t i = 0; i < n;) {
        if (text[i] == '\'') {
            const size_t lit = literal_length(text + i, n - i);
            const size_t take = lit ? lit : n - i;
            ifksql_append_counted(c, text + i, take);
            i += take;
            continue;
        }
        // The analysed numbers are not kept: with *bind at 3, DEPTNO = :1 and JOB = :2 becomes
        // DEPTNO = :3 and JOB = :4. A number that occurs twice gets two placeholders.
        if (text[i] == ':' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            size_t end = i + 1;
            while (end < n && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            placeholder(c, bind);
            i = end;
            continue;
        }
        ifksql_append_char(c, text[i++]);
    }
    return 0;
}

} // namespace

int32_t ifksql_step_query_where(pifgc c, ifbk *block, ifrc_record *, int32_t *bind, int32_t order)
{
    ifbk_runtime &rt = *block->runtime;
    std::vector<reference_entry> table;
    std::vector<reference_entry> *outer = references;
    references = &table;
    // The previous table is put back on every return, so a step started from within another leaves
    // the outer one's references in place.
    struct restore {
        std::vector<reference_entry> *&cell;
        std::vector<reference_entry> *value;
        ~restore() { cell = value; }
    } restore_references{references, outer};

    ifksql_append(c, " WHERE ");
    // pending is how many characters to cut from the end when nothing more follows: one less than
    // the open connector. Of " WHERE (" a space is left, of " and (" also a space, of ") and ("
    // the closing parenthesis. It must change with each connector written.
    size_t pending = 7;
    if (rt.default_where && *rt.default_where) {
        if (int32_t status = default_where(c, block, bind)) return status;
        ifksql_append(c, " and (");
        pending = 5;
    } else {
        ifksql_append_char(c, '(');
    }
    // The default where took its numbers first, so the items' placeholders start after them. Slots
    // of the last query are cleared here.
    rt.binds.assign(static_cast<size_t>(rt.item_count), ifbk_bind_slot{});
    iffi_item *h = block->items;
    std::vector<iffi_item *> ring;
    if (h) {
        ring.push_back(h);
        // The item list may be a ring, so the walk stops at the head as well as at null.
        for (iffi_item *i = h->next; i && i != h; i = i->next) ring.push_back(i);
    }
    for (iffi_item *item : ring) {
        if (item->excluded || !(item->iffi_flg & IFFI_BASE_TABLE) || (item->iffi_flg & (IFFI_ROWID | IFFI_NOT_CRITERION)))
            continue;
        if (static_cast<size_t>(item->iffi_fdn) >= rt.query_record.values.size()) continue;
        const iffr_value &cell = rt.query_record.values[static_cast<size_t>(item->iffi_fdn)];
        // Check boxes, custom controls, radio groups and list items write their own condition
        // where a shown state stands for more than one value.
        const iffix_item_type *type = iffix_item_type_of(c, item);
        const bool own = type && type->query_condition &&
                         (item->kind_word == IFFI_CHECKBOX || item->kind_word == IFFI_CUSTOM_CONTROL ||
                          item->kind_word == IFFI_RADIO_GROUP || item->kind_word == IFFI_LIST);
        if (own) {
            if (type->skip_in_query && type->skip_in_query(c, item)) continue;
            const int32_t answer = type->query_condition(c, item, block, &cell, bind);
            // The answers: 9008, no condition from this item; 9009, the type has written its
            // condition and the connector ") and (" after it, as pending = 6 assumes; 9007, treat
            // the item in the ordinary way. Anything else ends the step as its result.
            if (answer == 9008) continue;
            if (answer == 9009) {
                pending = 6;
                continue;
            }
            if (answer != 9007) return answer;
        }
        if (!cell.present || cell.text.empty()) continue;
        // A NUL would end the criterion where the statement is written, leaving it cut.
        if (cell.text.find('\0') != std::string::npos) return ifzmsg_issue(c, 77), 2000;
        const int32_t status = criterion(c, block, item, cell, bind);
        if (status == 1) continue;
        if (status) return status;
        // Closes this criterion and opens the next. Two criteria give (A=:1) and (B=:2) and (
        // here, and the final cut leaves the last closing parenthesis.
        ifksql_append(c, ") and (");
        pending = 6;
    }
    std::string order_by = rt.order_by ? rt.order_by : "";
    bool replaced = false;
    if (!table.empty()) {
        std::string answer = rt.query_where;
        // The operator is asked for the extra condition, offered the block's last one.
        const int32_t cancelled = ifz_operator_answers.query_where
                                      ? ifz_operator_answers.query_where(c, block, &answer, ifz_operator_answers.data)
                                      : ifz_display_text_entry(c, nullptr, &answer);
        if (cancelled != 0) return 39;
        if (answer.find('\0') != std::string::npos) return ifzmsg_issue(c, 77), 2000;
        while (!answer.empty() && blank(answer.back())) answer.pop_back();
        size_t lead = 0;
        while (lead < answer.size() && blank(answer[lead])) ++lead;
        answer.erase(0, lead);
        if (!answer.empty()) {
            // Kept before the checks, so a refused text is offered again next time. An empty
            // answer adds nothing and leaves the kept text as it was.
            rt.query_where = answer;
            std::string where, order_text;
            split_order_by(answer, &where, &order_text);
            if (!ifksql_one_condition(c, where.data(), where.size()) ||
                !ifksql_one_condition(c, order_text.data(), order_text.size()))
                return ifzmsg_issue(c, 77), 2000;
            if (!where.empty()) {
                if (int32_t s = ifsm_substitute_references(c, where.data(), where.size())) return s;
                ifksql_append(c, ") and (");
                pending = 6;
            }
            // The open connector must go before order by; pending drops to 0 so that the final cut
            // takes nothing from the ordering. With order zero the typed ordering is checked but
            // not written.
            if (!order_text.empty() && order) {
                ifksql_truncate(c, pending);
                pending = 0;
                ifksql_append(c, " order by ");
                if (int32_t s = ifsm_substitute_references(c, order_text.data(), order_text.size())) return s;
                replaced = true;
            }
        }
    }
    ifksql_truncate(c, pending);
    if (!replaced && !order_by.empty() && order) {
        std::string lowered = order_by;
        for (char &ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t connect = lowered.find("connect by");
        const size_t ordered = lowered.find("order by");
        std::string by = order_by;
        if (connect != std::string::npos) {
            // connect by prior EMPNO = MGR order by ENAME is written in two parts: the hierarchy
            // up to order by, then the ordering. Text with neither keyword is taken as the
            // ordering itself.
            const size_t end = ordered != std::string::npos && ordered > connect ? ordered : order_by.size();
            std::string part = order_by.substr(connect, end - connect);
            while (!part.empty() && blank(part.back())) part.pop_back();
            ifksql_append_char(c, ' ');
            ifksql_append(c, part.c_str());
            by = ordered != std::string::npos && ordered > connect ? order_by.substr(ordered + 8) : std::string();
        } else if (ordered == 0) {
            by = order_by.substr(8);
        }
        size_t lead = 0;
        while (lead < by.size() && blank(by[lead])) ++lead;
        by.erase(0, lead);
        if (!by.empty()) {
            ifksql_append(c, " order by ");
            ifksql_append(c, by.c_str());
        }
    }
    return 0;
}
