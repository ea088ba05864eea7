// Command descriptors and the command table of an interpreter instance: each command's word,
// keywords, help and routines, the shortest abbreviation of every word, the matching of a
// typed word and the default parse of a command line into keyword parameters.
#include "dei.h"
#include "model_internal.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

enum : uint32_t {
    NO_PARSER = 0x19102181u,
    NO_EXECUTE = 0x19102182u,
    NOT_KEYWORD = 0x19102183u,
    DISABLED = 0x19102184u,
};

constexpr size_t kWordMax = 40;

// The command word in lower case, read once from the message texts.
const char *word_of(ca_context *c, dep_session *session, dei_descriptor *d)
{
    if (!d->word_text) {
        char *text = nullptr;
        uint32_t n = 0;
        if (depstfind(c, session, 0, d->word, &text, &n))
            return nullptr;
        for (char *p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x80)
                *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        d->word_text = text;
    }
    return d->word_text;
}

std::string bounded_word(ca_context *c, dep_session *session, dei_descriptor *d)
{
    const char *w = word_of(c, session, d);
    return w ? std::string(w).substr(0, kWordMax) : std::string();
}

// Copies a text out under the counted-text rule: bounded into the caller's buffer, or a new copy.
uint32_t copy_out(ca_context *c, const char *text, char **buffer, uint32_t *length, bool bounded)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (bounded) {
        const uint32_t m = n < *length ? n : *length;
        std::memcpy(*buffer, text, m);
        (*buffer)[m] = '\0';
        *length = m;
        return 0;
    }
    *length = n;
    return (*buffer = dep_strdup(c, text)) ? 0 : caxercode(c);
}


constexpr dei_kwparse_fn N = deikpnoarg, I = deikpinteger, L = deikplintegers, S = deikpsnames, Q = deikpquarro;

bool stand_alone(dep_session *session) { return (dep_cx(session)->flags & DEPCX_HOST_LOOKUP) != 0; }

template <size_t K>
dei_descriptor *make(ca_context *c, dep_session *s, uint32_t word, const dei_keyword_row (&k)[K],
                     dei_execute_fn execute)
{
    return dei_make_descriptor(c, s, word, 0x274, k, K, execute);
}

} // namespace

// ---- Descriptors

dei_descriptor *deicdcreate(ca_context *c, dep_session *, deicd_request *r)
{
    auto *d = static_cast<dei_descriptor *>(dep_alloc(c, sizeof(dei_descriptor)));
    if (!d)
        return nullptr;
    const uint32_t m = r->mask;
    d->word = r->word;
    d->parse = deicddparse;
    if (m & 0x8)
        d->exact = r->exact;
    if (m & 0x10)
        d->keywords = r->keywords;
    if (m & 0x20)
        d->help = r->help;
    if (m & 0x40)
        d->detailed_help = r->detailed_help;
    if (m & 0x100)
        d->parse = r->parse;
    if (m & 0x200)
        d->execute = r->execute;
    if (m & 0x1000)
        d->interceptor = r->interceptor;
    if (m & 0x2000)
        d->interceptor_data = r->interceptor_data;
    if ((m & 0x4000) && r->disabled) {
        d->disabled = (m & 0x8000) ? dep_strdup(c, r->disabled, r->disabled_length) : dep_strdup(c, r->disabled);
        if (!d->disabled) {
            d->keywords = nullptr;
            deicddestroy(c, d);
            return nullptr;
        }
    }
    return d;
}

