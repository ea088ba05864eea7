// Response files: the answers a silent run gives its dialogs, found by key in the command line's
// response file or the product's, and written there by record mode.
// Entry points: yvrfgpr, yvrfcmk, yvrfgbv, yvrfmrbl, yvrfmrsg, yvrfmrls, yvrfrebl_RecordBoolean,
// yvrfretx_RecordTEXT, yvrfresg_RecordYVSG, yvrfrels_RecordYVLS, yvrfhrde; yvrfpv reads a value.
//
// A response value is read as data, never run: TRUE and FALSE, decimal numbers, "texts",
// 'atoms, list(...) of these, and instantiate("...") whose %name% references are filled from
// the calling scope. Anything else is no answer, so a response file cannot make a script do
// what its author did not write. Record mode writes texts holding a quotation mark or a line
// end as instantiate("...") with %quotation_mark% and %carriage_return%, and doubles their "%".
#include "model_internal.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr const char *kSeparator = " =";

void destroy_value(yvmmctx *context, void *value)
{
    if (yvvltp(value) == YVVL_LIST)
        yvlsds(context, value, 1, destroy_value);
    else
        yvvlds(context, value);
}

// ---- The value reader ----

class ValueReader {
public:
    ValueReader(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, const char *text)
        : context_(context), parser_(parser), scope_(scope), p_(text)
    {
    }

    // The value, or none when the text is not one value of the forms above.
    yvvl read()
    {
        yvvl value = element(0);
        blanks();
        if (value && *p_) {
            drop(value);
            return nullptr;
        }
        return value;
    }

private:
    void blanks()
    {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')
            ++p_;
    }
    bool word(const char *expected)
    {
        size_t n = std::strlen(expected);
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(p_[i])) != expected[i])
                return false;
        if (std::isalnum(static_cast<unsigned char>(p_[n])) || p_[n] == '_')
            return false;
        p_ += n;
        return true;
    }
    bool quoted(std::string &text)
    {
        if (*p_ != '"')
            return false;
        const char *end = std::strchr(p_ + 1, '"');
        if (!end || end - p_ - 1 > 2048)
            return false;
        text.assign(p_ + 1, size_t(end - p_ - 1));
        p_ = end + 1;
        return true;
    }
    // Steps over c when it comes next; never past the text's end, which a failed read leaves
    // the reader standing on.
    bool take(char c)
    {
        if (*p_ != c)
            return false;
        ++p_;
        return true;
    }
    void drop(yvvl value) { destroy_value(context_, value); }

    yvvl element(int depth)
    {
        blanks();
        if (depth > 32)
            return nullptr;
        std::string text;
        if (quoted(text))
            return yvsgmk(context_, text.c_str());
        if (*p_ == '\'') {
            const char *start = ++p_;
            while (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')
                ++p_;
            if (p_ == start || !parser_)
                return nullptr;
            std::string name(start, size_t(p_ - start));
            return yvvlma(context_, yvammk(context_, yvinga(context_, yvpsgi(context_, parser_)), name.c_str()));
        }
        if (std::isdigit(static_cast<unsigned char>(*p_))) {
            const char *start = p_;
            while (std::isdigit(static_cast<unsigned char>(*p_)))
                ++p_;
            if (*p_ == 'K' || *p_ == 'M')
                ++p_;
            std::string digits(start, size_t(p_ - start));
            void *number = yvnmps(context_, digits.c_str());
            return number ? yvvlmn(context_, number) : nullptr;
        }
        if (word("true"))
            return yvvlmb(context_, 1);
        if (word("false"))
            return yvvlmb(context_, 0);
        if (word("instantiate")) {
            blanks();
            if (!take('('))
                return nullptr;
            blanks();
            if (!quoted(text))
                return nullptr;
            blanks();
            if (!take(')'))
                return nullptr;
            char expanded[2049];
            yvnsspace *space = scope_;
            if (yvistt(context_, &space, text.c_str(), expanded, 2048, 0, nullptr, nullptr, nullptr) != 0)
                return nullptr;
            return yvsgmk(context_, expanded);
        }
        if (word("list")) {
            blanks();
            if (!take('('))
                return nullptr;
            void *list = yvlsmk(context_);
            if (!list)
                return nullptr;
            blanks();
            if (*p_ == ')') {
                ++p_;
                return yvvlml(context_, list);
            }
            for (;;) {
                yvvl item = element(depth + 1);
                if (!item || !yvlsad(context_, item, list)) {
                    drop(item);
                    yvlsds(context_, list, 1, destroy_value);
                    return nullptr;
                }
                blanks();
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ == ')') {
                    ++p_;
                    return yvvlml(context_, list);
                }
                yvlsds(context_, list, 1, destroy_value);
                return nullptr;
            }
        }
        return nullptr;
    }

    yvmmctx *context_;
    yvpsparser *parser_;
    yvnsspace *scope_;
    const char *p_;
};

// ---- The value writer ----

