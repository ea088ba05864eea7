// Finding library units by name, getting them into the unit table (from the built-in table,
// from the host, or from an image the host hands over), pairing specifications with bodies,
// and the trapped library-unit interface (the pli calls) that hosts call.
//
// A trapped call clears the session's status words, runs its worker with the exit armed and
// returns its failure value when an internal check ends the worker; the status words then
// say what failed. Entry points: plpslu, plpglu, plp_gl, plplib, plpdxi, plpusr, plpcpr,
// plpmsb, plpgse, plp_describe and the pli calls.
#include "engine_internal.h"

#include "langsupport.h"

#include <cstring>
#include <initializer_list>

namespace {

bool same(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

struct Match {
    int32_t best = 0;
    library_unit *body_instead = nullptr;
    library_unit *other = nullptr;
    bool want_other = false;
};

bool match(const library_unit *c, const name_record *r, Match &m)
{
    if (!c->name || !c->name->name || !same(c->name->name, r->name))
        return false;
    int32_t t = r->name_type, k = c->name->name_type;
    if (t == k || (t == 2 && k == 1)) {
        m.best = c->slot;
        return true;
    }
    if (t == 2 && k == 3) {
        m.body_instead = const_cast<library_unit *>(c);
        return false;
    }
    if (t == 3 && m.want_other) {
        m.other = const_cast<library_unit *>(c);
        return false;
    }
    if (t == 0 || t == 6) {
        m.best = c->slot;
        return k != 1 && k != 2;
    }
    if (t == 5) {
        m.best = c->slot;
        return k == 1 || k == 2;
    }
    return false;
}

int32_t result_of(const Match &m)
{
    if (m.best)
        return m.best;
    return m.body_instead ? m.body_instead->slot : 0;
}

library_unit *session_unit(runtime_session *s) { return plpslf(s); }

void fix_kind(library_unit *u, int32_t name_type)
{
    if (u->kind == 0 && name_type == 3)
        u->kind = UNIT_BODY;
    else if (u->kind == 0 && name_type == 2)
        u->kind = UNIT_SPEC;
}

}  // namespace

int32_t plpslu(runtime_session *s, const name_record *r, int32_t highest, library_unit **out, library_unit *start)
{
    unit_table *t = s->units;
    if (t->count < 3 && same(r->name, scmfst[13]) && (r->name_type == 1 || r->name_type == 2))
        return t->count == 2 ? 1 : 0;
    bool scoped = r->name_type == 4 && r->owner && r->owner[0];
    library_unit *root = plproo(s);
    if (r->identifier) {
        library_unit *session = session_unit(s);
        for (library_unit *list : {session ? session->first_child : nullptr, root ? root->first_child : nullptr})
            for (library_unit *c = list; c; c = c->next_sibling)
                if (c->identifier == r->identifier)
                    return c->slot;
        return root && root->identifier == r->identifier ? 1 : 0;
    }
    Match m;
    m.want_other = out != nullptr;
    if (!start)
        start = session_unit(s);
    int32_t hops = 0;
    // The library's root is its own parent: the walk ends there.
    for (library_unit *u = start; u; u = u->parent == u ? nullptr : u->parent) {
        if (++hops > t->count)
            break;
        for (library_unit *b = u->first_child; b; b = b->next_sibling) {
            if (b->slot == 0 || !(b->state <= highest || b->state == UNIT_PLACEHOLDER || b->kind == UNIT_SEQUENCE))
                continue;
            if (scoped) {
                if (b->name && same(b->name->name, r->owner)) {
                    for (library_unit *c = b->first_child; c; c = c->next_sibling)
                        if (match(c, r, m))
                            return m.best;
                    if (out)
                        *out = m.other;
                    return result_of(m);
                }
            } else if (match(b, r, m)) {
                return m.best;
            }
        }
    }
    if (root) {
        if (scoped) {
            if (root->name && same(root->name->name, r->owner))
                for (library_unit *c = root->first_child; c; c = c->next_sibling)
                    if (match(c, r, m))
                        return m.best;
        } else if (match(root, r, m)) {
            return m.best;
        }
    }
    if (out)
        *out = m.other;
    return result_of(m);
}

int32_t plpglu(runtime_session *s, const name_record *r, int32_t f, library_unit *start)
{
    library_unit *existing = nullptr;
    library_unit *u = nullptr;
    int32_t slot = plpslu(s, r, 0, nullptr, start);
    if (slot) {
        library_unit *found = qro_unit(s, slot);
        bool unloaded = !found->root && (r->name_type == 0 || r->name_type == 5 || r->name_type == 6) && f != 0 &&
                        found->kind != UNIT_BODY;
        if (unloaded || found->state == UNIT_PLACEHOLDER)
            existing = found;
        else
            u = found;
    }
    int32_t type_in_hand = r->name_type;
    if (!u) {
        u = plpgcl(s, r->database, r->owner, r->name, r->name_type, f);
        if (!u) {
            const system_operations_table *ops = s->globals->ops;
            s->pending = existing;
            qro_image_reader reader{nullptr, nullptr, nullptr};
            int32_t result = -1;
            if (ops->load_unit)
                result = ops->load_unit(s, s->host, &reader, r->database, r->owner, r->name, r->name_type, &start);
            else if (ops->old_load_unit)
                result = ops->old_load_unit(s, s->host, &reader, r->database, r->owner, r->name, r->name_type);
            if (result < 0) {
                s->pending = nullptr;
                return 0;
            }
            if (result > 0) {
                library_unit *given = qro_unit(s, result);
                s->pending = nullptr;
                if (!given)
                    pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
                if (result > 1 && !given->parent && !plpcpr(s, plproo(s), r->name))
                    plpaia(s, start ? start : session_unit(s), given);
                fix_kind(given, r->name_type);
                return result;
            }
            if (!reader.begin)
                pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
            if (existing) {
                u = existing;
            } else {
                u = qro_unit(s, scmalu(s));
                plpaia(s, start ? start : session_unit(s), u);
            }
            s->pending = nullptr;
            reader.cursor = reader.begin;
            plp_read_image(s, &reader, u, f, start);
            plpmsb(s, u);
        }
        if (u->name && u->name->name_type == 3)
            u->kind = UNIT_BODY;
        if (u->name)
            type_in_hand = u->name->name_type;
    }
    if ((f & 8) && (type_in_hand == 1 || type_in_hand == 2)) {
        name_record body{r->name, r->database, r->owner, 0, 3, 0};
        if (plpglu(s, &body, f, start) == 0 && u->entry_count == 0) {
            pcmsg2(s, QRO_MSG_NO_BODY, 3, 0, 0, 0, u->name ? u->name->name : "");
            return 0;
        }
    }
    scmilu(s, u->slot);
    fix_kind(u, r->name_type);
    return u->slot;
}

int32_t plp_gl(runtime_session *s, const char *database, const char *owner, const char *name, int32_t body,
               library_unit *start)
{
    name_record r{name, database, owner, 0, static_cast<uint8_t>((body & 0xFF) ? 3 : 2), 0};
    return plpglu(s, &r, 23, start);
}

int32_t plplib(runtime_session *s, const char *database, const char *owner, const char *name, int32_t name_type,
               int32_t flags, library_unit *start)
{
    name_record r{name, database, owner, 0, static_cast<uint8_t>(name_type), 0};
    return plpglu(s, &r, flags, start);
}

int32_t plpdxi(runtime_session *s, const char *database, const char *owner, const char *name, int32_t flags)
{
    name_record r{name, database, owner, 0, static_cast<uint8_t>((flags & 32) ? 3 : 2), 0};
    return plpglu(s, &r, flags & 0xFF, session_unit(s));
}

library_unit *plpusr(runtime_session *s, const char *name)
{
    return qro_unit(s, plplib(s, scmfst[11], nullptr, name, 0, 17, session_unit(s)));
}

library_unit *plpcpr(runtime_session *s, library_unit *parent, const char *name)
{
    if (!parent)
        return nullptr;
    library_unit *session = session_unit(s);
    for (library_unit *c = parent->first_child; c; c = c->next_sibling) {
        if (!name || !name[0]) {
            if (c == session)
                return c;
        } else if (c->name && same(c->name->name, name)) {
            return c;
        }
    }
    return nullptr;
}

void plpmsb(runtime_session *s, library_unit *u)
{
    library_unit *spec = nullptr, *body = nullptr;
    if (u->kind == UNIT_SPEC && u->name) {
        name_record r{u->name->name, u->name->database, u->name->owner, 0, 3, 0};
        body = qro_unit(s, plpslu(s, &r, 0, nullptr, u->parent));
        spec = u;
    } else if (u->kind == UNIT_BODY) {
        uint32_t d = u->root ? treiod(s, tregnn(s, u->root, 1)) : 0;
        if (d && trekin(s, d) != 164)
            d = tregnn(s, d, 4);
        if (d)
            spec = qro_unit(s, static_cast<int32_t>(d >> 16));
        body = u;
    }
    if (!spec || !body || spec == body)
        return;
    spec->entries = body->entries;
    spec->entry_count = body->entry_count;
    spec->entry_capacity = body->entry_capacity;
    spec->body_slot = body->slot;
    if (body->name && body->name->name_type == 3)
        body->kind = UNIT_BODY;
}

uint32_t plpgse(runtime_session *s, int32_t k)
{
    library_unit *session = session_unit(s);
    lis_cell *c = session ? session->extensions : nullptr;
    int32_t steps = lisnum(s, c) - k;
    if (steps < 0)
        return 0;
    for (int32_t i = 0; i < steps; ++i)
        c = lislst(s, c);
    return static_cast<uint32_t>(lisfst(s, c));
}

const char *plp_describe(runtime_session *s, int32_t slot, int32_t *flag1, int32_t *flag2, const char **name)
{
    library_unit *u = qro_unit(s, slot);
    uint32_t n = u && u->root ? tregnn(s, u->root, 1) : 0;
    int32_t k = trekin(s, n);
    *flag1 = (k == 108 || k == 109 || k == 140 || k == 184 || k == 194) ? 0 : 1;
    *flag2 = k == 139 && tregnl(s, tregnn(s, tregnn(s, n, 2), 1), 4) != 0 ? 1 : 0;
    *name = u ? plpnam(s, u) : nullptr;
    return *name;
}

// ---- The trapped interface

library_unit *plicre(runtime_session *s, library_unit *parent, const char *name)
{
    return qro_guarded(s, static_cast<library_unit *>(nullptr), [&]() -> library_unit * {
        if (plpcpr(s, parent, name)) {
            s->status = 666;
            return nullptr;
        }
        library_unit *u = qro_unit(s, scmalu(s));
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = {hep_strdup(s, &u->heap, name), nullptr, nullptr, 0, 0, 0};
        plpaia(s, parent, u);
        return u;
    });
}

library_unit *plilod(runtime_session *s, library_unit *parent, const char *name, int32_t, int32_t flags)
{
    return qro_guarded(s, static_cast<library_unit *>(nullptr), [&]() -> library_unit * {
        if (library_unit *child = plpcpr(s, parent, name))
            return child;
        library_unit *u = qro_unit(s, plplib(s, scmfst[11], scmfst[0], name, 0, flags, session_unit(s)));
        if (!u) {
            s->status = 666;
            return nullptr;
        }
        plpaia(s, parent, u);
        return u;
    });
}

int32_t plifre(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, 1, [&]() {
        if (u->parent)
            plp_detach(s, u->parent, u);
        plp_free_subtree(s, u);
        return 0;
    });
}

