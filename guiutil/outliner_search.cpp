// Finding nodes in large trees: the path list (a caller's pop list showing the places of the
// tree and the chain of titles down to the focused node), the search field (a caller's text
// field whose typed text selects the next node beginning with it), searching with its wrap to
// the root, and the filter that shows or hides nodes by their classes' answers.
//
// Entry points: vuskepl, vuskep, vuskest, vuskos, vuskofn.
// Texts are cut and case-folded in the outliner's language environment, so that a path entry
// never exceeds its 2000-byte buffer and a folded search text its 44 bytes, both cut between
// characters, never inside one.
#include "outliner_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kolvane_controls.h"

namespace vusk {
namespace {

constexpr size_t kPathBuffer = 2000;
constexpr size_t kFoldBuffer = 44;

const char *text_of(const vusk_item &item, size_t *length)
{
    if (!item.text.text) {
        *length = 0;
        return "";
    }
    *length = item.text.length < 0 ? std::strlen(item.text.text) : size_t(item.text.length);
    return item.text.text;
}

// The first text item of a node (any, or only titles), or null.
const vusk_item *first_text(const vusk_node *n, bool title)
{
    for (int32_t i = 0; i < n->item_count && i < VUSK_ITEMS; ++i)
        if (n->items[i].kind == 1 && (!title || (n->items[i].flags & 0x2)))
            return &n->items[i];
    return nullptr;
}

// Lower-cases a text into a buffer of kFoldBuffer bytes with its terminator, character by
// character, stopping before the first character that does not fit whole.
size_t fold(const vusk_outliner *o, const char *text, size_t length, char *out)
{
    ls_env *env = o->language.env;
    ls_scan from{}, to{};
    out[0] = 0;
    if (ls_scan_read(&from, text, length, &o->language.handle, env) < 0 ||
        ls_scan_write(&to, out, kFoldBuffer - 1, &o->language.handle, env) < 0)
        return 0;
    for (;;) {
        const size_t at = ls_scan_position(&from);
        const uint32_t code = ls_scan_code(&from);
        const size_t bytes = ls_scan_step(&from);
        if (bytes == 0)
            break;
        // a byte that is no character of the set is kept as it is
        if (ls_scan_put_code(&to, ls_to_lower(code, &o->language.handle, env)) == 0 &&
            ls_scan_append(&to, text + at, bytes) != bytes)
            break;
    }
    const size_t written = ls_scan_position(&to);
    out[written] = 0;
    return written;
}

vusk_node *select_match(ut_context *context, vusk_outliner *o, vusk_node *n, bool select)
{
    if (n && select)
        vuskns(context, o->view, n, 1, 1);
    return n;
}

// The field's handler: typing searches, help goes to the outliner's owner.
int search_field_handler(ut_context *context, ui_event *event, void *user)
{
    return vuskest(context, event, static_cast<vusk_outliner *>(user));
}

int path_list_handler(ut_context *context, ui_event *event, void *user)
{
    return vuskep(context, event, static_cast<vusk_outliner *>(user));
}

void install(ut_context *context, ui_view *view, ui_event_callback handler, vusk_outliner *o)
{
    if (!view)
        return;
    ui_view_attrs v{};
    v.mask = UIVA_CALLBACK;
    v.callback = handler;
    v.user_data = o;
    uivws(context, view, &v);
}

void fill_list(ut_context *context, ui_view *list, const std::vector<std::string> &texts, int32_t selected)
{
    std::vector<ui_string> items(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        items[i] = ui_string{const_cast<char *>(texts[i].c_str()), int32_t(texts[i].size()), 0};
    ui_poplist_attrs a{};
    a.mask = 0x1 | 0x2;
    a.itemcnt = int32_t(items.size());
    a.items = items.empty() ? nullptr : items.data();
    a.valueindex = items.empty() ? -1 : selected;
    uipls(context, list, &a);
}

// A path entry: `depth` steps of two spaces before the title.
std::string entry(const vusk_outliner *o, const vusk_item &item, size_t depth)
{
    size_t length = 0;
    const char *text = text_of(item, &length);
    const size_t indent = std::min(depth * 2, kPathBuffer - 1);
    return std::string(indent, ' ') + cut_text(o, text, length, kPathBuffer - indent);
}

}  // namespace

int open_language(vusk_language &language)
{
    char setting[256];
    if (ls_default_setting(setting, sizeof setting) != 0)
        return 1;
    language.memory.reset(new (std::nothrow) unsigned char[ls_env_size()]);
    if (!language.memory)
        return 1;
    auto *env = reinterpret_cast<ls_env *>(language.memory.get());
    // a setting the runtime does not know falls back to the default one, as the runtime's own does
    if (ls_env_init(env, setting) != 0 && ls_env_init(env, "AMERICAN_AMERICA.US7ASCII") != 0)
        return 1;
    language.env = env;
    const ls_handle *h = ls_env_default_handle(env);
    if (!h)
        return 1;
    language.handle = *h;
    return 0;
}

std::string cut_text(const vusk_outliner *o, const char *text, size_t length, size_t limit)
{
    if (limit == 0 || !text)
        return {};
    if (length < limit)
        return std::string(text, length);
    ls_scan scan{};
    size_t keep = 0;
    if (ls_scan_read(&scan, text, length, &o->language.handle, o->language.env) >= 0)
        for (size_t bytes; (bytes = ls_scan_step(&scan)) != 0 && keep + bytes <= limit - 1;)
            keep += bytes;
    return std::string(text, keep);
}

int default_match(vusk_outliner *o, vusk_node *n, const char *search)
{
    if (!n || !search)
        return 0;
    const vusk_item *item = nullptr;
    for (int32_t i = 0; i < n->item_count && i < VUSK_ITEMS; ++i)
        if (n->items[i].kind == 1 && (n->items[i].flags & 0x1)) {
            item = &n->items[i];
            break;
        }
    if (!item)
        return 0;
    size_t length = 0;
    const char *text = text_of(*item, &length);
    const size_t search_length = std::strlen(search);
    if (length == 0 || search_length == 0 || length < search_length)
        return 0;
    char folded_text[kFoldBuffer], folded_search[kFoldBuffer];
    fold(o, text, length, folded_text);
    const size_t n_search = fold(o, search, search_length, folded_search);
    return std::strncmp(folded_text, folded_search, n_search) == 0 ? 1 : 0;
}

void take_path_list(ut_context *context, vusk_outliner *o, ui_view *list)
{
    o->path_list = list;
    o->path_nodes.clear();
    install(context, list, path_list_handler, o);
}

void take_search_field(ut_context *context, vusk_outliner *o, ui_view *field)
{
    o->search_field = field;
    install(context, field, search_field_handler, o);
}

}  // namespace vusk

using namespace vusk;

extern "C" {

void vuskepl(ut_context *context, vusk_outliner *o, vusk_node *node)
{
    if (!o || !o->path_list)
        return;
    o->path_nodes.clear();
    std::vector<std::string> texts;
    std::vector<vusk_node *> nodes;
    int32_t selected = -1;
    if (o->root && node) {
        // the path, from the node up: the node by its first text, ancestors by their titles
        std::vector<std::pair<vusk_node *, const vusk_item *>> path;
        vusk_node *place = nullptr;
        for (vusk_node *n = node; n; n = n->parent) {
            if (const vusk_item *item = first_text(n, n != node))
                path.emplace_back(n, item);
            if (n->state & 0x20)
                place = n;
        }
        size_t place_at = path.size();
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i].first == place)
                place_at = i;
        if (!place) {
            for (size_t i = path.size(); i-- > 0;) {
                if (path[i].first == node)
                    selected = int32_t(texts.size());
                texts.push_back(entry(o, *path[i].second, path.size() - 1 - i));
                nodes.push_back(path[i].first);
            }
        }
        for (vusk_node *c = o->root->first_child; c; c = c->next)
            for (vusk_node *p = c->first_child; p; p = p->next) {
                const vusk_item *title = first_text(p, true);
                if (!(p->state & 0x20) || (p->state & 0x2) || !title)
                    continue;
                if (p == node)
                    selected = int32_t(texts.size());
                texts.push_back(entry(o, *title, 0));
                nodes.push_back(p);
                if (p != place || place_at == path.size())
                    continue;
                for (size_t i = place_at, depth = 1; i-- > 0; ++depth) {
                    if (path[i].first == node)
                        selected = int32_t(texts.size());
                    texts.push_back(entry(o, *path[i].second, depth));
                    nodes.push_back(path[i].first);
                }
            }
    }
    fill_list(context, o->path_list, texts, selected < 0 ? 0 : selected);
    o->path_nodes = std::move(nodes);
}

