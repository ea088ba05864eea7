// The commands that steer the interpreter itself: help on the commands, include of command
// files, the log of what was typed and shown, and quit, which ends the session's input.
#include "dei.h"
#include "model_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

enum : uint32_t {
    HELP_UNKNOWN = 0x19047201u,
    HELP_DETAILS = 0x19047202u,
    HELP_LIST_HEAD = 0x19047205u,
    HELP_LIST_TAIL = 0x19047206u,
    INCLUDE_NO_FILE = 0x19048681u,
    INCLUDE_RUNNING = 0x19048682u,
    INCLUDE_UNFINISHED = 0x19048682u,
    INCLUDE_COMPILED = 0x19048683u,
    LOG_NOTHING = 0x1904B301u,
    LOG_OPENED = 0x1904B302u,
    LOG_NOT_OPENED = 0x1904B302u,
    LOG_NO_NAME = 0x1904B303u,
    LOG_CLOSED = 0x1904B303u,
    QUIT_QUESTION = 0x19050A01u,
};

constexpr int kLineWidth = 80;

// The parameters of the line, consumed from a copy; freed with the copy list only.
struct consumed {
    ca_context *c;
    ca_list *list;
    consumed(ca_context *context, dei_arglist *args) : c(context), list(deiptcopyargs(context, args)) {}
    ~consumed()
    {
        if (list)
            calpdestroy(c, list);
    }
    dei_kwparam *take(dep_session *s, uint32_t n)
    {
        dei_kwparam *p = nullptr;
        deikpfnd(c, s, list, dei_kw(n), &p, 1);
        return p;
    }
};

uint32_t show(ca_context *c, dei_instance *in, uint32_t code, std::vector<const char *> texts = {})
{
    return deiinmessage(c, in, dep_message_line(c, deiinqrocx(in), code, texts).c_str());
}

// The command's word with as many leading characters in upper case as select it.
std::string dechecaseword(ca_context *c, dep_session *s, dei_descriptor *d)
{
    deicd_request r{};
    r.mask = 0x1 | 0x800;
    if (deicdget(c, s, d, &r) || !r.word_text)
        return {};
    std::string word = r.word_text;
    dep_free(c, r.word_text);
    for (int32_t i = 0; i < r.abbreviation_length && static_cast<size_t>(i) < word.size(); ++i)
        if (static_cast<unsigned char>(word[i]) < 0x80)
            word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
    return word;
}

std::string help_text(ca_context *c, dep_session *s, uint32_t code)
{
    char *text = nullptr;
    uint32_t n = 0;
    if (depstfind(c, s, 1, code, &text, &n)) {
        caxerpop(c);
        return {};
    }
    std::string out = text;
    dep_free(c, text);
    return out;
}

// The command words in columns as wide as the longest word and two blanks, no line longer
// than 80 characters.
uint32_t dechelist(ca_context *c, dei_instance *in, ca_list *table)
{
    dep_session *s = deiinqrocx(in);
    if (show(c, in, HELP_LIST_HEAD))
        return 1;
    size_t widest = 0;
    for (int32_t i = 0; i < calpnitems(c, table); ++i)
        widest = std::max(widest, dechecaseword(c, s, reinterpret_cast<dei_descriptor *>(calpitem(c, table, i))).size());
    const size_t column = widest + 2;
    std::string text, line;
    for (int32_t i = 0; i < calpnitems(c, table); ++i) {
        std::string word = dechecaseword(c, s, reinterpret_cast<dei_descriptor *>(calpitem(c, table, i)));
        if (!line.empty() && line.size() + column > kLineWidth) {
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + "\n";
            line.clear();
        }
        word.resize(column, ' ');
        line += word;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (deiinmessage(c, in, text.c_str()))
        return 1;
    return show(c, in, HELP_LIST_TAIL) ? 1 : 0;
}

} // namespace

uint32_t decheexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    deiin_request r{};
    r.mask = 0x8;
    deiinget(c, in, &r);
    consumed k(c, args);
    if (!k.list)
        return 1;
    dei_kwparam *which = k.take(s, 83);
    if (!which) {
        if (dechelist(c, in, r.table))
            return 1;
        return deikpextra(c, s, k.list);
    }
    const bool details = k.take(s, 84) != nullptr;
    dep_symbol_name *name = dei_first_name(c, which);
    char *leaf = name ? deisngname(c, 0x84, name) : nullptr;
    if (!leaf) {
        caxer1push(c, HELP_UNKNOWN, "");
        return 1;
    }
    dei_descriptor *d = deictfind(c, s, r.table, leaf);
    if (!d) {
        caxer1push(c, HELP_UNKNOWN, leaf);
        dep_free(c, leaf);
        return 1;
    }
    dep_free(c, leaf);
    if (deiinmessage(c, in, (dechecaseword(c, s, d) + ":").c_str()) ||
        deiinmessage(c, in, help_text(c, s, d->help).c_str()))
        return 1;
    if (details && (show(c, in, HELP_DETAILS) || deiinmessage(c, in, help_text(c, s, d->detailed_help).c_str())))
        return 1;
    return deikpextra(c, s, k.list);
}