library_unit *pliroo(runtime_session *s)
{
    return qro_guarded(s, static_cast<library_unit *>(nullptr), [&] { return plproo(s); });
}

library_unit *plislf(runtime_session *s)
{
    return qro_guarded(s, static_cast<library_unit *>(nullptr), [&] { return plpslf(s); });
}

int32_t pliget(runtime_session *s, library_unit *u, int32_t w, uint8_t **data, uint32_t *length)
{
    return qro_guarded(s, 1, [&]() {
        bam_buffer b{};
        bamini(s, &b);
        uint32_t total = plp_write_trapped(s, u, &b, w);
        *data = b.start;
        *length = total;
        return s->failure;
    });
}

library_unit *plilob(runtime_session *s, library_unit *parent, const uint8_t *image, uint32_t length, int32_t,
                     int32_t flags)
{
    library_unit *saved = s->current;
    library_unit *u = nullptr;
    library_unit *result = qro_guarded(s, static_cast<library_unit *>(nullptr), [&]() -> library_unit * {
        if (!image)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        qro_image_reader r{image, image, image + length};
        if (s->pending) {
            u = s->pending;
            s->pending = nullptr;
        } else {
            u = qro_unit(s, scmalu(s));
        }
        s->current = u;
        plp_read_image(s, &r, u, flags, parent);
        plpmsb(s, u);
        if (parent && parent->slot)
            plpaia(s, parent, u);
        return u;
    });
    s->current = saved;
    if (!result && u) {
        int32_t failure = s->failure, status = s->status, check = s->check;
        qro_guarded(s, 0, [&]() {
            if (u->parent)
                plp_detach(s, u->parent, u);
            plp_free_subtree(s, u);
            return 0;
        });
        s->failure = failure;
        s->status = status;
        s->check = check;
    }
    return result;
}

