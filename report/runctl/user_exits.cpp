// The built-in user exits of the documentation reports: report variables read by name,
// codes turned into readable texts, texts joined or copied, and the result written into
// another report variable through the run's variable access. A run gets the table of exits
// and that access at its start: the access reads and writes the report's columns,
// parameters and placeholders with the precompiled GET and SET tool statements, as an
// exit's own embedded code does.
//
// Entry points: uexit_builtin_table, uexit_variable_access, uexit_attribute_text_codes,
// uexit_ymecpf, uexit_ymecat, uexit_ymeats, uexit_ymecty, uexit_ymeqro.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dep.h"
#include "format.h"
#include "ros.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

enum { SHORT_VALUE = 240, CAT_VALUE = 16000, COPY_VALUE = 32000 };

run_context *current() { return run_current(); }

bool get(run_context *rc, const char *name, std::string &value, size_t size)
{
    if (!rc || !rc->variables || !rc->variables->get) return false;
    std::vector<char> buffer(size + 1, '\0');
    if (!rc->variables->get(rc, name, buffer.data(), buffer.size())) return false;
    value = buffer.data();
    return true;
}

void put(run_context *rc, const char *name, const std::string &value)
{
    if (rc && rc->variables && rc->variables->put) rc->variables->put(rc, name, value.c_str());
}

// The arguments after the exit's six-character name, split at white space.
std::vector<std::string> arguments(const char *command)
{
    std::vector<std::string> out;
    if (!command || std::strlen(command) < 6) return out;
    const char *p = command + 6;
    while (*p) {
        while (*p && std::isspace((unsigned char)*p)) ++p;
        const char *start = p;
        while (*p && !std::isspace((unsigned char)*p)) ++p;
        if (p > start) out.emplace_back(start, (size_t)(p - start));
    }
    return out;
}

long whole(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

void error_text(char *error, size_t size, const char *format, const char *argument, long limit)
{
    if (error && size) std::snprintf(error, size, format, argument, limit);
}

int32_t yes_no(uint32_t value, uint32_t bit) { return value & bit ? 20100 : 20101; }

int32_t by_value(uint32_t value, std::initializer_list<std::pair<uint32_t, int32_t>> rows)
{
    for (const auto &r : rows)
        if (r.first == value) return r.second;
    return 0;
}

// The text cut to the literal maximum length of the fourth argument, when there is one.
std::string cut(const char *text, size_t length, const std::vector<std::string> &a)
{
    if (a.size() >= 4) {
        const long limit = whole(a[3]);
        if (limit >= 0 && static_cast<size_t>(limit) < length) length = static_cast<size_t>(limit);
    }
    return std::string(text, length);
}

// A stored program unit's source through the language environment's library store, read
// over the run's own connection; 0, or the code left on the run's error stack. The library
// calls find the store's toolkit through the memory context, which the run lends them for
// the fetch.
uint32_t fetch_source(run_context *rc, uint32_t module, int32_t lfid, char **text, uint32_t *length)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!toolkit) return 1;
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_CONNECTION;
    o.flags = rosBE_DATABASE;
    o.connection = rc->database;
    ros_store *store = rosopn(toolkit, &o);
    if (!store) return 1;
    void *lent = rc->ca->rem_context;
    rc->ca->rem_context = toolkit;
    const uint32_t status = deplirsource(rc->ca, store, module, lfid, text, length);
    rc->ca->rem_context = lent;
    roscls(toolkit, store);
    return status;
}

// The statement numbers of the two tool statements. Tool statements open no cursor, but a
// number names the same cursor record for every statement of the process: these two are
// kept apart from the numbers precompiled code takes from the bottom.
enum { GET_STATEMENT = 255, SET_STATEMENT = 256 };

// Runs one tool statement through the runner's precompiler glue; false when it raised an
// error (the value's warning that it was cut is no failure).
bool run_tool_statement(int32_t number, const sql_statement_descriptor &statement)
{
    rsvc_sql_execute(nullptr, number, &statement, nullptr);
    sql_runtime_context *context = sqlgcx();
    if (!context) return false;
    sqlrse(context);
    return context->raised >= 0;
}