uint32_t decinexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    consumed k(c, args);
    if (!k.list)
        return 1;
    deiin_request was{};
    was.mask = 0x1000 | 0x40000;
    deiinget(c, in, &was);
    const bool echo = k.take(s, 16) && !was.echo;
    const bool quiet = k.take(s, 71) && !was.quiet;
    const bool yes = k.take(s, 76) != nullptr;
    deiin_request set{};
    set.mask = (echo ? 0x1000u : 0u) | (quiet ? 0x40000u : 0u);
    set.echo = set.quiet = 1;
    deiinset(c, in, &set);
    if (yes)
        depsusuppress(s, 0, DEPSU_ANY_CODE);
    uint32_t result = 0;
    dei_kwparam *files = k.take(s, 17);
    if (!files) {
        caxer0push(c, INCLUDE_NO_FILE);
        result = 1;
    }
    for (int32_t i = 0; files && i < dei_count(c, files->values) && result != 3; ++i) {
        auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, files->values, i));
        auto *name = v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
        char *text = name && name->count ? deisngname(c, 0x10, name) : nullptr;
        if (!text) {
            caxer0push(c, INCLUDE_NO_FILE);
            result = 1;
            break;
        }
        const size_t n = std::strlen(text);
        const bool compiled = n > 4 && (strcasecmp(text + n - 4, ".qrx") == 0 || strcasecmp(text + n - 4, ".qrl") == 0);
        if (compiled) {
            caxer1push(c, INCLUDE_COMPILED, text);
            dep_free(c, text);
            result = 1;
            break;
        }
        show(c, in, INCLUDE_RUNNING, {text});
        result = deiinfinterpret(c, in, text);
        dep_free(c, text);
        if (result == 2) {
            caxer0push(c, INCLUDE_UNFINISHED);
            result = 1;
            break;
        }
    }
    if (result != 1 && deikpextra(c, s, k.list))
        result = 1;
    set.echo = set.quiet = 0;
    deiinset(c, in, &set);
    if (yes)
        depsuunsuppress(s, 0, DEPSU_ANY_CODE);
    return result;
}

uint32_t declgexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    consumed k(c, args);
    if (!k.list)
        return 1;
    dei_kwparam *file = k.take(s, 17);
    const bool append = k.take(s, 72) != nullptr;
    const bool off = k.take(s, 62) != nullptr;
    k.take(s, 61);
    dei_kwparam *close = k.take(s, 32);
    deiin_request r{};
    r.mask = 0x80000 | 0x100000;
    if (file) {
        dep_symbol_name *name = dei_first_name(c, file);
        char *text = name && name->count ? deisngname(c, 0x10, name) : nullptr;
        if (!text) {
            caxer0push(c, LOG_NO_NAME);
            return 1;
        }
        std::string path = text;
        dep_free(c, text);
        if (!scabtspecified(c, path.c_str()))
            path += ".log";
        scab_attributes a{};
        a.kind = static_cast<uint32_t>(SCAB_KIND_OPEN) | (append ? static_cast<uint32_t>(SCAB_KIND_POSITION) : 0u);
        a.mode = static_cast<uint32_t>(SCAB_MODE_CREATE | SCAB_MODE_WRITE) | (append ? 0u : static_cast<uint32_t>(SCAB_MODE_TRUNCATE));
        a.position = append ? -1 : 0;
        ca_buffered_file *log = scabcreate(c, path.c_str(), &a);
        if (!log) {
            caxerpop(c);
            caxer1push(c, LOG_NOT_OPENED, path.c_str());
            return 1;
        }
        r.log = log;
        r.logging = off ? 0 : 1;
        deiinset(c, in, &r);
        if (show(c, in, LOG_OPENED, {path.c_str()}))
            return 1;
        return deikpextra(c, s, k.list);
    }
    if (close) {
        r.log = nullptr;
        r.logging = 0;
        deiinset(c, in, &r);
        if (show(c, in, LOG_CLOSED))
            return 1;
        return deikpextra(c, s, k.list);
    }
    caxer0push(c, LOG_NOTHING);
    return 1;
}

uint32_t decquexecute(ca_context *c, dei_descriptor *, dei_instance *in, dei_arglist *args)
{
    dep_session *s = deiinqrocx(in);
    consumed k(c, args);
    if (!k.list)
        return 1;
    const bool asked = k.take(s, 76) == nullptr;
    if (!asked) {
        depsusuppress(s, 0, DEPSU_ANY_CODE);
    } else {
        int32_t answer = 0;
        if (depcxconfirm(c, s, QUIT_QUESTION, 0, nullptr, &answer))
            return 1;
        if (!answer)
            return 0;
    }
    if (depcxclibs(c, s))
        return 1;
    if (asked)
        depsusuppress(s, 0, DEPSU_ANY_CODE);
    return 3;
}
