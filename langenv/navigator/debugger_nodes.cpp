// The debugger in the navigator: the debug actions heading with a node per breakpoint and
// trigger (marked "*" while disabled, following the actions as they are made, switched and
// deleted), and the stack heading with a node per frame of the stopped runs, rebuilt as the
// interpreter runs them on, the current frame selected, a frame opened on its variables with
// their values, edited in place through DEBUG's setters. Every change goes to the interpreter as
// a command line.
//
// Entry points: deodacreate, deoaccreate, deoacdelete, deomscreate, deofrcreate, deofrfind,
// deofrscope, deolvcreate, deovscreate.
#include "navigator_internal.h"

#include "dea.h"
#include "deud.h"
#include "dei.h"

#include <string>

using namespace deo;

namespace {

// ---- Debug actions

std::string action_label(ca_context *c, deu_context *ui, dea_action *a)
{
    const char *marker = a->enabled ? "" : "*";
    const char *name = a->unit ? dep_unit_name(c, a->unit) : nullptr;
    std::string unit_name = name ? std::string(name).substr(0, 30) : "";
    const char *kind = a->unit ? depputname(c, a->unit->session, dep_unit_kind(a->unit)) : "";
    uint32_t format = 0;
    if (a->kind == 0 || (a->kind == 1 && a->location_kind == 2))
        format = deoid("ac", a->kind == 0 ? 2 : 3);
    else if (a->kind == 1)
        format = deoid("ac", a->location_kind == 0 ? 4 : 5);
    else
        return std::to_string(a->number);
    const std::string text = message_text(ui, format).substr(0, 79);
    const char *texts[3] = {marker, kind ? kind : "", unit_name.c_str()};
    int32_t numbers[2] = {a->number, a->line};
    char out[128];
    out[0] = '\0';
    const int32_t before = caxernerrors(c);
    dexstprintf(c, out, sizeof out, text.c_str(), texts, 3, numbers, 2);
    while (caxernerrors(c) > before)
        caxerpop(c);  // a cut label is still the label
    return out;
}

struct action_data {
    dea_action *action;
    char *label;
};

uint32_t action_command(deu_context *ui, dea_action *a, uint32_t command)
{
    const std::string number = std::to_string(a->number);
    return run_command(ui, command, caxidencode("deikw", 1), number.c_str());
}

uint32_t action_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<action_data>(t, outliner, node);
    if (!d)
        return 0;
    if (events & 0x2) {
        vusknd(t, outliner, node);
        vuskrf(t, outliner, 0);
        return 0;
    }
    if (events & (0x4 | 0x8)) {
        const std::string label = action_label(c, deognuicontext(t, outliner, node), d->action);
        char *copy = deo::strdup(c, label.c_str());
        if (!copy)
            return caxercode(c);
        vusk_node_attrs a{};
        a.mask = 0x10;
        vusknga(t, outliner, node, &a);
        a.items[2].text = ui_string{copy, -1, 0};
        a.items[2].value = static_cast<int32_t>(label.size());
        a.mask = 0x10;
        vusknsa(t, outliner, node, &a);
        release(c, d->label);
        d->label = copy;
        vuskrf(t, outliner, 0);
    }
    return 0;
}

