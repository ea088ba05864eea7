// GUQ.DO_SQL: a statement from the report's code, cleaned, run on the run's logon through the
// precompiler runtime's dynamic SQL with its bind variables taken from the report objects of
// the same names, and for a query the first row's values assigned to the report objects named
// after INTO.
//
// DO_SQL runs whatever text the report's code hands it: that is its job, and it runs with
// the rights of the run's logon. Values of report objects only ever travel as bound
// values, never as statement text.
//
// The INTO list names report objects, not database objects: the statement the database
// sees is the text without it (INTO up to FROM), as the precompiler runtime's dynamic SQL
// would leave it.
#include "bridge.h"

#include "ca_sqltok.h"
#include "db.h"
#include "zelbrod.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kIntoCode = 51, kFromCode = 38, kCommaCode = 375, kColonCode = 391, kSelectCode = 86;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The tokens of a statement; null when the text cannot be scanned.
struct Tokens {
    ca_context *ca;
    ca_token_stream *stream;
    Tokens(ca_context *c, const char *text) : ca(c), stream(cakpcreate(c, text, 0, 0, ymosk2nocomm, 0, 0)) {}
    ~Tokens()
    {
        if (stream)
            cakpdestroy(ca, stream);
    }
    int32_t count() const { return stream ? cakosgnumtokens(ca, stream) : 0; }
    uint32_t type(int32_t i) const { return cakongtype(ca, stream, i); }
    uint32_t offset(int32_t i) const { return cakongoffset(ca, stream, i); }
    std::string text(int32_t i, const char *source) const
    {
        return std::string(source + cakongoffset(ca, stream, i), cakonglength(ca, stream, i));
    }
};

// Only a query has an INTO list: the INTO of an INSERT names the table it writes.
bool is_query(const Tokens &t)
{
    return t.count() > 0 && t.type(0) == kSelectCode;
}

// Where the INTO list lies in `text`: [begin, end), or begin = npos when there is none.
void into_range(ca_context *ca, const char *text, size_t *begin, size_t *end)
{
    Tokens t(ca, text);
    *begin = *end = std::string::npos;
    for (int32_t i = 0; is_query(t) && i < t.count(); ++i) {
        if (t.type(i) == kIntoCode && *begin == std::string::npos)
            *begin = t.offset(i);
        else if (t.type(i) == kFromCode && *begin != std::string::npos) {
            *end = t.offset(i);
            return;
        }
    }
    if (*begin != std::string::npos)
        *end = std::strlen(text);
}

std::string date_text(const uint8_t *d)
{
    int year = (d[0] - 100) * 100 + (d[1] - 100);
    char out[32];
    std::snprintf(out, sizeof out, "%c%04d%02d%02d%02d%02d%02d", year < 1 ? '-' : ' ', year < 0 ? -year : year,
                  d[2], d[3], d[4] - 1, d[5] - 1, d[6] - 1);
    return out;
}

struct Failure {
    uint32_t code;
    bool database;  // the database's own text explains it
};

} // namespace

void guq_clean_sql(run_context *, std::string *output, const char *text, size_t length)
{
    output->clear();
    size_t i = 0;
    while (i < length && text[i] && blank(text[i]))
        ++i;
    char quote = 0;
    bool after_blank = false;
    for (; i < length && text[i]; ++i) {
        char c = text[i];
        if (quote) {
            output->push_back(c);
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            after_blank = false;
            output->push_back(c);
            continue;
        }
        if (blank(c)) {
            if (!after_blank)
                output->push_back(c);
            after_blank = true;
            continue;
        }
        after_blank = false;
        output->push_back(c);
    }
}

