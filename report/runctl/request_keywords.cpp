// The two fixed keyword tables that do not depend on the message language: the English
// run-request keywords, with which a RUN_REPORT command line is split, and the report
// server's configuration keywords; and the word splitter of command lines.
//
// The configuration file is read whole: a longer file is not cut at a buffer's end, where a
// cut keyword would silently change a setting.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runctl.h"

namespace {

// Turns command lines and configuration text into values by parsing them against a keyword table
// built from a name list. A row's position in the table is the name's position in this array, so
// the lookups by index below hold only while make_table inserts the names in order. Strings stay
// owned by the table until cmdl_free_keyword_table frees them, unless take_first has removed them.
const char *const kEnglishKeywords[] = {
    "report", "userid", "paramform", "cmdfile", "term", "arraysize", "destype", "desname", "desformat",
    "copies", "currency", "thousands", "decimal", "readonly", "logfile", "buffers", "language", "batch",
    "pagesize", "profile", "rundebug", "onsuccess", "onfailure", "keyin", "keyout", "errfile", "longchunk",
    "orientation", "background", "mode", "printjob", "hfkname", "tracefile", "tracemode", "traceopts",
    "autocommit", "nonblocksql", "server", "jobname", "schedule", "tolerance", "roles", "module"};

// One configuration keyword: number selects the row kind given to the parser, and maximum is
// copied into the parser row; text rows carry 0.
struct config_row {
    const char *name;
    bool number;
    int32_t maximum;
};
// The order is a contract: eng_read_server_config addresses these rows by literal numbers,
// identifier as 0 up to englife as 11. A row inserted in the middle would make the later settings
// read their neighbours' values.
const config_row kConfigRows[] = {
    {"identifier", false, 0}, {"maxconnect", true, 32767}, {"sourcedir", false, 0}, {"cachedir", false, 0},
    {"tempdir", false, 0},    {"cachesize", true, 32767},  {"minengine", true, 32767}, {"maxengine", true, 32767},
    {"initengine", true, 32767}, {"maxidle", true, 32767}, {"security", true, 3},     {"englife", true, 32767},
};

// Returns a terminated copy from the context's allocator, or null when memory runs out; the owner
// releases it with the context's free.
char *copy_text(ca_context *ca, const char *text, size_t length)
{
    auto *out = static_cast<char *>(ca->allocate(ca, length + 1));
    if (out) {
        std::memcpy(out, text, length);
        out[length] = '\0';
    }
    return out;
}

// Frees each row's remaining values before the row that points to them, and the list last.
// Pointers obtained from first_value are dead after this call. A null list is accepted.
void cmdl_free_keyword_table(ca_context *ca, ca_list *list)
{
    if (!list)
        return;
    for (int32_t i = 0; i < calpnitems(ca, list); ++i) {
        auto *o = reinterpret_cast<ca_option *>(calpitem(ca, list, i));
        if (o->values) {
            for (int32_t v = 0; v < calpnitems(ca, o->values); ++v)
                ca->free(ca, reinterpret_cast<void *>(calpitem(ca, o->values, v)));
            calpdestroy(ca, o->values);
        }
        ca->free(ca, o->name);
        ca->free(ca, o);
    }
    calpdestroy(ca, list);
}

// Builds the whole table or returns null. names, kinds and, when given, maxima are parallel arrays
// of count entries.
ca_list *make_table(ca_context *ca, const char *const *names, const uint16_t *kinds, const int32_t *maxima,
                    size_t count)
{
    ca_list *list = calpcreate(ca, static_cast<int32_t>(count), nullptr);
    for (size_t i = 0; list && i < count; ++i) {
        auto *o = static_cast<ca_option *>(ca->allocate(ca, sizeof(ca_option)));
        if (!o) {
            cmdl_free_keyword_table(ca, list);
            return nullptr;
        }
        // Zeroing leaves values null, which first_value, take_first and the freeing loop read as a
        // keyword that was not given.
        std::memset(o, 0, sizeof *o);
        o->name = copy_text(ca, names[i], std::strlen(names[i]));
        o->flags = kinds[i];
        o->maximum = maxima ? maxima[i] : 0;
        // A row that fails here is not in the list yet, so it is freed on its own before the table
        // with the earlier rows.
        if (!o->name || calpinsert(ca, list, -2, reinterpret_cast<uintptr_t>(o)) != 0) {
            ca->free(ca, o->name);
            ca->free(ca, o);
            cmdl_free_keyword_table(ca, list);
            return nullptr;
        }
    }
    return list;
}

// With the command-file flag a CMDFILE value makes the parser read further arguments from
// that file.
ca_list *cmdl_english_keyword_table(ca_context *ca, int32_t command_file)
{
    constexpr size_t n = sizeof kEnglishKeywords / sizeof *kEnglishKeywords;
    uint16_t kinds[n];
    // The extra bit 0x20 goes on the cmdfile row alone, and only when the caller asks for it;
    // every other row gets plain 0x1.
    for (size_t i = 0; i < n; ++i)
        kinds[i] = command_file && std::strcmp(kEnglishKeywords[i], "cmdfile") == 0 ? 0x21 : 0x1;
    return make_table(ca, kEnglishKeywords, kinds, nullptr, n);
}

ca_option *row(ca_context *ca, ca_list *list, int32_t index)
{
    return reinterpret_cast<ca_option *>(calpitem(ca, list, index));
}

// The result is borrowed from the table; null means the keyword has no value.
const char *first_value(ca_context *ca, ca_option *o)
{
    return o->values && calpnitems(ca, o->values) > 0 ? reinterpret_cast<const char *>(calpitem(ca, o->values, 0))
                                                        : nullptr;
}

// Takes the first value out of the row's list, so that the caller owns it.
char *take_first(ca_context *ca, ca_option *o)
{
    if (!o->values || calpnitems(ca, o->values) == 0)
        return nullptr;
    auto *value = reinterpret_cast<char *>(calpitem(ca, o->values, 0));
    // Removing the entry keeps cmdl_free_keyword_table from freeing the string that the caller now
    // owns.
    calpdelete(ca, o->values, 0);
    return value;
}

} // namespace

