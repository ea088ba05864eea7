// A script's own dialog: its element descriptions made into the dialog library's yvcu records,
// updates applied to them, behaviour rules and group links attached, the totals computed, the
// dialog shown (or skipped in silent mode) and one result entry per element returned, after
// which every record is released.
// Entry point: yvcumd.
//
// Groups that count one another in a circle are refused with the rules' detail (705): their
// totals would be recomputed without end.
#include "pendrax_internal.h"

#include "bexolm.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace pendrax;

namespace {

const char *const kKinds[] = {nullptr,       "UI_LABEL",   "UI_BITMAP",  "UI_ENTRY",      "UI_CHECKBOX",  "UI_RADIOBUTTON",
                              "UI_RADIOGROUP", "UI_PULLDOWN", "UI_LISTBOX", "UI_TOTALGROUP", "UI_ALTGROUP"};

bool word(const char *text, const char *wanted)
{
    return text && strcasecmp(text, wanted) == 0;
}

uint16_t kind_of(const char *atom)
{
    for (uint16_t kind = UI_LABEL; kind <= UI_ALTGROUP; ++kind)
        if (word(atom, kKinds[kind]))
            return kind;
    return 0;
}

char *copy(const char *text)
{
    size_t n = std::strlen(text ? text : "");
    char *out = static_cast<char *>(std::malloc(n + 1));
    if (out)
        std::memcpy(out, text ? text : "", n + 1);
    return out;
}

void put_text(char *buffer, const char *text)
{
    size_t n = std::min<size_t>(std::strlen(text ? text : ""), 1024);
    std::memcpy(buffer, text ? text : "", n);
    buffer[n] = '\0';
}

// Reading installer values.
struct Reader {
    yvmmctx *context;

    uint32_t type(yvvl value) const { return yvvltp(value); }
    bool is(yvvl value, uint32_t t) const { return yvvltp(value) == t; }
    const char *text(yvvl value) const
    {
        return is(value, YVVL_STRING) || is(value, YVVL_ATOM) ? yvsgrd(context, yvvlgd(context, value)) : nullptr;
    }
    const char *atom(yvvl value) const { return is(value, YVVL_ATOM) ? text(value) : nullptr; }
    bool number(yvvl value, int32_t *out) const
    {
        if (!is(value, YVVL_NUMBER))
            return false;
        const uint32_t *n = yvnmrd(context, yvvlgd(context, value));
        if (!n)
            return false;
        *out = int32_t(*n);
        return true;
    }
    bool boolean(yvvl value) const { return reinterpret_cast<uintptr_t>(yvvlgd(context, value)) == 1; }
    std::vector<yvvl> items(yvvl list) const
    {
        std::vector<yvvl> out;
        if (!is(list, YVVL_LIST))
            return out;
        for (void *cell = yvvlgd(context, list); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell))
            out.push_back(yvlsca(context, cell));
        return out;
    }
};

// Every record made for one call, released together.
class Elements {
public:
    explicit Elements(yvmmctx *context) : read{context} {}
    ~Elements()
    {
        for (yvcu *e : all)
            release(e);
        for (yvcule *node : nodes)
            std::free(node);
    }
    Elements(const Elements &) = delete;
    Elements &operator=(const Elements &) = delete;

    Reader read;
    std::vector<yvcu *> all;        // description order
    std::vector<yvcule *> nodes;    // every list node made, released last

    yvcu *find(int32_t id) const
    {
        for (yvcu *e : all)
            if (e->number == id)
                return e;
        return nullptr;
    }
    yvcule *node(int32_t reserved, int32_t number, yvcu *control)
    {
        auto *n = static_cast<yvcule *>(std::calloc(1, sizeof(yvcule)));
        if (n) {
            *n = yvcule{reserved, number, control, nullptr};
            nodes.push_back(n);
        }
        return n;
    }