std::string text_form(const std::string &text)
{
    if (text.find_first_of("\"\n") == std::string::npos)
        return "\"" + text + "\"";
    std::string out = "instantiate(\"";
    for (char c : text) {
        if (c == '\n')
            out += "%carriage_return%";
        else if (c == '"')
            out += "%quotation_mark%";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out + "\")";
}

std::string value_form(yvmmctx *context, yvvl value, int depth)
{
    switch (yvvltp(value)) {
    case YVVL_BOOLEAN:
        return yvvlgd(context, value) ? "true" : "false";
    case YVVL_ATOM:
        return std::string("'") + yvsgrd(context, yvvlgd(context, value));
    case YVVL_NUMBER:
        return std::to_string(*yvnmrd(context, yvvlgd(context, value)));
    case YVVL_STRING:
        return text_form(yvsgrd(context, value) ? yvsgrd(context, value) : "");
    case YVVL_LIST: {
        if (depth > 32)
            return "";
        std::string out = "list(";
        bool first = true;
        for (void *cell = value; cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
            out += (first ? "" : ",") + value_form(context, yvlsca(context, cell), depth + 1);
            first = false;
        }
        return out + ")";
    }
    default:
        return "";
    }
}

std::string file_name_of(const std::string &path)
{
    char drive[260], directory[260], name[260], extension[260];
    yvsdup(path.c_str(), drive, directory, name, extension);
    return name;
}

// Hands the value to the scope, a list with every cell and element, as scripts' lists are held.
void enroll(yvmmctx *context, yvnsspace *scope, yvvl value, int depth = 0)
{
    if (!scope || !value)
        return;
    if (yvvltp(value) != YVVL_LIST || depth > 32) {
        yvnsao(context, scope, value);
        return;
    }
    void *cell = value;
    for (; !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvnsao(context, scope, yvvlml(context, cell));
        enroll(context, scope, yvlsca(context, cell), depth + 1);
    }
    yvnsao(context, scope, yvvlml(context, cell));
}

bool is_default(yvmmctx *context, yvvl value)
{
    return yvvltp(value) == YVVL_ATOM && yvtxsm(yvsgrd(context, yvvlgd(context, value)), "DEFAULT", 65535);
}

yvinsession *session_of(yvmmctx *context, yvpsparser *parser)
{
    yvinrecord *record = parser ? yvpsgi(context, parser) : nullptr;
    return record ? record->session : nullptr;
}

// The common search: 0 with the answer, 95 for none, or a read status.
int32_t find_answer(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, yvvl *answer)
{
    static uint32_t keyless = 0;  // keyless dialogs of this process's silent run
    *answer = nullptr;
    yvinsession *session = session_of(context, parser);
    const bool silent = session && yvsmism(session);
    const char *key_text = key ? yvsgrd(context, key) : nullptr;
    if (!key) {
        if (!silent)
            return 95;
        if (++keyless == 100)
            return 94;
        if (keyless > 100)
            keyless = 0;
        return 95;
    }
    if (!key_text)
        return 93;
    if (silent && yvpsruk(context, parser, key_text))
        return 91;
    char path[1100];
    yvrfgpr(context, parser, path);
    if (session && session->response_source[0]) {
        char *composite = nullptr;
        if (!yvrfcmk(file_name_of(path).c_str(), key_text, &composite))
            return 96;
        *answer = yvrfgbv(context, parser, scope, composite, session->response_source);
        yvsdfm(composite);
    }
    if (!*answer)
        *answer = yvrfgbv(context, parser, scope, key_text, path);
    return *answer ? 0 : 95;
}

yvvl merged(yvmmctx *context, yvnsspace *scope, yvvl answer, yvvl caller, int depth)
{
    void *result = yvlsmk(context);
    void *mine = yvvltp(caller) == YVVL_LIST ? caller : nullptr;
    for (void *cell = answer; result && cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl given = yvlsca(context, cell);
        yvvl kept = mine && !yvlsmt(context, mine) ? yvlsca(context, mine) : nullptr;
        yvvl element;
        if (is_default(context, given))
            element = kept ? yvvlcp(context, scope, kept) : yvsgmk(context, "");
        else if (yvvltp(given) == YVVL_LIST && yvvltp(kept) == YVVL_LIST && depth < 32)
            element = merged(context, scope, given, kept, depth + 1);
        else
            element = yvvlcp(context, scope, given);
        if (element)
            yvlsad(context, element, result);
        if (mine && !yvlsmt(context, mine))
            mine = yvlscd(context, mine);
    }
    return result ? yvvlml(context, result) : nullptr;
}

int32_t record_line(const char *file, const char *key, const std::string &value, const char *separator)
{
    if (!file || !key)
        return 5;
    return yvsdmy(key, value.c_str(), file, separator ? separator : kSeparator, 0);
}

}  // namespace