int vuskep(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event || event->word[0] != UIEV_POPLIST_VALUE)
        return 0;
    ui_poplist_attrs a{};
    a.mask = 0x2;
    if (uiplg(context, o->path_list, &a) != 0)
        return 0;
    if (a.valueindex >= 0 && size_t(a.valueindex) < o->path_nodes.size() && o->path_nodes[size_t(a.valueindex)])
        vuskns(context, o->view, o->path_nodes[size_t(a.valueindex)], 1, 1);
    return 1;
}

int vuskest(ut_context *context, ui_event *event, vusk_outliner *o)
{
    if (!o || !event)
        return 0;
    if (event->word[0] == UIEV_HELP) {
        ui_view_attrs owner{};
        owner.mask = UIVA_CALLBACK;
        if (uivwg(context, o->view, &owner) == 0 && owner.callback)
            return owner.callback(context, event, owner.user_data);
        return 0;
    }
    if (event->word[0] != UIEV_FIELD_CHANGED || !o->search_field)
        return 0;
    ui_field_attrs f{};
    f.mask = 0x20;
    if (uifig(context, o->search_field, &f) != 0)
        return 0;
    const size_t length = !f.value.text ? 0 : f.value.length < 0 ? std::strlen(f.value.text) : size_t(f.value.length);
    o->search_text = length ? std::string(f.value.text, length) : std::string();
    uifif(context, &f);
    if (!o->search_text.empty()) {
        vusk_node *from = vuskgs(context, o->view, nullptr);
        vuskos(context, o->view, o->search_text.c_str(), from, 1, 0, 1);
    }
    sensitivity(context, o, 0);
    return 1;
}

