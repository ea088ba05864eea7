// Menu modules: the file image of a compiled menu module read into the runtime's records.
// A stored reference is a 32-bit word, segment number in its low 8 bits and offset in the
// upper 24; the image keeps its 32-bit layout, so every reference becomes a pointer into a
// record of ours, never a stored word overwritten in place.
//
// Invariants the reader keeps:
//   1. A reference is taken only after its segment exists and the whole record it names lies
//      inside that segment; a text must end inside its segment.
//   2. A reference to a menu element or an entry node must fall on a record boundary of the
//      module's element or node array.
//   3. Chains (command menus, entries, parameters) are walked with the records already seen,
//      so one that loops is refused; an entry count must be what the chain holds.
// Anything else is a damaged image (31), refused whole, with nothing kept.
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "ic.h"
#include "im.h"
#include "ip.h"
#include "sif.h"

// What one reading of an image keeps: the image, whether anything was refused, the records
// read so far (so that a chain that comes back to one is refused) and where each command
// menu and command entry went.
struct imzlts_relocation {
    const sif_image *image = nullptr;
    bool bad = false;
    std::map<const unsigned char *, imcm *> menu_at;
    std::map<const unsigned char *, imce *> entry_at;
    std::set<const unsigned char *> seen;

    const unsigned char *record(uint32_t word, size_t size)
    {
        if (word == 0) return nullptr;
        const unsigned char *p = imzlts_relocate_word(image, word, size);
        if (!p) bad = true;
        return p;
    }
    std::string text(uint32_t word)
    {
        if (word == 0) return {};
        const unsigned char *p = imzlts_relocate_word(image, word, 1);
        if (!p) {
            bad = true;
            return {};
        }
        const sif_piece &piece = image->pieces[word & 0xFF];
        const size_t room = piece.size - (word >> 8);
        const void *end = std::memchr(p, 0, room);
        if (!end) {
            bad = true;
            return {};
        }
        return std::string(reinterpret_cast<const char *>(p), static_cast<const unsigned char *>(end) - p);
    }
    // An inline text of at most `room` bytes, which must hold its end.
    void inline_text(const unsigned char *p, size_t room, char *out)
    {
        const void *end = std::memchr(p, 0, room);
        if (!end) {
            bad = true;
            out[0] = 0;
            return;
        }
        std::memcpy(out, p, static_cast<const unsigned char *>(end) - p + 1);
    }
};

