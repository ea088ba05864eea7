// The command-line parser: joining an argument vector (caclmoc), parsing a line's tokens
// into keyword and positional values (caclpts), checking values against a descriptor
// (caclvch), reading a command file line by line with scan states carried across lines,
// and defaults (cacldfl). The characters the join looks for are all single bytes, which no
// byte of a longer UTF-8 character equals, so it walks bytes in every set; lines are read
// through the scanner, which keeps multi-byte characters whole.
#include "ca_cmdline.h"
#include "ca_sqltok.h"
#include "liz.h"
#include "sosd/sca_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool opener(char ch)
{
    return ch == '\'' || ch == '"' || ch == '(';
}

// Copies a value starting at arg[pos]; with an opener the closer ends it when splitting.
size_t copy_value(std::string &out, const char *arg, size_t pos, size_t len, char open, bool split)
{
    char close = open == '(' ? ')' : open;
    while (pos < len) {
        char ch = arg[pos];
        if (split && !open && is_white(ch))
            break;
        out += ch;
        pos++;
        if (split && open && ch == close)
            break;
    }
    return pos;
}

// Keywords and allowed values compare without case. In a multi-byte set each character is
// lower-cased whole, since the byte tables know only the single-byte letters there.
std::string fold(ca_context *c, const char *text, size_t length)
{
    if (!c->langp || (c->langp->flags & ESV_LANG_SINGLE_BYTE)) {
        std::string out(text, length);
        esv_bytes_lower(out.data(), text, length, c->langp, &c->global);
        return out;
    }
    std::string out(length * 4 + 8, '\0');
    uint32_t n = 0;
    if (liz2cc(c->langp, out.data(), static_cast<uint32_t>(out.size()), text, static_cast<uint32_t>(length),
               LIZ_CASE_LOWER, &n, &c->global) != 0)
        return std::string(text, length);
    out.resize(n);
    return out;
}

struct Parse {
    ca_context *c = nullptr;
    ca_list *descriptors = nullptr;
    int32_t start_count = 0;
    int32_t positional = 0;
    ca_parse_error *error = nullptr;
    bool allow_unknown = false;
    ca_token_stream *stream = nullptr;
    int32_t index = 0;
    bool keyword_pending = false;
    std::string keyword;
    bool have_word = false;
    std::string word;
    ca_list *pending = nullptr;

    void reset(int32_t position)
    {
        positional = position;
        keyword_pending = false;
        keyword.clear();
        drop_pending();
    }
    void drop_pending()
    {
        if (!pending)
            return;
        for (int32_t i = 0; i < pending->count; i++)
            c->free(c, reinterpret_cast<void *>(pending->items[i]));
        calpdestroy(c, pending);
        pending = nullptr;
    }
    void fail(uint32_t code, ca_option *option)
    {
        if (error)
            return;
        error = static_cast<ca_parse_error *>(c->allocate(c, sizeof(ca_parse_error)));
        if (error)
            *error = {option, code, 1};
    }
    ca_option *option(int32_t i) { return reinterpret_cast<ca_option *>(descriptors->items[i]); }

    ca_option *find(uint16_t mask, const char *name, size_t length)
    {
        std::string folded = name ? fold(c, name, length) : std::string();
        for (int32_t i = 0; i < descriptors->count; i++) {
            ca_option *o = option(i);
            if (o->flags & mask)
                return o;
            if (name && o->name && std::strlen(o->name) == length && fold(c, o->name, length) == folded)
                return o;
        }
        return nullptr;
    }

    ca_token *token(int32_t i) { return reinterpret_cast<ca_token *>(stream->tokens->items[i]); }
    int32_t count() { return cakosgnumtokens(c, stream); }

    // Collects adjacent tokens into the current word; returns the stop reason.
    int collect(bool eq, bool comma_paren)
    {
        word.clear();
        have_word = false;
        uint32_t end = 0;
        int reason = 0;
        while (index < count()) {
            ca_token *t = token(index);
            if ((eq && t->type == 384) || (comma_paren && (t->type == 375 || t->type == 377))) {
                reason = t->type == 384 ? 1 : t->type == 375 ? 2 : 4;
                break;
            }
            if (have_word && t->offset != end)
                break;
            word.append(stream->text + t->offset, t->length);
            end = t->offset + t->length;
            have_word = true;
            index++;
        }
        if (word.size() >= 2 && (word[0] == '\'' || word[0] == '"') && word.back() == word[0])
            word = word.substr(1, word.size() - 2);
        if (reason)
            index++;
        return reason;
    }