int action_accept(ut_context *, ui_view *outliner, vusk_class *, vusk_node *node, void *argument, intptr_t user,
                  vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *arg = static_cast<deo_argument *>(argument);
    if (!(arg->mask & 0x1) || !arg->object) {
        caxer0push(c, deoid("ac", 2));
        return 1;
    }
    auto *a = reinterpret_cast<dea_action *>(arg->object);
    auto *d = static_cast<action_data *>(alloc(c, sizeof(action_data)));
    if (!d || !(d->label = deo::strdup(c, action_label(c, ui, a).c_str()))) {
        release(c, d);
        caxer0push(c, deoid("ac", 1));
        return 1;
    }
    d->action = a;
    if (observe(c, a->observers, 0x2 | 0x4 | 0x8, action_observer, node, outliner)) {
        release(c, d->label);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 1280;
    object_items(attrs, a->kind == 0 ? 0 : 1, d->label);
    attrs->items[1].flags = 33;
    return 0;
}

int action_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<action_data>(t, outliner, e->node);
    switch (e->code) {
    case VUSK_FREED:
        if (d) {
            unobserve(c, d->action->observers, e->node);
            release(c, d->label);
        }
        release(c, d);
        return 0;
    case 0x802E:
    case 0x803B:
        if (deoacdelete(ui, outliner, e->node) == 0)
            e->flags |= 0x1;
        break;
    case VUSK_SENSITIVITY:
        if (d)
            e->param[0] |= d->action->enabled ? 0x2000000 : 0x4000000;
        break;
    case 0x8048:
        // Disable for an enabled action, enable for a disabled one.
        if (d && context_menu(ui, outliner, e, "deumn_disable",
                              {{25702, d->action->enabled != 0}, {25703, d->action->enabled == 0}}) == 0)
            e->flags |= 0x1;
        break;
    case 0x8047:
        // The action's icon item opens the action's own dialog.
        if (d) {
            deubk_request r{};
            r.mask = 0x1;
            r.action = d->action;
            if ((d->action->kind == 0 ? deubkopen(ui, &r) : deutropen(ui, &r)) != nullptr)
                e->flags |= 0x1;
        }
        break;
    case 0x8082:
    case 0x8084:
    case 0x8085:
        if (d && action_command(ui, d->action,
                                caxidencode(e->code == 0x8082 ? "decli" : e->code == 0x8084 ? "decds" : "decen", 1)) == 0)
            e->flags |= 0x1;
        break;
    default:
        break;
    }
    return event_done(ui);
}

struct actions_data {
    dea_context *context;
};

uint32_t actions_observer(ca_context *c, uintptr_t key, uint32_t events, uintptr_t argument, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *a = reinterpret_cast<dea_action *>(argument);
    if (!(events & 0x1) || !a || (a->kind != 0 && a->kind != 1))
        return 0;
    deo_argument arg{0x1, argument, 0, 0};
    if (!deoaccreate(deognuicontext(t, outliner, node), outliner, node, DEO_LAST, &arg))
        return caxercode(c);
    vuskrf(t, outliner, 0);
    return 0;
}

int actions_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                   vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *arg = static_cast<deo_argument *>(argument);
    dea_context *ac = (arg->mask & 0x1) && arg->object ? reinterpret_cast<dea_context *>(arg->object)
                                                       : dea_of(session(ui));
    if (!ac) {
        caxer0push(c, deoid("da", 2));
        return 1;
    }
    auto *d = static_cast<actions_data *>(alloc(c, sizeof(actions_data)));
    if (!d) {
        caxer0push(c, deoid("da", 1));
        return 1;
    }
    d->context = ac;
    bool ok = true;
    for (int32_t i = 0, n = calpnitems(c, ac->actions); ok && i < n; ++i) {
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, ac->actions, i));
        if (a->kind != 0 && a->kind != 1)
            continue;
        deo_argument one{0x1, reinterpret_cast<uintptr_t>(a), 0, 0};
        ok = deoaccreate(ui, outliner, node, DEO_LAST, &one) != nullptr;
    }
    if (ok)
        ok = observe(c, ac->observers, 0x1, actions_observer, node, outliner) == 0;
    if (!ok) {
        deogndchildren(t, outliner, node);
        release(c, d);
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 264;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int actions_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<actions_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d)
            unobserve(c, d->context->observers, e->node);
        release(c, d);
        return 0;
    }
    if (e->code == 0x802E || e->code == 0x803B) {
        bool all = true;
        for (vusk_node *n = vusknhn(t, outliner, e->node, kFirstChild); n && all;) {
            vusk_node *next = vusknhn(t, outliner, n, kNextSibling);
            all = deoacdelete(ui, outliner, n) == 0;
            n = next;
        }
        if (all)
            e->flags |= 0x1;
    }
    return event_done(ui);
}