    static void release(yvcu *e)
    {
        auto free_texts = [](char **texts, uint32_t count) {
            for (uint32_t i = 0; texts && i < count; ++i)
                std::free(texts[i]);
            std::free(texts);
        };
        auto free_groups = [](yvcugl *list) {
            while (list) {
                yvcugl *next = list->next;
                std::free(list);
                list = next;
            }
        };
        auto free_rules = [](yvculr *rule) {
            while (rule) {
                yvculr *next = rule->next;
                std::free(rule);   // its target nodes are in the node list
                rule = next;
            }
        };
        switch (e->kind) {
        case UI_LABEL:
            std::free(e->u.label.text);
            std::free(e->u.label.font);
            break;
        case UI_BITMAP: std::free(e->u.bitmap.file); break;
        case UI_CHECKBOX:
            std::free(e->u.checkbox.text);
            free_groups(e->u.checkbox.totals);
            free_rules(e->u.checkbox.rules);
            break;
        case UI_RADIOBUTTON:
            std::free(e->u.radio.text);
            free_groups(e->u.radio.alternates);
            free_rules(e->u.radio.rules);
            break;
        case UI_PULLDOWN: free_texts(e->u.pulldown.items, e->u.pulldown.count); break;
        case UI_LISTBOX:
            free_texts(e->u.listbox.items, e->u.listbox.count);
            if (e->u.listbox.allocated) {
                for (uint16_t i = 0; e->u.listbox.selection && i < e->u.listbox.selected; ++i)
                    yvdlgfm(e->u.listbox.selection[i]);
                yvdlgfm(e->u.listbox.selection);
            } else {
                free_texts(e->u.listbox.selection, e->u.listbox.selected);
            }
            break;
        case UI_TOTALGROUP:
        case UI_ALTGROUP: {
            for (yvcute *entry = e->u.group.entries; entry;) {
                yvcute *next = entry->next;
                std::free(entry);
                entry = next;
            }
            free_groups(e->u.group.referring);
            break;
        }
        default: break;
        }
        std::free(e);
    }
};

// A cursor over the items of a description after its kind and position.
struct Items {
    std::vector<yvvl> list;
    size_t at = 0;
    bool done() const { return at >= list.size(); }
    yvvl peek() const { return done() ? nullptr : list[at]; }
    yvvl take() { return done() ? nullptr : list[at++]; }
};

bool append_group(yvcugl **list, yvcu *group)
{
    auto *node = static_cast<yvcugl *>(std::calloc(1, sizeof(yvcugl)));
    if (!node)
        return false;
    node->element = group;
    while (*list)
        list = &(*list)->next;
    *list = node;
    return true;
}

char **string_array(const Reader &read, yvvl list, uint32_t *count)
{
    std::vector<const char *> texts;
    for (yvvl item : read.items(list))
        if (read.is(item, YVVL_STRING))
            texts.push_back(read.text(item));
    *count = 0;
    if (texts.empty())
        return nullptr;
    auto **out = static_cast<char **>(std::calloc(texts.size(), sizeof(char *)));
    if (!out)
        return nullptr;
    for (const char *t : texts)
        out[(*count)++] = copy(t);
    return out;
}

bool group_members(const Reader &read, yvvl list, yvcute **first)
{
    yvcute **next = first;
    for (yvvl item : read.items(list)) {
        std::vector<yvvl> parts = read.items(item);
        int32_t id = 0, value = 0;
        if (parts.size() < 2 || !read.number(parts[0], &id))
            continue;
        auto *entry = static_cast<yvcute *>(std::calloc(1, sizeof(yvcute)));
        if (!entry)
            return false;
        entry->unresolved = 1;
        entry->button = id;
        if (parts.size() == 2 && read.number(parts[1], &value)) {
            entry->literal = 1;
            entry->value = value;
        } else if (parts.size() == 3 && word(read.atom(parts[1]), "GROUP_ID") && read.number(parts[2], &value)) {
            entry->group_unresolved = 1;
            entry->group = value;
        } else {
            std::free(entry);
            continue;
        }
        *next = entry;
        next = &entry->next;
    }
    return true;
}

