// Display tags: shared records of visual attributes. A module keeps one list of tags in
// tag order (attribute block, the three colour-map texts, pen width, flags), so finding
// the tag for a look is a binary search and a new tag is made only for a new look. Objects
// hold tag handles in memory and tag item ids in the store; two passes convert between them.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include <string>

#include "definition.h"
#include "definition_store.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "ut_context.h"
#include "k25_messages.h"

namespace {

// A value copy of everything that orders a tag, so two looks can be compared after the tags they
// came from are unlocked. The texts sit in the order cm_text, cm_fill, cm_bord, and an empty
// optional keeps a missing text apart from an empty one.
struct look {
    uint16_t attributes[20];
    std::optional<std::string> texts[3];
    int32_t penwid;
    uint32_t add_flags;
};

// Copies the text out before unlocking, so the result does not depend on the handle's memory. A
// null handle and a failed lock both give nullopt.
std::optional<std::string> optional_text(run_context *rc, defhandle *h)
{
    if (!h)
        return std::nullopt;
    auto *p = static_cast<const char *>(defmem_lock(rc, h));
    std::optional<std::string> s;
    if (p)
        s = std::string(p);
    defmem_unlock(rc, h);
    return s;
}

// A tag that cannot be locked reads as the zeroed look with no texts. The nested text handles are
// read while the tag itself is still locked.
look look_of(run_context *rc, defhandle *tag)
{
    look l{};
    auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, tag));
    if (!t)
        return l;
    std::memcpy(l.attributes, t->attributes, sizeof l.attributes);
    l.texts[0] = optional_text(rc, t->cm_text);
    l.texts[1] = optional_text(rc, t->cm_fill);
    l.texts[2] = optional_text(rc, t->cm_bord);
    l.penwid = t->penwid;
    l.add_flags = t->add_flags;
    defmem_unlock(rc, tag);
    return l;
}

// Defines the tag order that both the sorts and the binary search rely on. A change to the order
// of these steps must reach every list already sorted by it, or searches will miss tags that are
// there.
int compare_looks(run_context *rc, const look &a, const look &b)
{
    // This compares bytes, not numbers: on a little-endian machine 0x0100 is stored as 00 01 and
    // sorts before 0x0001, stored as 01 00. That is enough here, since the search needs only one
    // consistent order.
    if (int r = std::memcmp(a.attributes, b.attributes, sizeof a.attributes))
        return r < 0 ? -1 : 1;
    for (int i = 0; i < 3; ++i) {
        const char *x = a.texts[i] ? a.texts[i]->c_str() : nullptr;
        const char *y = b.texts[i] ? b.texts[i]->c_str() : nullptr;
        if (int r = defobj_compare_texts(rc, x, y))
            return r < 0 ? -1 : 1;
    }
    if (a.penwid != b.penwid)
        return a.penwid < b.penwid ? -1 : 1;
    // Compared rather than subtracted, because an unsigned difference does not fit an int:
    // 0x80000000 against 0 would come out negative and reverse the order.
    if (a.add_flags != b.add_flags)
        return a.add_flags < b.add_flags ? -1 : 1;
    return 0;
}

// The search callback gets its key as a single integer, so the context travels with the wanted
// look behind one pointer. Both must outlive the search.
struct look_key {
    run_context *rc;
    const look *wanted;
};

// A negative result means the wanted look belongs before the tag. The context comes from the key,
// which is why callers can pass 0 as user.
int compare_key_look(ca_context *, uintptr_t key, uintptr_t tag, uintptr_t user)
{
    auto *k = reinterpret_cast<const look_key *>(key);
    (void)user;
    return compare_looks(k->rc, *k->wanted, look_of(k->rc, reinterpret_cast<defhandle *>(tag)));
}

// Sort callback giving the same order as compare_key_look; here the context arrives through user,
// so the sort must be given rc there.
int compare_tags(ca_context *, uintptr_t a, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    return compare_looks(rc, look_of(rc, reinterpret_cast<defhandle *>(a)),
                         look_of(rc, reinterpret_cast<defhandle *>(b)));
}

// Gives 0 for a null handle or a failed lock, and the passes below treat 0 as "no tag".
uint32_t id_of(run_context *rc, defhandle *h)
{
    if (!h)
        return 0;
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
    uint32_t id = o ? o->item_id : 0;
    defmem_unlock(rc, h);
    return id;
}

int compare_tag_ids(ca_context *, uintptr_t a, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    uint32_t x = id_of(rc, reinterpret_cast<defhandle *>(a)), y = id_of(rc, reinterpret_cast<defhandle *>(b));
    return x < y ? -1 : x > y ? 1 : 0;
}