// ---- Stack frames

struct frame_data {
    dep_execution *exec;
    void *frame;
    char *label;
    int32_t number;
    int32_t pending;
};

// ---- Local variables

// The variable whose edited value is being assigned: the line run can move the stack, which
// replaces every frame and variable node, the edited one too; its freeing clears this.
const void *assigning = nullptr;

struct variable_data {
    char *label;
    int32_t kind;
    char *value;
    char *qualified;
    dep_execution *exec;
    void *frame;
};

// The value the run holds now for the variable of that qualified name, read as the frame's
// walk reads it: false when it cannot be read.
struct value_lookup {
    dep_execution *exec;
    void *frame;
    const char *qualified;
    std::string value;
    bool found;
};

uint32_t match_variable(ca_context *c, dep_session *s, deplv_variable *v, void *data)
{
    auto *l = static_cast<value_lookup *>(data);
    char *name = v->record ? deplvbuildname(c, v) : nullptr;
    const bool same = dep_casecmp(dep_cx(s), name ? name : (v->name ? v->name : ""), l->qualified) == 0;
    dep_free(c, name);
    if (!same)
        return 0;
    char value[256] = {};
    int32_t has_value = 0;
    if (deplvvalue(c, l->exec, v, l->frame, value, sizeof value, &has_value) == 0) {
        l->value = has_value ? value : "";
        l->found = true;
    }
    v->stop = 1;
    return 0;
}

bool current_value(ca_context *c, dep_execution *exec, void *frame, const char *qualified, std::string *value)
{
    depfr_request f{};
    f.mask = 0x02 | 0x04;
    if (!exec || depfrget(c, exec, frame, &f) || !f.unit)
        return false;
    deppu_request r{};
    r.mask1 = 0x10;
    if (deppuget(c, f.unit, &r) || !r.compiled || !r.compiled->root)
        return false;
    value_lookup l{exec, frame, qualified, {}, false};
    const int32_t before = caxernerrors(c);
    deplvtraverse(c, f.unit->session, r.compiled->root, static_cast<uint32_t>(f.line), 0, match_variable, &l);
    while (caxernerrors(c) > before)
        caxerpop(c);
    *value = l.value;
    return l.found;
}

int variable_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                    vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *a = static_cast<deo_argument *>(argument);
    const char *name = reinterpret_cast<const char *>(a->object);
    if (!(a->mask & 0x1) || !name) {
        caxer0push(c, deoid("lv", 2));
        return 1;
    }
    auto *d = static_cast<variable_data *>(alloc(c, sizeof(variable_data)));
    if (!d) {
        caxer0push(c, deoid("lv", 1));
        return 1;
    }
    std::memset(d, 0, sizeof *d);
    d->kind = static_cast<int32_t>(a->second);
    const auto *texts_given = (a->mask & 0x2) ? reinterpret_cast<const deo_variable_texts *>(a->third) : nullptr;
    const char *value = texts_given ? texts_given->value : nullptr;
    const char *qualified = texts_given && texts_given->qualified ? texts_given->qualified : name;
    // "NAME TYPE", the type word one of the resource texts by kind.
    const std::string format = message_text(ui, deoid("lv", d->kind == 5 ? 3 : 2)).substr(0, 19);
    const std::string type = message_text(ui, deoid("lv", 8 + static_cast<uint32_t>(d->kind & 7)));
    const char *texts[2] = {name, type.c_str()};
    char label[256] = {};
    const int32_t before = caxernerrors(c);
    dexstprintf(c, label, sizeof label, format.c_str(), texts, 2, nullptr, 0);
    while (caxernerrors(c) > before)
        caxerpop(c);
    d->label = deo::strdup(c, label);
    d->qualified = deo::strdup(c, qualified);
    d->exec = texts_given ? texts_given->exec : nullptr;
    d->frame = texts_given ? texts_given->frame : nullptr;
    d->value = deo::strdup(c, value ? value : "");
    if (!d->label || !d->qualified || !d->value) {
        release(c, d->label);
        release(c, d->qualified);
        release(c, d->value);
        release(c, d);
        caxer0push(c, deoid("lv", 1));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 256;
    leaf_items(attrs, d->label);
    if (d->kind != 5) {
        // The value, shown and edited in place.
        attrs->items[2] = attrs->items[1];
        attrs->items[2].text = ui_string{d->value, -1, 0};
        attrs->items[2].value = static_cast<int32_t>(std::strlen(d->value));
        attrs->items[2].flags = 5;
        attrs->item_count = 3;
    }
    return 0;
}