bool parse_font(const Reader &read, yvvl list, yvcufont **out)
{
    std::vector<yvvl> parts = read.items(list);
    if (parts.empty() || !read.is(parts[0], YVVL_STRING))
        return true;   // no font
    auto *font = static_cast<yvcufont *>(std::calloc(1, sizeof(yvcufont)));
    if (!font)
        return false;
    std::strncpy(font->face, read.text(parts[0]), 99);
    font->size = 2;
    size_t i = 1;
    if (i < parts.size() && !read.is(parts[i], YVVL_ATOM)) {
        std::free(font);
        return true;
    }
    const char *sizes[] = {"TINY", "SMALL", "REGULAR", "LARGE", "HUGE"};
    for (uint16_t s = 0; i < parts.size() && s < 5; ++s)
        if (word(read.atom(parts[i]), sizes[s])) {
            font->size = s;
            ++i;
            break;
        }
    if (i < parts.size() && word(read.atom(parts[i]), "BOLD")) {
        font->bold = 1;
        ++i;
    }
    if (i < parts.size() && word(read.atom(parts[i]), "ITALICS"))
        font->italic = 1;
    *out = font;
    return true;
}

// The attributes of one kind: false when the description is invalid.
bool attributes(Elements &made, yvcu *e, Items &it)
{
    const Reader &read = made.read;
    switch (e->kind) {
    case UI_LABEL: {
        if (!read.is(it.peek(), YVVL_STRING))
            return false;
        e->u.label.text = copy(read.text(it.take()));
        const char *a = read.atom(it.peek());
        if (word(a, "LEFT_JUSTIFY") || word(a, "MIDDLE_JUSTIFY") || word(a, "RIGHT_JUSTIFY")) {
            e->u.label.alignment = word(a, "LEFT_JUSTIFY") ? 0 : word(a, "MIDDLE_JUSTIFY") ? 1 : 2;
            it.take();
        }
        if (const char *b = read.atom(it.peek())) {
            e->u.label.multiline = word(b, "MULTILINE");
            it.take();
        }
        if (read.is(it.peek(), YVVL_LIST))
            return parse_font(read, it.take(), &e->u.label.font);
        return true;
    }
    case UI_BITMAP: {
        e->u.bitmap.named = 1;
        yvvl item = it.take();
        if (read.is(item, YVVL_STRING)) {
            e->u.bitmap.file = copy(read.text(item));
        } else if (const char *a = read.atom(item)) {
            char home[1024] = {};
            if ((word(a, "plain") || word(a, "hash") || word(a, "slant")) && yvsaoh(yvsdgos(), home) == 0 && *home) {
                std::string lower = a;
                for (char &c : lower)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                e->u.bitmap.file = copy((std::string(home) + "\\zqninst\\CUBmpPat\\" + lower + ".bmp").c_str());
                e->u.bitmap.named = 0;
            }
        }
        return true;
    }
    case UI_ENTRY: {
        if (read.is(it.peek(), YVVL_STRING))
            put_text(e->u.entry.text, read.text(it.take()));
        if (const char *a = read.atom(it.peek())) {
            it.take();
            e->u.entry.multiline = word(a, "MULTILINE");
            e->u.entry.secure = word(a, "SECURE");
            e->u.entry.browse = word(a, "DIRECTORY_BROWSE") || word(a, "FILE_BROWSE");
            e->u.entry.file = word(a, "FILE_BROWSE");
        }
        return true;
    }
    case UI_CHECKBOX:
    case UI_RADIOBUTTON: {
        char *text = read.is(it.peek(), YVVL_STRING) ? copy(read.text(it.take())) : nullptr;
        int32_t state = read.is(it.peek(), YVVL_BOOLEAN) ? read.boolean(it.take()) : 0;
        if (e->kind == UI_CHECKBOX) {
            e->u.checkbox.text = text;
            e->u.checkbox.checked = state;
        } else {
            e->u.radio.text = text;
            e->u.radio.selected = state;
        }
        return true;
    }
    case UI_RADIOGROUP: {
        if (!read.is(it.peek(), YVVL_LIST))
            return false;
        yvcule **next = &e->u.radiogroup.members;
        for (yvvl item : read.items(it.take())) {
            int32_t id = 0;
            if (!read.number(item, &id))
                continue;
            yvcule *member = made.node(1, id, nullptr);
            if (!member)
                return false;
            *next = member;
            next = &member->next;
        }
        int32_t position = 0;
        if (read.number(it.peek(), &position))
            it.take();
        e->u.radiogroup.position = position;
        return true;
    }
    case UI_PULLDOWN: {
        if (word(read.atom(it.peek()), "EDITABLE")) {
            e->u.pulldown.editable = 1;
            it.take();
        }
        if (const char *a = read.atom(it.peek())) {
            it.take();
            e->u.pulldown.browse = word(a, "DIRECTORY_BROWSE") || word(a, "FILE_BROWSE");
            e->u.pulldown.file = word(a, "FILE_BROWSE");
        }
        uint32_t count = 0;
        e->u.pulldown.items = string_array(read, it.take(), &count);
        e->u.pulldown.count = uint16_t(std::min<uint32_t>(count, 65535));
        if (read.is(it.peek(), YVVL_STRING))
            put_text(e->u.pulldown.text, read.text(it.take()));
        return true;
    }
    case UI_LISTBOX: {
        e->u.listbox.multiple = 1;
        if (const char *a = read.atom(it.peek())) {
            it.take();
            if (word(a, "SINGLE_SELECTION"))
                e->u.listbox.multiple = 0;
        }
        uint32_t count = 0;
        e->u.listbox.items = string_array(read, it.take(), &count);
        e->u.listbox.count = uint16_t(std::min<uint32_t>(count, 65535));
        if (read.is(it.peek(), YVVL_LIST)) {
            e->u.listbox.selection = string_array(read, it.take(), &count);
            e->u.listbox.selected = uint16_t(std::min<uint32_t>(count, 65535));
        }
        return true;
    }
    case UI_TOTALGROUP:
    case UI_ALTGROUP: {
        if (!read.is(it.peek(), YVVL_LIST))
            return false;
        if (!group_members(read, it.take(), &e->u.group.entries))
            return false;
        if (it.done())
            return true;
        if (read.is(it.peek(), YVVL_STRING))
            e->u.group.label = const_cast<char *>(read.text(it.take()));
        else if (e->kind == UI_ALTGROUP)
            return false;
        return true;
    }
    default: return false;
    }
}