namespace {

constexpr uint32_t kInstanceSize = 64, kModuleSize = 60, kElementSize = 84, kNodeSize = 236, kMenuSize = 40,
                   kEntrySize = 48, kParamSize = 32, kMaxMenus = 1000, kMaxNodes = 10000, kMaxEntries = 250,
                   kMaxParams = 255, kMaxLength = 512;

uint32_t word_at(const unsigned char *p, uint32_t index)
{
    p += index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The index of the record a reference names in an array of `count` records of `size` bytes
// starting at `base`; -1 for the word 0, -2 for anything that is not such a record.
int64_t index_in(imzlts_relocation &r, uint32_t word, const unsigned char *base, uint32_t size, uint32_t count)
{
    if (word == 0) return -1;
    const unsigned char *p = r.record(word, size);
    if (!p || !base || p < base) return -2;
    const size_t distance = size_t(p - base);
    if (distance % size || distance / size >= count) return -2;
    return int64_t(distance / size);
}

}  // namespace

const unsigned char *imzlts_relocate_word(const sif_image *image, uint32_t word, size_t size)
{
    if (!image || word == 0) return nullptr;
    const uint32_t segment = word & 0xFF, offset = word >> 8;
    if (segment >= image->piece_count) return nullptr;
    const sif_piece &piece = image->pieces[segment];
    if (!piece.base || offset > piece.size || size > piece.size - offset) return nullptr;
    return piece.base + offset;
}

void imzlts_free_module(imin *m)
{
    if (!m) return;
    // Every record read is on its chain as soon as it is made, so the chains free them all.
    imsl_free_menu_records(nullptr, m->menus);
    imte_free_params(nullptr, m->params);
    for (imme &e : m->element_store) delete e.idy;
    ipfbv_free_bind_tables(nullptr, m->binds, 1);
    ipfbv_free_unit_chain(m->units);
    delete m->module;
    delete m;
}

imce *imsm_new_entry(pimgc)
{
    auto *entry = new (std::nothrow) imce{};
    if (!entry) return nullptr;
    entry->cell = new (std::nothrow) void *[2]{};
    if (!entry->cell) {
        delete entry;
        return nullptr;
    }
    return entry;
}

void imsm_free_entries(pimgc, imce *first)
{
    while (first) {
        imce *next = first->next;
        delete[] static_cast<void **>(first->cell);
        delete first;
        first = next;
    }
}

imcm *imsl_new_menu_record(pimgc) { return new (std::nothrow) imcm{}; }

void imsl_free_menu_records(pimgc c, imcm *first)
{
    while (first) {
        imcm *next = first->next;
        imsm_free_entries(c, first->first);
        delete first;
        first = next;
    }
}

impr *imte_new_param(pimgc, int32_t length)
{
    if (length <= 0 || length > int32_t(kMaxLength)) return nullptr;
    auto *param = new (std::nothrow) impr{};
    if (!param) return nullptr;
    param->value = new (std::nothrow) char[size_t(length) + 1]{};
    if (!param->value) {
        delete param;
        return nullptr;
    }
    param->length = length;
    param->allocated = 1;
    return param;
}

void imte_free_params(pimgc, impr *first)
{
    while (first) {
        impr *next = first->next;
        delete[] first->value;
        delete first;
        first = next;
    }
}

int32_t imsl_relocate_menu_list(imzlts_relocation *r, uint32_t first, imin *m)
{
    imcm **menu_link = &m->menus;
    size_t count = 0;
    for (uint32_t word = first; word;) {
        const unsigned char *p = r->record(word, kMenuSize);
        if (!p || !r->seen.insert(p).second || count++ >= kMaxMenus) return SIF_WRONG_FILE;
        imcm *menu = imsl_new_menu_record(nullptr);
        if (!menu) return SIF_NO_MEMORY;
        r->menu_at[p] = menu;
        *menu_link = menu;
        menu_link = &menu->next;
        menu->name = r->text(word_at(p, 2));
        menu->title = r->text(word_at(p, 3));
        menu->subtitle = r->text(word_at(p, 4));
        menu->bottom = r->text(word_at(p, 5));
        menu->params = r->text(word_at(p, 6));
        menu->count = int32_t(word_at(p, 7));
        menu->flags = word_at(p, 8);
        if (menu->count < 0 || menu->count > int32_t(kMaxEntries)) return SIF_WRONG_FILE;
        if (const int32_t status = imsm_relocate_entry_chain(r, word_at(p, 1), menu)) return status;
        if (r->bad) return SIF_WRONG_FILE;
        word = word_at(p, 0);
    }
    return 0;
}

int32_t imsm_relocate_entry_chain(imzlts_relocation *r, uint32_t first, imcm *menu)
{
    imce **entry_link = &menu->first;
    int32_t held = 0;
    for (uint32_t e = first; e; ++held) {
        const unsigned char *q = r->record(e, kEntrySize);
        if (!q || !r->seen.insert(q).second || held >= menu->count) return SIF_WRONG_FILE;
        imce *entry = imsm_new_entry(nullptr);
        if (!entry) return SIF_NO_MEMORY;
        r->entry_at[q] = entry;
        *entry_link = entry;
        entry_link = &entry->next;
        entry->label = r->text(word_at(q, 2));
        entry->command = r->text(word_at(q, 3));
        entry->help = r->text(word_at(q, 4));
        entry->extra = r->text(word_at(q, 5));
        entry->unit = word_at(q, 6);
        entry->kind = int32_t(word_at(q, 9));
        // A code entry's stored code: read no further than its segment goes.
        if (entry->kind == IMCK_CODE && entry->unit) {
            if (const unsigned char *code = r->record(entry->unit, 1)) {
                const size_t size = r->image->pieces[entry->unit & 0xFF].size - (entry->unit >> 8);
                entry->code_image.assign(code, code + size);
                entry->encoded = entry->code_image.data();
                entry->encoded_size = size;
            }
        }
        entry->has_help = word_at(q, 10) ? 1 : 0;
        e = word_at(q, 1);
    }
    return held == menu->count && !r->bad ? 0 : SIF_WRONG_FILE;
}

int32_t imte_relocate_param_list(imzlts_relocation *r, uint32_t first, imin *m)
{
    impr **param_link = &m->params;
    size_t count = 0;
    for (uint32_t word = first; word;) {
        const unsigned char *p = r->record(word, kParamSize);
        if (!p || !r->seen.insert(p).second || count++ >= kMaxParams) return SIF_WRONG_FILE;
        const std::string name = r->text(word_at(p, 2));
        const int32_t length = int32_t(word_at(p, 7));
        if (r->bad || name.size() != 2 || length <= 0 || length > int32_t(kMaxLength)) return SIF_WRONG_FILE;
        impr *param = imte_new_param(nullptr, length);
        if (!param) return SIF_NO_MEMORY;
        *param_link = param;
        param_link = &param->next;
        param->name = name;
        param->hint = r->text(word_at(p, 3));
        param->prompt = r->text(word_at(p, 4));
        std::memcpy(param->flags, p + 20, 5);
        if (const unsigned char *cell = r->record(word_at(p, 0), 12)) {
            const std::string value = r->text(word_at(cell, 0));
            std::snprintf(param->value, size_t(length) + 1, "%s", value.c_str());
        }
        if (r->bad) return SIF_WRONG_FILE;
        word = word_at(p, 1);
    }
    return 0;
}

int32_t imzlts_relocate_image(pimgc c, const sif_image *image, uint32_t version, imin **out)
{
    *out = nullptr;
    imzlts_relocation r;
    r.image = image;
    if (!image || image->piece_count < 2) return SIF_WRONG_FILE;
    const unsigned char *root = imzlts_relocate_word(image, 1, kInstanceSize);
    if (!root) return SIF_WRONG_FILE;
    auto *m = new (std::nothrow) imin{};
    if (!m) return SIF_NO_MEMORY;
    m->module = new (std::nothrow) immr{};
    if (!m->module) {
        delete m;
        return SIF_NO_MEMORY;
    }
    auto refuse = [&](int32_t status) {
        imzlts_free_module(m);
        return status;
    };
    const unsigned char *module = r.record(word_at(root, 0), kModuleSize);
    const unsigned char *counts = r.record(word_at(root, 5), 8);
    if (!module || !counts) return refuse(SIF_WRONG_FILE);
    const uint32_t menus = word_at(counts, 0), nodes = word_at(counts, 1);
    if (menus > kMaxMenus || nodes > kMaxNodes) return refuse(SIF_WRONG_FILE);
    m->menu_count = int32_t(menus);
    m->node_count = int32_t(nodes);
    // The words the language records hang from stay as stored: their owners read them.
    for (uint32_t k : {3u, 4u, 7u, 8u, 9u, 10u, 11u, 14u, 15u}) m->words[k] = word_at(root, k);
    // The bind table of the module's code, its names kept past the image.
    if (word_at(root, 3)) {
        if (ipfbv_relocate_table_chain(word_at(root, 3), image, &m->binds) != 0) return refuse(SIF_WRONG_FILE);
        if (ipfbv_own_row_names(m->binds) != 0) return refuse(SIF_NO_MEMORY);
    }
    // The module's program units: their names and images are copied, as the image goes.
    if (word_at(root, 4)) {
        if (ipfbv_relocate_nested_chain(word_at(root, 4), image, &m->units) != 0) return refuse(SIF_WRONG_FILE);
        for (ipfbv_program_unit *u = m->units; u; u = u->next) {
            m->unit_images.emplace_back();
            std::vector<unsigned char> &copy = m->unit_images.back();
            if (u->info.encoded) copy.assign(u->info.encoded, u->info.encoded + u->info.encoded_size);
            const size_t at = copy.size();
            const char *name = u->name ? u->name : "";
            copy.insert(copy.end(), name, name + std::strlen(name) + 1);
            u->info.encoded = u->info.encoded ? copy.data() : nullptr;
            u->name = reinterpret_cast<const char *>(copy.data() + at);
        }
    }
    // The module's startup code (word 8): its encoded image, read no further than its
    // segment goes and copied, as the image goes; the menu runs it once, as it starts.
    if (const uint32_t startup = word_at(root, 8)) {
        const unsigned char *code = r.record(startup, 1);
        if (!code) return refuse(SIF_WRONG_FILE);
        m->startup_image.assign(code, code + (image->pieces[startup & 0xFF].size - (startup >> 8)));
    }
    m->sharing = word_at(root, 12);
    m->role_security = word_at(root, 13);
    if (const unsigned char *start = r.record(word_at(root, 6), 12)) m->start_menu = r.text(word_at(start, 2));

    // The role names of the module: 31 bytes each.
    const uint32_t role_count = word_at(module, 4);
    if (role_count > 255) return refuse(SIF_WRONG_FILE);
    if (role_count) {
        const unsigned char *names = r.record(word_at(module, 3), size_t(role_count) * 31);
        if (!names) return refuse(SIF_WRONG_FILE);
        for (uint32_t i = 0; i < role_count; ++i) {
            char name[31];
            r.inline_text(names + i * 31, 31, name);
            m->module->role_names.emplace_back(name);
        }
    }
    m->module->old_version = version <= 40 ? 1 : 0;

    // Command menus with their entry chains, then the user parameters.
    if (const int32_t status = imsl_relocate_menu_list(&r, word_at(root, 1), m)) return refuse(status);
    if (const int32_t status = imte_relocate_param_list(&r, word_at(root, 2), m)) return refuse(status);

    // Menu elements and entry nodes: arrays of count + 1 records, the last an end record.
    const unsigned char *elements = r.record(word_at(module, 1), size_t(menus + 1) * kElementSize);
    const unsigned char *node_base = r.record(word_at(module, 2), size_t(nodes + 1) * kNodeSize);
    if (!elements || !node_base) return refuse(SIF_WRONG_FILE);
    m->element_store.assign(menus + 1, imme{});
    m->node_store.assign(nodes + 1, imen{});
    m->module->menus = m->element_store.data();
    m->module->nodes = m->node_store.data();
    auto element = [&](uint32_t word, imme **target) {
        const int64_t i = index_in(r, word, elements, kElementSize, menus + 1);
        if (i == -2) r.bad = true;
        *target = i >= 0 ? &m->element_store[size_t(i)] : nullptr;
    };
    auto node = [&](uint32_t word, imen **target) {
        const int64_t i = index_in(r, word, node_base, kNodeSize, nodes + 1);
        if (i == -2) r.bad = true;
        *target = i >= 0 ? &m->node_store[size_t(i)] : nullptr;
    };
    for (uint32_t k = 0; k <= menus; ++k) {
        const unsigned char *p = elements + k * kElementSize;
        imme &e = m->element_store[k];
        element(word_at(p, 1), &e.next);
        node(word_at(p, 2), &e.first);
        const uint32_t commands = word_at(p, 3);
        if (commands) {
            const unsigned char *q = r.record(commands, kMenuSize);
            auto found = r.menu_at.find(q);
            if (found == r.menu_at.end()) return refuse(SIF_WRONG_FILE);
            e.commands = found->second;
        }
        r.inline_text(p + 16, sizeof e.name, e.name);
        e.idy = new (std::nothrow) imme_display{};
        if (!e.idy) return refuse(SIF_NO_MEMORY);
    }
    if (m->element_store[menus].name[0]) return refuse(SIF_WRONG_FILE);
    for (uint32_t k = 0; k <= nodes; ++k) {
        const unsigned char *p = node_base + k * kNodeSize;
        imen &n = m->node_store[k];
        node(word_at(p, 1), &n.next);
        node(word_at(p, 2), &n.prev);
        element(word_at(p, 3), &n.menu);
        element(word_at(p, 4), &n.submenu);
        if (const uint32_t command = word_at(p, 5)) {
            auto found = r.entry_at.find(r.record(command, kEntrySize));
            if (found == r.entry_at.end()) return refuse(SIF_WRONG_FILE);
            n.command = found->second;
        }
        if (const unsigned char *cell = r.record(word_at(p, 0), 8))
            n.state.word = word_at(cell, 1) & IMEN_SHOWN_UNPRIVILEGED;
        n.accelerator = r.text(word_at(p, 6));
        n.kind_word = word_at(p, 57);
        if (n.kind() == 2) n.group = r.text(word_at(p, 7));
        n.key_name = r.text(word_at(p, 8));
        for (unsigned char role : r.text(word_at(p, 9))) {
            if (role > role_count || (!n.roles.empty() && role <= n.roles.back())) return refuse(SIF_WRONG_FILE);
            n.roles.push_back(role);
        }
        r.inline_text(p + 40, sizeof n.name, n.name);
        r.inline_text(p + 91, sizeof n.label, n.label);
        r.inline_text(p + 142, sizeof n.long_label, n.long_label);
        n.number = int32_t(word_at(p, 54));
        n.position = int32_t(word_at(p, 55));
        n.level = int32_t(word_at(p, 56));
        n.access_key = int32_t(word_at(p, 58));
        n.enabled = 1;
        if (n.kind() > 4) return refuse(SIF_WRONG_FILE);
        if (n.kind() == 4) {
            const uint32_t special = n.kind_word >> 3;
            if (special == 4) m->module->special4 = uint16_t(IMAD_ENTRY_BASE + int32_t(k));
            if (special == 6) m->module->special6 = uint16_t(IMAD_ENTRY_BASE + int32_t(k));
        }
        if (r.bad) return refuse(SIF_WRONG_FILE);
    }
    if (r.bad) return refuse(SIF_WRONG_FILE);

    // The starting menu the module names, unless it is the module's own name.
    if (c) {
        if (!c->imgc_smn[0] && !m->start_menu.empty() && strcasecmp(m->start_menu.c_str(), c->imgc_mod) != 0) {
            std::snprintf(c->imgc_smn, sizeof c->imgc_smn, "%s", m->start_menu.c_str());
            c->imgc_flg |= IMGC_START_FROM_MODULE;
        } else {
            c->imgc_flg &= ~IMGC_START_FROM_MODULE;
        }
    }
    *out = m;
    return 0;
}

int32_t imzlts_load_module_image(pimgc c, imin **out, const char *name, const char *directory)
{
    *out = nullptr;
    char path[513] = {};
    sif_image *image = nullptr;
    uint32_t version = 0;
    const char *dir = directory && *directory ? directory : nullptr;
    const int32_t status = sif_load_file_image(c->imgc_icc, nullptr, &image, SIF_MENU, name, dir, path, 0xFFFF, 0,
                                               &version);
    std::snprintf(c->imgc_ftx, sizeof c->imgc_ftx, "%s", path[0] ? path : name);
    if (status != 0) return status;
    imin *m = nullptr;
    const int32_t relocated = imzlts_relocate_image(c, image, version, &m);
    sif_image *owner = nullptr;
    sif_unmap_file(c->imgc_icc, image, &owner);
    if (relocated != 0) return relocated;
    m->name = name;
    *out = m;
    return 0;
}

int32_t imlc_open_module(pimgc c, const char *name, const char *directory)
{
    imin *previous = nullptr;
    const int32_t status = imlc_open_module_keeping(c, name, directory, &previous);
    imad_release_instance(c, previous);
    return status;
}

int32_t imlc_open_module_keeping(pimgc c, const char *name, const char *directory, imin **previous)
{
    *previous = nullptr;
    imin *m = nullptr;
    const int32_t status = imzlts_load_module_image(c, &m, name, directory);
    switch (status) {
    case 0:
        *previous = c->imgc_mdi;
        c->imgc_mdi = m;
        c->imgc_flg |= IMGC_LOADED;
        return 0;
    case SIF_NO_MEMORY:
        imad_show_message(c, imad_message_text(c, 206));
        return 2;
    case SIF_NOT_FOUND:
    case SIF_TOO_NEW:
    case SIF_TOO_OLD:
    case SIF_WRONG_FILE: {
        const int32_t number = status == SIF_NOT_FOUND ? 221 : status == SIF_TOO_NEW ? 261 : 222;
        imad_set_message(c, number, c->imgc_ftx);
        imad_show_message(c, c->imgc_msg);
        return 1;
    }
    default:
        return 2;
    }
}

imce *imlc_entry_at(pimgc, imcm *menu, int32_t n)
{
    if (!menu || n < 1 || n > menu->count) return nullptr;
    imce *e = menu->first;
    for (int32_t i = 1; e && i < n; ++i) e = e->next;
    return e;
}

imme *imad_find_menu_by_name(pimgc c, imme *first, const char *name, int32_t built_only)
{
    if (!c->imgc_mdi || !name) return nullptr;
    imme *e = first ? first : c->imgc_mdi->module->menus;
    for (int32_t i = 0; e && i < c->imgc_mdi->menu_count && e->name[0]; ++i, ++e) {
        if (strcasecmp(e->name, name) != 0) continue;
        if (built_only && !imme_test_flag(e, 1)) continue;
        return e;
    }
    return nullptr;
}

imcm *imsl_find_command_menu(pimgc c, const char *name)
{
    if (!c->imgc_mdi) return nullptr;
    for (imcm *m = c->imgc_mdi->menus; m; m = m->next)
        if (strcasecmp(m->name.c_str(), name) == 0) return m;
    return nullptr;
}

uint32_t imsc_menu_units(pimgc c) { return c && c->imgc_mdi ? uint32_t(c->imgc_mdi->words[4]) : 0; }

void *imsc_menu_namespace(pimgc c) { return c ? c->imgc_nsp : nullptr; }