// Splits text in place: words receives pointers into it, and count holds the capacity on entry and
// the number stored on return. Only a blank outside quotes ends a word, and quotes and backslashes
// stay in it: a 'b c' d gives the three words a, 'b c' and d. An unclosed quote runs to the end of
// the text.
int32_t cmdl_split_words(char *text, int32_t *count, char **words)
{
    const int32_t capacity = *count;
    int32_t n = 0;
    char *p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        // Tested only once another word has begun, so trailing blanks after the last permitted
        // word are no overflow. On -1 the words already stored remain usable, but text has been
        // cut up to that point.
        if (n >= capacity) {
            *count = n;
            return -1;
        }
        words[n++] = p;
        bool single = false, dbl = false, escaped = false;
        for (; *p; ++p) {
            // Checked before the quotes, so an escaped quote neither opens nor closes a quoted
            // stretch, and an escaped blank does not end the word.
            if (escaped) {
                escaped = false;
                continue;
            }
            if (*p == '\\') {
                escaped = true;
            } else if (*p == '\'' && !dbl) {
                single = !single;
            } else if (*p == '"' && !single) {
                dbl = !dbl;
            } else if (*p == ' ' && !single && !dbl) {
                *p++ = '\0';
                break;
            }
        }
    }
    *count = n;
    return 0;
}

