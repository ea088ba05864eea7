// SQL statements of the database back end: select, insert, delete and update texts built from
// a bind descriptor and a query descriptor, with numbered placeholders (":B001", ":Q001"), and
// the binding of record fields and predicate values to them.
//
// Every value of a record or a predicate reaches the server as a bound value. Names that come
// from descriptors (table and field names, which scripts and the dictionary supply) must be
// plain SQL names and are refused otherwise (-108 for a table, -109 for a field), so no text of
// a caller's data can change what a statement does. Predicate column texts are the callers'
// own SQL: with comparison 0 the text is a whole condition, with 9 the value is an SQL
// expression after "like", with 8 in an insert an SQL expression.
//
// Entry points: robapp (append a piece of statement text), robssel, robsins, robsdel, robsupd, robbnd (bind a record), robdfn (define a
// fetch buffer), robbqv and robbq1 (predicate values), robtxs (text width of a field).
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "db_backend.h"

using namespace ros;

namespace {

const char *const op_words[] = {" ", "=", "<", ">", "<=", ">=", "<>", "like", "=", "and", "or"};
const char *const date_format = "YY.MM.DD HH24:MI:SS";

const char *op_word(int op) { return op >= 0 && op <= 10 ? op_words[op] : " "; }

// A placeholder's name: the prefix and the number in at least three digits ("%s%.3d"),
// written here rather than by snprintf, since a save names every field of every row it binds.
void placeholder_name(char (&out)[32], const char *prefix, int number)
{
    size_t n = std::strlen(prefix);
    if (number < 0 || n > sizeof out - 12) {
        std::snprintf(out, sizeof out, "%s%.3d", prefix, number);
        return;
    }
    std::memcpy(out, prefix, n);
    char digits[12];
    int k = 0;
    for (unsigned v = (unsigned)number; v || k < 3; v /= 10) digits[k++] = (char)('0' + v % 10);
    while (k) out[n++] = digits[--k];
    out[n] = 0;
}

std::string placeholder(const char *prefix, int number, bool date)
{
    char ph[32];
    placeholder_name(ph, prefix, number);
    if (!date) return ph;
    return std::string("TO_DATE(") + ph + ",'" + date_format + "')";
}

bool listed(const rosFldD &f) { return !db::skipped(f) && f.fdnameP && f.fdnameP[0] != '?'; }

// Checks every name a statement will carry; records the refusal.
bool names_ok(ros_store *st, const char *table, const rosStrcD *bd)
{
    if (!db::plain_name(table, true)) {
        db::refuse(st, rosBADTABLE, 0, "table name is not a plain SQL name");
        return false;
    }
    for (int i = 0; i < bd->sdnflds; i++) {
        const char *n = bd->sdfldsP[i].fdnameP;
        if (n && n[0] == '?') continue;
        if (!db::plain_name(n, false)) {
            db::refuse(st, rosBADARG, 0, "field name is not a plain SQL name");
            return false;
        }
    }
    return true;
}

// The where clause; number(i) gives the placeholder number of predicate i (0-based).
template <typename Number>
void where_clause(std::string &s, const rosQDesc *qd, const char *prefix, Number number)
{
    for (int i = 0; i < qd->qdnpreds; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        const char *col = p.qdcolnmP ? p.qdcolnmP : "";
        if (p.qdcompop == 0) {
            s += col;
            s += ' ';
        } else if (p.qdcompop == 9) {
            s += std::string(col) + " like " + (p.qdvalueP ? static_cast<const char *>(p.qdvalueP) : "") + " ";
        } else {
            int n = number(i);
            s += std::string(col) + " " + op_word(p.qdcompop) + " " +
                 (n > 0 ? placeholder(prefix, n, (p.qdtype & 0xF800) == rosTYPE_DATEP) : std::string(prefix) + "_ERROR") +
                 " ";
        }
        s += op_word(p.qdboolop);
        s += ' ';
    }
}

int parse(ut_context *ctx, ros_store *st, const std::string &text)
{
    int cursor = 0;
    int r = upiopn(db::area(st), &cursor, -1);
    if (r) {
        roberr(ctx, st, "upiopn", "hostP", r);
        return 0;
    }
    r = upiosq(db::area(st), cursor, text.c_str(), (int)text.size());
    if (r) {
        roberr(ctx, st, "upiosq", "(hostP,cursor)", r);
        upicls(db::area(st), cursor);
        return 0;
    }
    return cursor;
}

}  // namespace

int32_t robtxs(ut_context *ctx, ros_store *st, const rosFldD &f)
{
    return (int32_t)(f.fdmaxl ? f.fdmaxl : (uint32_t)robtxw(ctx, st)) + 1;
}

size_t robapp(std::string &buffer, const char *format, const char *value)
{
    if (!format || !*format || (value && value[0] == '?')) return buffer.size();
    const char *slot = value && *value ? std::strstr(format, "%s") : nullptr;
    if (!slot) return buffer.append(format).size();
    buffer.append(format, size_t(slot - format)).append(value).append(slot + 2);
    return buffer.size();
}