// GET: the named value as a length-prefixed text into a host variable of size - 1
// characters, then NUL-ended into `value`; a null value reads as an empty text.
int32_t tool_get(run_context *, const char *name, char *value, size_t size)
{
    if (!name || !value || size == 0 || size > 0xFFFF) return 0;
    std::vector<char> host(size + 1, '\0');
    int16_t indicator = 0;
    sql_host_variable into{name, static_cast<int32_t>(std::strlen(name)), SQLCB_STRING, host.data(),
                           static_cast<int32_t>(host.size()), SQLCB_VARCHAR, &indicator, 0};
    const sql_statement_descriptor get{1, 1, ")", nullptr, nullptr, 0, &into, 1};
    if (!run_tool_statement(GET_STATEMENT, get)) return 0;
    uint16_t length = 0;
    std::memcpy(&length, host.data(), sizeof length);
    const size_t n = indicator == -1 ? 0 : std::min<size_t>(length, size - 1);
    std::memcpy(value, host.data() + 2, n);
    value[n] = '\0';
    return 1;
}

// SET: the text into the named value, as a length-prefixed host variable.
int32_t tool_put(run_context *, const char *name, const char *value)
{
    if (!name || !value) return 0;
    const size_t n = std::strlen(value);
    if (n > 0xFFFF) return 0;
    std::vector<char> host(n + 2);
    const uint16_t length = static_cast<uint16_t>(n);
    std::memcpy(host.data(), &length, sizeof length);
    std::memcpy(host.data() + 2, value, n);
    int16_t indicator = 0;
    sql_host_variable from{name, static_cast<int32_t>(std::strlen(name)), SQLCB_STRING, host.data(),
                           static_cast<int32_t>(host.size()), SQLCB_VARCHAR, &indicator, 0};
    const sql_statement_descriptor set{1, 1, "*", nullptr, &from, 1, nullptr, 0};
    return run_tool_statement(SET_STATEMENT, set) ? 1 : 0;
}

}  // namespace

run_variable_access *uexit_variable_access()
{
    static run_variable_access access{tool_get, tool_put, nullptr};
    return &access;
}

const uexit_entry *uexit_builtin_table()
{
    static const uexit_entry kTable[] = {
        {"YMECPF", uexit_ymecpf, 2}, {"YMECAT", uexit_ymecat, 2}, {"YMEATS", uexit_ymeats, 2},
        {"YMECTY", uexit_ymecty, 2}, {"YMEQRO", uexit_ymeqro, 2}, {nullptr, nullptr, 0},
    };
    return kTable;
}

