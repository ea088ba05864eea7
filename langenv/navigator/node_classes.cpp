// The navigator's node-class framework: every kind of entry is an outliner node class named
// "deo" + two letters, made on first use on an outliner below the superclass "DE", whose image
// set the icon items index and which refuses cut and copy of a selection mixing classes; and
// the context menu the nodes pop up from the resource file.
//
// Entry points: deoid, deoscclasscreate, deognclasscreate, deognfinalclassproc, deognuicontext,
// deognrelnodepos, deogndchildren, deognisexpanded, deogngethandles.
//
// Invariants: (1) a class lives as long as its outliner and is never removed by the navigator;
// (2) a class's user data is the UI context, a node's user data starts with its model object;
// (3) the superclass's image table is the common area's block, freed by its destroy callback.
#include "navigator_internal.h"

#include <cstring>

#include "rem_ui.h"

// Builds a six-byte name from the fixed letters d, e, o, the first two characters of `letters` and
// the terminator, and encodes it with the number: deoid("sc", 2) encodes "deosc" with 2. `letters`
// must hold at least two characters, since both are read unchecked.
uint32_t deoid(const char *letters, uint32_t number)
{
    char name[6] = {'d', 'e', 'o', letters[0], letters[1], '\0'};
    return caxidencode(name, number);
}

namespace {

// Slot, image name: the icons of the navigator's entries and the cursors of its drags.
const struct {
    int32_t slot;
    const char *name;
} kImages[] = {
    {0, "<elverash.dll>deoacb"}, {1, "<elverash.dll>deoact"}, {2, "<elverash.dll>deobu"},
    {3, "<elverash.dll>deolb"},  {4, "<elverash.dll>deoli"},  {5, "<elverash.dll>deons"},
    {6, "<elverash.dll>deool"},  {7, "<elverash.dll>deoow"},  {8, "<elverash.dll>deopu"},
    {9, "<elverash.dll>deoso"},  {10, "<elverash.dll>deota"}, {11, "<elverash.dll>deotr"},
    {12, "<elverash.dll>deovw"}, {13, "<elverash.dll>deopud"}, {14, "<elverash.dll>deosod"},
    {15, "<elverash.dll>deolid"},
};
// Sizes the icon array and the cleanup loops, so it must stay above the highest slot in the table:
// slot 15 needs 16, and deoscclasscreate indexes by slot without a check.
constexpr int32_t kImageCount = 16;

// Compares the class handle of the first selected node with those of the others; the first
// difference reports "deosc" 2 and marks the event. The return value is 0 either way, so the
// refusal travels in the event's flags alone. A single node passes, as the loop starts on the
// terminator.
int super_handler(ut_context *t, ui_view *outliner, vusk_superclass *s, vusk_event *e, intptr_t)
{
    if (e->code != VUSK_BEFORE_COMMAND)
        return 0;
    // The command rides in the first parameter, the selection is null-terminated.
    const uint32_t command = static_cast<uint32_t>(e->param[0]);
    if ((command != 0x8039 && command != 0x803A) || !e->selection || !e->selection[0])
        return 0;
    vusk_class *first = vuskngc(t, outliner, e->selection[0]);
    for (vusk_node **n = e->selection + 1; *n; ++n) {
        if (vuskngc(t, outliner, *n) == first)
            continue;
        vusk_superclass_attrs a{};
        a.mask = 0x4;
        if (vusksg(t, outliner, s, &a) != 0)
            return 0;
        auto *ui = reinterpret_cast<deu_context *>(a.user_data);
        caxer0push(deucxsyscontext(ui), deoid("sc", 2));
        deucxperrors(ui, 1);
        e->flags |= 0x1 | 0x4;
        return 0;
    }
    return 0;
}

int super_destroy(ut_context *t, ui_view *outliner, vusk_superclass *s, intptr_t user_data)
{
    vusk_superclass_attrs a{};
    a.mask = 0x20;
    if (vusksg(t, outliner, s, &a) != 0)
        return 1;
    auto *ui = reinterpret_cast<deu_context *>(user_data);
    for (int32_t i = 0; i < a.icon_count; ++i)
        deo::release(deucxsyscontext(ui), a.icons[i].name.text);
    deo::release(deucxsyscontext(ui), a.icons);
    return 0;
}

} // namespace