int robssel(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd, int for_update,
            int wait)
{
    if (!names_ok(st, table, bd)) return 0;
    std::string s = "select ";
    const std::string dated = std::string("TO_CHAR(%s,'") + date_format + "')";
    bool first = true;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (!listed(f)) continue;
        if (!first) s += ", ";
        first = false;
        robapp(s, db::type_of(f) == rosTYPE_DATEP ? dated.c_str() : "%s", f.fdnameP);
    }
    s += std::string(" from ") + table + " ";
    if (qd && qd->qdnpreds) {
        s += "where \n";
        where_clause(s, qd, ":B", [](int i) { return i + 1; });
    }
    if (qd && qd->qdordrco && qd->qdordrco <= bd->sdnflds) s += std::string("order by ") + bd->sdfldsP[qd->qdordrco - 1].fdnameP;
    s += "\n";
    if (for_update) {
        s += "for update of ";
        bool lead = true;
        for (int i = 0; i < bd->sdnflds; i++) {
            const char *n = bd->sdfldsP[i].fdnameP;
            if (!n || !*n) continue;
            const size_t before = s.size();
            if (robapp(s, lead ? "%s " : ",%s ", n) != before) lead = false;
        }
        if (!wait) s += "nowait";
        s += "\n";
    }
    return parse(ctx, st, s);
}

namespace {

// An insert text kept for its table and descriptor (descriptor-cache kind 108): the
// descriptor's signature, then the predicates' shape and the text, each ending in a zero.
// A save writes the same tables module after module, and the text depends on nothing else.
struct InsertText {
    uint32_t signature;
    char texts[1];
};

// What of the predicates an insert text carries: column texts, operators, the date form of a
// placeholder and the SQL expression of comparison 8.
std::string predicate_shape(const rosQDesc *qd)
{
    std::string shape;
    for (int i = 0; qd && i < qd->qdnpreds; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        shape += p.qdcolnmP ? p.qdcolnmP : "";
        shape += '\x1f';
        shape += (char)('0' + p.qdcompop % 16);
        shape += (p.qdtype & 0xF800) == rosTYPE_DATEP ? 'D' : '-';
        if (p.qdcompop == 8 && p.qdvalueP) shape += static_cast<const char *>(p.qdvalueP);
        shape += '\x1e';
    }
    return shape;
}

}  // namespace

int robsins(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd)
{
    if (!names_ok(st, table, bd)) return 0;
    const std::string key = db::cache_key(table, bd), shape = predicate_shape(qd);
    const uint32_t signature = db::signature(bd);
    TableEntry *kept = table_find(ctx, st->cache, robKIND_INSERT_TEXT, key.c_str());
    if (kept && kept->ptr) {
        const auto *t = static_cast<const InsertText *>(kept->ptr);
        if (t->signature == signature && shape == t->texts) return parse(ctx, st, t->texts + shape.size() + 1);
    }
    std::string s = std::string("insert ") + " into " + table + " (";
    int npreds = qd ? qd->qdnpreds : 0;
    for (int i = 0; i < npreds; i++) s += std::string(qd->qdpredsP[i].qdcolnmP ? qd->qdpredsP[i].qdcolnmP : "") + ", ";
    bool first = true;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (!listed(f)) continue;
        s += std::string(first ? "" : ", ") + f.fdnameP;
        first = false;
    }
    s += ")\n values (";
    for (int i = 0; i < npreds; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        if (p.qdcompop == 8) s += std::string(p.qdvalueP ? static_cast<const char *>(p.qdvalueP) : "") + ", ";
        else s += placeholder(":Q", i + 1, (p.qdtype & 0xF800) == rosTYPE_DATEP) + ", ";
    }
    int n = 0;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (db::skipped(f)) continue;
        n++;
        if (!listed(f)) continue;
        s += std::string(n > 1 ? ", " : "") + placeholder(":B", n, db::type_of(f) == rosTYPE_DATEP);
    }
    s += ")\n";
    // Kept when there is room; a store that has none builds the text each time.
    const size_t size = offsetof(InsertText, texts) + shape.size() + 1 + s.size() + 1;
    if (auto *t = static_cast<InsertText *>(rosmal(ctx, st, size))) {
        t->signature = signature;
        std::memcpy(t->texts, shape.c_str(), shape.size() + 1);
        std::memcpy(t->texts + shape.size() + 1, s.c_str(), s.size() + 1);
        if (kept) {
            rosmfr(ctx, st, kept->ptr);
            kept->ptr = t;
        } else if (!table_add(ctx, st->cache, robKIND_INSERT_TEXT, key.c_str(), 0, t)) {
            rosmfr(ctx, st, t);
        }
    }
    return parse(ctx, st, s);
}