// Here the key is the id itself, not a pointer to it. The list must already be sorted with
// compare_tag_ids for a search with this callback to work.
int compare_key_tag_id(ca_context *, uintptr_t key, uintptr_t b, uintptr_t user)
{
    auto *rc = reinterpret_cast<run_context *>(user);
    uint32_t y = id_of(rc, reinterpret_cast<defhandle *>(b));
    auto x = static_cast<uint32_t>(key);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Leaves the module locked and its pointer in *m, so the caller unlocks the module on every path,
// including the one where no list comes back.
ca_list *tag_list(run_context *rc, defhandle *module, defobj_module **m)
{
    *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    return *m ? (*m)->kind_lists[DEFK_DISPLAY_TAG] : nullptr;
}

// Tag columns of an object: the handle fields and the store id fields they pair with.
struct tag_column {
    defhandle **handle;
    uint32_t *id;
};

// The returned pointers lead into the object itself, so they may be used only while it stays
// locked. Layouts and parameter forms are tested first and give their uitag pair; a group that
// reaches the third branch gives two pairs, and a kind that matches no branch gives none.
std::vector<tag_column> tag_columns(defobj_header *o)
{
    std::vector<tag_column> cols;
    if (o->kind == DEFK_LAYOUT) {
        auto *l = reinterpret_cast<defobj_layout *>(o);
        cols.push_back({&l->uitag_handle, &l->uitag});
    } else if (o->kind == DEFK_PARAM_FORM) {
        auto *p = reinterpret_cast<defobj_param_form *>(o);
        cols.push_back({&p->uitag_handle, &p->uitag});
    } else if (defkind_is_model_or_layout(o->kind) || o->kind == DEFK_TEXT_SEGMENT) {
        cols.push_back({&o->display_tag, &o->tag});
        if (o->kind == DEFK_GROUP) {
            auto *g = reinterpret_cast<defobj_group *>(o);
            cols.push_back({&g->ptag_handle, &g->ptag});
        }
    }
    return cols;
}

// Calls f once per handle and id pair, with the owning object locked, so f may write through both
// pointers. A missing list is skipped.
template <typename F>
void for_each_tagged_object(run_context *rc, defobj_module *m, F f)
{
    for (ca_list *list : {m->all_objects, m->kind_lists[DEFK_TEXT_SEGMENT]})
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
            if (o)
                for (const tag_column &c : tag_columns(o))
                    f(c);
            defmem_unlock(rc, h);
        }
}

} // namespace

// Returns the existing tag with exactly this look, or inserts a new one at its sorted place. Null
// means the module has no tag list, or the allocation or the insertion failed. Since equal looks
// share a tag, changing a returned tag changes every object that holds it.
defhandle *defobj_find_display_tag(run_context *rc, defhandle *module, const uint16_t attributes[20],
                                   const char *cm_text, const char *cm_fill, const char *cm_bord,
                                   int32_t penwid, uint32_t add_flags)
{
    defobj_module *m = nullptr;
    ca_list *tags = tag_list(rc, module, &m);
    if (!tags) {
        defmem_unlock(rc, module);
        return nullptr;
    }
    look wanted{};
    std::memcpy(wanted.attributes, attributes, sizeof wanted.attributes);
    const char *texts[3] = {cm_text, cm_fill, cm_bord};
    for (int i = 0; i < 3; ++i)
        if (texts[i])
            wanted.texts[i] = std::string(texts[i]);
    wanted.penwid = penwid;
    wanted.add_flags = add_flags;
    look_key key{rc, &wanted};
    int32_t pos = 0;
    defhandle *found = nullptr;
    if (calpsearch(rc->ca, tags, reinterpret_cast<uintptr_t>(&key), compare_key_look, 0, 0, &pos)) {
        found = reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, pos));
    } else {
        // The position left by a failed search is taken only as a starting point. With looks A, C,
        // E and D wanted, a start at 1 moves up past C to 2, and a start at 3 moves down past E to
        // 2; inserting there keeps the order.
        const int32_t n = calpnitems(rc->ca, tags);
        while (pos > 0 && compare_key_look(rc->ca, reinterpret_cast<uintptr_t>(&key), calpitem(rc->ca, tags, pos - 1), 0) < 0)
            --pos;
        while (pos < n && compare_key_look(rc->ca, reinterpret_cast<uintptr_t>(&key), calpitem(rc->ca, tags, pos), 0) > 0)
            ++pos;
        found = defmem_alloc(rc, sizeof(defobj_display_tag));
        if (found) {
            auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, found));
            t->h.kind = DEFK_DISPLAY_TAG;
            t->h.state = DEFS_CREATED;
            // The module's counter supplies the id, so the module must still be locked here.
            t->h.item_id = m->next_itemid++;
            std::memcpy(t->attributes, attributes, sizeof t->attributes);
            t->cm_text = defmem_strdup(rc, cm_text);
            t->cm_fill = defmem_strdup(rc, cm_fill);
            t->cm_bord = defmem_strdup(rc, cm_bord);
            t->penwid = penwid;
            t->add_flags = add_flags;
            defmem_unlock(rc, found);
            if (calpinsert(rc->ca, tags, pos, reinterpret_cast<uintptr_t>(found)) != 0) {
                err_pending_from_common_area(rc);
                found = nullptr;
            }
        }
    }
    defmem_unlock(rc, module);
    return found;
}