uint32_t deicdget(ca_context *c, dep_session *session, dei_descriptor *d, deicd_request *r)
{
    const uint32_t m = r->mask;
    if (m & (0x1 | 0x2)) {
        const char *w = word_of(c, session, d);
        if (!w)
            return caxercode(c);
        if (m & 0x1) {
            if (copy_out(c, w, &r->word_text, &r->word_length, (m & 0x2) != 0))
                return caxercode(c);
        } else {
            r->word_length = static_cast<uint32_t>(std::strlen(w));
        }
    }
    if (m & 0x4)
        r->word = d->word;
    if (m & 0x8)
        r->exact = d->exact;
    if (m & 0x10)
        r->keywords = d->keywords;
    if (m & 0x20)
        r->help = d->help;
    if (m & 0x40)
        r->detailed_help = d->detailed_help;
    if (m & 0x100)
        r->parse = d->parse;
    if (m & 0x200)
        r->execute = d->execute;
    if (m & 0x1000)
        r->interceptor = d->interceptor;
    if (m & 0x2000)
        r->interceptor_data = d->interceptor_data;
    if (m & 0x400)
        r->abbreviation = d->abbreviation;
    if (m & 0x800)
        r->abbreviation_length = d->abbreviation_length;
    if (m & 0x4000) {
        if (!d->disabled)
            r->disabled_length = 0;
        else if (copy_out(c, d->disabled, &r->disabled, &r->disabled_length, (m & 0x8000) != 0))
            return caxercode(c);
    }
    return 0;
}

uint32_t deicdset(ca_context *c, dei_descriptor *d, deicd_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x10) {
        deiktdestroy(c, d->keywords);
        d->keywords = r->keywords;
    }
    if (m & 0x100)
        d->parse = r->parse;
    if (m & 0x200)
        d->execute = r->execute;
    if (m & 0x1000)
        d->interceptor = r->interceptor;
    if (m & 0x2000)
        d->interceptor_data = r->interceptor_data;
    if (m & 0x400) {
        dep_free(c, d->abbreviation);
        d->abbreviation = r->abbreviation;
    }
    if (m & 0x800)
        d->abbreviation_length = r->abbreviation_length;
    if (m & 0x4000) {
        char *text = nullptr;
        if (r->disabled && !(text = (m & 0x8000) ? dep_strdup(c, r->disabled, r->disabled_length)
                                                 : dep_strdup(c, r->disabled)))
            return caxercode(c);
        dep_free(c, d->disabled);
        d->disabled = text;
    }
    return 0;
}

void deicddestroy(ca_context *c, dei_descriptor *d)
{
    if (!d)
        return;
    dep_free(c, d->word_text);
    deiktdestroy(c, d->keywords);
    dep_free(c, d->abbreviation);
    dep_free(c, d->disabled);
    dep_free(c, d);
}

dei_descriptor *dei_make_descriptor(ca_context *c, dep_session *s, uint32_t word, uint32_t mask,
                                    const dei_keyword_row *keywords, size_t count, dei_execute_fn execute,
                                    dei_parse_fn parse)
{
    ca_list *table = nullptr;
    if (mask & 0x10) {
        if (!(table = calpcreate(c, 0, nullptr)))
            return nullptr;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t failed = keywords[i].parse ? deiktid(s, table, dei_kw(keywords[i].n), keywords[i].parse) : [&] {
                deikw_request r{};
                r.mask = 0x1;
                r.keyword = dei_kw(keywords[i].n);
                return deiktadd(c, s, table, &r);
            }();
            if (failed) {
                deiktdestroy(c, table);
                return nullptr;
            }
        }
    }
    deicd_request r{};
    r.mask = mask;
    r.word = word;
    r.keywords = table;
    r.help = word;
    r.detailed_help = word + 1;
    r.parse = parse;
    r.execute = execute;
    dei_descriptor *d = deicdcreate(c, s, &r);
    if (!d)
        deiktdestroy(c, table);
    return d;
}

uint32_t deicdparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *k, dei_arglist **args)
{
    *args = nullptr;
    if (d->disabled) {
        const char *w = word_of(c, deiinqrocx(in), d);
        caxer2push(c, DISABLED, w ? w : "", d->disabled);
        return 1;
    }
    deiprdot(c, in, k);
    if (!d->parse) {
        caxer0push(c, NO_PARSER);
        return 1;
    }
    return d->parse(c, d, in, k, args);
}

uint32_t deicddparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *k, dei_arglist **args)
{
    *args = nullptr;
    deiprdot(c, in, k);
    dep_symbol_name *word = nullptr;
    if (const uint32_t r = deiprsname(c, in, k, &word, 0, 0))
        return r;
    if (!word)
        return 0;
    deisnfree(c, word);
    deipt_request r{};
    r.mask = 0x1;
    r.descriptor = d;
    if (!(*args = deiptcreate(c, &r)))
        return 1;
    return deicdkwdsparse(c, d, in, k, *args);
}