// The value text as a literal of the assignment: a character value's quotes doubled, so that
// what the user types stays one literal.
std::string literal(const std::string &text, int32_t kind)
{
    if (kind != 4 && kind != 2)
        return text;
    std::string out;
    for (char ch : text) {
        out += ch;
        if (ch == '\'')
            out += ch;
    }
    return out;
}

int variable_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<variable_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            if (assigning == d)
                assigning = nullptr;
            release(c, d->label);
            release(c, d->qualified);
            release(c, d->value);
        }
        release(c, d);
        return 0;
    }
    if (d && e->code == VUSK_SELECTED) {
        for (vusk_node *n = vuskngp(t, outliner, e->node); n; n = vuskngp(t, outliner, n)) {
            vusk_class *cls = vuskngc(t, outliner, n);
            vusk_class_attrs a{};
            a.mask = 0x1;
            if (cls && vuskcg(t, outliner, cls, &a) == 0 && a.name && std::strcmp(a.name, "deofr") == 0) {
                deofrscope(ui, outliner, n);
                break;
            }
        }
    }
    if (d && e->code == 0x8014) {
        const uint32_t formats[5] = {4, 0, 6, 5, 7};
        const uint32_t number = d->kind >= 0 && d->kind < 5 ? formats[d->kind] : 0;
        e->answer = 0;
        const char *given = reinterpret_cast<const char *>(e->param[1]);
        if (number && given) {
            const std::string text(given, static_cast<size_t>(e->param[2] > 0 ? e->param[2] : 0));
            const std::string value = literal(text, d->kind);
            const std::string format = message_text(ui, deoid("lv", number)).substr(0, 79);
            const char *texts[2] = {d->qualified, value.c_str()};
            char line[256] = {};
            char *copy = nullptr;
            assigning = d;
            const bool ran = dexstprintf(c, line, sizeof line, format.c_str(), texts, 2, nullptr, 0) == 0 &&
                             deucxinterpret(ui, line) == 0;
            const bool gone = assigning != d;
            assigning = nullptr;
            if (gone) {
                // The node is gone; the rebuilt frame reads the value anew.
                e->answer = ran ? 1 : 0;
                if (ran)
                    e->flags |= 0x1;
                return event_done(ui);
            }
            // The interpreter reports a refused line on the console: what the run holds now
            // is what the node shows.
            std::string now = text;
            const bool read = ran && current_value(c, d->exec, d->frame, d->qualified, &now);
            if (ran && (!read || now != d->value) && (copy = deo::strdup(c, now.c_str()))) {
                vusk_item items[VUSK_ITEMS];
                vusk_node_attrs a{};
                a.mask = 0x10;
                a.items = items;
                if (vusknga(t, outliner, e->node, &a) == 0 && a.item_count > 2) {
                    a.items[2].text = ui_string{copy, -1, 0};
                    a.items[2].value = static_cast<int32_t>(std::strlen(copy));
                    a.mask = 0x10;
                    vusknsa(t, outliner, e->node, &a);
                }
                release(c, d->value);
                d->value = copy;
                vuskrf(t, outliner, 0);
                e->answer = 1;
                e->flags |= 0x1;
            }
        }
    }
    return event_done(ui);
}

