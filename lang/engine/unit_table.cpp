// The unit table of a session and its library units: slot allocation and release, the tree
// of units (parent, children, siblings), use counts, session set-up (STANDARD in slot 1 and
// the session unit after it) and the runtime version.
//
// Slot states: null or free (4) -> allocated (3, scmalu) -> loaded (0) -> free (4, plpfre);
// a dependency named but not loaded is a placeholder (6) until a get loads it in place.
#include "engine_internal.h"

#include <cstring>

const uint32_t pvsndw = QRO_TREE_VERSION;
const uint32_t pvsncw = QRO_CODE_VERSION;
const char *const scmfst[17] = {"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, "DEFAULT_DATABASE", "SYSTEM", "STANDARD", "CHAR",
                                "NUMBER", "DATE"};

char *hep_strdup(runtime_session *s, mark_heap *h, const char *text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(hepgro(s, h, static_cast<uint32_t>(n + 1)));
    std::memcpy(copy, text, n + 1);
    return copy;
}

library_unit *qro_unit(runtime_session *s, int32_t slot)
{
    unit_table *t = s->units;
    return slot > 0 && slot < t->count ? t->slots[slot] : nullptr;
}

void qrosci(runtime_session *s)
{
    unit_table *t = s->units;
    t->capacity = 10;
    t->slots = static_cast<library_unit **>(pmpalc(s, 10 * sizeof(library_unit *), 3));
    std::memset(t->slots, 0, 10 * sizeof(library_unit *));
    t->count = 1;
    t->standard = nullptr;
    t->facility = "QRO";
}

void qroscs(runtime_session *) {}

static void fresh_record(runtime_session *s, library_unit *u, int32_t slot)
{
    std::memset(u, 0, sizeof *u);
    u->state = UNIT_BUILDING;
    u->slot = slot;
    hepcre(s, &u->heap, 250, 1000);
    hepmar(s, &u->heap);
}

int32_t scmalu(runtime_session *s)
{
    unit_table *t = s->units;
    int32_t slot = 1;
    while (slot < t->count && t->slots[slot] && t->slots[slot]->state != UNIT_FREE)
        ++slot;
    if (slot == t->capacity) {
        t->slots = static_cast<library_unit **>(pmprlc(s, t->slots, static_cast<uint32_t>(t->count) * sizeof(void *),
                                                       static_cast<uint32_t>(t->capacity + 10) * sizeof(void *), 3));
        std::memset(t->slots + t->capacity, 0, 10 * sizeof(library_unit *));
        t->capacity += 10;
    }
    if (slot == t->count)
        ++t->count;
    if (!t->slots[slot])
        t->slots[slot] = static_cast<library_unit *>(pmpalc(s, sizeof(library_unit), 3));
    fresh_record(s, t->slots[slot], slot);
    return slot;
}

library_unit *scmilu(runtime_session *s, int32_t slot)
{
    library_unit *u = qro_unit(s, slot);
    if (u)
        ++u->use_count;
    return u;
}

int32_t qroins(runtime_session *s)
{
    unit_table *t = s->units;
    s->globals->alloc_tag = 1;
    int32_t standard = plpdxi(s, scmfst[11], scmfst[12], scmfst[13], 7);
    if (standard) {
        library_unit *u = qro_unit(s, standard);
        if (u && u->root)
            t->standard = qro_unit(s, static_cast<int32_t>(u->root >> 16))->symbols;
    }
    int32_t slot = t->count;
    if (slot >= t->capacity) {
        t->slots = static_cast<library_unit **>(pmprlc(s, t->slots, static_cast<uint32_t>(t->count) * sizeof(void *),
                                                       static_cast<uint32_t>(t->capacity + 10) * sizeof(void *), 3));
        std::memset(t->slots + t->capacity, 0, 10 * sizeof(library_unit *));
        t->capacity += 10;
    }
    auto *u = static_cast<library_unit *>(pmpalc(s, sizeof(library_unit), 3));
    t->slots[slot] = u;
    t->count = slot + 1;
    fresh_record(s, u, slot);
    u->state = UNIT_LOADED;
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    std::memset(u->name, 0, sizeof(name_record));
    u->kind = UNIT_NAMESPACE;
    hsh_default(s, u);
    u->parent = t->slots[1];
    library_unit *root = t->slots[1];
    if (root->name && !root->name->name) {
        root->name->name = scmfst[13];
        root->name->database = scmfst[11];
        root->name->owner = scmfst[0];
        root->name->name_type = 1;
        root->name->identifier = 0;
    }
    return 0;
}

const char *qrover(void *, uint32_t *version, uint32_t *second)
{
    if (version)
        *version = QRO_VERSION;
    if (second)
        *second = 0;
    return "Quarro V1.2.5.0.0 - Production";
}

void NOREGISTER(runtime_session *s, int32_t flag)
{
    if (flag == 0)
        pppjmp(s, 50508);
}

library_unit *plproo(runtime_session *s) { return s->units->count > 1 ? s->units->slots[1] : nullptr; }

library_unit *plpslf(runtime_session *s) { return s->units->count > 2 ? s->units->slots[2] : nullptr; }

int32_t plisty(runtime_session *, library_unit *u, int32_t kind) { return u->kind = kind; }

bool pliios(runtime_session *, library_unit *u) { return u->kind >= 1 && u->kind <= 3; }