std::vector<int32_t> uexit_attribute_text_codes(int32_t code, uint32_t v)
{
    auto bits = [&](std::initializer_list<std::pair<uint32_t, int32_t>> rows, int32_t otherwise) {
        for (const auto &r : rows)
            if (v & r.first) return r.second;
        return otherwise;
    };
    switch (code) {
    case 1: return {by_value(v, {{1, 20246}, {2, 20247}, {3, 20248}, {4, 20249}})};
    case 2: return {v & 0x4 ? 22001 : 22002};
    case 3: case 16: return {yes_no(v, 0x100)};
    case 4: return {20101};
    case 5: case 41: case 49: return {yes_no(v, 0x1)};
    case 6: case 51: return {yes_no(v, 0x4)};
    case 7: return {yes_no(v, 0x8)};
    case 8: return {yes_no(v, 0x10)};
    case 9: return {yes_no(v, 0x20)};
    case 10: case 44: return {yes_no(v, 0x40)};
    case 11: case 15: return {yes_no(v, 0x80)};
    case 12: return {by_value(v, {{7, 10040}, {8, 10041}, {9, 10042}, {10, 10043}, {11, 10044}})};
    case 13: return {bits({{0x2, 22222}, {0x4, 22224}, {0x8, 22225}}, 22221)};
    case 14: return {bits({{0x20, 22371}, {0x40, 22372}}, 22370)};
    case 17: return {yes_no(v, 0x200)};
    case 18: return {yes_no(v, 0x400)};
    case 19: return {yes_no(v, 0x800)};
    case 20: case 47: return {yes_no(v, 0x1000)};
    case 21: case 48: return {yes_no(v, 0x2000)};
    case 22: return {yes_no(v, 0x4000)};
    case 23: return {yes_no(v, 0x8000)};
    case 24: case 34: return {yes_no(v, 0x10000)};
    case 25:
        return {by_value(v, {{1, 10380}, {2, 10381}, {3, 22171}, {10, 22172}, {11, 22173}, {13, 22175}, {14, 22176},
                             {15, 22177}})};
    case 26:
        return {by_value(v, {{0, 10401}, {1, 10402}, {2, 10404}, {3, 10403}, {4, 10405}, {5, 10406}, {6, 10407},
                             {7, 10411}, {8, 10410}, {9, 10412}, {10, 10413}})};
    case 27:
        return {by_value(v, {{0, 22065}, {1, 22065}, {2, 22061}, {3, 22063}, {4, 22066}, {5, 22062}, {6, 22064},
                             {7, 22067}, {8, 22068}, {9, 22069}, {10, 22070}, {11, 22071}, {12, 22072}, {13, 22073}})};
    case 28: return {bits({{0x8000, 22222}, {0x4000000, 22224}, {0x8000000, 22225}}, 22221)};
    case 29: return {(v & 0x8) && (v & 0x4) ? 22104 : v & 0x8 ? 22101 : v & 0x4 ? 22102 : 22103};
    case 30: return {(v & 0x2) && (v & 0x1) ? 22104 : v & 0x2 ? 22101 : v & 0x1 ? 22102 : 22103};
    case 31:
        return {bits({{0x400, 10400}, {0x200, 22111}, {0x1000, 22112}, {0x100, 10302}, {0x800, 10303},
                      {0x10000000, 22113}},
                     10302)};
    case 32: return {v & 0x20000000 ? 22116 : 22115};
    case 33: return {yes_no(v, 0x10000000)};
    case 35: return {yes_no(v, 0x20000)};
    case 36: return {yes_no(v, 0x80000000)};
    case 37: return {yes_no(v, 0x40000)};
    case 38:
        if (!(v & 0x80)) return {v & 0x40 ? 22121 : !(v & 0x20) ? 22131 : 22132};
        return {v & 0x10 ? 22122 : v & 0x20 ? 22124 : !(v & 0x40) ? 22131 : 22123};
    case 39: return {v == 0 ? 10400 : 0};
    case 40: return {by_value(v, {{0, 10500}, {1, 22007}, {2, 22019}, {4, 22020}, {6, 22021}, {7, 22022}})};
    case 42: return {v != 0 ? 20100 : 20101};
    case 43: return {!(v & 0x1) ? 20101 : v & 0x2 ? 22031 : 22030};
    case 45: return {v >= 1 && v <= 12 ? 10500 + (int32_t)v : 0};
    case 46:
        if (v & 0x4) return {v & 0x100 ? 22001 : 22141};
        return {(v & 0x1) && (v & 0x400) ? 22002 : 22142};
    case 50: return {yes_no(v, 0x2)};
    case 52:
        return {by_value(v, {{0, 10606}, {1, 10603}, {2, 10602}, {3, 10604}, {4, 10605}, {5, 10600}, {6, 10607},
                             {7, 10403}, {50, 10608}, {51, 10601}, {52, 10609}, {53, 10611}})};
    case 53: {
        if (v == 0) return {10700};
        std::vector<int32_t> out;
        for (int i = 0; i < 8; ++i)
            if (v & (1u << i)) out.push_back(10701 + i);
        return out.empty() ? std::vector<int32_t>{0} : out;
    }
    case 54: return {v >= 1 && v <= 9 ? 10719 + (int32_t)v : 0};
    case 55: return {v >= 1 && v <= 9 ? 10739 + (int32_t)v : 0};
    case 56: return {v <= 6 ? 10760 + (int32_t)v : 0};
    case 57: return {by_value(v, {{0, 10780}, {8, 10781}, {16, 10782}})};
    case 58: return {by_value(v, {{32, 10790}, {64, 10791}, {96, 10792}})};
    default: return {0};
    }
}

int32_t uexit_ymeats(const char *command, char *error, size_t error_size)
{
    run_context *rc = current();
    std::vector<std::string> a = arguments(command);
    if (a.size() < 3 || !rc) return 0;
    std::string raw;
    if (!get(rc, a[0].c_str(), raw, SHORT_VALUE)) return 0;
    const uint32_t value = (uint32_t)whole(raw);
    const int32_t code = (int32_t)whole(a[2]);
    std::string text;
    if (code == 59) {
        // The fill-pattern names of the run's graphics context, which the formatting run holds;
        // a run drawing no pages (character mode) has none.
        const fmt_state *state = fmt_current_state(rc);
        if (state && state->pattern_names && value < state->pattern_count && state->pattern_names[value])
            text = state->pattern_names[value];
    } else {
        std::vector<int32_t> numbers = uexit_attribute_text_codes(code, value);
        if (numbers[0] == 20100) {
            text = code == 33 ? "*" : "X";
        } else if (numbers[0] != 0 && numbers[0] != 20101) {
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (i) text += "/";
                const char *t = msg_text(rc, numbers[i]);
                text += t ? t : "";
            }
        }
    }
    // The variable holds 240 characters: a longer text is refused, not cut or overrun.
    if (text.size() > SHORT_VALUE) {
        error_text(error, error_size, "The text for %s is longer than %ld characters.", a[1].c_str(), SHORT_VALUE);
        return 0;
    }
    put(rc, a[1].c_str(), text);
    return 0;
}