yvcu *parse_element(Elements &made, yvvl description)
{
    const Reader &read = made.read;
    std::vector<yvvl> parts = read.items(description);
    int32_t id = 0;
    if (parts.size() < 2 || !read.number(parts[0], &id))
        return nullptr;
    std::vector<yvvl> body = read.items(parts[1]);
    if (body.size() < 2)
        return nullptr;
    uint16_t kind = kind_of(read.atom(body[0]));
    if (!kind)
        return nullptr;
    auto *e = static_cast<yvcu *>(std::calloc(1, sizeof(yvcu)));
    if (!e)
        return nullptr;
    e->kind = kind;
    e->number = id;
    e->top_level = 1;
    if (read.is(body[1], YVVL_LIST)) {
        uint16_t *coordinates[] = {&e->x, &e->y, &e->width, &e->height};
        std::vector<yvvl> position = read.items(body[1]);
        for (size_t i = 0; i < 4 && i < position.size(); ++i) {
            int32_t n = 0;
            *coordinates[i] = read.number(position[i], &n) ? uint16_t(n) : 0;
        }
    }
    Items it;
    it.list.assign(body.begin() + 2, body.end());
    if (!attributes(made, e, it)) {
        Elements::release(e);
        return nullptr;
    }
    return e;
}

bool apply_update(Elements &made, yvvl update)
{
    const Reader &read = made.read;
    std::vector<yvvl> parts = read.items(update);
    int32_t id = 0;
    if (parts.size() < 2 || !read.number(parts[0], &id))
        return false;
    yvcu *e = made.find(id);
    std::vector<yvvl> body = read.items(parts[1]);
    if (!e || body.empty() || kind_of(read.atom(body[0])) != e->kind)
        return false;
    if (body.size() < 2)
        return true;
    yvvl value = body[1];
    switch (e->kind) {
    case UI_ENTRY:
    case UI_PULLDOWN:
        if (read.is(value, YVVL_STRING))
            put_text(e->kind == UI_ENTRY ? e->u.entry.text : e->u.pulldown.text, read.text(value));
        return true;
    case UI_CHECKBOX:
        if (!read.is(value, YVVL_BOOLEAN))
            return false;
        e->u.checkbox.checked = read.boolean(value);
        return true;
    case UI_RADIOBUTTON:
        if (!read.is(value, YVVL_BOOLEAN))
            return false;
        e->u.radio.selected = read.boolean(value);
        return true;
    case UI_RADIOGROUP: {
        int32_t position = 0;
        if (!read.number(value, &position))
            return false;
        e->u.radiogroup.position = position;
        return true;
    }
    case UI_LISTBOX: {
        uint32_t count = 0;
        char **selection = read.is(value, YVVL_LIST) ? string_array(read, value, &count) : nullptr;
        if (e->u.listbox.multiple || count < 2) {
            for (uint16_t i = 0; e->u.listbox.selection && i < e->u.listbox.selected; ++i)
                std::free(e->u.listbox.selection[i]);
            std::free(e->u.listbox.selection);
            e->u.listbox.selection = selection;
            e->u.listbox.selected = uint16_t(std::min<uint32_t>(count, 65535));
        } else {
            for (uint32_t i = 0; i < count; ++i)
                std::free(selection[i]);
            std::free(selection);
        }
        e->u.listbox.allocated = 0;
        return true;
    }
    default: return true;
    }
}

