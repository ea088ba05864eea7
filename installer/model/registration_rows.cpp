// The registration-row reader: one row of a registration file, read with the script
// language's tokens, becomes a registration, and a whole file is bound by name and its
// dependencies linked. Like the product rows, what is kept is copied out of the tokens.
//
// Entry points: yvpsrd (one row), yvpsre (a file).
#include "model_internal.h"

using namespace pendrax_model;

namespace {

bool punctuation(yvmmctx *context, void *token, uint32_t code)
{
    return yvtkkd(token) == YVTK_PUNCTUATION && uintptr_t(yvtkgd(context, token)) == code;
}

struct Row {
    yvmmctx *context;
    yvlxlexer *lexer;
    void *numbers[2] = {};  // id, size
    void *strings[4] = {};  // file name, version, label, comment
    void *date = nullptr;
    void *dependencies = nullptr;

    ~Row()
    {
        for (void *number : numbers)
            yvnmds(context, number);
        for (void *string : strings)
            yvsgds(context, string);
        yvdads(context, date);
        yvlsds(context, dependencies, 1, nullptr);
    }
    void *next() { return yvlxgt(context, lexer); }
    bool number(int slot)
    {
        void *token = next();
        return yvtkkd(token) == YVTK_NUMBER && (numbers[slot] = yvnmcp(context, yvtkgd(context, token)));
    }
    bool string(int slot)
    {
        void *token = next();
        return yvtisg(context, token) && (strings[slot] = yvsgcp(context, yvtkgd(context, token)));
    }
    void *variable()
    {
        void *token = next();
        return yvtkkd(token) == YVTK_VARIABLE ? yvtkgd(context, token) : nullptr;
    }
    bool read_date()
    {
        void *token = next();
        return yvtisg(context, token) && (date = date_from_text(context, yvsgrd(context, yvtkgd(context, token))));
    }
    // "[" then "]", or names separated by "," and closed by "]"; kept last name first.
    bool read_dependencies()
    {
        if (!punctuation(context, next(), YVTK_LBRACKET) || !(dependencies = yvlsmk(context)))
            return false;
        void *token = next();
        if (punctuation(context, token, YVTK_RBRACKET))
            return true;
        for (;;) {
            if (yvtkkd(token) != YVTK_VARIABLE)
                return false;
            void *cell = yvlscs(context, yvtkgd(context, token), dependencies);
            if (!cell)
                return false;
            dependencies = cell;
            token = next();
            if (punctuation(context, token, YVTK_RBRACKET))
                return true;
            if (!punctuation(context, token, YVTK_COMMA))
                return false;
            token = next();
        }
    }
};

yvvl boolean(yvmmctx *context, void *token)
{
    return yvtkkd(token) == YVTK_BOOLEAN ? yvtkgd(context, token) : nullptr;
}

}  // namespace

namespace pendrax_model {

void link_dependencies(yvmmctx *context, yvnsspace *space)
{
    // Each registration's dependency names become the registrations bound under them, in the
    // row's order; a name the file does not register is left out.
    yvnsrs(context, space);
    while (void *entry = yvnsyd(context, space, 1)) {
        if (!yvvlir(context, entry))
            continue;
        void *names = yvrdge(context, entry), *linked = yvlsmk(context);
        for (void *at = names; linked && !yvlsmt(context, at); at = yvlscd(context, at)) {
            yvvl bound = yvnslu(context, space, yvlsca(context, at));
            if (yvvlir(context, bound))
                linked = yvlscs(context, bound, linked);
        }
        yvrdse(context, entry, yvlsrvs(context, linked));
        yvlsds(context, names, 1, nullptr);
    }
}

}  // namespace pendrax_model

extern "C" {

// Registration rows carry no reserved value of their own.
uint32_t yvpsrv(yvmmctx *, yvlxlexer *) { return 0; }

void *yvpsrd(yvmmctx *context, yvlxlexer *lexer, void *mode)
{
    if (!usable(context) || !lexer)
        return nullptr;
    Row row{context, lexer};
    void *name = nullptr, *parent = nullptr;
    if (!row.number(0) || !(name = row.variable()) || !(parent = row.variable()) || !row.string(0) ||
        !row.string(1) || !row.string(2) || !row.number(1) || !row.read_date() || !row.read_dependencies() ||
        !row.string(3))
        return nullptr;
    yvvl visible = boolean(context, row.next());
    if (!visible)
        return nullptr;
    void *token = row.next();
    yvvl open = boolean(context, token);
    if (!open) {
        // Rows carry only the open flag unless the product is hidden.
        if (!yvtieo(context, token))
            yvlxut(context, lexer);
        open = visible;
        visible = yvvlmb(context, 1);
    }
    // The list was read last name first; the registration keeps the row's order.
    void *dependencies = yvlsrvs(context, row.dependencies);
    row.dependencies = nullptr;
    void *registration = yvrdmk(context, name, row.numbers[0], parent, row.strings[0], row.strings[1],
                                row.strings[2], row.numbers[1], row.date, dependencies, visible, open,
                                row.strings[3], yvpsrv(context, lexer), mode);
    if (!registration) {
        yvlsds(context, dependencies, 1, nullptr);
        return nullptr;
    }
    row.numbers[0] = row.numbers[1] = nullptr;
    row.strings[0] = row.strings[1] = row.strings[2] = row.strings[3] = nullptr;
    row.date = nullptr;
    return registration;
}

int32_t yvpsre(yvmmctx *context, yvlxlexer *lexer, void *mode)
{
    if (!usable(context) || !lexer)
        return 0;
    yvnsspace *space = yvlxgs(context, lexer);
    for (;;) {
        void *token = yvlxgt(context, lexer);
        if (yvtkkd(token) == YVTK_NONE || yvtieo(context, token))
            break;
        yvlxut(context, lexer);
        void *registration = yvpsrd(context, lexer, mode);
        if (!registration)
            return 0;
        yvnsbn(context, space, yvrdgn(context, registration), yvvlmr(context, registration));
    }
    link_dependencies(context, space);
    return 1;
}

}  // extern "C"