vusk_node *vuskos(ut_context *context, ui_view *view, const char *text, vusk_node *start, int forward,
                  int skip_start, int select)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return nullptr;
    // the event may replace the stored text: search with a copy
    const std::string search = text && *text ? std::string(text) : o->search_text;
    if (search.empty() || !o->root)
        return nullptr;
    const int relation = forward ? 4 : 5;
    vusk_node *origin = forward ? o->root : (o->bottom_node ? o->bottom_node : o->root);
    vusk_node *first = start ? start : origin;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t generation = o->generation;
        for (vusk_node *n = pass == 0 ? first : origin; n; n = next_of(n, relation)) {
            if ((n->state & 0x2) || (skip_start && n == start))
                continue;
            int32_t answer = 0;
            dispatch(context, o, 0x8015, n, 0, 0, forward, const_cast<char *>(search.c_str()), 0, 1, &answer);
            if (answer)
                return select_match(context, o, n, select != 0);
            if (o->generation != generation)
                return nullptr;
        }
        if (first == origin)
            break;
    }
    return nullptr;
}

int vuskofn(ut_context *context, ui_view *view, vusk_node *node, void *extra, int mode, int immediate)
{
    vusk_outliner *o = record_of(context, view);
    if (!o)
        return 1;
    const uint32_t saved = o->update_state & US_DEFER;
    if (immediate)
        o->update_state &= ~US_DEFER;
    else
        o->update_state |= US_DEFER;
    const auto apply = [&](vusk_node *n, bool shown) {
        const uint32_t now = shown ? (n->state & ~0x2u) : (n->state | 0x2u);
        if (now == n->state)
            return;
        vusk_node_attrs change{};
        change.mask = 0x08;
        change.state = now;
        set_node(context, o, n, &change, 1);
    };
    const auto ask = [&](vusk_node *n) {
        int32_t answer = 1;
        dispatch(context, o, 0x8016, n, 0, 0, 0, extra, 0, 1, &answer);
        return answer != 0;
    };
    for (vusk_node *n = node ? node : (o->root ? next_of(o->root, 4) : nullptr); n;) {
        const uint32_t generation = o->generation;
        const bool shown = ask(n);
        if (o->generation != generation)
            break;
        apply(n, shown);
        if (mode == 1 || mode == 3 || (mode == 2 && shown)) {
            for (vusk_node *a = n->parent; a && a != o->root; a = a->parent) {
                if (a->state & 0x20)
                    break;
                bool show = true;
                if (mode == 1) {
                    show = ask(a);
                } else if (mode == 3) {
                    show = false;
                    for (vusk_node *c = a->first_child; c && !show; c = c->next)
                        show = !(c->state & 0x2);
                }
                apply(a, show);
            }
        }
        if (node)
            break;
        n = next_of(n, 4);
    }
    const int status = refresh(context, o, 1);
    o->update_state = (o->update_state & ~US_DEFER) | saved;
    return status;
}

}  // extern "C"
