// The command-line parser: joining an argument vector (caclmoc), parsing a line's tokens
// into keyword and positional values (caclpts), checking values against a descriptor
// (caclvch), reading a command file line by line with scan states carried across lines,
// and defaults (cacldfl). A value is written between apostrophes with its apostrophes
// doubled, and a word that is one quoted text loses its quotes and its doubling, so every
// value stays one value. The characters the join looks for are all single bytes, which no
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
#include <string_view>

namespace {

// A command-file line longer than this is refused rather than read into memory without end.
constexpr size_t kMaxCommandLine = 1 << 20;

bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool opener(char ch)
{
    return ch == '\'' || ch == '"' || ch == '(';
}

// A text that is already one quoted value: it opens and closes with the same quote and every
// quote of that kind inside it is doubled, so the parser takes it whole and undoubles it.
bool quoted_whole(std::string_view v)
{
    if (v.size() < 2 || (v[0] != '\'' && v[0] != '"') || v.back() != v[0])
        return false;
    const char q = v[0];
    for (size_t i = 1; i + 1 < v.size(); i++) {
        if (v[i] != q)
            continue;
        if (i + 2 >= v.size() || v[i + 1] != q)
            return false;
        i++;
    }
    return true;
}

// A word that needs no quotes: nothing in it can end it or start another word.
bool plain_word(std::string_view v)
{
    if (v.empty())
        return false;
    for (char ch : v)
        if (is_white(ch) || opener(ch) || ch == ')' || ch == ',' || ch == '=')
            return false;
    return true;
}

// Writes a value between apostrophes with every apostrophe doubled: the command texts' own
// quoting, which the parser's string literal undoes, so the value stays one value whatever
// bytes it holds.
void append_quoted(std::string &out, std::string_view v)
{
    out += '\'';
    for (char ch : v) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    out += '\'';
}

// One whole value of an argument. A value the user quoted already keeps its quotes, and a
// parenthesised list keeps its parentheses and commas with each item that needs it quoted on
// its own; everything else is quoted.
void append_value(std::string &out, std::string_view v)
{
    if (quoted_whole(v)) {
        out += v;
        return;
    }
    if (v.size() < 2 || v[0] != '(' || v.back() != ')') {
        append_quoted(out, v);
        return;
    }
    out += '(';
    const std::string_view inner = v.substr(1, v.size() - 2);
    size_t begin = 0;
    char quote = 0;
    for (size_t i = 0; i <= inner.size(); i++) {
        if (i < inner.size()) {
            if (quote) {
                if (inner[i] == quote)
                    quote = 0;
                continue;
            }
            if (inner[i] == '\'' || inner[i] == '"')
                quote = inner[i];
            if (inner[i] != ',')
                continue;
        }
        const std::string_view item = inner.substr(begin, i - begin);
        // An empty item stays empty, so that the parser still reports it as a syntax error.
        if (item.empty() || plain_word(item) || quoted_whole(item))
            out += item;
        else
            append_quoted(out, item);
        if (i < inner.size())
            out += ',';
        begin = i + 1;
    }
    out += ')';
}

// The end of a value of a command-file line that starts at pos. An opened value runs to its
// closer; inside quotes a doubled quote is part of the text, and a quote left open runs to the
// end of the line, where the parser carries it on to the next line. An unopened value stops
// before white space.
size_t split_value_end(std::string_view arg, size_t pos)
{
    if (pos >= arg.size())
        return pos;
    const char open = arg[pos];
    char quote = open == '(' ? 0 : open;
    if (open == '\'' || open == '"' || open == '(') {
        for (size_t i = pos + 1; i < arg.size(); i++) {
            if (!quote && (arg[i] == '\'' || arg[i] == '"')) {
                quote = arg[i];
            } else if (quote && arg[i] == quote) {
                if (i + 1 < arg.size() && arg[i + 1] == quote) {
                    i++;
                    continue;
                }
                if (open != '(')
                    return i + 1;
                quote = 0;
            } else if (!quote && arg[i] == ')') {
                return i + 1;
            }
        }
        return arg.size();
    }
    size_t i = pos;
    while (i < arg.size() && !is_white(arg[i]))
        i++;
    return i;
}

// Keywords and allowed values compare without case: both sides are folded whole, character
// by character in a multi-byte set.
std::string fold(ca_context *c, const char *text, size_t length)
{
    if (!c->langp || (c->langp->flags & ESV_LANG_SINGLE_BYTE)) {
        std::string out(text, length);
        esv_bytes_lower(out.data(), text, length, c->langp, &c->global);
        return out;
    }
    const std::string terminated(text, length);
    std::string out(length + 1, '\0');
    out.resize(esv_str_fold(out.data(), terminated.c_str(), c->langp, &c->global));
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
    void caclecreate(uint32_t code, ca_option *option)
    {
        if (error)
            return;
        error = static_cast<ca_parse_error *>(c->allocate(c, sizeof(ca_parse_error)));
        if (error)
            *error = {option, code, 1};
    }
    ca_option *option(int32_t i) { return reinterpret_cast<ca_option *>(descriptors->items[i]); }

    ca_option *caclgas(uint16_t mask, const char *name, size_t length)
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
    int caclact(bool eq, bool comma_paren)
    {
        word.clear();
        have_word = false;
        uint32_t end = 0;
        int reason = 0;
        int tokens = 0;
        uint32_t last_type = 0;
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
            tokens++;
            last_type = t->type;
            index++;
        }
        if (word.size() >= 2 && (word[0] == '\'' || word[0] == '"') && word.back() == word[0]) {
            // A word that is one quoted text is that text with its doubled quotes undoubled,
            // the escape the join writes for a quote inside a value.
            const char quote = word[0];
            word = word.substr(1, word.size() - 2);
            if (tokens == 1 && (last_type == CAKA_STRING || last_type == CAKA_QUOTED)) {
                std::string plain;
                for (size_t i = 0; i < word.size(); i++) {
                    plain += word[i];
                    if (word[i] == quote && i + 1 < word.size() && word[i + 1] == quote)
                        i++;
                }
                word = std::move(plain);
            }
        }
        if (reason)
            index++;
        return reason;
    }