int16_t state_of(const char *atom, int16_t fallback)
{
    if (word(atom, "ENABLED"))
        return YVCU_ENABLED;
    if (word(atom, "DISABLED"))
        return YVCU_DISABLED;
    if (word(atom, "HIDDEN"))
        return YVCU_HIDDEN;
    return fallback;
}

bool attach_rule(Elements &made, yvvl description)
{
    const Reader &read = made.read;
    std::vector<yvvl> parts = read.items(description);
    int32_t id = 0;
    if (parts.size() < 4 || !read.number(parts[0], &id) || !read.is(parts[1], YVVL_LIST) ||
        !read.is(parts[2], YVVL_ATOM) || !read.is(parts[3], YVVL_ATOM))
        return false;
    yvcu *controller = made.find(id);
    if (!controller || (controller->kind != UI_CHECKBOX && controller->kind != UI_RADIOBUTTON))
        return false;
    auto *rule = static_cast<yvculr *>(std::calloc(1, sizeof(yvculr)));
    if (!rule)
        return false;
    rule->controller = int16_t(id);
    rule->unchecked = state_of(read.atom(parts[2]), YVCU_DISABLED);
    rule->checked = state_of(read.atom(parts[3]), YVCU_ENABLED);
    rule->disabled = YVCU_DISABLED;
    rule->hidden = YVCU_HIDDEN;
    rule->cascade = 1;
    size_t i = 4;
    if (i < parts.size()) {
        if (read.is(parts[i], YVVL_ATOM))
            rule->disabled = state_of(read.atom(parts[i++]), YVCU_DISABLED);
        if (i < parts.size() && read.is(parts[i], YVVL_ATOM))
            rule->hidden = state_of(read.atom(parts[i++]), YVCU_HIDDEN);
        if (i >= parts.size() || !read.is(parts[i], YVVL_BOOLEAN)) {
            std::free(rule);
            return false;
        }
        rule->cascade = read.boolean(parts[i]);
    }
    yvcule **next = &rule->dependants;
    for (yvvl item : read.items(parts[1])) {
        int32_t target_id = 0;
        yvcu *target = read.number(item, &target_id) ? made.find(target_id) : nullptr;
        yvcule *node = target && target->top_level ? made.node(0, target_id, target) : nullptr;
        if (!node) {
            // Targets already taken by this rule keep their place under no one: put them back.
            for (yvcule *taken = rule->dependants; taken; taken = taken->next)
                taken->control->top_level = 1;
            std::free(rule);
            return false;
        }
        target->top_level = 0;
        *next = node;
        next = &node->next;
    }
    yvculr **at = controller->kind == UI_CHECKBOX ? &controller->u.checkbox.rules : &controller->u.radio.rules;
    while (*at)
        at = &(*at)->next;
    *at = rule;
    return true;
}