// Returns 0 or an RR_ code. With RR_NO_USERID the values in out are already filled, so the caller
// must release them with cmdl_free_run_request as after success; the earlier failures leave out
// empty.
uint32_t cmdl_split_run_report_args(ca_context *ca, const char *line, run_request_values *out)
{
    std::memset(out, 0, sizeof *out);
    constexpr size_t n = sizeof kEnglishKeywords / sizeof *kEnglishKeywords;
    ca_list *table = cmdl_english_keyword_table(ca, 1);
    if (!table)
        return RR_NO_MEMORY;
    // Keywords beyond the table are the report's own parameters.
    ca_parse_error *error = caclps(ca, line ? line : "", table, 1);
    caxerclear(ca);
    if (error) {
        cacledestroy(ca, error);
        cmdl_free_keyword_table(ca, table);
        return RR_REJECTED;
    }
    // Gives the table row of a keyword. Each name asked for below is in the array, so -1 never
    // reaches row.
    auto index = [](const char *name) {
        for (size_t i = 0; i < n; ++i)
            if (std::strcmp(kEnglishKeywords[i], name) == 0)
                return static_cast<int32_t>(i);
        return -1;
    };
    if (!first_value(ca, row(ca, table, index("report"))) && !first_value(ca, row(ca, table, index("module")))) {
        cmdl_free_keyword_table(ca, table);
        return RR_NO_REPORT;
    }
    out->server = take_first(ca, row(ca, table, index("server")));
    out->background = take_first(ca, row(ca, table, index("background")));
    out->destype = take_first(ca, row(ca, table, index("destype")));
    out->desname = take_first(ca, row(ca, table, index("desname")));
    out->errfile = take_first(ca, row(ca, table, index("errfile")));
    out->cmdfile = take_first(ca, row(ca, table, index("cmdfile")));
    const char *userid = first_value(ca, row(ca, table, index("userid")));
    // A userid that is absent, empty or begins with a slash counts as missing. This is decided
    // before the table is freed because userid still points into it.
    const uint32_t result = userid && *userid && *userid != '/' ? 0u : uint32_t{RR_NO_USERID};
    cmdl_free_keyword_table(ca, table);
    return result;
}

// Copies the value out before the table goes. A line without a userid gives 0 and an empty string,
// and a value beginning with a slash is returned as it stands, unlike in
// cmdl_split_run_report_args.
uint32_t cmdl_run_request_userid(ca_context *ca, const char *line, std::string *userid)
{
    userid->clear();
    constexpr size_t n = sizeof kEnglishKeywords / sizeof *kEnglishKeywords;
    ca_list *table = cmdl_english_keyword_table(ca, 0);
    if (!table)
        return RR_NO_MEMORY;
    ca_parse_error *error = caclps(ca, line ? line : "", table, 1);
    caxerclear(ca);
    uint32_t result = 0;
    if (error) {
        cacledestroy(ca, error);
        result = RR_REJECTED;
    } else {
        for (size_t i = 0; i < n; ++i)
            if (std::strcmp(kEnglishKeywords[i], "userid") == 0)
                if (const char *value = first_value(ca, row(ca, table, static_cast<int32_t>(i))))
                    *userid = value;
    }
    cmdl_free_keyword_table(ca, table);
    return result;
}

void cmdl_free_run_request(ca_context *ca, run_request_values *values)
{
    char *texts[] = {values->server, values->background, values->destype, values->desname, values->errfile,
                     values->cmdfile};
    for (char *t : texts)
        if (t)
            ca->free(ca, t);
    // Clearing the pointers means a second call finds nothing to free.
    std::memset(values, 0, sizeof *values);
}