uint32_t deicdkwdsparse(ca_context *c, dei_descriptor *d, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    dep_session *session = deiinqrocx(in);
    for (;;) {
        dep_symbol_name *name = nullptr;
        if (const uint32_t r = deiprsname(c, in, k, &name, 0, 0))
            return r;
        if (!name)
            return 0;
        char *typed = deisngname(c, 0x90, name);
        deisnfree(c, name);
        if (!typed)
            return 1;
        dei_kwentry *entry = nullptr;
        if (deiktfind(c, session, d->keywords, typed, &entry)) {
            dep_free(c, typed);
            return 1;
        }
        if (!entry) {
            caxer1push(c, NOT_KEYWORD, typed);
            dep_free(c, typed);
            return 1;
        }
        dep_free(c, typed);
        if (const uint32_t r = deikwparse(c, entry, in, k, args))
            return r;
    }
}

uint32_t deicdexecute(ca_context *c, dei_descriptor *d, dei_instance *in, dei_arglist *args)
{
    if (!d->execute) {
        caxer0push(c, NO_EXECUTE);
        return 1;
    }
    return d->execute(c, d, in, args);
}

// ---- The rows of the table

dei_descriptor *decatdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {73, N}, {15, N}, {5, S}, {3, S}, {93, S}, {104, N}, {105, N}, {76, N}};
    return make(c, s, 0x19040981u, k, decatexecute);
}

dei_descriptor *decbrdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {23, I}, {1, I},
                                         {8, I},  {43, N}, {54, N}, {49, Q}, {61, N}, {62, N}};
    return make(c, s, 0x19041881u, k, decbrexecute);
}

dei_descriptor *deccldcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {96, N}, {76, N}};
    return make(c, s, 0x19042581u, k, decclexecute);
}

dei_descriptor *deccmdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {37, S}, {28, S}, {46, S}, {35, S},
                                         {18, S}, {44, N}, {7, N},  {106, N}};
    return make(c, s, 0x19042601u, k, deccmexecute);
}

dei_descriptor *deccodcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{15, S}, {71, N}};
    return make(c, s, 0x19042701u, k, deccoexecute);
}

dei_descriptor *deccrdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row with_binds[] = {{10, S}, {20, I}, {26, S}, {34, I}, {41, I}, {13, S}, {94, S},
                                                  {65, Q}, {73, N}, {22, S}, {15, N}, {5, N},  {3, N},  {76, N},
                                                  {42, S}, {86, N}, {93, S}, {71, N}};
    static const dei_keyword_row k[] = {{73, N}, {22, S}, {15, N}, {5, N}, {3, N},
                                         {76, N}, {42, S}, {86, N}, {93, S}, {71, N}};
    return stand_alone(s) ? make(c, s, 0x19042881u, with_binds, deccrexecute) : make(c, s, 0x19042881u, k, deccrexecute);
}

dei_descriptor *decdldcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row with_binds[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {44, N}, {7, N},
                                                  {1, L},  {8, L},  {49, L}, {22, S}, {6, S},  {10, S}, {26, S},
                                                  {13, S}, {33, N}, {93, S}};
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {44, N}, {7, N},
                                         {1, L},  {8, L},  {49, L}, {22, S}, {33, N}, {93, S}};
    return stand_alone(s) ? make(c, s, 0x19043581u, with_binds, decdlexecute) : make(c, s, 0x19043581u, k, decdlexecute);
}

dei_descriptor *decdedcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S},  {18, S},  {44, N}, {7, N},
                                         {22, S}, {1, L},  {8, L},  {49, L},  {33, N},  {24, S}, {30, S},
                                         {51, S}, {81, N}, {93, N}, {100, S}, {102, S}, {108, N}};
    return make(c, s, 0x19043201u, k, decdeexecute);
}

dei_descriptor *decdtdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}};
    return make(c, s, 0x19043981u, k, decdtexecute);
}

namespace {
const dei_keyword_row kEnableDisable[] = {{1, L}, {8, L}, {49, L}, {50, N}, {107, N}, {108, N}, {110, N}};
}