// The icons the table above names that the program draws itself (langenv/ui).
bool deuo_register_node_icons();

// Finds or makes the superclass, so it can be called before each use of an outliner. The icon
// block belongs to this function until vuskscr succeeds; from then on super_destroy releases it,
// the names before the array that leads to them.
vusk_superclass *deoscclasscreate(deu_context *ui, ui_view *outliner)
{
    ut_context *t = deucxtoolkit(ui);
    if (vusk_superclass *found = vusksfd(t, outliner, "DE"))
        return found;
    // Before the superclass is made: it takes each icon's size from the icon found by its name.
    deuo_register_node_icons();
    ca_context *c = deucxsyscontext(ui);
    auto *icons = static_cast<vusk_icon *>(deo::alloc(c, kImageCount * sizeof(vusk_icon)));
    if (!icons)
        return nullptr;
    // Cleared first because a failure part way releases all sixteen names: if the copy for slot 5
    // fails, slots 5 to 15 must hold null and not stray pointers.
    std::memset(icons, 0, kImageCount * sizeof(vusk_icon));
    for (const auto &image : kImages) {
        char *name = deo::strdup(c, image.name);
        if (!name) {
            for (int32_t i = 0; i < kImageCount; ++i)
                deo::release(c, icons[i].name.text);
            deo::release(c, icons);
            return nullptr;
        }
        icons[image.slot].name = ui_string{name, -1, 0};
    }
    vusk_superclass_attrs a{};
    a.mask = 0x3D;
    a.name = "DE";
    a.user_data = reinterpret_cast<intptr_t>(ui);
    a.handler = super_handler;
    a.destroy = super_destroy;
    a.icons = icons;
    a.icon_count = kImageCount;
    vusk_superclass *s = vuskscr(t, outliner, &a);
    if (!s) {
        for (int32_t i = 0; i < kImageCount; ++i)
            deo::release(c, icons[i].name.text);
        deo::release(c, icons);
    }
    return s;
}

// Looks the class up by name first, so label, accept and handler count only on the call that makes
// it. Null comes back when the superclass, the label text or the class itself cannot be had.
vusk_class *deognclasscreate(deu_context *ui, ui_view *outliner, const char *name, uint32_t label_message,
                             vusk_init_fn accept, vusk_handler_fn handler)
{
    ut_context *t = deucxtoolkit(ui);
    if (vusk_class *found = vuskcfd(t, outliner, name))
        return found;
    vusk_superclass *s = deoscclasscreate(ui, outliner);
    if (!s)
        return nullptr;
    ca_context *c = deucxsyscontext(ui);
    char *label = nullptr;
    uint32_t length = 0;
    if (depstfind(c, deo::session(ui), 0, label_message, &label, &length) != 0)
        return nullptr;
    vusk_class_attrs a{};
    a.mask = 0x7F;
    a.name = name;
    a.label = label;
    a.superclass = s;
    a.user_data = reinterpret_cast<intptr_t>(ui);
    a.init = accept;
    a.handler = handler;
    a.destroy = deognfinalclassproc;
    vusk_class *cls = vuskcc(t, outliner, &a);
    if (!cls)
        deo::release(c, label);
    return cls;
}

int deognfinalclassproc(ut_context *t, ui_view *outliner, vusk_class *cls, intptr_t user_data)
{
    vusk_class_attrs a{};
    a.mask = 0x2;
    if (vuskcg(t, outliner, cls, &a) != 0)
        return 1;
    auto *ui = reinterpret_cast<deu_context *>(user_data);
    deo::release(deucxsyscontext(ui), const_cast<char *>(a.label));
    return 0;
}

deu_context *deognuicontext(ut_context *t, ui_view *outliner, vusk_node *node)
{
    vusk_class *cls = vuskngc(t, outliner, node);
    vusk_class_attrs a{};
    a.mask = 0x8;
    if (!cls || vuskcg(t, outliner, cls, &a) != 0)
        return nullptr;
    return reinterpret_cast<deu_context *>(a.user_data);
}