// 0, or the detail of the failing step (706 links, 705 a circle of group references).
uint32_t link_groups(Elements &made)
{
    for (yvcu *e : made.all) {
        if (e->kind == UI_RADIOGROUP) {
            uint32_t count = 0;
            uint16_t selected = uint16_t(e->u.radiogroup.position);
            for (yvcule *member = e->u.radiogroup.members; member; member = member->next, ++count) {
                if (!member->reserved)
                    continue;
                yvcu *button = made.find(member->number);
                if (!button || button->kind != UI_RADIOBUTTON)
                    return 706;
                member->control = button;
                button->u.radio.group = e;
                button->u.radio.position = int32_t(count);
                button->top_level = 0;
                button->u.radio.selected = count == selected ? 1 : 0;
                member->reserved = 0;
            }
            if (selected >= count && e->u.radiogroup.members)
                e->u.radiogroup.members->control->u.radio.selected = 1;
        } else if (e->kind == UI_TOTALGROUP || e->kind == UI_ALTGROUP) {
            for (yvcute *entry = e->u.group.entries; entry; entry = entry->next) {
                if (entry->unresolved) {
                    yvcu *button = made.find(entry->button);
                    uint16_t wanted = e->kind == UI_TOTALGROUP ? UI_CHECKBOX : UI_RADIOBUTTON;
                    if (!button || button->kind != wanted)
                        return 706;
                    entry->element = button;
                    if (!append_group(wanted == UI_CHECKBOX ? &button->u.checkbox.totals : &button->u.radio.alternates, e))
                        return 706;
                    entry->unresolved = 0;
                }
                if (!entry->literal && entry->group_unresolved) {
                    yvcu *group = made.find(entry->group);
                    if (!group || (group->kind != UI_TOTALGROUP && group->kind != UI_ALTGROUP))
                        return 706;
                    entry->group_element = group;
                    if (!append_group(&group->u.group.referring, e))
                        return 706;
                    entry->group_unresolved = 0;
                }
            }
        }
    }
    // A group that counts itself through others would be recomputed without end.
    std::set<const yvcu *> done, open;
    std::function<bool(const yvcu *)> circle = [&](const yvcu *group) {
        if (open.count(group))
            return true;
        if (done.count(group))
            return false;
        open.insert(group);
        for (const yvcute *entry = group->u.group.entries; entry; entry = entry->next)
            if (!entry->literal && entry->group_element && circle(entry->group_element))
                return true;
        open.erase(group);
        done.insert(group);
        return false;
    };
    for (const yvcu *e : made.all)
        if ((e->kind == UI_TOTALGROUP || e->kind == UI_ALTGROUP) && circle(e))
            return 705;
    return 0;
}

void compute(yvcu *group)
{
    int64_t total = 0;
    for (const yvcute *entry = group->u.group.entries; entry; entry = entry->next) {
        int32_t value = entry->literal ? entry->value : entry->group_element ? entry->group_element->u.group.value : 0;
        const yvcu *button = entry->element;
        if (!button)
            continue;
        if (group->kind == UI_TOTALGROUP && button->u.checkbox.checked)
            total += value;
        else if (group->kind == UI_ALTGROUP && button->u.radio.selected)
            total = value;
    }
    group->u.group.value = int32_t(total);
    for (yvcugl *referring = group->u.group.referring; referring; referring = referring->next)
        compute(referring->element);
}