// The frame's variables as the walk reports them, a record the parent of its fields.
struct locals_walk {
    deu_context *ui;
    ui_view *outliner;
    dep_execution *exec;
    void *frame;
    vusk_node *node;
    std::vector<std::pair<const deplv_variable *, vusk_node *>> records;
};

uint32_t add_variable(ca_context *c, dep_session *, deplv_variable *v, void *data)
{
    auto *w = static_cast<locals_walk *>(data);
    if (v->type != 0 && v->type != 2 && v->type != 3 && v->type != 4 && v->type != 5)
        return 0;
    char value[256] = {};
    int32_t has_value = 0;
    if (uint32_t status = deplvvalue(c, w->exec, v, w->frame, value, sizeof value, &has_value))
        return status;
    vusk_node *parent = w->node;
    for (const auto &r : w->records)
        if (r.first == v->record)
            parent = r.second;
    char *qualified = v->record ? deplvbuildname(c, v) : nullptr;
    const deo_variable_texts texts{has_value ? value : nullptr, qualified, w->exec, w->frame};
    deo_argument a{0x1 | 0x2, reinterpret_cast<uintptr_t>(v->name ? v->name : ""), static_cast<uintptr_t>(v->type),
                   reinterpret_cast<uintptr_t>(&texts)};
    vusk_node *made = deolvcreate(w->ui, w->outliner, parent, DEO_LAST, &a);
    dep_free(c, qualified);
    if (!made)
        return caxercode(c);
    if (v->type == 5)
        w->records.emplace_back(v, made);
    return 0;
}

uint32_t build_locals(deu_context *ui, ui_view *outliner, vusk_node *node, frame_data *d)
{
    ca_context *c = deucxsyscontext(ui);
    depfr_request f{};
    f.mask = 0x02 | 0x04;
    if (depfrget(c, d->exec, d->frame, &f) || !f.unit)
        return caxercode(c);
    deppu_request r{};
    r.mask1 = 0x10;
    if (deppuget(c, f.unit, &r) || !r.compiled || !r.compiled->root)
        return caxercode(c);
    locals_walk w{ui, outliner, d->exec, d->frame, node, {}};
    return deplvtraverse(c, f.unit->session, r.compiled->root, static_cast<uint32_t>(f.line), 0, add_variable, &w);
}

int frame_accept(ut_context *, ui_view *, vusk_class *, vusk_node *, void *argument, intptr_t user,
                 vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *arg = static_cast<deo_argument *>(argument);
    if (!(arg->mask & 0x1) || !arg->object || !arg->second) {
        caxer0push(c, deoid("fr", 2));
        return 1;
    }
    auto *d = static_cast<frame_data *>(alloc(c, sizeof(frame_data)));
    if (!d) {
        caxer0push(c, deoid("fr", 1));
        return 1;
    }
    std::memset(d, 0, sizeof *d);
    d->exec = reinterpret_cast<dep_execution *>(arg->object);
    d->frame = reinterpret_cast<void *>(arg->second);
    d->number = static_cast<int32_t>(arg->third);
    depfr_request r{};
    r.mask = 0x2 | 0x4;
    std::string label;
    if (depfrget(c, d->exec, d->frame, &r) == 0 && r.unit) {
        const char *name = dep_unit_name(c, r.unit);
        const std::string unit_name = name ? std::string(name).substr(0, 79) : "";
        const char *texts[4] = {depputname(c, r.unit->session, dep_unit_kind(r.unit)), unit_name.c_str(), "", ""};
        int32_t numbers[2] = {d->number, r.line};
        const std::string format = message_text(ui, deoid("fr", r.line ? 2 : 3));
        char out[128];
        out[0] = '\0';
        const int32_t before = caxernerrors(c);
        dexstprintf(c, out, sizeof out, format.c_str(), texts, 4, numbers, 2);
        while (caxernerrors(c) > before)
            caxerpop(c);
        label = out;
    }
    if (!(d->label = deo::strdup(c, label.c_str()))) {
        release(c, d);
        caxer0push(c, deoid("fr", 1));
        return 1;
    }
    // A frame with variables shows them when first opened.
    int32_t locals = 0;
    depfrlocals(c, d->exec, d->frame, &locals);
    d->pending = locals > 0 ? 1 : 0;
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 256 | (d->pending ? 0x10 : 0);
    leaf_items(attrs, d->label);
    return 0;
}

