// The engine test session and the tree builder.
#include "quarro_session.h"

#include "langsupport.h"

#include <cstdlib>
#include <cstring>

// Wires a session to the test host, runs the engine's opening calls and, when asked, its start;
// the tree builder further down then writes a unit's tree node by node. A node is one entry in
// each of the kind, base, line and column tables, its base telling where its attributes begin in
// the value table. Attributes are 16 bits wide, so large numbers and nodes of other units go to
// side tables and are stored as 0x8000 plus an index.
TestSession::TestSession(bool standard_, uint32_t version, const qro_builtin_row *rows_, int32_t count)
    : interface_version(version), rows(rows_), row_count(count), standard(standard_)
{
    // These pointers lead into this same object; TestHost's deleted copy keeps a TestSession from
    // being copied away from them.
    session.globals = &globals;
    session.units = &units;
    session.host = &host;
    globals.ops = &host.ops;
    globals.alloc_tag = 2;
    globals.builtin_rows = rows;
    globals.builtin_count = row_count;
    session.interface_version = interface_version;
    language_env.resize(ls_env_size());
    auto *env = reinterpret_cast<ls_env *>(language_env.data());
    // On failure session.language_env stays null, which the destructor tests before ending it.
    if (ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") == 0) {
        session.language_env = env;
        session.language = ls_env_default_handle(env);
    }
    qro_guarded(s, 0, [&] {
        qrosci(s);
        qropci(s);
        return 0;
    });
    if (standard)
        start();
}

// A bare STANDARD specification put in the unit table by the host itself, for sessions whose
// tests need a session unit in slot 2 but no STANDARD tree.
static int32_t bare_standard(runtime_session *s, qro_image_reader *, const char *name, int32_t, library_unit **)
{
    if (std::strcmp(name, "STANDARD") != 0)
        return -1;
    int32_t slot = scmalu(s);
    library_unit *u = qro_unit(s, slot);
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = {"STANDARD", "DEFAULT_DATABASE", "SYSTEM", 0, 2, 152};
    u->state = UNIT_LOADED;
    hsh_default(s, u);
    return slot;
}

void TestSession::start()
{
    started = true;
    // The bare loader stands in only when the test gave neither a loader nor built-in rows. It is
    // removed after the start, so later requests for units get -1.
    bool own = !host.loader && !rows;
    if (own)
        host.loader = bare_standard;
    qro_guarded(s, 0, [&] { return qroins(s); });
    if (own)
        host.loader = nullptr;
}

TestSession::~TestSession()
{
    qro_guarded(s, 0, [&] {
        pcm_free_instances(s);
        qro_free_units(s);
        return 0;
    });
    pcm_close_messages(s);
    if (session.language_env)
        ls_env_end(session.language_env);
}

int32_t check_of(runtime_session *s, const std::function<void()> &f)
{
    // f's own path yields 0, so the guard's -1 marks a run cut short, whose number is then in
    // s->check.
    return qro_guarded(s, -1, [&] {
               f();
               return 0;
           }) == 0
               ? 0
               : s->check;
}

TreeBuilder::TreeBuilder(runtime_session *s_, int32_t slot_) : s(s_), slot(slot_), u(qro_unit(s_, slot_))
{
    // A second builder on the same slot finds the kinds table present and adds to that tree.
    if (!u->tree[TREE_KINDS].heap)
        scmidb(s, slot);
}

uint32_t TreeBuilder::node(int32_t kind, uint16_t line, uint16_t column)
{
    // The count before the append is the new node's number: slot 3 and number 5 give 0x30005.
    uint32_t number = bpa_count(&u->tree[TREE_KINDS]);
    paged_part *kinds = &u->tree[TREE_KINDS];
    bphchk(s, kinds, 1);
    *bphba(kinds, kinds->write) = static_cast<uint8_t>(kind);
    kinds->write += 1;
    uint32_t base = bpafa2(s, &u->tree[TREE_VALUES], static_cast<uint32_t>(ptacnt(kind)));
    bpa_append16(s, &u->tree[TREE_BASES], base);
    bpa_append16(s, &u->tree[TREE_LINES], line);
    bpa_append16(s, &u->tree[TREE_COLUMNS], column);
    return static_cast<uint32_t>(slot) << 16 | number;
}

void TreeBuilder::set_raw(uint32_t n, int32_t at, uint32_t raw)
{
    int32_t kind = trekin(s, n);
    // p counts from one, and 0 means the kind lacks this attribute: base 10 and p 3 reach entry
    // 12.
    int32_t p = ptabin(kind, at);
    if (!p)
        std::abort();
    uint32_t base = bpa_get16(&u->tree[TREE_BASES], n & 0xFFFF);
    bpa_set16(s, &u->tree[TREE_VALUES], base + static_cast<uint32_t>(p) - 1, raw);
}

void TreeBuilder::set_node(uint32_t n, int32_t at, uint32_t target)
{
    if (!target)
        return set_raw(n, at, 0);
    // Only a node of the same unit numbered below 0x8000 is stored directly; others keep their
    // full 32-bit number in the reference table.
    if ((target >> 16) == (n >> 16) && (target & 0xFFFF) < 0x8000)
        return set_raw(n, at, target & 0xFFFF);
    uint32_t index = bpain4(s, &u->tree[TREE_REFS], target);
    set_raw(n, at, 0x8000 + index);
}

void TreeBuilder::set_text(uint32_t n, int32_t at, const char *text)
{
    char *copy = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(std::strlen(text) + 1)));
    std::strcpy(copy, text);
    set_raw(n, at, bpa_intern_text(s, &u->tree[TREE_TEXTS], copy));
}

void TreeBuilder::set_value(uint32_t n, int32_t at, uint32_t value)
{
    if (value < 0x8000)
        return set_raw(n, at, value);
    set_raw(n, at, 0x8000 + bpain4(s, &u->tree[TREE_LARGE], value));
}

void TreeBuilder::set_list(uint32_t n, int32_t at, const std::vector<uint32_t> &nodes)
{
    lis_cell *head = nullptr;
    // Walking backwards lets each cell link to the one made before it, keeping the given order; an
    // empty vector stores a null head.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto *c = static_cast<lis_cell *>(hepgro(s, &u->heap, sizeof(lis_cell)));
        c->element = *it;
        c->next = head;
        head = c;
    }
    set_raw(n, at, bpa_append_ptr(s, &u->tree[TREE_LISTS], head));
}

void TreeBuilder::set_root(uint32_t n)
{
    u->root = n;
    u->state = UNIT_LOADED;
}

uint32_t TreeBuilder::text_node(int32_t kind, const char *text)
{
    uint32_t n = node(kind);
    // Kind 103 holds its text in attribute 0, the other kinds used here in 11.
    set_text(n, kind == 103 ? 0 : 11, text);
    return n;
}

uint32_t TreeBuilder::unit_body(int32_t kind, const char *name)
{
    bool package = kind == 108 || kind == 109;
    uint32_t n = node(kind);
    set_node(n, package ? 4 : 1, text_node(package ? 110 : 119, name));
    return n;
}
