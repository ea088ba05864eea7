// The compile interface: the entries through which a host compiles one Quarro unit, the
// drivers of the syntax, semantic and code-generation phases, and the small queries on the
// unit's names and on keywords.
//
// Entry points: pcicmp, pcisyn, pci_syntax_semantics, pcisem, pcicog, pcistd, pci_standard_records,
// pci_take_standard_records; the phase drivers plssyn, plssem, plscod; ptfudp, pcidcl, ph1psk,
// pcirsv.
//
// Every entry saves the context's current unit, arms the context's exit (qro_guarded clears
// the three error words), does its work and puts the current unit back on every way out.
// A unit moves through the states 3 (syntax), then 2, 1 or 5 (semantics), then 0 or 5 (code);
// only state 2 may enter code generation, which leaves the unit loaded (state 0) with its
// code, or failed when the generator met a construct it does not translate.
#include "lurvick.h"

#include "langsupport.h"
#include "codegen/codegen.h"
#include "semantic/semantic.h"

#include <cstring>
#include <type_traits>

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

// The syntax pass state with the blocks the parser holds from the host's allocate operation,
// so that an internal error ending the parse gives back every block still held instead of
// losing it. The parser also frees token texts through the free operation; those are the
// scanner's and were never held here.
struct DriverState {
    syntax_pass_state st;  // first: the parser hands the state back to the operations below
    struct {
        void *block;
        uint32_t size;
    } held[16];
};
static_assert(std::is_standard_layout_v<DriverState>);

DriverState *driver_of(syntax_pass_state *st) { return reinterpret_cast<DriverState *>(st); }

void *allocate_op(syntax_pass_state *st, uint32_t size)
{
    void *block = pmpalc(st->context, size, 0);
    for (auto &h : driver_of(st)->held) {
        if (!h.block) {
            h = {block, size};
            break;
        }
    }
    return block;
}

void free_op(syntax_pass_state *st, void *block, uint32_t size)
{
    for (auto &h : driver_of(st)->held)
        if (h.block == block)
            h = {nullptr, 0};
    pmpfre(st->context, block, size, 0);
}

struct HeldBlocks {
    DriverState *d;
    ~HeldBlocks()
    {
        for (auto &h : d->held)
            if (h.block)
                pmpfre(d->st.context, h.block, h.size, 0);
    }
};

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