// Sets defaults first, then overrides them from the file; returns 0 or a message number. cachedir
// is allocated before the file is opened, so out needs eng_free_server_config even after most
// failures.
int32_t eng_read_server_config(ca_context *ca, const char *server_name, const char *server_directory,
                               eng_server_config *out)
{
    std::memset(out, 0, sizeof *out);
    out->maxconnect = 20;
    out->cachesize = 50;
    out->maxengine = 1;
    out->initengine = 1;
    out->maxidle = 30;
    out->security = 1;
    out->englife = 50;
    const std::string directory = server_directory ? server_directory : "";
    const std::string cache = directory + "/cache";
    out->cachedir = copy_text(ca, cache.c_str(), cache.size());
    if (!out->cachedir)
        return 200;
    const std::string path = directory + "/" + (server_name ? server_name : "") + ".zqn";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A file that exists but cannot be opened is an error; when stat finds none, the defaults
        // stand and the result is 0.
        struct stat st{};
        if (stat(path.c_str(), &st) == 0)
            return 181;
        caxerclear(ca);
        return 0;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    if (in.bad())
        return 181;
    std::string text = whole.str();
    // Line ends become blanks so that the parser sees the file as one command line.
    for (char &ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    constexpr size_t n = sizeof kConfigRows / sizeof *kConfigRows;
    const char *names[n];
    uint16_t kinds[n];
    int32_t maxima[n];
    for (size_t i = 0; i < n; ++i) {
        names[i] = kConfigRows[i].name;
        kinds[i] = kConfigRows[i].number ? 0x102 : 0x1;
        maxima[i] = kConfigRows[i].maximum;
    }
    ca_list *table = make_table(ca, names, kinds, maxima, n);
    if (!table)
        return 200;
    ca_parse_error *error = caclps(ca, text.c_str(), table, 0);
    caxerclear(ca);
    if (error) {
        cacledestroy(ca, error);
        cmdl_free_keyword_table(ca, table);
        return 181;
    }
    int32_t result = 0;
    // Leaves the field at its default when the keyword is absent, and reports whether it was
    // given, so the range checks below apply only to given values.
    auto number = [&](int32_t i, uint32_t *field) {
        const char *v = first_value(ca, row(ca, table, i));
        if (v)
            *field = static_cast<uint32_t>(std::atoi(v));
        return v != nullptr;
    };
    // An empty value keeps what the field had. The copy is made before the old string is freed, so
    // a failed allocation leaves the field intact and sets result to 200.
    auto text_value = [&](int32_t i, char **field) {
        const char *v = first_value(ca, row(ca, table, i));
        if (!v || !*v)
            return;
        char *copy = copy_text(ca, v, std::strlen(v));
        if (!copy) {
            result = 200;
            return;
        }
        if (*field)
            ca->free(ca, *field);
        *field = copy;
    };
    // Exactly 32 characters are required, and they are copied without a terminator.
    if (const char *id = first_value(ca, row(ca, table, 0))) {
        if (std::strlen(id) != 32)
            result = 181;
        else
            std::memcpy(out->identifier, id, 32);
    }
    if (!result && number(1, &out->maxconnect) && out->maxconnect < 2)
        result = 184;
    if (!result) {
        text_value(2, &out->sourcedir);
        text_value(3, &out->cachedir);
        text_value(4, &out->tempdir);
        number(5, &out->cachesize);
    }
    // minengine also resets the other two: 3 gives maxengine 3 and initengine 3, while 0 gives 1
    // and 0. Hence it must be read before their own keywords, which may then replace these values.
    if (!result && number(6, &out->minengine)) {
        if (out->minengine >= out->maxconnect)
            result = 185;
        out->maxengine = out->minengine ? out->minengine : 1;
        out->initengine = out->minengine;
    }
    if (!result && number(7, &out->maxengine) &&
        (out->maxengine < out->minengine || out->maxengine == 0 || out->maxengine >= out->maxconnect))
        result = 185;
    // Checked against the final maxengine: with minengine 3 and maxengine 5, an initengine of 3 to
    // 5 passes and 6 gives 185.
    if (!result && number(8, &out->initengine) &&
        (out->initengine < out->minengine || out->initengine > out->maxengine))
        result = 185;
    if (!result) {
        number(9, &out->maxidle);
        number(10, &out->security);
        // An explicit 0 becomes 200, whereas leaving the keyword out keeps the default of 50.
        if (number(11, &out->englife) && out->englife == 0)
            out->englife = 200;
    }
    cmdl_free_keyword_table(ca, table);
    return result;
}

// Frees the three directory strings and nulls them; the structure itself stays with the caller,
// its other settings untouched.
void eng_free_server_config(ca_context *ca, eng_server_config *config)
{
    char *texts[] = {config->sourcedir, config->cachedir, config->tempdir};
    for (char *t : texts)
        if (t)
            ca->free(ca, t);
    config->sourcedir = config->cachedir = config->tempdir = nullptr;
}