int robsdel(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd)
{
    if (!names_ok(st, table, bd)) return 0;
    std::string s = std::string("delete ") + "from " + table + " \n";
    if (qd && qd->qdnpreds) {
        s += "where \n";
        // Each predicate names a field; its placeholder is that field's number.
        where_clause(s, qd, ":B", [&](int i) {
            const char *col = qd->qdpredsP[i].qdcolnmP ? qd->qdpredsP[i].qdcolnmP : "";
            int n = 0;
            for (int k = 0; k < bd->sdnflds; k++) {
                const rosFldD &f = bd->sdfldsP[k];
                if (db::skipped(f)) continue;
                n++;
                if (f.fdnameP && strncasecmp(f.fdnameP, col, 128) == 0) return n;
            }
            return 0;
        });
    }
    return parse(ctx, st, s);
}

int robsupd(ut_context *ctx, ros_store *st, const rosQDesc *qd, const char *table, const rosStrcD *bd)
{
    if (!names_ok(st, table, bd)) return 0;
    std::string s = std::string("update ") + table + "\n set\n";
    int n = 0;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (db::skipped(f)) continue;
        n++;
        if (!listed(f)) continue;
        s += std::string(n > 1 ? ",\n " : "") + f.fdnameP + " = " + placeholder(":B", n, db::type_of(f) == rosTYPE_DATEP);
    }
    s += "\nwhere \n";
    if (qd) where_clause(s, qd, ":Q", [](int i) { return i + 1; });
    return parse(ctx, st, s);
}

int32_t robbnd(ut_context *ctx, ros_store *st, void *rec, int nfields, const rosStrcD *bd, int cursor, int16_t *ind,
               const char *prefix, int strict)
{
    uint8_t *base = static_cast<uint8_t *>(rec);
    int n = 0;
    for (int i = 0; i < nfields && i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (db::skipped(f)) continue;
        n++;
        uint32_t t = db::type_of(f);
        if (t == rosTYPE_OBJARRP || t == rosTYPE_OBJP) continue;
        uint8_t *at = base + f.fdoffs;
        const void *value = at;
        long size = rorsizemap[type_index(t)];
        int type = db::external_type(t);
        int16_t &indicator = ind[n - 1];
        indicator = 0;
        switch (t) {
        case rosTYPE_TEXTP: case rosTYPE_DATEP: {
            const char *text = static_cast<const char *>(get_ptr(at, 0));
            value = text;
            size = text ? (long)std::strlen(text) + 1 : 0;
            break;
        }
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
            const uint8_t *v = static_cast<const uint8_t *>(get_ptr(at, 0));
            if (!v) {
                roberr(ctx, st, "robbnd", "varchar", 3000);
                return rosUPI;
            }
            value = v;
            size = (long)(v[0] | (v[1] << 8)) + 2;
            break;
        }
        case rosTYPE_BINARYP:
            // The bytes go as they are, with their count from the length field.
            value = get_ptr(at, 0);
            size = rorbfl(ctx, bd, rec, i);
            type = UPI_RAW;
            break;
        case rosTYPE_LTEXTP: case rosTYPE_LBINARYP:
            value = get_ptr(at, 0);
            size = rorbfl(ctx, bd, rec, i);
            break;
        case rosTYPE_TEXTARR: {
            long room = f.fdmaxl;
            if (!room) {
                long next = bd->sdnbytes;
                for (int k = 0; k < bd->sdnflds; k++)
                    if (bd->sdfldsP[k].fdoffs > f.fdoffs && bd->sdfldsP[k].fdoffs < next) next = bd->sdfldsP[k].fdoffs;
                room = next - f.fdoffs;
            }
            size = room;
            break;
        }
        case rosTYPE_TEXTCHAR:
            // A zero character is no text: it travels as null and comes back as zero.
            if (*at == 0) indicator = -1;
            break;
        case rosTYPE_ZQNDATE:
            if (db::no_date(at)) indicator = -1;
            break;
        default: break;
        }
        if (!value) indicator = -1;
        char name[32];
        placeholder_name(name, prefix, n);
        int r = upibrv(db::area(st), cursor, name, -1, value, (int)size, type, &indicator);
        if (r && strict) {
            roberr(ctx, st, "upibrv", name, r);
            return 0;
        }
    }
    return 1;
}

int32_t robbq1(ut_context *ctx, ros_store *st, const rosQPred &p, int number, int cursor, const char *prefix)
{
    char name[32];
    placeholder_name(name, prefix, number);
    int r = upibrv(db::area(st), cursor, name, -1, p.qdvalueP, p.qdvallen, db::external_type(p.qdtype),
                   reinterpret_cast<const int16_t *>(&p.qdzero));
    if (r) {
        roberr(ctx, st, "upibrv", name, r);
        return rosUPI;
    }
    return 1;
}

int32_t robbqv(ut_context *ctx, ros_store *st, const rosQDesc *qd, int cursor, const char *prefix)
{
    if (!qd) return 1;
    for (int i = 0; i < qd->qdnpreds; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        if (p.qdcompop == 0 || p.qdcompop == 8 || p.qdcompop == 9) continue;
        if (int32_t r = robbq1(ctx, st, p, i + 1, cursor, prefix); r != 1) return r;
    }
    return 1;
}