int frame_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<frame_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d)
            release(c, d->label);
        release(c, d);
        return 0;
    }
    if (e->code == VUSK_SELECTED)
        deofrscope(ui, outliner, e->node);
    if ((e->code == VUSK_OPEN || e->code == 0x8031) && d && d->pending) {
        if (vusknsn(t, outliner, e->node, 0x10, 0) == 0) {
            d->pending = 0;
            build_locals(ui, outliner, e->node, d);
            vuskrf(t, outliner, 0);
        }
    }
    return event_done(ui);
}

// ---- The stack heading

struct stack_data {
    dep_session *session;
    dep_stack_scope *stack;
    dep_execution *observed;
    uintptr_t spare;
};

uint32_t build_frames(deu_context *ui, ui_view *outliner, vusk_node *node, stack_data *d);

uint32_t stack_changed(ca_context *c, uintptr_t key, uint32_t, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<stack_data>(t, outliner, node);
    if (!d)
        return 0;
    const uint32_t status = build_frames(deognuicontext(t, outliner, node), outliner, node, d);
    vuskrf(t, outliner, 0);
    return status;
}

uint32_t context_ended(ca_context *c, uintptr_t key, uint32_t events, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<stack_data>(t, outliner, node);
    if (!d)
        return 0;
    if (events & DEPXC_EVENT_DESTROYED) {
        // The context goes with its observer list: its frames go now, and the interpreter's
        // next change builds the stack again.
        d->observed = nullptr;
        deogndchildren(t, outliner, node);
        vuskrf(t, outliner, 0);
        return 0;
    }
    if (d->observed)
        unobserve(c, d->observed->observers, node);
    d->observed = nullptr;
    const uint32_t status = build_frames(deognuicontext(t, outliner, node), outliner, node, d);
    vuskrf(t, outliner, 0);
    return status;
}

uint32_t scope_moved(ca_context *c, uintptr_t key, uint32_t, uintptr_t, uintptr_t client)
{
    auto *node = reinterpret_cast<vusk_node *>(key);
    auto *outliner = reinterpret_cast<ui_view *>(client);
    ut_context *t = toolkit_of(c);
    auto *d = data_of<stack_data>(t, outliner, node);
    depms_request r{};
    r.mask = 0x8;
    r.index = -1;
    if (!d || depmsget(c, d->stack, &r))
        return 0;
    uint8_t position = 0;
    vusk_node *at = deognrelnodepos(t, outliner, node, r.index, &position);
    vusk_node *frame = !at ? nullptr : position == DEO_FIRST ? vuskngn(t, outliner, at, kFirstChild)
                                                             : vuskngn(t, outliner, at, kNextSibling);
    if (frame && vusknv(t, outliner, frame) == 0)
        vuskns(t, outliner, frame, 1, 0);
    return 0;
}