const char *plinam(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, static_cast<const char *>(nullptr), [&] { return plpnam(s, u); });
}

int32_t pliase(runtime_session *s, uint32_t node)
{
    return qro_guarded(s, 1, [&]() {
        library_unit *session = session_unit(s);
        if (!session)
            pppjmp(s, 54703);
        for (lis_cell *c = session->extensions; c; c = c->next)
            if (c->element == node)
                return 0;
        library_unit *root = plproo(s);
        symbol_table *t = root && root->symbols ? root->symbols : session->symbols;
        session->extensions = lisins(s, &t->cells, node, session->extensions);
        return 0;
    });
}

library_unit *plibfs(runtime_session *s, library_unit *spec, int32_t load)
{
    return qro_guarded(s, static_cast<library_unit *>(nullptr), [&]() -> library_unit * {
        if (spec->body_slot)
            return qro_unit(s, spec->body_slot);
        if (spec->kind != UNIT_SPEC || !load)
            return nullptr;
        name_record r{spec->name->name, spec->name->database, spec->name->owner, 0, 3, 0};
        int32_t slot = plpglu(s, &r, 13, spec->parent);
        if (slot <= 0)
            return nullptr;
        if (slot != spec->body_slot)
            pppjmp(s, 54704);
        return qro_unit(s, slot);
    });
}