// The syntax driver without a frame of its own (steps of plssyn); `made` receives the unit
// as soon as it exists, so that a caller whose frame an internal error reaches can free it.
int32_t syntax_driver(runtime_session *s, uint32_t *root, int8_t flags, ph1_char_source reader,
                      library_unit **made)
{
    CurrentUnit keep(s);
    library_unit *&u = *made;
    u = nullptr;
    symbol_table *previous_head = s->units->standard;
    DriverState driver;
    std::memset(&driver, 0, sizeof driver);
    HeldBlocks held{&driver};
    syntax_pass_state &st = driver.st;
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
    st.lexer.syntax = &st;
    st.context = s;
    st.symbols = u->symbols;
    st.unit_slot = u->slot;
    st.flags = flags;
    st.state_word = 277;
    if (flags)
        s->units->standard = u->symbols;

    st.result = 0;
    char *expected = ph1_parse(nullptr, &st, 1, allocate_op, free_op, &st.lexer, 0, nullptr, nullptr, 0, 0);
    if (expected) {
        free_op(&st, expected, PH1_REPORT_SIZE);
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
        library_unit *made = nullptr;
        int32_t r = qro_guarded(s, static_cast<int32_t>(PCI_SYNTAX_INTERNAL), [&] {
            return syntax_driver(s, &root, flags, s->globals->ops->source_reader, &made);
        });
        if (r == PCI_SYNTAX_INTERNAL) {
            // The half-built unit is what pcicmp and the syntax-and-semantics entry free when
            // the frame is reached; pcisyn leaves it to its caller.
            unit = made;
            pppjmp(s, PCI_CHECK_SYNTAX_INTERNAL);
        }
        if (r < 0)
            return nullptr;
        unit = qro_unit(s, static_cast<int32_t>(root >> 16));
        unit->syntax_result = static_cast<int16_t>(r);
        if (enclosing)
            plpaia(s, enclosing, unit);
        ph2_bind_unit(s, unit, root);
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

// The semantic driver: checks the root and runs the semantic pass (semantic/). A unit that
// analysed cleanly moves to state 2; errors leave it failed.
int32_t semantic_driver(runtime_session *s, uint32_t root, int32_t *slot)
{
    *slot = 0;
    if (!root)
        pppjmp(s, PCI_CHECK_NO_ROOT_NODE);
    if (trekin(s, root) != D_COMP_UNIT)
        pppjmp(s, PCI_CHECK_NOT_A_UNIT);
    library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
    if (ph2_analyse(s, root) != 0) {
        u->state = PCI_STATE_FAILED;
        return PCI_SEMANTIC_FAILED;
    }
    u->state = PCI_STATE_ANALYSED;
    *slot = u->slot;
    return 0;
}

// The code-generation driver: generates the unit (codegen/) and marks it loaded with the
// generator's code version, or failed after the abnormal-termination message.
int32_t code_driver(runtime_session *s, uint32_t root)
{
    library_unit *u = qro_unit(s, static_cast<int32_t>(root >> 16));
    if (!u || u->state != PCI_STATE_ANALYSED)
        pppjmp(s, PCI_CHECK_NOT_ANALYSED);
    if (cog_generate_unit(s, root) != 0) {
        pcmsg2(s, 0, 3, 0, 0, 2, "COG Abnormal termination");
        u->state = PCI_STATE_FAILED;
        return 1;
    }
    u->state = UNIT_LOADED;
    u->code_version = QRO_CODE_VERSION;
    return 0;
}

// An identifier in the form the scanner gives it: a name written in double quotes without
// its quotes and as written, any other folded to upper case through the language-support
// runtime; cut to the buffer.
void identifier_form(runtime_session *s, const char *name, char *out, size_t size)
{
    size_t length = std::strlen(name);
    bool quoted = length >= 2 && name[0] == '"' && name[length - 1] == '"';
    if (quoted || !s->language) {
        const char *from = quoted ? name + 1 : name;
        size_t n = quoted ? length - 2 : length;
        n = n < size - 1 ? n : size - 1;
        std::memcpy(out, from, n);
        out[n] = '\0';
        if (!quoted)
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
        // The encoder writes a terminator after the character and counts it.
        size_t n = ls_encode_char(ls_to_upper(code, s->language, s->language_env), out + written, size - written,
                                  s->language, s->language_env);
        if (n == 0)
            break;
        written += n - 1;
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

int32_t pcistd(runtime_session *s)
{
    CurrentUnit keep(s);
    // STANDARD's source is read through a host record; outside a compile the session has none.
    pci_host_record own{};
    const void *previous = s->host_record;
    if (!previous)
        s->host_record = &own;
    symbol_table *previous_head = s->units->standard;
    int32_t result = qro_guarded(s, 1, [&] { return ph2_standard_tree(s); });
    s->host_record = previous;
    if (result)
        s->units->standard = previous_head;
    return result;
}

int32_t pci_standard_records(runtime_session *s, std::vector<uint8_t> *out)
{
    CurrentUnit keep(s);
    pci_host_record own{};
    const void *previous = s->host_record;
    if (!previous)
        s->host_record = &own;
    int32_t result = qro_guarded(s, 1, [&] { return ph2_standard_records(s, out); });
    s->host_record = previous;
    return result;
}

int32_t pci_take_standard_records(runtime_session *s, const uint8_t *data, size_t size)
{
    CurrentUnit keep(s);
    return qro_guarded(s, 1, [&] { return ph2_take_standard_records(s, data, size); });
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
    library_unit *made = nullptr;
    return qro_guarded(s, static_cast<int32_t>(PCI_SYNTAX_INTERNAL),
                       [&] { return syntax_driver(s, root, flags, reader, &made); });
}

int32_t plssem(runtime_session *s, uint32_t root, const char *, int32_t, int32_t *slot)
{
    CurrentUnit keep(s);
    return qro_guarded(s, static_cast<int32_t>(PCI_SEMANTIC_FAILED), [&] { return semantic_driver(s, root, slot); });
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