// Turns a count of preceding siblings into an anchor and a position. With n 0 the answer is the
// parent and DEO_FIRST; with n 2 it is the second child and DEO_AFTER. If the parent has fewer
// than n children the result is null, which the caller must test before creating a node.
vusk_node *deognrelnodepos(ut_context *t, ui_view *outliner, vusk_node *parent, int32_t n, uint8_t *position)
{
    if (n <= 0) {
        *position = DEO_FIRST;
        return parent;
    }
    vusk_node *child = vuskngn(t, outliner, parent, deo::kFirstChild);
    for (int32_t i = 1; child && i < n; ++i)
        child = vuskngn(t, outliner, child, deo::kNextSibling);
    *position = DEO_AFTER;
    return child;
}

uint32_t deogndchildren(ut_context *t, ui_view *outliner, vusk_node *node)
{
    vusk_node *child = vuskngn(t, outliner, node, deo::kFirstChild);
    while (child) {
        // Read before the delete, as the child's links cannot be followed once it is gone.
        vusk_node *next = vuskngn(t, outliner, child, deo::kNextSibling);
        vusknd(t, outliner, child);
        child = next;
    }
    return 0;
}

// Asks about the node's children, not the node itself: a child in state 1 answers yes at once, one
// in state 2 is searched in turn, any other is passed over. Without children the answer is 0.
// heading_handler uses it to decide whether a close may discard the children.
int32_t deognisexpanded(ut_context *t, ui_view *outliner, vusk_node *node)
{
    for (vusk_node *child = vuskngn(t, outliner, node, deo::kFirstChild); child;
         child = vuskngn(t, outliner, child, deo::kNextSibling)) {
        const uint8_t state = vuskngs(t, outliner, child);
        if (state == 1 || (state == 2 && deognisexpanded(t, outliner, child)))
            return 1;
    }
    return 0;
}

namespace {

bool class_is(ca_context *c, dep_session *s, ut_context *t, ui_view *outliner, vusk_node *node, const char *name)
{
    vusk_class *cls = vuskngc(t, outliner, node);
    vusk_class_attrs a{};
    a.mask = 0x1;
    if (!cls || vuskcg(t, outliner, cls, &a) != 0 || !a.name)
        return false;
    return deo::same_name(c, s, a.name, name);
}

} // namespace

// Maps a node to the library above it, its model object and a kind. "deops" and "deoal" give a
// kind without an object, while "deofn" and "deorb" report their parent's object. A null node or
// an unreadable class pushes a toolkit error and returns its code, with the three outputs left at
// 0.
uint32_t deogngethandles(ca_context *c, ut_context *t, ui_view *outliner, vusk_node *node, uintptr_t *container,
                         uintptr_t *object, uint32_t *kind)
{
    *container = 0;
    *object = 0;
    *kind = 0;
    vusk_class *cls = node ? vuskngc(t, outliner, node) : nullptr;
    vusk_class_attrs a{};
    a.mask = 0x1 | 0x8;
    if (!cls || vuskcg(t, outliner, cls, &a) != 0) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
        return caxercode(c);
    }
    auto *ui = reinterpret_cast<deu_context *>(a.user_data);
    dep_session *s = deo::session(ui);
    const char *name = a.name ? a.name : "";
    // The open library above the node: the nearest "deool" ancestor.
    uintptr_t library = 0;
    for (vusk_node *up = vuskngp(t, outliner, node); up; up = vuskngp(t, outliner, up))
        if (class_is(c, s, t, outliner, up, "deool")) {
            library = deo::object_of(t, outliner, up);
            break;
        }
    auto is = [&](const char *n) { return deo::same_name(c, s, name, n); };
    if (is("deopu") || is("deofh") || is("deobh") || is("deosb") || is("deosh")) {
        *object = deo::object_of(t, outliner, node);
        *kind = DEOPU_KIND;
    } else if (is("deops")) {
        *kind = DEOPU_KIND;
    } else if (is("deofn") || is("deorb")) {
        *object = deo::object_of(t, outliner, vuskngp(t, outliner, node));
        *kind = DEOPU_KIND;
    } else if (is("deoal")) {
        *kind = caxidencode("depal", 0);
    } else if (is("deoli")) {
        *object = deo::object_of(t, outliner, node);
        *kind = caxidencode("depal", 0);
    } else if (is("deool")) {
        *object = deo::object_of(t, outliner, node);
        // The walk above began at the parent, so an open library node has to name itself as its
        // container.
        library = *object;
        *kind = caxidencode("depol", 0);
    } else {
        // A class outside the list is no error: kind stays 0, and so does the container even if a
        // library was found.
        return 0;
    }
    *container = library;
    return 0;
}