int32_t pliuep(runtime_session *s, library_unit *u, const char *name, uint32_t after)
{
    return qro_guarded(s, -1, [&]() -> int32_t {
        if (!u->root || trekin(s, u->root) != 28)
            return -1;
        uint32_t package = tregnn(s, u->root, 1);
        if (trekin(s, package) != 109)
            return -1;
        // The package definition (slot 0) holds the visible and the private declarations
        // (slots 0 and 1), each a declaration-list node with its list at slot 4.
        uint32_t spec = tregnn(s, package, 0);
        for (int32_t part : {0, 1}) {
            for (auto *c = reinterpret_cast<lis_cell *>(tregnl(s, tregnn(s, spec, part), 4)); c; c = c->next) {
                auto d = static_cast<uint32_t>(c->element);
                if (trekin(s, d) != 140)
                    continue;
                uint32_t sub = tregnn(s, d, 1);
                const char *text = tregnt(s, sub, 11);
                if (!text || ls_compare_texts(name, std::strlen(name), text, std::strlen(text), s->language,
                                              s->language_env) != 0)
                    continue;
                uint32_t entry = static_cast<uint32_t>(tregns(s, sub, 0));
                if (after < entry)
                    return static_cast<int32_t>(entry);
            }
        }
        return 0;
    });
}

bool pliiex(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, false, [&]() {
        if (!u->root)
            return false;
        int32_t k = trekin(s, tregnn(s, u->root, 1));
        return k != 109 && k != 108;
    });
}

bool pliipr(runtime_session *s, library_unit *u)
{
    return qro_guarded(s, false, [&]() {
        if (!u)
            pppjmp(s, 54701);
        if (!u->root)
            return false;
        uint32_t n = tregnn(s, u->root, 1);
        if (trekin(s, n) != 139)
            return false;
        uint32_t sub = tregnn(s, n, 1);
        if (trekin(s, sub) != 119 && trekin(s, sub) != 66)
            return false;
        uint32_t spec = tregnn(s, sub, 4);
        uint32_t params = spec ? tregnn(s, spec, 1) : 0;
        return params && tregnl(s, params, 4) != 0;
    });
}

int32_t pligrc(runtime_session *s) { return s->failure; }
int32_t pli_error_number(runtime_session *s) { return s->status; }
int32_t pli_check_number(runtime_session *s) { return s->check; }

int32_t pliplu(runtime_session *s, void *a, void *b, library_unit *given)
{
    return qro_guarded(s, 1, [&]() {
        if (!given->root)
            pppjmp(s, QRO_CHECK_NO_TREE);
        library_unit *u = qro_unit(s, static_cast<int32_t>(given->root >> 16));
        uint64_t size = 4ull * static_cast<uint32_t>(u->entry_count) + 4ull * static_cast<uint32_t>(u->external_count) +
                        2ull * static_cast<uint32_t>(u->unit_ref_count) +
                        2ull * (u->tree[TREE_TEXTS].length + u->numbers.length + u->tree[TREE_LISTS].length);
        for (int part : {TREE_LARGE, TREE_KINDS, TREE_COLUMNS, TREE_BASES, TREE_VALUES, TREE_LINES, TREE_REFS})
            size += u->tree[part].length;
        size += size / 5;
        if (size > UINT32_MAX / 2)
            ppp_too_large(s);
        uint32_t capacity = size < 512 ? 512u : static_cast<uint32_t>(size);
        bam_buffer buffer{};
        buffer.start = buffer.write = static_cast<uint8_t *>(pmpalc(s, capacity, 2));
        buffer.capacity = capacity;
        plp_write_trapped(s, u, &buffer, 2);
        uint32_t node = tregnn(s, u->root, 1);
        if (trekin(s, node) == 143)
            node = tregnn(s, node, 0);
        int32_t k = trekin(s, node);
        int32_t code = 3;
        const char *name = u->name ? u->name->name : nullptr;
        if (k == 108 || k == 139 || k == 186 || k == 109 || k == 140 || k == 184 || k == 194) {
            code = (k == 108 || k == 139 || k == 186) ? 3 : 2;
            name = tregnt(s, treiod(s, node), 11);
        }
        if (s->globals->ops->store_unit)
            s->globals->ops->store_unit(s, s->host, &buffer, code, a, b, name);
        bam_release(s, &buffer);
        return 0;
    });
}