dei_descriptor *decdsdcreate(ca_context *c, dep_session *s) { return make(c, s, 0x19043901u, kEnableDisable, decdsexecute); }

dei_descriptor *decdidcreate(ca_context *c, dep_session *s)
{
    return dei_make_descriptor(c, s, 0x19043401u, 0x204, nullptr, 0, decdiexecute);
}

dei_descriptor *decendcreate(ca_context *c, dep_session *s) { return make(c, s, 0x19044681u, kEnableDisable, decenexecute); }

dei_descriptor *decexdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S},
                                         {44, N}, {7, N},  {22, S}, {17, S}, {87, N}};
    return make(c, s, 0x19044B81u, k, decexexecute);
}

dei_descriptor *decxcdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {35, S}};
    return make(c, s, 0x19057101u, k, decxcexecute);
}

dei_descriptor *decgrdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {75, S}};
    return make(c, s, 0x19046881u, k, decgrexecute);
}

dei_descriptor *decgedcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{78, S}, {79, N}, {80, N}, {44, N}, {7, N},  {37, S}, {28, S},
                                         {46, S}, {35, S}, {18, S}, {22, S}, {17, S}, {106, N}};
    return make(c, s, 0x19046201u, k, decgeexecute);
}

dei_descriptor *decgodcreate(ca_context *c, dep_session *s)
{
    return dei_make_descriptor(c, s, 0x19046701u, 0x224, nullptr, 0, decgoexecute);
}

dei_descriptor *dechedcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{83, S}, {84, N}};
    return make(c, s, 0x19047201u, k, decheexecute);
}

dei_descriptor *decisdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {7, N},  {44, N},
                                         {87, N}, {5, N},  {3, N},  {12, N}, {14, S}, {33, N}, {22, S},
                                         {93, S}, {79, N}, {85, N}, {109, N}, {76, N}, {98, N}};
    return make(c, s, 0x19048901u, k, decisexecute);
}

dei_descriptor *decindcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{17, S}, {16, N}, {71, N}, {76, N}};
    return make(c, s, 0x19048681u, k, decinexecute);
}

dei_descriptor *declidcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {23, I}, {44, N},
                                         {7, N},  {1, I},  {8, I},  {49, I}, {43, N}, {54, N}, {53, N}};
    return make(c, s, 0x1904B401u, k, decliexecute);
}

dei_descriptor *declodcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{17, S}, {37, S}, {28, S}, {46, S}, {35, S}, {18, S},
                                         {44, N}, {7, N},  {22, S}, {76, N}, {90, N}, {93, S}};
    return make(c, s, 0x1904B701u, k, decloexecute);
}

dei_descriptor *declgdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{17, S}, {61, N}, {62, N}, {72, N}, {32, N}};
    return make(c, s, 0x1904B301u, k, declgexecute);
}

dei_descriptor *decopdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {73, N}, {15, N}, {93, S}};
    return make(c, s, 0x1904E781u, k, decopexecute);
}

dei_descriptor *decqudcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{76, N}};
    return make(c, s, 0x19050A01u, k, decquexecute);
}

dei_descriptor *decrndcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {48, S}};
    return make(c, s, 0x19051681u, k, decrnexecute);
}

dei_descriptor *decrsdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{67, I}};
    return make(c, s, 0x19051901u, k, decrsexecute);
}

dei_descriptor *decrvdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}};
    return make(c, s, 0x19051A81u, k, decrvexecute);
}

dei_descriptor *decrkdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {75, S}};
    return make(c, s, 0x19051501u, k, decrkexecute);
}

dei_descriptor *decsadcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{22, S}, {97, S}, {15, N}, {73, N}, {76, N}, {79, N}, {85, N}, {109, N}};
    return make(c, s, 0x19052001u, k, decsaexecute);
}

dei_descriptor *decetdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{53, N}, {93, S}, {57, I}, {55, N}, {56, N}, {59, N}, {60, N},
                                         {37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {58, I}};
    return make(c, s, 0x19044981u, k, decetexecute);
}