uint32_t build_frames(deu_context *ui, ui_view *outliner, vusk_node *node, stack_data *d)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    bool was_expanded = false;
    while (vusk_node *last = vuskngn(t, outliner, node, kLastChild)) {
        was_expanded = was_expanded || vuskngs(t, outliner, last) == 1;
        vusknd(t, outliner, last);
    }
    dep_session_context *cx = dep_cx(d->session);
    dep_execution *newest = nullptr;
    for (int32_t i = cx->executions ? calpnitems(c, cx->executions) : 0; i > 0 && !newest; --i) {
        auto *e = reinterpret_cast<dep_execution *>(calpitem(c, cx->executions, i - 1));
        if (!(e->flags & 0x01))
            newest = e;
    }
    if (newest && newest != d->observed) {
        if (d->observed)
            unobserve(c, d->observed->observers, node);
        if (observe(c, newest->observers, DEPXC_EVENT_ENDED | DEPXC_EVENT_DESTROYED, context_ended, node, outliner))
            return caxercode(c);
    } else if (!newest && d->observed) {
        unobserve(c, d->observed->observers, node);
    }
    d->observed = newest;
    depms_request total{};
    total.mask = 0x10;
    if (depmsget(c, d->stack, &total))
        return caxercode(c);
    vusk_node *made = nullptr;
    for (int32_t i = 0; i < total.total; ++i) {
        depms_request r{};
        r.mask = 0x8;
        r.index = i;
        if (depmsget(c, d->stack, &r))
            return caxercode(c);
        deo_argument a{0x1, reinterpret_cast<uintptr_t>(r.exec), reinterpret_cast<uintptr_t>(r.frame),
                       static_cast<uintptr_t>(r.index)};
        if (!(made = deofrcreate(ui, outliner, node, DEO_LAST, &a)))
            return caxercode(c);
    }
    if (made) {
        vuskrf(t, outliner, 0);
        if (vusknv(t, outliner, made) == 0)
            vuskns(t, outliner, made, 1, 0);
        if (was_expanded) {
            // The newest frame opens as the one before it was, its variables read again.
            vuskese(t, outliner, made, VUSK_OPEN, 0, 0, 0, nullptr, 0, nullptr);
            vuskne(t, outliner, made, 3);
        }
    }
    return 0;
}

int stack_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *node, void *argument, intptr_t user,
                 vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *arg = static_cast<deo_argument *>(argument);
    dep_session *s = session(ui);
    auto *d = static_cast<stack_data *>(alloc(c, sizeof(stack_data)));
    if (!d) {
        caxer0push(c, deoid("ms", 1));
        return 1;
    }
    std::memset(d, 0, sizeof *d);
    d->session = s;
    d->stack = (arg->mask & 0x1) && arg->object ? reinterpret_cast<dep_stack_scope *>(arg->object)
                                                : dep_cx(s)->stack_scope;
    auto *in = static_cast<dei_instance *>(dep_cx(s)->interpreter);
    deiin_request ir{};
    ir.mask = 0x8000;
    depms_request sr{};
    sr.mask = 0x2;
    bool ok = d->stack && in && deiinget(c, in, &ir) == 0 && depmsget(c, d->stack, &sr) == 0;
    // The node's user data is set only when it is made: the frames are built on first change,
    // and now by hand below.
    if (ok)
        ok = observe(c, ir.observers, 2, stack_changed, node, outliner) == 0 &&
             observe(c, sr.observers, 1, scope_moved, node, outliner) == 0;
    if (!ok) {
        if (ir.observers)
            unobserve(c, ir.observers, node);
        release(c, d);
        if (!caxernerrors(c))
            caxer0push(c, deoid("ms", 2));
        return 1;
    }
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = reinterpret_cast<intptr_t>(d);
    attrs->state = 0x108;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int stack_handler(ut_context *t, ui_view *outliner, vusk_class *, vusk_event *e, intptr_t user)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<stack_data>(t, outliner, e->node);
    if (e->code == VUSK_FREED) {
        if (d) {
            if (d->observed)
                unobserve(c, d->observed->observers, e->node);
            if (auto *in = static_cast<dei_instance *>(dep_cx(d->session)->interpreter)) {
                deiin_request ir{};
                ir.mask = 0x8000;
                if (deiinget(c, in, &ir) == 0)
                    unobserve(c, ir.observers, e->node);
            }
            depms_request sr{};
            sr.mask = 0x2;
            if (d->stack && depmsget(c, d->stack, &sr) == 0)
                unobserve(c, sr.observers, e->node);
        }
        release(c, d);
        return 0;
    }
    return event_done(ui);
}