// One result entry { id, { KIND, value } }, every value registered with the namespace.
yvvl element_result(yvmmctx *context, yvpsparser *parser, yvnsspace *space, const yvcu *e)
{
    auto keep = [&](yvvl value) {
        if (space && value)
            yvnsao(context, space, value);
        return value;
    };
    auto list_of = [&](const std::vector<yvvl> &items) -> yvvl {
        void *list = yvlsmk(context);
        if (!list)
            return nullptr;
        keep(yvvlml(context, list));
        for (size_t i = items.size(); i-- > 0;) {
            void *head = yvlscs(context, items[i], list);
            if (!head)
                return nullptr;
            list = head;
            keep(yvvlml(context, list));
        }
        return yvvlml(context, list);
    };
    auto string = [&](const char *text) { return keep(yvvlms(context, yvsgmk(context, text ? text : ""))); };
    auto number = [&](int32_t n) { return keep(yvvlmn(context, yvnmmk(context, uint32_t(n)))); };
    std::vector<yvvl> inner = {keep(yvvlma(context, yvammk(context, yvinga(context, yvpsgi(context, parser)), kKinds[e->kind])))};
    switch (e->kind) {
    case UI_ENTRY: inner.push_back(string(e->u.entry.text)); break;
    case UI_PULLDOWN: inner.push_back(string(e->u.pulldown.text)); break;
    case UI_CHECKBOX: inner.push_back(keep(yvvlmb(context, e->u.checkbox.checked ? 1 : 0))); break;
    case UI_RADIOBUTTON: inner.push_back(keep(yvvlmb(context, e->u.radio.selected ? 1 : 0))); break;
    case UI_RADIOGROUP: inner.push_back(number(e->u.radiogroup.position)); break;
    case UI_LISTBOX: {
        std::vector<yvvl> chosen;
        for (uint16_t i = 0; e->u.listbox.selection && i < e->u.listbox.selected; ++i)
            chosen.push_back(string(e->u.listbox.selection[i]));
        inner.push_back(list_of(chosen));
        break;
    }
    case UI_TOTALGROUP:
    case UI_ALTGROUP: inner.push_back(number(e->u.group.value)); break;
    default: break;
    }
    return list_of({number(e->number), list_of(inner)});
}

}  // namespace

extern "C" {

yvvl yvcumd(yvinsession *session, yvpsparser *parser, yvnsspace *space, int32_t line, int32_t, yvvl descriptions,
            yvvl rules, yvvl updates, const char *title, const char *help, int32_t back, int32_t no_cancel,
            int32_t no_icon, int32_t *code)
{
    yvmmctx *context = session ? session->context : nullptr;
    if (!usable(context) || !parser)
        return yvvlmf(context);
    yvflstream *stream = yvlxgf(context, yvpsgl(context, parser));
    auto failed = [&](uint32_t detail) { return yvinms(context, parser, space, "LEXICAL_ERROR", stream, line, detail); };
    Elements made(context);
    const Reader &read = made.read;
    for (yvvl item : read.items(descriptions)) {
        yvcu *e = read.is(item, YVVL_LIST) ? parse_element(made, item) : nullptr;
        if (!e)
            return failed(703);
        made.all.push_back(e);
    }
    if (!read.is(descriptions, YVVL_LIST))
        return failed(703);
    for (yvvl item : read.items(updates))
        if (!read.is(item, YVVL_LIST) || !apply_update(made, item))
            return failed(704);
    for (yvvl item : read.items(rules))
        if (!read.is(item, YVVL_LIST) || !attach_rule(made, item))
            return failed(705);
    if (uint32_t detail = link_groups(made))
        return failed(detail);
    for (yvcu *e : made.all)
        if (e->kind == UI_TOTALGROUP || e->kind == UI_ALTGROUP)
            compute(e);
    yvcule *top = nullptr, **next = &top;
    for (yvcu *e : made.all)
        if (e->top_level) {
            yvcule *node = made.node(0, e->number, e);
            if (!node)
                return yvvlmf(context);
            *next = node;
            next = &node->next;
        }
    int32_t answer = yvsmck(session) ? 0 : yvdlgct(session->dialogs, top, title, help, back, no_cancel, no_icon);
    yvvl result = nullptr;
    if (answer == 0) {
        std::vector<yvvl> entries;
        for (const yvcu *e : made.all)
            entries.push_back(element_result(context, parser, space, e));
        void *list = yvlsmk(context);
        if (list && space)
            yvnsao(context, space, yvvlml(context, list));
        for (size_t i = entries.size(); list && i-- > 0;) {
            list = yvlscs(context, entries[i], list);
            if (list && space)
                yvnsao(context, space, yvvlml(context, list));
        }
        result = list ? yvvlml(context, list) : yvvlmf(context);
    }
    if (code)
        *code = answer;
    return result;
}

}  // extern "C"