int32_t guq_into_targets(run_context *rc, const char *statement, std::vector<std::string> *targets)
{
    targets->clear();
    Tokens t(rc->ca, statement);
    if (!t.stream)
        return 2310;
    if (!is_query(t))
        return 0;
    int32_t i = 0;
    while (i < t.count() && t.type(i) != kIntoCode)
        ++i;
    if (i == t.count())
        return 0;
    for (++i; i < t.count() && t.type(i) != kFromCode; ++i) {
        if (t.type(i) == kCommaCode)
            continue;
        if (t.type(i) != kColonCode || i + 1 >= t.count()) {
            targets->clear();
            return 496;
        }
        targets->push_back(t.text(++i, statement));
    }
    return 0;
}

namespace {

// Describes into *d; when it had too little room, into a new descriptor with room for all
// (80-byte names as before). The statement's outcome, or kNoRoom when no descriptor could be
// made.
constexpr int32_t kNoRoom = INT32_MIN;
int32_t describe(sql_dynamic *statement, int32_t operation, size_t indicator_room, sql_descriptor **d)
{
    int32_t status = sqlcxt(statement, operation, *d, nullptr);
    if (status == 0 && (*d)->F < 0) {
        const int32_t needed = -(*d)->F;
        sqlclu(*d);
        if (!(*d = sqlald(needed, 80, indicator_room)))
            return kNoRoom;
        status = sqlcxt(statement, operation, *d, nullptr);
    }
    if (status == 0)
        (*d)->N = (*d)->F;
    return status;
}

} // namespace