    bool add_value()
    {
        if (word == "?" || word == "-?") {
            fail(CACL_ERR_HELP, nullptr);
            return false;
        }
        if (!pending && !(pending = calpcreate(c, 4, nullptr))) {
            fail(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        auto *copy = static_cast<char *>(c->allocate(c, word.size() + 1));
        if (!copy || calpinsert(c, pending, -2, reinterpret_cast<uintptr_t>(copy))) {
            if (copy)
                c->free(c, copy);
            fail(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        std::memcpy(copy, word.c_str(), word.size() + 1);
        word.clear();
        have_word = false;
        return true;
    }

    uint32_t check(ca_option *o, ca_list *values)
    {
        if (o->values)
            return CACL_ERR_TWICE;
        if (values->count > 1 && !(o->flags & CACL_MANY))
            return CACL_ERR_MANY;
        uint32_t result = 0;
        for (int32_t i = 0; i < values->count && !result; i++) {
            const char *v = reinterpret_cast<const char *>(values->items[i]);
            size_t n = std::strlen(v);
            if (o->flags & CACL_ALLOWED) {
                bool ok = false;
                for (int32_t k = 0; o->allowed && k < o->allowed->count && !ok; k++) {
                    const char *a = reinterpret_cast<const char *>(o->allowed->items[k]);
                    if (std::strlen(a) != n)
                        continue;
                    ok = (o->flags & CACL_NOCASE) ? fold(c, a, n) == fold(c, v, n) : std::memcmp(a, v, n) == 0;
                }
                if (!ok)
                    result = CACL_ERR_VALUE;
            }
            if (!result && n && (o->flags & CACL_NUMERIC)) {
                char *end = nullptr;
                errno = 0;
                long number = std::strtol(v, &end, 10);
                if (*end || errno)
                    result = CACL_ERR_VALUE;
                else if ((o->flags & CACL_RANGE) && (number < o->minimum || number > o->maximum))
                    result = CACL_ERR_VALUE;
            }
        }
        o->values = values;  // attached, also when a value failed its check
        return result;
    }

    bool assign()
    {
        ca_option *o = nullptr;
        if (keyword_pending) {
            positional = -1;
            o = find(0, keyword.c_str(), keyword.size());
            if (!o) {
                o = static_cast<ca_option *>(c->allocate(c, sizeof(ca_option)));
                char *name = static_cast<char *>(c->allocate(c, keyword.size() + 1));
                if (!o || !name || calpinsert(c, descriptors, -2, reinterpret_cast<uintptr_t>(o))) {
                    if (o)
                        c->free(c, o);
                    if (name)
                        c->free(c, name);
                    fail(CACL_ERR_NOMEM, nullptr);
                    return false;
                }
                std::memcpy(name, keyword.c_str(), keyword.size() + 1);
                o->name = name;
                o->flags = CACL_ADDED | CACL_UNKNOWN | CACL_MANY;
            }
            keyword_pending = false;
            keyword.clear();
            if ((o->flags & CACL_UNKNOWN) && !allow_unknown) {
                drop_pending();
                fail(CACL_ERR_UNKNOWN, o);
                return false;
            }
        } else if (positional == -1) {
            drop_pending();
            fail(CACL_ERR_POSITIONAL, nullptr);
            return false;
        } else if (positional < start_count) {
            o = option(positional++);
        } else {
            drop_pending();
            fail(CACL_ERR_POSITIONS, nullptr);
            return false;
        }
        if (!pending && !(pending = calpcreate(c, 1, nullptr))) {
            fail(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        uint32_t r = check(o, pending);
        if (r == CACL_ERR_TWICE || r == CACL_ERR_MANY)
            drop_pending();
        pending = nullptr;
        if (r) {
            fail(r, o);
            return false;
        }
        return true;
    }

    void run(ca_token_stream *s, int final)
    {
        stream = s;
        index = 0;
        int state = 0;
        uint32_t after_equals = 0;
        while (!error && index < count()) {
            ca_token *t = token(index);
            if (state == 0) {
                if (t->type == 376) {
                    index++;
                    state = 2;
                } else if (collect(true, false) == 1) {
                    keyword = word;
                    keyword_pending = true;
                    after_equals = token(index - 1)->offset + token(index - 1)->length;
                    state = 1;
                } else if (!add_value() || !assign()) {
                    break;
                }
            } else if (state == 1) {
                if (t->type == 376) {
                    index++;
                    state = 2;
                    continue;
                }
                if (t->offset == after_equals)
                    collect(false, false);
                else
                    word.clear();
                if (!add_value() || !assign())
                    break;
                state = 0;
            } else {
                int reason = collect(false, true);
                if (reason == 2 && !word.empty()) {
                    if (!add_value())
                        break;
                    state = 3;
                } else if (reason == 4 && !word.empty()) {
                    if (!add_value() || !assign())
                        break;
                    state = 0;
                } else {
                    fail(CACL_ERR_SYNTAX, nullptr);
                }
            }
        }
        if (!error) {
            if (keyword_pending && !pending) {
                word.clear();
                add_value();
            }
            if (!error && (keyword_pending || pending))
                assign();
        }
        if (error && final)
            error->where = 2;
        drop_pending();
    }
};

uint8_t caclcbf(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *cell)
{
    if (code == 0)
        *cell = CAKA_IDENTIFIER;
    return 1;
}

ca_token_stream *analyze(ca_context *c, const char *line, ca_list *specials, uint32_t state, Parse *parse)
{
    caka_request r{};
    r.mask = 0xFE;
    r.text = line;
    r.weight = 0;
    r.mode = 1;
    r.callback = caclcbf;
    r.cbarg = reinterpret_cast<uintptr_t>(parse);
    r.state = state;
    r.tokens = specials;
    return cakacreate(c, &r);
}

}  // namespace

char *caclmoc(ca_context *context, int argc, const char *const *argv, int split)
{
    std::string out;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        size_t len = std::strlen(arg), pos = 0;
        out += i > 1 ? "  " : " ";
        while (pos < len) {
            if (arg[pos] != '(') {
                size_t k = pos;
                char quote = 0;
                for (; k < len; k++) {
                    if (quote) {
                        if (arg[k] == quote)
                            quote = 0;
                    } else if (arg[k] == '\'' || arg[k] == '"') {
                        quote = arg[k];
                    } else if (arg[k] == '=') {
                        break;
                    }
                }
                if (k < len) {
                    out.append(arg + pos, k - pos + 1);
                    pos = k + 1;
                    char open = pos < len && opener(arg[pos]) ? arg[pos] : 0;
                    out += open ? open : '\'';
                    if (open)
                        pos++;
                    pos = copy_value(out, arg, pos, len, open, split);
                    if (!open)
                        out += '\'';
                    continue;
                }
            }
            // A run of white space is copied as it stands; taking every character that ends
            // an unopened split value here keeps each segment moving forward.
            if (is_white(arg[pos])) {
                while (pos < len && is_white(arg[pos]))
                    out += arg[pos++];
                continue;
            }
            char open = opener(arg[pos]) ? arg[pos] : 0;
            out += open ? open : '\'';
            if (open)
                pos++;
            pos = copy_value(out, arg, pos, len, open, split);
            if (!open)
                out += '\'';
        }
    }
    auto *line = static_cast<char *>(context->allocate(context, out.size() + 1));
    if (line)
        std::memcpy(line, out.c_str(), out.size() + 1);
    return line;
}

char *caclmo(ca_context *context, int argc, const char *const *argv)
{
    return caclmoc(context, argc, argv, 0);
}

ca_parse_error *caclpsq(ca_context *context, const char *line, ca_list *descriptors, int allow_unknown,
                        int quote_file_lines)
{
    static const char backslash[] = "\\";
    caka_xtoken special{backslash, 1, 413};
    ca_list *specials = calpcreate(context, 1, nullptr);
    Parse p;
    p.c = context;
    p.descriptors = descriptors;
    if (!specials || calpinsert(context, specials, -2, reinterpret_cast<uintptr_t>(&special))) {
        if (specials)
            calpdestroy(context, specials);
        p.fail(CACL_ERR_NOMEM, nullptr);
        return p.error;
    }
    p.start_count = descriptors->count;
    p.allow_unknown = allow_unknown != 0;
    ca_token_stream *s = analyze(context, line, specials, 0, &p);
    if (!s)
        p.fail(CACL_ERR_NOMEM, nullptr);
    else
        p.run(s, 0);
    cakpdestroy(context, s);

    ca_option *file_option = p.error ? nullptr : p.find(CACL_COMMAND_FILE, nullptr, 0);
    if (file_option && file_option->values && file_option->values->count > 0) {
        scab_attributes open{SCAB_KIND_OPEN, 0, 0, 0};
        ca_buffered_file *file = scabcreate(context, reinterpret_cast<const char *>(file_option->values->items[0]), &open);
        if (!file) {
            p.fail(CACL_ERR_FILE, file_option);
        } else {
            p.reset(-1);
            ca_token_stream *joined = nullptr;
            uint32_t state = 0;
            char buffer[1024];
            while (!p.error && scabsget(context, file, buffer, sizeof buffer) == 0) {
                char *text = buffer;
                char *quoted = nullptr;
                std::string extended;
                if (quote_file_lines) {
                    if (char *nl = std::strchr(buffer, '\n'))
                        *nl = 0;
                    const char *argv[] = {"", buffer};
                    quoted = caclmoc(context, 2, argv, 1);
                    if (!quoted) {
                        p.fail(CACL_ERR_NOMEM, nullptr);
                        break;
                    }
                    extended = std::string(quoted) + " ";
                    context->free(context, quoted);
                    text = extended.data();
                }
                ca_token_stream *one = analyze(context, text, specials, state, &p);
                if (!one) {
                    p.fail(CACL_ERR_NOMEM, nullptr);
                    break;
                }
                state = cakosgstate(context, one);
                if (state > 5)
                    state = 0;
                if (!joined) {
                    joined = one;
                    continue;
                }
                ca_token_stream *both = cakeconcat(context, joined, one, 0);
                cakpdestroy(context, joined);
                cakpdestroy(context, one);
                joined = both;
                if (!joined)
                    p.fail(CACL_ERR_NOMEM, nullptr);
            }
            if (joined && !p.error) {
                cakemerge(context, joined);
                p.run(joined, 1);
            }
            cakpdestroy(context, joined);
            scabdestroy(context, file);
        }
    }
    for (int32_t i = 0; !p.error && i < descriptors->count; i++) {
        ca_option *o = p.option(i);
        if (o->values || !o->default_value)
            continue;
        size_t n = std::strlen(o->default_value);
        auto *copy = static_cast<char *>(context->allocate(context, n + 1));
        ca_list *values = copy ? calpcreate(context, 1, nullptr) : nullptr;
        if (!values || calpinsert(context, values, -2, reinterpret_cast<uintptr_t>(copy))) {
            if (copy)
                context->free(context, copy);
            if (values)
                calpdestroy(context, values);
            p.fail(CACL_ERR_NOMEM, nullptr);
            break;
        }
        std::memcpy(copy, o->default_value, n + 1);
        o->values = values;
    }
    calpdestroy(context, specials);
    return p.error;
}

ca_parse_error *caclps(ca_context *context, const char *line, ca_list *descriptors, int allow_unknown)
{
    return caclpsq(context, line, descriptors, allow_unknown, 0);
}

ca_parse_error *caclpa(ca_context *context, int argc, const char *const *argv, ca_list *descriptors,
                       int allow_unknown)
{
    char *line = caclmo(context, argc, argv);
    if (!line)
        return nullptr;
    ca_parse_error *error = caclps(context, line, descriptors, allow_unknown);
    context->free(context, line);
    return error;
}

ca_list *caclgv(ca_context *context, ca_list *descriptors, const char *name)
{
    std::string wanted = fold(context, name, std::strlen(name));
    for (int32_t i = 0; i < descriptors->count; i++) {
        auto *o = reinterpret_cast<ca_option *>(descriptors->items[i]);
        if (o->name && fold(context, o->name, std::strlen(o->name)) == wanted)
            return o->values;
    }
    return nullptr;
}

uint32_t cacledestroy(ca_context *context, ca_parse_error *error)
{
    if (error)
        context->free(context, error);
    return 0;
}