// Nodes go first, then the classes they belong to, then the superclass those classes name. The
// destroy callbacks release through the UI context, so this must run while that context is alive.
void deo_forget(deu_context *ui, ui_view *outliner)
{
    ut_context *t = deucxtoolkit(ui);
    if (vusk_node *root = vuskgr(t, outliner)) {
        vusk_attrs r{};
        r.mask = 0x10;
        r.root = nullptr;
        vusks(t, outliner, &r);
        vusknd(t, outliner, root);
    }
    // A class created under "DE" by a new kind of node must be added here, or it is not removed
    // before its superclass. Names never used on this outliner are skipped by the lookup.
    static const char *const kClasses[] = {"deocx", "deops", "deopu", "deoal", "deoli", "deols", "deobs", "deobu",
                                           "deoex", "deobh", "deofh", "deofn", "deodb", "deoda", "deoms",
                                           "deosh", "deosb", "deorb", "deoac", "deofr", "deovs", "deoow",
                                           "deolh", "deolb", "deool", "deolc", "deons",
                                           "deona", "deoss", "deoth", "deovh", "deorh", "deoch", "deoco",
                                           "deoso", "deota", "deovw", "deotr", "deolv"};
    for (const char *name : kClasses)
        if (vusk_class *cls = vuskcfd(t, outliner, name))
            vuskcd(t, outliner, cls);
    if (vusk_superclass *s = vusksfd(t, outliner, "DE"))
        vusksdt(t, outliner, s);
}

// Reuses the popup kept in the navigator window when it was made from the same menu name;
// otherwise loads the resource and, if the outliner is that window's, keeps the new popup in place
// of the old. Item states are set before each display because a reused popup carries those of the
// last one.
uint32_t deo::context_menu(deu_context *ui, ui_view *outliner, const vusk_event *e, const char *menu,
                           std::initializer_list<std::pair<uint16_t, bool>> sensitive)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    deo_kept_menu *kept = deo_kept_popup(ui, outliner);
    ui_popup *popup = kept && kept->popup && std::strcmp(kept->name, menu) == 0 ? kept->popup : nullptr;
    if (!popup) {
        ui_menu_description items{};
        if (deucxmload(ui, menu, &items))
            return caxercode(c);
        ui_popup_record record{};
        record.mask = 0x1;
        record.menu = items;
        popup = uipuc(t, &record);
        remumfr(t, &items);
        if (!popup)
            return deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
        if (kept) {
            uipud(t, kept->popup);
            *kept = deo_kept_menu{popup, menu};
        }
    }
    int status = 0;
    for (const auto &[id, on] : sensitive) {
        ui_menu_item_record item{};
        item.mask = 0x100;
        item.enabled = on ? 1 : 0;
        if ((status = uipusi(t, popup, id, &item)) != 0)
            break;
    }
    if (status == 0)
        status = uipupop(t, popup, e->view, static_cast<int32_t>(e->param[0]), static_cast<int32_t>(e->param[1]), 0);
    // Without a place to keep it, the popup lives for this one call, even when setting an item or
    // showing the menu failed.
    if (!kept)
        uipud(t, popup);
    return status ? deucxepush(c, DEUCX_ERR_TOOLKIT, status) : 0;
}
