// GUQ.DO_SQL: a statement from the report's code, cleaned, run on the run's logon with its
// bind variables taken from the report objects of the same names, and for a query the
// first row's values assigned to the report objects named after INTO.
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
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kIntoCode = 51, kFromCode = 38, kCommaCode = 375, kColonCode = 391;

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

// Where the INTO list lies in `text`: [begin, end), or begin = npos when there is none.
void into_range(ca_context *ca, const char *text, size_t *begin, size_t *end)
{
    Tokens t(ca, text);
    *begin = *end = std::string::npos;
    for (int32_t i = 0; i < t.count(); ++i) {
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

uint32_t guq_dynamic_sql(run_context *rc, const char *statement)
{
    qro_bridge *b = qro_bridge_of(rc);
    upi_logon_area *lda = b ? b->logon : nullptr;
    int cursor = -1;
    bool opened = false;
    auto map_object_error = [](int32_t code) -> uint32_t {
        return code == 2001 || code == 2002 ? 2316 : code == 2005 ? 2317 : static_cast<uint32_t>(code);
    };
    auto finish = [&](Failure f) -> uint32_t {
        char text[512] = {};
        if (f.database && lda)
            upigem(lda, text, sizeof text);
        if (opened)
            upicls(lda, cursor);
        if (f.code == 0)
            return 0;
        uint32_t shown = f.code >= 2301 && f.code <= 2315 ? f.code : 2300;
        if (f.code == 2316 || f.code == 2317 || f.code == 496)
            shown = f.code;
        err_set_message_arg(rc, 0, text, 1);
        int32_t size = sizeof b->do_sql_error;
        err_format_message(rc, static_cast<int32_t>(shown), nullptr, 1, b->do_sql_error, &size);
        return f.code;
    };
    if (!lda)
        return finish({2300, false});

    std::vector<std::string> targets;
    if (int32_t e = guq_into_targets(rc, statement, &targets))
        return finish({static_cast<uint32_t>(e), false});
    std::string sent = statement;
    size_t into_begin, into_end;
    into_range(rc->ca, statement, &into_begin, &into_end);
    if (into_begin != std::string::npos)
        sent.erase(into_begin, into_end - into_begin);

    if (upiopn(lda, &cursor, -1) != 0)
        return finish({2301, true});
    opened = true;
    if (upiosq(lda, cursor, sent.c_str(), -1) != 0)
        return finish({2302, true});
    int select_count = 0, bind_count = 0;
    if (upisct(lda, cursor, &select_count, &bind_count) != 0)
        return finish({2303, true});

    // Every bind variable takes the value of the report object of its name, as VARCHAR2.
    std::vector<std::string> values(static_cast<size_t>(bind_count));
    std::vector<int16_t> indicators(static_cast<size_t>(bind_count));
    for (int i = 1; i <= bind_count; ++i) {
        char name[81];
        int length = 0;
        if (upibvn(lda, cursor, i, name, sizeof name, &length) != 0)
            return finish({2303, true});
        std::string &value = values[static_cast<size_t>(i - 1)];
        int16_t &indicator = indicators[static_cast<size_t>(i - 1)];
        int32_t got = uexit_get_column_text(rc, name, &value, &indicator);
        if (got != 0)
            return finish({map_object_error(got), false});
        if (upibnd(lda, cursor, i, value.c_str(), static_cast<int>(value.size()), UPI_VARCHAR2, &indicator) != 0)
            return finish({2306, true});
    }
    if (upiexe(lda, cursor) != 0)
        return finish({2304, true});
    if (select_count == 0)
        return finish({0, false});

    struct Item {
        std::vector<char> buffer;
        int16_t type = 0;
        int16_t indicator = 0;
        uint16_t length = 0;
    };
    std::vector<Item> items(static_cast<size_t>(select_count));
    for (int i = 1; i <= select_count; ++i) {
        Item &item = items[static_cast<size_t>(i - 1)];
        char name[81];
        int size = 0, name_length = sizeof name, display = 0;
        int16_t precision = 0, scale = 0, nulls = 0;
        if (upidsc(lda, cursor, i, &size, &item.type, name, &name_length, &display, &precision, &scale, &nulls))
            return finish({2305, true});
        item.type &= 0x7FFF;
        if (item.type == UPI_NUMBER)
            size = (precision == 0 ? 40 : precision) + 2;
        else if (item.type == UPI_LONG)
            size = 65532;
        const bool date = item.type == UPI_DATE;
        int width = date ? UPI_DATE_SIZE : std::max(size + 1, 2);
        item.buffer.assign(static_cast<size_t>(width), '\0');
        if (upidfn(lda, cursor, i, item.buffer.data(), width, date ? UPI_DATE : UPI_STRING, &item.indicator,
                   nullptr, -1, &item.length))
            return finish({2312, true});
    }
    int fetched = upifch(lda, cursor);
    if (fetched == 1403)
        return finish({0, false});
    if (fetched != 0)
        return finish({2307, true});
    if (targets.size() > items.size())
        return finish({2310, false});
    for (size_t i = 0; i < targets.size(); ++i) {
        const Item &item = items[i];
        std::string text;
        if (item.indicator != -1)
            text = item.type == UPI_DATE ? date_text(reinterpret_cast<const uint8_t *>(item.buffer.data()))
                                         : std::string(item.buffer.data());
        int32_t set = uexit_set_column_text(rc, targets[i].c_str(), text.data(), text.size(), 0);
        if (set != 0)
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
    if (rc->trace.active && (rc->trace.options & TRC_OPT_SQL))
        trc_write_message(rc, 32010, cleaned.c_str());
    uint32_t status = guq_dynamic_sql(rc, cleaned.c_str());
    if (status != 0)
        *exception = status == 2317 ? GUQ_TRUNCATED_VALUE : GUQ_DO_SQL_FAILURE;
    return status;
}