dei_descriptor *decshdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{78, N}, {75, N}, {38, N}, {29, N}, {47, N}, {36, N}, {19, N},
                                         {44, N}, {7, N},  {21, N}, {2, N},  {9, N},  {66, N}, {25, N},
                                         {31, N}, {52, N}, {45, N}, {53, N}, {95, N}, {90, N}};
    return make(c, s, 0x19052381u, k, decshexecute);
}

dei_descriptor *decstdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{58, I}, {68, N}, {69, N}, {70, N}, {48, N}, {37, S}, {28, S}, {46, S},
                                         {35, S}, {18, S}, {23, I}, {43, N}, {1, I},  {8, I},  {49, I}};
    return make(c, s, 0x19052981u, k, decstexecute);
}

dei_descriptor *decsrdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {44, N}, {7, N}, {103, S}};
    return make(c, s, 0x19052881u, k, decsrexecute);
}

dei_descriptor *dectrdcreate(ca_context *c, dep_session *s)
{
    static const dei_keyword_row k[] = {{37, S}, {28, S}, {46, S}, {35, S}, {18, S}, {23, I}, {1, I}, {8, I},
                                         {43, N}, {54, N}, {63, N}, {64, N}, {49, Q}, {61, N}, {62, N}, {65, Q}};
    return make(c, s, 0x19053881u, k, dectrexecute);
}

// ---- The table

ca_list *deictcreate(ca_context *c, dep_session *s)
{
    struct row {
        dei_descriptor *(*create)(ca_context *, dep_session *);
        bool only_stand_alone;
    };
    static const row rows[] = {
        {decatdcreate, false}, {decbrdcreate, false}, {deccldcreate, false}, {deccmdcreate, false},
        {deccodcreate, true},  {deccrdcreate, false}, {decdldcreate, false}, {decdedcreate, false},
        {decdtdcreate, false}, {decdsdcreate, false}, {decdidcreate, true},  {decendcreate, false},
        {decexdcreate, false}, {decxcdcreate, true},  {decgrdcreate, false}, {decgedcreate, true},
        {decgodcreate, false}, {dechedcreate, false}, {decisdcreate, false}, {decindcreate, false},
        {declidcreate, false}, {declodcreate, false}, {declgdcreate, false}, {decopdcreate, false},
        {decqudcreate, true},  {decrndcreate, false}, {decrsdcreate, false}, {decrvdcreate, false},
        {decrkdcreate, false}, {decsadcreate, false}, {decetdcreate, false}, {decshdcreate, false},
        {decstdcreate, false}, {decsrdcreate, false}, {dectrdcreate, false},
    };
    const bool alone = stand_alone(s);
    ca_list *table = calpcreate(c, 0, nullptr);
    if (!table)
        return nullptr;
    for (const row &r : rows) {
        if (r.only_stand_alone && !alone)
            continue;
        dei_descriptor *d = r.create(c, s);
        if (!d || calpinsert(c, table, -2, reinterpret_cast<uintptr_t>(d))) {
            deicddestroy(c, d);
            deictdestroy(c, table);
            return nullptr;
        }
    }
    return table;
}

uint32_t deictabbrev(ca_context *c, dep_session *s, ca_list *table)
{
    const int32_t n = dei_count(c, table);
    auto at = [&](int32_t i) { return reinterpret_cast<dei_descriptor *>(calpitem(c, table, i)); };
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < n; ++j)
            if (bounded_word(c, s, at(j)) < bounded_word(c, s, at(smallest)))
                smallest = j;
        if (smallest != i) {
            dei_descriptor *here = at(i), *there = at(smallest);
            if (calpreplace(c, table, i, reinterpret_cast<uintptr_t>(there)) ||
                calpreplace(c, table, smallest, reinterpret_cast<uintptr_t>(here)))
                return caxercode(c);
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const std::string word = bounded_word(c, s, at(i));
        if (!word_of(c, s, at(i)))
            return caxercode(c);
        std::string best;
        for (int32_t j : {i - 1, i + 1}) {
            const std::string other = j >= 0 && j < n ? bounded_word(c, s, at(j)) : std::string();
            size_t common = 0;
            while (common < word.size() && common < other.size() && word[common] == other[common])
                ++common;
            const std::string candidate = word.substr(0, common < word.size() ? common + 1 : common);
            if (candidate.size() > best.size())
                best = candidate;
        }
        auto *text = static_cast<char *>(dep_alloc(c, kWordMax + 1));
        if (!text)
            return caxercode(c);
        std::memcpy(text, best.c_str(), best.size() + 1);
        deicd_request r{};
        r.mask = 0x400 | 0x800;
        r.abbreviation = text;
        r.abbreviation_length = static_cast<int32_t>(best.size());
        if (deicdset(c, at(i), &r))
            return caxercode(c);
    }
    return 0;
}