int spare_accept(ut_context *t, ui_view *outliner, vusk_class *cls, vusk_node *, void *argument, intptr_t user,
                 vusk_node_attrs *attrs)
{
    auto *ui = reinterpret_cast<deu_context *>(user);
    auto *arg = static_cast<deo_argument *>(argument);
    attrs->mask |= 0x1 | 0x8;
    attrs->user_data = (arg->mask & 0x1) ? static_cast<intptr_t>(arg->object)
                                         : reinterpret_cast<intptr_t>(session(ui));
    attrs->state = 0x8;
    heading_items(attrs, class_label(t, outliner, cls));
    return 0;
}

int spare_handler(ut_context *, ui_view *, vusk_class *, vusk_event *e, intptr_t user)
{
    if (e->code != VUSK_FREED)
        deucxperrors(reinterpret_cast<deu_context *>(user), 1);
    return 0;
}

} // namespace

vusk_node *deodacreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoda", actions_accept, actions_handler, r, p, a);
}
vusk_node *deoaccreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deoac", action_accept, action_handler, r, p, a);
}
vusk_node *deofrcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deofr", frame_accept, frame_handler, r, p, a);
}
vusk_node *deolvcreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deolv", variable_accept, variable_handler, r, p, a);
}

vusk_node *deovscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    return create_node(ui, o, "deovs", spare_accept, spare_handler, r, p, a);
}

vusk_node *deomscreate(deu_context *ui, ui_view *o, vusk_node *r, uint8_t p, deo_argument *a)
{
    vusk_node *node = create_node(ui, o, "deoms", stack_accept, stack_handler, r, p, a);
    if (node) {
        build_frames(ui, o, node, data_of<stack_data>(deucxtoolkit(ui), o, node));
        vuskrf(deucxtoolkit(ui), o, 0);
    }
    return node;
}

uint32_t deoacdelete(deu_context *ui, ui_view *outliner, vusk_node *node)
{
    auto *d = data_of<action_data>(deucxtoolkit(ui), outliner, node);
    if (!d) {
        caxer0push(deucxsyscontext(ui), deoid("ac", 2));
        return caxercode(deucxsyscontext(ui));
    }
    return action_command(ui, d->action, caxidencode("decdl", 1));
}

vusk_node *deofrfind(ut_context *t, ui_view *outliner, vusk_node *parent, void *frame)
{
    for (vusk_node *n = vuskngn(t, outliner, parent, kFirstChild); n; n = vuskngn(t, outliner, n, kNextSibling)) {
        auto *d = data_of<frame_data>(t, outliner, n);
        if (d && d->frame == frame)
            return n;
    }
    return nullptr;
}

uint32_t deofrscope(deu_context *ui, ui_view *outliner, vusk_node *node)
{
    ca_context *c = deucxsyscontext(ui);
    auto *d = data_of<frame_data>(deucxtoolkit(ui), outliner, node);
    dep_stack_scope *stack = dep_cx(session(ui))->stack_scope;
    depms_request r{};
    r.mask = 0x8;
    r.index = -1;
    if (!d || !stack || depmsget(c, stack, &r))
        return caxercode(c);
    if (r.frame == d->frame)
        return 0;
    const std::string number = std::to_string(d->number);
    return run_command(ui, caxidencode("decet", 1), caxidencode("deikw", 53), nullptr, caxidencode("deikw", 57),
                       number.c_str());
}