extern "C" {

yvvl yvrfpv(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, const char *text)
{
    if (!context || !text)
        return nullptr;
    return ValueReader(context, parser, scope, text).read();
}

int32_t yvrfgpr(yvmmctx *context, yvpsparser *parser, char *path)
{
    path[0] = '\0';
    yvinrecord *record = parser ? yvpsgi(context, parser) : nullptr;
    yvvl product = parser ? yvpsgr(context, parser) : nullptr;
    char composed[1100] = "";
    if (record && yvvltp(product) == YVVL_PRODUCT) {
        void *fields = product;
        void *base = record->alternate_product_home ? record->alternate_product_home : record->product_home;
        std::string directory = base ? yvsgrd(context, base) : "";
        const char *location = yvsgrd(context, yvpdgl(context, fields));
        if (location && *location)
            directory += (directory.empty() ? "" : "\\") + std::string(location);
        const char *name = yvsgrd(context, yvpdgf(context, fields));
        yvsdcm(composed, nullptr, directory.c_str(), name ? name : "", "rsp");
    } else if (parser) {
        yvflstream *stream = yvlxgf(context, yvpsgl(context, parser));
        const char *own = yvpsgrn(context, parser);
        yvsdcm(composed, yvflgb(stream), yvflgo(stream), *own ? own : yvflgn(stream), "rsp");
    }
    yvsdpt(composed);
    std::strncpy(path, composed, 259);
    path[259] = '\0';
    return 1;
}

int32_t yvrfcmk(const char *name, const char *key, char **out)
{
    std::string composite = std::string(name ? name : "") + "." + (key ? key : "");
    *out = static_cast<char *>(yvsdgm(uint32_t(composite.size() + 1)));
    if (!*out)
        return 0;
    std::memcpy(*out, composite.c_str(), composite.size() + 1);
    return 1;
}

yvvl yvrfgbv(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, const char *key, const char *file)
{
    int32_t exists = 0;
    if (!key || !file || yvsdex(file, &exists) != 0 || exists != 1)
        return nullptr;
    char value[1025] = {};
    if (yvsdtr(key, file, kSeparator, value, 1024, 0) != 0)
        return nullptr;
    const char *p = value;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!*p)
        return nullptr;
    yvvl answer = yvrfpv(context, parser, scope, p);
    enroll(context, scope, answer);
    return answer;
}

int32_t yvrfmrbl(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, int32_t *out)
{
    yvvl answer = nullptr;
    int32_t status = find_answer(context, parser, scope, key, &answer);
    if (status)
        return status == 95 ? 0 : status;
    if (yvvltp(answer) != YVVL_BOOLEAN)
        return 92;
    *out = yvvlgd(context, answer) ? 1 : 0;
    return 0;
}

int32_t yvrfmrsg(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, char **out)
{
    yvvl answer = nullptr;
    int32_t status = find_answer(context, parser, scope, key, &answer);
    if (status)
        return status == 95 ? 0 : status;
    if (is_default(context, answer))
        return 0;
    if (yvvltp(answer) != YVVL_STRING)
        return 92;
    const char *text = yvsgrd(context, answer);
    size_t length = std::strlen(text ? text : "");
    char *copy = static_cast<char *>(yvsdgm(uint32_t(length + 1)));
    if (!copy)
        return 5;
    std::memcpy(copy, text ? text : "", length + 1);
    *out = copy;
    return 0;
}

int32_t yvrfmrls(yvmmctx *context, yvpsparser *parser, yvnsspace *scope, void *key, yvvl *list)
{
    yvvl answer = nullptr;
    int32_t status = find_answer(context, parser, scope, key, &answer);
    if (status)
        return status == 95 ? 0 : status;
    if (yvvltp(answer) != YVVL_LIST)
        return 92;
    yvvl made = merged(context, scope, answer, *list, 0);
    if (!made)
        return 5;
    enroll(context, scope, made);
    *list = made;
    return 0;
}

int32_t yvrfrebl_RecordBoolean(yvmmctx *, yvpsparser *, const char *file, const char *key, int32_t value,
                               const char *separator)
{
    return record_line(file, key, value ? "TRUE" : "FALSE", separator);
}

int32_t yvrfretx_RecordTEXT(yvmmctx *, yvpsparser *, const char *file, const char *key, const char *text,
                            const char *separator)
{
    std::string value = text ? text : "";
    if (value.size() > 1024)
        value.resize(1024);
    return record_line(file, key, text_form(value), separator);
}

int32_t yvrfresg_RecordYVSG(yvmmctx *context, yvpsparser *parser, const char *file, const char *key, void *string,
                            const char *separator)
{
    const char *text = string ? yvsgrd(context, string) : nullptr;
    return yvrfretx_RecordTEXT(context, parser, file, key, text ? text : "", separator);
}

int32_t yvrfrels_RecordYVLS(yvmmctx *context, yvpsparser *, const char *file, const char *key, yvvl list,
                            const char *separator)
{
    return record_line(file, key, value_form(context, list, 0), separator);
}

yvvl yvrfhrde(yvmmctx *context, yvpsparser *parser, yvnsspace *space, int32_t status, yvflstream *stream,
              int32_t line, const char *)
{
    uint32_t message = status == 110 ? 4050 : status == 111 ? 4051 : status == 112 ? 4052 : status == 113 ? 4053 : 4054;
    return yvinms(context, parser, space, "RECORD_MODE_ERROR", stream, line, message);
}

}  // extern "C"