uint32_t guq_dynamic_sql(run_context *rc, const char *statement)
{
    qro_bridge *b = qro_bridge_of(rc);
    sql_dynamic dynamic{b ? b->logon : nullptr, -1, 0, {}, 0, nullptr, 0, 0, nullptr};
    // The statement's objects are this run's.
    static const sql_object_callbacks objects = {sqlcb_bind_column_value, sqlcb_set_column_value};
    precomp_set_object_callbacks(&objects, rc);
    sql_descriptor *binds = nullptr, *selects = nullptr;
    // The values the descriptors point at: bind values as texts, select items' buffers.
    std::vector<std::string> values;
    std::vector<int16_t> bind_indicators, indicators;
    std::vector<std::vector<char>> buffers;
    auto map_object_error = [](int32_t code) -> uint32_t {
        return code == 2001 || code == 2002 ? 2316 : code == 2005 ? 2317 : static_cast<uint32_t>(code);
    };
    auto finish = [&](Failure f) -> uint32_t {
        std::string text = f.database ? std::string(dynamic.message, static_cast<size_t>(dynamic.message_length)) : "";
        sqlcxt(&dynamic, SQL_CLOSE, nullptr, nullptr);
        sqlclu(binds);
        sqlclu(selects);
        if (f.code == 0)
            return 0;
        uint32_t shown = f.code >= 2301 && f.code <= 2315 ? f.code : 2300;
        if (f.code == 2316 || f.code == 2317 || f.code == 496)
            shown = f.code;
        err_set_message_arg(rc, 0, text.c_str(), 1);
        int32_t size = sizeof b->do_sql_error;
        err_format_message(rc, static_cast<int32_t>(shown), nullptr, 1, b->do_sql_error, &size);
        return f.code;
    };
    if (!dynamic.logon)
        return finish({2300, false});

    std::vector<std::string> targets;
    if (int32_t e = guq_into_targets(rc, statement, &targets))
        return finish({static_cast<uint32_t>(e), false});
    std::string sent = statement;
    size_t into_begin, into_end;
    into_range(rc->ca, statement, &into_begin, &into_end);
    if (into_begin != std::string::npos)
        sent.erase(into_begin, into_end - into_begin);

    if (!(binds = sqlald(80, 80, 80)) || !(selects = sqlald(80, 80, 0)))
        return finish({2301, false});
    if (sqlcxt(&dynamic, SQL_PREPARE, nullptr, sent.c_str()) != 0)
        return finish({2302, true});
    if (int32_t status = describe(&dynamic, SQL_DESCRIBE_BIND, 80, &binds))
        return finish({status == kNoRoom ? 2301u : 2303u, status != kNoRoom});

    // Every bind variable takes the value of the report object of its name, as VARCHAR2.
    values.resize(static_cast<size_t>(binds->N));
    bind_indicators.resize(static_cast<size_t>(binds->N));
    for (int32_t i = 0; i < binds->N; ++i) {
        const std::string name(binds->S[i], static_cast<size_t>(binds->C[i]));
        std::string &value = values[static_cast<size_t>(i)];
        int16_t &indicator = bind_indicators[static_cast<size_t>(i)];
        if (int32_t got = sqlcxt(&dynamic, SQL_GET_OBJECT, nullptr, name.c_str()))
            return finish({map_object_error(got), false});
        value.assign(dynamic.value ? dynamic.value : "", static_cast<size_t>(dynamic.value_length));
        indicator = dynamic.indicator;
        binds->V[i] = value.data();
        binds->L[i] = static_cast<int32_t>(value.size());
        binds->T[i] = UPI_VARCHAR2;
        binds->I[i] = &indicator;
    }
    if (sqlcxt(&dynamic, SQL_OPEN, binds, nullptr) != 0)
        return finish({2304, true});
    if (int32_t status = describe(&dynamic, SQL_DESCRIBE_SELECT, 0, &selects))
        return finish({status == kNoRoom ? 2301u : 2305u, status != kNoRoom});
    if (selects->N == 0)
        return finish({0, false});

    buffers.resize(static_cast<size_t>(selects->N));
    indicators.assign(static_cast<size_t>(selects->N), 0);
    for (int32_t i = 0; i < selects->N; ++i) {
        int16_t &type = selects->T[i];
        int32_t &length = selects->L[i];
        type &= 0x7FFF;
        if (type == UPI_NUMBER) {
            int32_t precision = 0, scale = 0;
            sqlprc(&length, &precision, &scale);
            length = (precision == 0 ? 40 : precision) + 2;
        } else if (type == UPI_LONG) {
            length = 65532;
        }
        if (type == UPI_DATE) {
            length = UPI_DATE_SIZE;
        } else {
            type = UPI_STRING;
            length = std::max(length + 1, 2);
        }
        buffers[static_cast<size_t>(i)].assign(static_cast<size_t>(length), '\0');
        selects->V[i] = buffers[static_cast<size_t>(i)].data();
        selects->I[i] = &indicators[static_cast<size_t>(i)];
    }
    const int32_t fetched = sqlcxt(&dynamic, SQL_FETCH, selects, nullptr);
    if (fetched == 1403)
        return finish({0, false});
    if (fetched != 0)
        return finish({2307, true});
    if (targets.size() > static_cast<size_t>(selects->N))
        return finish({2310, false});
    for (size_t i = 0; i < targets.size(); ++i) {
        std::string text;
        if (indicators[i] != -1)
            text = selects->T[i] == UPI_DATE ? date_text(reinterpret_cast<const uint8_t *>(selects->V[i]))
                                             : std::string(selects->V[i]);
        dynamic.value = text.data();
        dynamic.value_length = static_cast<int32_t>(text.size());
        dynamic.indicator = 0;
        if (int32_t set = sqlcxt(&dynamic, SQL_SET_OBJECT, nullptr, targets[i].c_str()))
            return finish({map_object_error(set), false});
    }
    return finish({0, false});
}

uint32_t guq_do_sql(run_context *rc, const char *text, size_t length, int32_t *exception)
{
    *exception = 0;
    qro_bridge *b = qro_bridge_of(rc);
    if (!b) {
        *exception = GUQ_DO_SQL_FAILURE;
        return 0x102ED601u;
    }
    std::string cleaned;
    guq_clean_sql(rc, &cleaned, text, length);
    b->do_sql_error[0] = '\0';
    if (trc_active(rc) && (rc->trace->options & TRC_OPT_SQL))
        trc_write_message(rc, 32010, cleaned.c_str());
    uint32_t status = guq_dynamic_sql(rc, cleaned.c_str());
    if (status != 0)
        *exception = status == 2317 ? GUQ_TRUNCATED_VALUE : GUQ_DO_SQL_FAILURE;
    return status;
}