dei_descriptor *deictfind(ca_context *c, dep_session *s, ca_list *table, const char *typed)
{
    const size_t n = std::strlen(typed);
    for (int32_t i = 0; i < dei_count(c, table); ++i) {
        auto *d = reinterpret_cast<dei_descriptor *>(calpitem(c, table, i));
        const std::string word = bounded_word(c, s, d);
        const size_t minimum = d->exact ? word.size() : static_cast<size_t>(d->abbreviation_length);
        if (n >= minimum && n <= word.size() && strncasecmp(word.c_str(), typed, n) == 0)
            return d;
    }
    return nullptr;
}

dei_descriptor *deictlookup(ca_context *c, dep_session *, ca_list *table, uint32_t word)
{
    for (int32_t i = 0; i < dei_count(c, table); ++i) {
        auto *d = reinterpret_cast<dei_descriptor *>(calpitem(c, table, i));
        if (d->word == word)
            return d;
    }
    return nullptr;
}

void deictdestroy(ca_context *c, ca_list *table)
{
    if (!table)
        return;
    for (int32_t i = 0; i < dei_count(c, table); ++i)
        deicddestroy(c, reinterpret_cast<dei_descriptor *>(calpitem(c, table, i)));
    calpdestroy(c, table);
}

// ---- What the execute routines share

uint32_t dei_show(ca_context *c, dei_instance *in, uint32_t code, std::vector<const char *> texts,
                  std::vector<int32_t> numbers)
{
    return deiinprintf(c, in, code, texts.data(), static_cast<int32_t>(texts.size()), numbers.data(),
                       static_cast<int32_t>(numbers.size()));
}

uint32_t dei_fail(ca_context *c, uint32_t code, const std::string &text)
{
    caxer1push(c, code, text.c_str());
    return 1;
}

std::string dei_name_text(ca_context *c, dep_symbol_name *name, uint32_t mask)
{
    char *t = name ? deisngname(c, mask, name) : nullptr;
    std::string out = t ? t : "";
    dep_free(c, t);
    return out;
}

dep_symbol_name *dei_name_at(ca_context *c, dei_kwparam *p, int32_t i)
{
    auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i));
    return v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
}

dep_namespace *dei_path_namespace(ca_context *c, dep_session *s, dep_symbol_name *name)
{
    if (name->count <= 1)
        return name->absolute ? dep_cx(s)->root : dep_cx(s)->current;
    dep_symbol_name path = *name;
    path.count = name->count - 1;
    return depnsfind(c, s, &path);
}

std::string dei_kind_name(ca_context *c, dep_session *s, uint32_t kind)
{
    const char *k = depputname(c, s, kind);
    return k ? k : "";
}

bool dei_is_builtin(ca_context *c, dep_progunit *u)
{
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x200;
    return deppuget(c, u, &r) == 0 && r.builtin;
}

ca_list *dei_units_named(ca_context *c, dep_session *s, dep_namespace *ns, const std::string &name, uint32_t kinds,
                         bool must_match)
{
    const int32_t before = caxernerrors(c);
    ca_list *units = ns ? depns03pumtch(s, ns, name.c_str(), kinds) : nullptr;
    if (!units && caxernerrors(c) == before)
        units = calpcreate(c, 0, nullptr);
    if (must_match && units && calpnitems(c, units) == 0) {
        calpdestroy(c, units);
        caxer2push(c, 0x1910A785u, dei_kind_name(c, s, kinds).c_str(), name.c_str());
        return nullptr;
    }
    return units;
}
