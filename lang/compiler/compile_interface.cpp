// The compile interface: the entries through which a host compiles one Quarro unit, the
// drivers of the syntax, semantic and code-generation phases, and the small queries on the
// unit's names and on keywords.
//
// Entry points: pcicmp, pcisyn, pci_syntax_semantics, pcisem, pcicog; the phase drivers
// plssyn, plssem, plscod; ptfudp, pcidcl, ph1psk, pcirsv.
//
// Every entry saves the context's current unit, arms the context's exit (qro_guarded clears
// the three error words), does its work and puts the current unit back on every way out.
// A unit moves through the states 3 (syntax), then 2, 1 or 5 (semantics), then 0 or 5 (code);
// only state 2 may enter code generation. The semantic analysers and the code generator are
// not part of this build: the semantic driver checks the unit's root and then ends the
// analysis as terminated, and the code-generation driver ends abnormally, so a unit never
// leaves pcicmp compiled.
#include "lurvick.h"

#include "langsupport.h"

#include <cstring>

namespace {

enum : int32_t { MODE_SYNTAX = 1, MODE_SEMANTICS = 2, MODE_CODE = 3 };

// Puts the context's current unit back when the entry returns, however it returns.
struct CurrentUnit {
    runtime_session *s;
    library_unit *saved;
    explicit CurrentUnit(runtime_session *s_) : s(s_), saved(s_->current) {}
    ~CurrentUnit() { s->current = saved; }
};

bool option_holds(runtime_session *s, const char *letters)
{
    const system_operations_table *ops = s->globals->ops;
    const char *text = ops->option ? ops->option(s, s->host) : nullptr;
    return text && std::strpbrk(text, letters) != nullptr;
}

void *allocate_op(ph1_syntax_state *st, uint32_t size) { return pmpalc(st->ctx, size, 0); }
void free_op(ph1_syntax_state *st, void *block, uint32_t size) { pmpfre(st->ctx, block, size, 0); }

// Frees a unit with its nested units after detaching it from its enclosing unit. A unit
// whose symbol table had become the scope chain head gives that place back first, so that
// no lookup later walks into the freed table.
void free_unit(runtime_session *s, library_unit *u, symbol_table *previous_head)
{
    if (u->symbols && s->units->standard == u->symbols)
        s->units->standard = previous_head;
    if (u->parent)
        plp_detach(s, u->parent, u);
    plp_free_subtree(s, u);
}

// The syntax driver without a frame of its own (steps of plssyn).
int32_t syntax_driver(runtime_session *s, uint32_t *root, int8_t flags, ph1_char_source reader)
{
    CurrentUnit keep(s);
    library_unit *u = nullptr;
    symbol_table *previous_head = s->units->standard;
    ph1_syntax_state st;
    std::memset(&st, 0, sizeof st);
    try {
        int32_t slot = scmalu(s);
        u = qro_unit(s, slot);
        s->current = u;
        scmidb(s, slot);
        scmilu(s, slot);
        u->state = UNIT_BUILDING;
        u->symbols = hshnew(s, slot, 100, 20);
        ph1_init_lexer(s, &st.lexer, &u->heap, reader, s->host);
    } catch (const qro_abort &) {
        pppjmp(s, PCI_CHECK_UNIT_CREATION);
    }
    const pci_host_record *host = pci_host(s);
    st.lexer.flagging = host && host->flagging == 1 ? 1 : 0;
    st.ctx = s;
    st.symbols = u->symbols;
    st.unit_slot = u->slot;
    if (flags)
        s->units->standard = u->symbols;

    st.result = 0;
    char *expected = ph1_parse(nullptr, &st, 1, allocate_op, free_op, &st.lexer, 0, nullptr, nullptr, 0, 0);
    if (expected) {
        pmpfre(s, expected, PH1_REPORT_SIZE, 0);
        if (st.result == 0)
            pppjmp(s, PCI_CHECK_PARSER_TEXT);
        st.result = -1;
    }
    if (st.result == 0) {
        uint32_t body = tregnn(s, st.root, 1, A_UNIT_BODY);
        if (!body)
            pppjmp(s, PCI_CHECK_NO_BODY);
        st.result = treplt(s, body);
    }
    *root = st.root;
    if (st.result < 0)
        free_unit(s, u, previous_head);
    else
        hepfre(s, &u->heap, st.lexer.token_buffer);
    return st.result;
}

// The phase sequencer shared by pcisyn (mode 1), pci_syntax_semantics (2) and pcicmp (3).
library_unit *compile(runtime_session *s, library_unit *enclosing, int8_t flags, int32_t mode)
{
    CurrentUnit keep(s);
    symbol_table *previous_head = s->units->standard;
    library_unit *unit = nullptr;
    library_unit *result = qro_guarded(s, static_cast<library_unit *>(nullptr), [&]() -> library_unit * {
        if (mode != MODE_SYNTAX && mode != MODE_SEMANTICS && mode != MODE_CODE)
            pppjmp(s, PCI_CHECK_MODE);
        uint32_t root = 0;
        int32_t r = plssyn(s, &root, flags, s->globals->ops->source_reader);
        if (r == PCI_SYNTAX_INTERNAL)
            pppjmp(s, PCI_CHECK_SYNTAX_INTERNAL);
        if (r < 0)
            return nullptr;
        unit = qro_unit(s, static_cast<int32_t>(root >> 16));
        unit->syntax_result = static_cast<int16_t>(r);
        if (enclosing)
            plpaia(s, enclosing, unit);
        unit->root = root;
        if (option_holds(s, "S"))
            s->units->standard = unit->symbols;
        if (mode == MODE_SYNTAX)
            return unit;
        // A semantic phase that ended in an internal error (result 1) has not analysed the
        // unit either: it is freed like one with semantic errors rather than handed back.
        if (pcisem(s, unit) != 0) {
            free_unit(s, unit, previous_head);
            unit = nullptr;
            return nullptr;
        }
        if (mode == MODE_SEMANTICS)
            return unit;
        if (pcicog(s, unit) != 0)
            pppjmp(s, PCI_CHECK_CODE_RESULT);
        return unit;
    });
    // Under pcicmp and the syntax-and-semantics entry a long jump frees what was built; the
    // syntax entry leaves the unit to its caller.
    if (!result && unit && mode != MODE_SYNTAX)
        qro_guarded(s, 0, [&] {
            free_unit(s, unit, previous_head);
            return 0;
        });
    return result;
}

// The semantic driver. The analysers of unit bodies, pragmas and bind variables are the
// semantic phase's, which this build does not hold: after the checks of the root the
// analysis ends as terminated, and the unit counts as failed.
int32_t semantic_driver(runtime_session *s, uint32_t root, int32_t *slot)
{
    *slot = 0;
    if (!root)
        pppjmp(s, PCI_CHECK_NO_ROOT_NODE);
    if (trekin(s, root) != D_COMP_UNIT)
        pppjmp(s, PCI_CHECK_NOT_A_UNIT);
    library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
    pcmsg2(s, 0, -1, 0, 0, 25, "Compilation unit analysis terminated");
    u->state = PCI_STATE_FAILED;
    return PCI_SEMANTIC_FAILED;
}

// The code-generation driver; like the analysers, the generator is not part of this build,
// so a unit that passed its semantic phase ends here abnormally.
int32_t code_driver(runtime_session *s, uint32_t root)
{
    library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
    if (!u || u->state != PCI_STATE_ANALYSED)
        pppjmp(s, PCI_CHECK_NOT_ANALYSED);
    pcmsg2(s, 0, 3, 0, 0, 2, "COG Abnormal termination");
    u->state = PCI_STATE_FAILED;
    return 1;
}

// An identifier in the form the scanner gives it: quoted names as written, others folded to
// upper case through the language-support runtime; cut to the buffer.
void identifier_form(runtime_session *s, const char *name, char *out, size_t size)
{
    size_t length = std::strlen(name);
    if (name[0] == '"' || !s->language) {
        size_t n = length < size - 1 ? length : size - 1;
        std::memcpy(out, name, n);
        out[n] = '\0';
        if (name[0] != '"')
            for (char *c = out; *c; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = static_cast<char>(*c - 'a' + 'A');
        return;
    }
    size_t in = 0, written = 0;
    while (in < length) {
        uint32_t code = 0;
        size_t used = ls_decode_char(&code, name + in, length - in, s->language, s->language_env);
        if (used == 0)
            break;
        char bytes[8];
        size_t n = ls_encode_char(ls_to_upper(code, s->language, s->language_env), bytes, sizeof bytes,
                                  s->language, s->language_env);
        if (n == 0 || written + n > size - 1)
            break;
        std::memcpy(out + written, bytes, n);
        written += n;
        in += used;
    }
    out[written] = '\0';
}

}  // namespace

library_unit *pcicmp(runtime_session *s, library_unit *enclosing, int8_t flags)
{
    return compile(s, enclosing, flags, MODE_CODE);
}

library_unit *pcisyn(runtime_session *s, library_unit *enclosing, int8_t flags)
{
    return compile(s, enclosing, flags, MODE_SYNTAX);
}

library_unit *pci_syntax_semantics(runtime_session *s, library_unit *enclosing, int8_t flags)
{
    return compile(s, enclosing, flags, MODE_SEMANTICS);
}

int32_t pcisem(runtime_session *s, library_unit *unit)
{
    CurrentUnit keep(s);
    return qro_guarded(s, 1, [&]() -> int32_t {
        if (!unit)
            pppjmp(s, PCI_CHECK_NO_UNIT);
        s->current = unit;
        if (!unit->root)
            pppjmp(s, PCI_CHECK_NO_ROOT);
        int32_t slot = 0;
        int32_t r = plssem(s, unit->root, nullptr, 0, &slot);
        if (r != PCI_SEMANTIC_FAILED && r >= 0 && slot != 0) {
            if (qro_unit(s, slot) != unit)
                pppjmp(s, PCI_CHECK_OTHER_UNIT);
            unit->semantic_result = static_cast<int16_t>(r);
            return 0;
        }
        unit->semantic_result = PCI_SEMANTIC_FAILED;
        return 2;
    });
}

int32_t pcicog(runtime_session *s, library_unit *unit)
{
    CurrentUnit keep(s);
    return qro_guarded(s, 1, [&]() -> int32_t {
        if (!unit)
            pppjmp(s, PCI_CHECK_NO_UNIT);
        s->current = unit;
        return plscod(s, unit->root);
    });
}

int32_t plssyn(runtime_session *s, uint32_t *root, int8_t flags, ph1_char_source reader)
{
    CurrentUnit keep(s);
    return qro_guarded(s, PCI_SYNTAX_INTERNAL, [&] { return syntax_driver(s, root, flags, reader); });
}

int32_t plssem(runtime_session *s, uint32_t root, const char *, int32_t, int32_t *slot)
{
    CurrentUnit keep(s);
    return qro_guarded(s, PCI_SEMANTIC_FAILED, [&] { return semantic_driver(s, root, slot); });
}

int32_t plscod(runtime_session *s, uint32_t root)
{
    CurrentUnit keep(s);
    return qro_guarded(s, 1, [&] { return code_driver(s, root); });
}

uint32_t ptfudp(runtime_session *, library_unit *unit) { return unit ? unit->root : 0; }

int32_t pcidcl(runtime_session *s, const char *name, library_unit *unit)
{
    CurrentUnit keep(s);
    return qro_guarded(s, 1, [&]() -> int32_t {
        s->current = unit;
        if (!unit || !unit->symbols || !name)
            return 1;
        char form[100];
        identifier_form(s, name, form, sizeof form);
        return hshget(s, form, unit->symbols, 1, 1, nullptr) ? 0 : 1;
    });
}

int32_t ph1psk(ph1_skip_record *record) { return record->callback(); }

int32_t pcirsv(int32_t, const char *word) { return ph1_is_keyword(word) ? 0 : 1; }