    bool caclanv()
    {
        if (word == "?" || word == "-?") {
            caclecreate(CACL_ERR_HELP, nullptr);
            return false;
        }
        if (!pending && !(pending = calpcreate(c, 4, nullptr))) {
            caclecreate(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        auto *copy = static_cast<char *>(c->allocate(c, word.size() + 1));
        if (!copy || calpinsert(c, pending, -2, reinterpret_cast<uintptr_t>(copy))) {
            if (copy)
                c->free(c, copy);
            caclecreate(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        std::memcpy(copy, word.c_str(), word.size() + 1);
        word.clear();
        have_word = false;
        return true;
    }

    uint32_t caclvch(ca_option *o, ca_list *values)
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

    // The descriptor of the pending keyword; a keyword no descriptor names gets one of its own,
    // marked unknown, which the descriptor list keeps.
    ca_option *caclfas()
    {
        if (ca_option *o = caclgas(0, keyword.c_str(), keyword.size()))
            return o;
        auto *o = static_cast<ca_option *>(c->allocate(c, sizeof(ca_option)));
        char *name = static_cast<char *>(c->allocate(c, keyword.size() + 1));
        if (!o || !name || calpinsert(c, descriptors, -2, reinterpret_cast<uintptr_t>(o))) {
            if (o)
                c->free(c, o);
            if (name)
                c->free(c, name);
            caclecreate(CACL_ERR_NOMEM, nullptr);
            return nullptr;
        }
        std::memcpy(name, keyword.c_str(), keyword.size() + 1);
        o->name = name;
        o->flags = CACL_ADDED | CACL_UNKNOWN | CACL_MANY;
        return o;
    }

    bool caclpna()
    {
        ca_option *o = nullptr;
        if (keyword_pending) {
            positional = -1;
            o = caclfas();
            if (!o)
                return false;
            keyword_pending = false;
            keyword.clear();
            if ((o->flags & CACL_UNKNOWN) && !allow_unknown) {
                drop_pending();
                caclecreate(CACL_ERR_UNKNOWN, o);
                return false;
            }
        } else if (positional == -1) {
            drop_pending();
            caclecreate(CACL_ERR_POSITIONAL, nullptr);
            return false;
        } else if (positional < start_count) {
            o = option(positional++);
        } else {
            drop_pending();
            caclecreate(CACL_ERR_POSITIONS, nullptr);
            return false;
        }
        if (!pending && !(pending = calpcreate(c, 1, nullptr))) {
            caclecreate(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        uint32_t r = caclvch(o, pending);
        if (r == CACL_ERR_TWICE || r == CACL_ERR_MANY)
            drop_pending();
        pending = nullptr;
        if (r) {
            caclecreate(r, o);
            return false;
        }
        return true;
    }

    // A descriptor the line left without values takes its default, when it has one.
    bool cacldfa(ca_option *o)
    {
        if (o->values || !o->default_value)
            return true;
        size_t n = std::strlen(o->default_value);
        auto *copy = static_cast<char *>(c->allocate(c, n + 1));
        ca_list *values = copy ? calpcreate(c, 1, nullptr) : nullptr;
        if (!values || calpinsert(c, values, -2, reinterpret_cast<uintptr_t>(copy))) {
            if (copy)
                c->free(c, copy);
            if (values)
                calpdestroy(c, values);
            caclecreate(CACL_ERR_NOMEM, nullptr);
            return false;
        }
        std::memcpy(copy, o->default_value, n + 1);
        o->values = values;
        return true;
    }

    void cacldfl()
    {
        for (int32_t i = 0; i < descriptors->count; i++)
            if (!cacldfa(option(i)))
                return;
    }

    void caclpts(ca_token_stream *s, int final)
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
                } else if (caclact(true, false) == 1) {
                    keyword = word;
                    keyword_pending = true;
                    after_equals = token(index - 1)->offset + token(index - 1)->length;
                    state = 1;
                } else if (!caclanv() || !caclpna()) {
                    break;
                }
            } else if (state == 1) {
                if (t->type == 376) {
                    index++;
                    state = 2;
                    continue;
                }
                if (t->offset == after_equals)
                    caclact(false, false);
                else
                    word.clear();
                if (!caclanv() || !caclpna())
                    break;
                state = 0;
            } else {
                int reason = caclact(false, true);
                if (reason == 2 && !word.empty()) {
                    if (!caclanv())
                        break;
                    state = 3;
                } else if (reason == 4 && !word.empty()) {
                    if (!caclanv() || !caclpna())
                        break;
                    state = 0;
                } else {
                    caclecreate(CACL_ERR_SYNTAX, nullptr);
                }
            }
        }
        if (!error) {
            if (keyword_pending && !pending) {
                word.clear();
                caclanv();
            }
            if (!error && (keyword_pending || pending))
                caclpna();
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

namespace {

// The end of a quoted stretch of a command-file line that the quote q opened before pos: the
// position after its closer, or npos when the line ends inside it.
size_t quote_close(std::string_view arg, size_t pos, char q)
{
    for (size_t i = pos; i < arg.size(); i++) {
        if (arg[i] != q)
            continue;
        if (i + 1 < arg.size() && arg[i + 1] == q) {
            i++;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

// Joins one argument (a whole value, or with split a command-file line of several) onto out.
// open carries a quote that an earlier line left open (0 for none) and receives the one this
// line leaves open, so that a quoted value over several lines is copied as the user wrote it.
void join_argument(std::string &out, std::string_view arg, bool split, char *open)
{
    size_t pos = 0;
    if (split && *open) {
        const size_t end = quote_close(arg, 0, *open);
        out += arg.substr(0, end);
        if (end == std::string_view::npos)
            return;
        pos = end;
    }
    *open = 0;
    while (pos < arg.size()) {
        // A run of white space between the values of a command-file line is copied as it
        // stands.
        if (split && is_white(arg[pos])) {
            while (pos < arg.size() && is_white(arg[pos]))
                out += arg[pos++];
            continue;
        }
        // Without split the whole argument is one segment: [keyword=]value. A keyword is one
        // plain word; a text before "=" holding blanks, quotes or list characters is no
        // keyword, and the whole segment is then a positional value.
        size_t end = split ? split_value_end(arg, pos) : arg.size();
        const size_t equals = arg[pos] == '(' ? std::string_view::npos : arg.find('=', pos);
        if (equals != std::string_view::npos && (!split || !opener(arg[pos]))) {
            const std::string_view keyword = arg.substr(pos, equals - pos);
            if (plain_word(keyword) && (!split || equals < end)) {
                out += keyword;
                out += '=';
                pos = equals + 1;
                end = split ? split_value_end(arg, pos) : arg.size();
            } else if (split) {
                end = pos;
                while (end < arg.size() && !is_white(arg[end]))
                    end++;
            }
        }
        // A command-file line's opened value is the user's own quoting and stays as written;
        // the parser reads it by the same rule.
        const std::string_view value = arg.substr(pos, end - pos);
        if (split && !value.empty() && opener(value[0])) {
            out += value;
            if (value[0] != '(' && quote_close(value, 1, value[0]) == std::string_view::npos)
                *open = value[0];
        } else {
            append_value(out, value);
        }
        pos = end;
    }
}

}  // namespace

char *caclmoc(ca_context *context, int argc, const char *const *argv, int split)
{
    std::string out;
    for (int i = 1; i < argc; i++) {
        out += i > 1 ? "  " : " ";
        char open = 0;
        join_argument(out, argv[i], split != 0, &open);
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
        p.caclecreate(CACL_ERR_NOMEM, nullptr);
        return p.error;
    }
    p.start_count = descriptors->count;
    p.allow_unknown = allow_unknown != 0;
    ca_token_stream *s = analyze(context, line, specials, 0, &p);
    if (!s)
        p.caclecreate(CACL_ERR_NOMEM, nullptr);
    else
        p.caclpts(s, 0);
    cakpdestroy(context, s);

    ca_option *file_option = p.error ? nullptr : p.caclgas(CACL_COMMAND_FILE, nullptr, 0);
    if (file_option && file_option->values && file_option->values->count > 0) {
        scab_attributes open{SCAB_KIND_OPEN, 0, 0, 0};
        ca_buffered_file *file = scabcreate(context, reinterpret_cast<const char *>(file_option->values->items[0]), &open);
        if (!file) {
            p.caclecreate(CACL_ERR_FILE, file_option);
        } else {
            p.reset(-1);
            ca_token_stream *joined = nullptr;
            uint32_t state = 0;
            char buffer[1024];
            char open = 0;
            std::string whole;
            // A line arrives in pieces of the buffer's size; the pieces are put together, so
            // that no value is cut where a piece ends.
            while (!p.error) {
                whole.clear();
                bool read = false;
                while (scabsget(context, file, buffer, sizeof buffer) == 0) {
                    read = true;
                    whole += buffer;
                    if (!whole.empty() && whole.back() == '\n')
                        break;
                    if (whole.size() > kMaxCommandLine) {
                        p.caclecreate(CACL_ERR_SYNTAX, nullptr);
                        break;
                    }
                }
                if (!read || p.error)
                    break;
                const char *text = whole.c_str();
                std::string extended;
                if (quote_file_lines) {
                    const bool ended = whole.back() == '\n';
                    if (ended)
                        whole.pop_back();
                    // A line that goes on with a value a quote keeps open adds no blank to it.
                    extended = open ? "" : " ";
                    join_argument(extended, whole, true, &open);
                    // The line's end is a blank between values, and a line end inside a value
                    // that a quote keeps open over several lines.
                    extended += ended && open ? '\n' : ' ';
                    text = extended.c_str();
                }
                ca_token_stream *one = analyze(context, text, specials, state, &p);
                if (!one) {
                    p.caclecreate(CACL_ERR_NOMEM, nullptr);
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
                    p.caclecreate(CACL_ERR_NOMEM, nullptr);
            }
            if (joined && !p.error) {
                cakemerge(context, joined);
                p.caclpts(joined, 1);
            }
            cakpdestroy(context, joined);
            scabdestroy(context, file);
        }
    }
    if (!p.error)
        p.cacldfl();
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
    // As the parse finds a keyword's descriptor: only a name of the same length is folded.
    const size_t length = std::strlen(name);
    std::string wanted = fold(context, name, length);
    for (int32_t i = 0; i < descriptors->count; i++) {
        auto *o = reinterpret_cast<ca_option *>(descriptors->items[i]);
        if (o->name && std::strlen(o->name) == length && fold(context, o->name, length) == wanted)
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