library_unit *plpaia(runtime_session *s, library_unit *parent, library_unit *u)
{
    if (!parent)
        return nullptr;
    if (u->parent)
        return u;
    library_unit *saved = s->current;
    s->current = u;
    library_unit **link = &parent->first_child;
    while (*link && *link != u)
        link = &(*link)->next_sibling;
    if (!*link) {
        *link = u;
        u->next_sibling = nullptr;
        u->parent = parent;
        if (parent->symbols && parent->kind == UNIT_NAMESPACE && u->symbols && u->name && u->name->name) {
            if (hsh_entry *d = hshgbk(s, u->name->name, u->symbols, 2, 1, nullptr)) {
                int32_t named = 0;
                for (library_unit *c = parent->first_child; c; c = c->next_sibling)
                    if (c->name && c->name->name)
                        ++named;
                hshput(s, u->name->name, d->node, 0, named + 1, parent->symbols);
            }
        }
    }
    s->current = saved;
    return u;
}

void plp_detach(runtime_session *, library_unit *parent, library_unit *u)
{
    if (!parent)
        return;
    for (library_unit **link = &parent->first_child; *link; link = &(*link)->next_sibling) {
        if (*link == u) {
            *link = u->next_sibling;
            break;
        }
    }
    u->parent = nullptr;
    u->next_sibling = nullptr;
}

int32_t plp_slot_of(runtime_session *s, const library_unit *u)
{
    if (!u || u->state == UNIT_FREE)
        return 0;
    for (int32_t i = 1; i < s->units->count; ++i)
        if (s->units->slots[i] == u)
            return i;
    return 0;
}

void plp_release(runtime_session *s, library_unit *u, bool keep)
{
    // The session unit names slot 1 as parent without being on its child list.
    if (u->parent)
        plp_detach(s, u->parent, u);
    // A specification shares its body's entry points: it must not keep them past the body.
    for (int32_t i = 1; i < s->units->count; ++i) {
        library_unit *spec = s->units->slots[i];
        if (spec && spec != u && spec->entries == u->entries && spec->body_slot == u->slot && u->entries) {
            spec->entries = nullptr;
            spec->entry_count = spec->entry_capacity = 0;
            spec->body_slot = 0;
        }
    }
    if (u->state != UNIT_FREE)
        hepdes(s, &u->heap);
    std::memset(u, 0, sizeof *u);
    u->state = UNIT_FREE;
    if (!keep) {
        for (int32_t i = 1; i < s->units->count; ++i) {
            if (s->units->slots[i] == u) {
                s->units->slots[i] = nullptr;
                break;
            }
        }
        pmpfre(s, u, sizeof *u, 3);
    }
}

void plpfre(runtime_session *s, library_unit *u) { plp_release(s, u, true); }

void plp_free_subtree(runtime_session *s, library_unit *u)
{
    if (!u)
        return;
    library_unit *c = u->first_child;
    while (c) {
        library_unit *next = c->next_sibling;
        plp_free_subtree(s, c);
        c = next;
    }
    plpfre(s, u);
}

int32_t plp_child_count(runtime_session *, const library_unit *u)
{
    int32_t n = 0;
    for (library_unit *c = u->first_child; c; c = c->next_sibling)
        ++n;
    return n;
}

library_unit *plp_child(runtime_session *, const library_unit *u, int32_t n)
{
    if (n <= 0)
        return nullptr;
    library_unit *c = u->first_child;
    while (c && --n > 0)
        c = c->next_sibling;
    return c;
}

void plp_free_children(runtime_session *s, library_unit *u)
{
    library_unit *c = u->first_child;
    while (c) {
        library_unit *next = c->next_sibling;
        plpfre(s, c);
        c = next;
    }
}

const char *plpnam(runtime_session *s, const library_unit *u)
{
    if (!u)
        pppjmp(s, 54702);
    return u->name ? u->name->name : nullptr;
}

const char *plp_set_name(runtime_session *s, int32_t slot, const char *name)
{
    library_unit *u = qro_unit(s, slot);
    u->name->name = name;
    return name;
}

static void acquire(runtime_session *s, library_unit *u, int32_t depth)
{
    if (depth > s->units->count)
        return;
    for (int32_t i = 1; i < u->dep_count; ++i) {
        library_unit *d = qro_unit(s, u->deps[i]);
        if (d && d != u) {
            ++d->use_count;
            acquire(s, d, depth + 1);
        }
    }
}

void qro_acquire_dependencies(runtime_session *s, library_unit *u) { acquire(s, u, 0); }

static void release_deps(runtime_session *s, library_unit *u, int32_t depth)
{
    --u->use_count;
    if (depth > s->units->count)
        return;
    for (int32_t i = 1; i < u->dep_count; ++i) {
        library_unit *d = qro_unit(s, u->deps[i]);
        if (d && d != u)
            release_deps(s, d, depth + 1);
    }
}

void qro_release_dependencies(runtime_session *s, library_unit *u) { release_deps(s, u, 0); }

void qro_free_units(runtime_session *s)
{
    unit_table *t = s->units;
    // Every unit goes, so the tree links are cut first instead of walked.
    for (int32_t i = 1; i < t->count; ++i) {
        if (library_unit *u = t->slots[i]) {
            u->parent = nullptr;
            u->first_child = nullptr;
            u->next_sibling = nullptr;
        }
    }
    for (int32_t i = 1; i < t->count; ++i)
        if (library_unit *u = t->slots[i])
            plp_release(s, u, false);
    pmpfre(s, t->slots, static_cast<uint32_t>(t->capacity) * sizeof(void *), 3);
    t->slots = nullptr;
    t->count = 0;
    t->capacity = 0;
}