int32_t uexit_ymecat(const char *command, char *error, size_t error_size)
{
    run_context *rc = current();
    std::vector<std::string> a = arguments(command);
    if (a.size() < 2 || !rc) return 0;
    std::string first, second;
    if (!get(rc, a[0].c_str(), first, CAT_VALUE) || !get(rc, a[1].c_str(), second, CAT_VALUE)) return 0;
    if (first.size() + second.size() > CAT_VALUE) {
        error_text(error, error_size, "The joined text for %s is longer than %ld characters.", a[1].c_str(), CAT_VALUE);
        return 0;
    }
    put(rc, a[1].c_str(), second + first);
    return 0;
}

int32_t uexit_ymecty(const char *command, char *, size_t)
{
    run_context *rc = current();
    std::vector<std::string> a = arguments(command);
    if (a.size() < 3 || !rc) return 0;
    std::string ta, tb;
    if (!get(rc, a[0].c_str(), ta, SHORT_VALUE) || !get(rc, a[1].c_str(), tb, SHORT_VALUE)) return 0;
    const long x = whole(ta), y = whole(tb);
    const int32_t number = y == 4 ? 22040 : x & 0x10 ? 22026 : y != 0 ? 22027 : 22191;
    put(rc, a[2].c_str(), msg_text(rc, number));
    return 0;
}

int32_t uexit_ymecpf(const char *command, char *error, size_t error_size)
{
    run_context *rc = current();
    std::vector<std::string> tokens;
    if (command) {
        for (const char *p = command; *p;) {
            while (*p && std::isspace((unsigned char)*p)) ++p;
            const char *start = p;
            while (*p && !std::isspace((unsigned char)*p)) ++p;
            if (p > start) tokens.emplace_back(start, (size_t)(p - start));
        }
    }
    if (tokens.size() < 3 || tokens[1].size() > SHORT_VALUE || tokens[2].size() > SHORT_VALUE) {
        if (error && error_size) std::snprintf(error, error_size, "Error while tokenizing UESTRING.");
        return 0;
    }
    std::string value;
    if (rc && get(rc, tokens[1].c_str(), value, COPY_VALUE)) put(rc, tokens[2].c_str(), value);
    return 0;
}

int32_t uexit_ymeqro(const char *command, char *error, size_t error_size)
{
    run_context *rc = current();
    std::vector<std::string> a = arguments(command);
    if (a.size() < 3 || !rc) return 0;
    std::string module_text, lfid_text;
    get(rc, a[0].c_str(), module_text, SHORT_VALUE);
    get(rc, a[1].c_str(), lfid_text, SHORT_VALUE);
    const auto module = static_cast<uint32_t>(whole(module_text));
    const auto lfid = static_cast<int32_t>(std::strtod(lfid_text.c_str(), nullptr));
    char *source = nullptr;
    uint32_t length = 0;
    if (!rc->ca || !rc->database || !rc->current_module || fetch_source(rc, module, lfid, &source, &length) != 0) {
        caxerclear(rc->ca);
        const char *found = msg_text(rc, K25_SOURCE_NOT_AVAILABLE);
        const std::string text = found ? found : "";
        err_set_message_arg(rc, 0, a[2].c_str(), 1);
        err_report_message(rc, K25_SOURCE_OF_PROGRAM_UNIT_COULD_NOT, nullptr);
        if (text.empty()) {
            error_text(error, error_size, "Unable to retrieve Quarro source code of '%s'.", a[2].c_str(), 0);
            return 0;
        }
        put(rc, a[2].c_str(), cut(text.data(), text.size(), a));
        return 0;
    }
    put(rc, a[2].c_str(), cut(source, length, a));
    rc->ca->free(rc->ca, source);
    return 0;
}