// The default look is all-zero attributes with "Plain" as text, and for boilerplate also as fill.
// Going through the search means repeated calls for the same kind reuse one tag instead of adding
// more.
defhandle *defobj_default_display_tag(run_context *rc, defhandle *module, int32_t kind)
{
    const uint16_t zero[20] = {};
    return defobj_find_display_tag(rc, module, zero, "Plain", kind == DEFK_BOILERPLATE ? "Plain" : nullptr,
                                   nullptr, 0, 0);
}

// Removes nothing: it only sets or clears DEFS_DETACHED on each tag, so a tag that is used again
// loses the mark on the next run. Modules of types other than 1 and 5 are left as they are.
void defmod_mark_unused_tags(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    if (m->module_type != 1 && m->module_type != 5) {
        defmem_unlock(rc, module);
        return;
    }
    ca_list *tags = m->kind_lists[DEFK_DISPLAY_TAG];
    std::vector<defhandle *> used;
    std::vector<uint32_t> used_ids;
    std::vector<defhandle *> owners;
    for (ca_list *list : {m->all_objects, m->kind_lists[DEFK_TEXT_SEGMENT]})
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i)
            owners.push_back(reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i)));
    // These two hang on single module fields, so they are added to the owners by hand.
    for (defhandle *part : {m->layout, m->param_form})
        if (part)
            owners.push_back(part);
    for (defhandle *h : owners) {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        // A detached owner does not keep its tags in use.
        if (o && !(o->state & DEFS_DETACHED))
            for (const tag_column &c : tag_columns(o)) {
                used.push_back(*c.handle);
                // A tag named by its id alone is used all the same.
                used_ids.push_back(*c.id);
            }
        defmem_unlock(rc, h);
    }
    for (int32_t i = 0; tags && i < calpnitems(rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, i));
        const uint32_t id = id_of(rc, h);
        // The test for a nonzero id matters because objects without a tag id put 0 into used_ids;
        // without it, a tag whose id is 0 would count as used.
        const bool in_use = std::find(used.begin(), used.end(), h) != used.end() ||
                            (id && std::find(used_ids.begin(), used_ids.end(), id) != used_ids.end());
        auto *t = static_cast<defobj_header *>(defmem_lock(rc, h));
        if (in_use)
            t->state &= (uint8_t)~DEFS_DETACHED;
        else
            t->state |= DEFS_DETACHED;
        defmem_unlock(rc, h);
    }
    defmem_unlock(rc, module);
}

// Writes each handle's tag id into the paired id field, with 0 for a null handle. The handles are
// left unchanged, and deftag_resolve_ids turns the ids back into handles.
void deftag_store_ids(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    for_each_tagged_object(rc, m, [&](const tag_column &c) { *c.id = id_of(rc, *c.handle); });
    defmem_unlock(rc, module);
}

namespace {

// The designer shows a tag without character-mode text in the installed font nearest to the
// face its CM_BORD names: the tag takes that font's face and attributes. Answers whether a
// tag changed; a font that cannot be read stops the check with the pending flag set.
bool match_installed_fonts(run_context *rc, ca_list *tags)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    bool changed = false;
    for (int32_t i = 0; toolkit && tags && i < calpnitems(rc->ca, tags); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, i));
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        const std::optional<std::string> face = optional_text(rc, t->cm_bord);
        // Only tags with no cm_text and a nonempty face name in cm_bord take part.
        if (t->cm_text || !face || face->empty()) {
            defmem_unlock(rc, h);
            continue;
        }
        ui_font_request want{};
        want.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH | UIFNR_CHARSET;
        // The request points into face's buffer, so face must live until the last lookup with
        // want.
        want.face = ui_string{const_cast<char *>(face->c_str()), static_cast<int32_t>(face->size()), 0};
        want.size = t->attributes[DEFTAG_FONTSIZE];
        want.style = t->attributes[DEFTAG_FONTSTYLE];
        want.weight = t->attributes[DEFTAG_FONTWEIGHT];
        want.charset = t->attributes[DEFTAG_CHARSET];
        want.width = t->attributes[DEFTAG_CHARWIDTH];
        ui_font *font = uifnmlk(toolkit, &want, nullptr);
        // A second try with the charset of the current language, when there is one, before the tag
        // is left unchanged.
        if (!font && rc->ca->langp) {
            want.charset = rc->ca->langp->charset_id;
            font = uifnmlk(toolkit, &want, nullptr);
        }
        if (!font) {
            defmem_unlock(rc, h);
            continue;
        }
        ui_font_request got{};
        got.mask = want.mask;
        // On failure the loop ends, but tags handled earlier keep their new values and still count
        // in the result.
        if (uifng(toolkit, font, &got) != 0) {
            defmem_unlock(rc, h);
            rc->pending_flags |= ERR_PENDING_SET;
            break;
        }
        t->attributes[DEFTAG_CHARSET] = static_cast<uint16_t>(got.charset);
        t->attributes[DEFTAG_FONTSIZE] = static_cast<uint16_t>(got.size);
        t->attributes[DEFTAG_FONTSTYLE] = static_cast<uint16_t>(got.style);
        t->attributes[DEFTAG_FONTWEIGHT] = static_cast<uint16_t>(got.weight);
        t->attributes[DEFTAG_CHARWIDTH] = static_cast<uint16_t>(got.width);
        const std::string found = uizutStringText(toolkit, &got.face);
        uifnf(toolkit, &got);
        // The new name is allocated before the old one is freed, so a failed allocation leaves the
        // old face in place, although the attributes have already been replaced.
        if (defhandle *name = defmem_strdup(rc, found.c_str())) {
            defmem_free(rc, t->cm_bord);
            t->cm_bord = name;
        }
        defmem_unlock(rc, h);
        // Set whenever a font was found and read, even if its values equal the old ones.
        changed = true;
    }
    return changed;
}

}  // namespace

// Turns stored ids into handles, then restores the look order. The list is in id order only
// between the two sorts, so defobj_find_display_tag must not be called in that stretch.
void deftag_resolve_ids(run_context *rc, defhandle *module)
{
    defobj_module *m = nullptr;
    ca_list *tags = tag_list(rc, module, &m);
    if (!tags) {
        defmem_unlock(rc, module);
        return;
    }
    deflist_lock_all(rc, tags);
    calpqsort(rc->ca, tags, compare_tag_ids, reinterpret_cast<uintptr_t>(rc));
    // An id of 0, or one that no tag carries, gives a null handle, replacing whatever the field
    // held before.
    for_each_tagged_object(rc, m, [&](const tag_column &c) {
        int32_t pos = 0;
        *c.handle = *c.id && calpsearch(rc->ca, tags, *c.id, compare_key_tag_id, reinterpret_cast<uintptr_t>(rc), 0, &pos)
                        ? reinterpret_cast<defhandle *>(calpitem(rc->ca, tags, pos))
                        : nullptr;
    });
    // The order of these tests matters: fonts are matched for every module when program_type is 1,
    // while rundebug decides only whether the change is reported.
    if (rc->program_type == 1 && match_installed_fonts(rc, tags) && rc->options && rc->options->rundebug) {
        const std::string name = m->h.name ? static_cast<const char *>(defmem_lock(rc, m->h.name)) : "";
        if (m->h.name)
            defmem_unlock(rc, m->h.name);
        err_set_message_arg(rc, 0, name.c_str(), 1);
        err_report_message(rc, K25_FONTS_OF_DISPLAY_TAGS_IN_WERE, nullptr);
    }
    // Must follow the font matching, which rewrites attributes and cm_bord and so can move a tag
    // in the order. Tags whose looks became equal remain separate entries.
    calpqsort(rc->ca, tags, compare_tags, reinterpret_cast<uintptr_t>(rc));
    deflist_unlock_all(rc, tags);
    defmem_unlock(rc, module);
}

// Restores the look order, for use after tags were changed in place. Returns 1 only when the sort
// succeeded; a module without a tag list gives 0 with no error raised.
int32_t deftag_resort(run_context *rc, defhandle *module)
{
    defobj_module *m = nullptr;
    ca_list *tags = tag_list(rc, module, &m);
    int32_t ok = 0;
    if (tags) {
        deflist_lock_all(rc, tags);
        if (calpqsort(rc->ca, tags, compare_tags, reinterpret_cast<uintptr_t>(rc)) == 0) {
            ok = 1;
        } else {
            err_pending_from_common_area(rc);
            // Reports the error only if it has not been shown already, so the user does not see it
            // twice.
            if (!(rc->pending_flags & ERR_PENDING_SHOWN))
                err_report_pending(rc);
        }
        deflist_unlock_all(rc, tags);
    }
    defmem_unlock(rc, module);
    return ok;
}
