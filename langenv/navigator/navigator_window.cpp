// The object navigator window: the environment's main window, one outliner filling its content
// with the session root "deocx", below which the navigator's classes build the tree. Showing
// builds the root, hiding destroys it, so the outline starts collapsed again.
//
// Entry points: deuowload, deuowfind, deuowinstantiate, deuowopen, deuowshow, deuowhide,
// deuowset, deuowget, deuowdestroy, deuowoutliner, deuowselectedunit.
#include "deud.h"
#include "deue.h"
#include "navigator_internal.h"
#include "rem_ui.h"
#include "kolvane_drawing.h"

// The toolbar icons the navigator's resource window names (langenv/ui).
bool deuow_register_tool_icons();

namespace {

constexpr uint32_t kModule = 0x1928EB00u;  // "deuow" 0
constexpr uint32_t kNoMemory = 0x1928EB01u;
constexpr int16_t kWidth = 360, kHeight = 480;
constexpr uint32_t kMenuCommand = 8205;  // a command of the window's menu, its number in word 2
constexpr uint16_t kUnitDialog = 28754;   // the program unit dialog on the selected unit
constexpr uint16_t kWindowHelp = 24704;
constexpr uint16_t kAllMessages = 28695;  // the message window over every unit of the session
constexpr uint16_t kRunUnit = 28738;      // run the selected unit under the modal interpreter window
constexpr uint16_t kFirstNodeCommand = 25600, kLastNodeCommand = 25708;

// One row of the outliner's command table.
struct outline_row {
    uint16_t id;
    uint8_t targets, places;
};

struct ow_descriptor {
    deuwn_descriptor common;
    ui_view *outliner;
    deo_kept_menu menu;   // the nodes' context menu
};

ow_descriptor *descriptor_of(ut_context *t, ui_window *window)
{
    return reinterpret_cast<ow_descriptor *>(deuwnearg(t, window));
}

ui_view *content_of(ut_context *t, ui_window *window) { return uiwngc(t, window); }

// The program unit dialog on the selected unit, or on a new empty unit of the session when no
// unit is selected (a new unit that is cancelled unstored goes with its copy).
void open_unit_dialog(deu_context *ui, ow_descriptor *d)
{
    ca_context *c = deucxsyscontext(ui);
    dep_progunit *unit = d->outliner ? deuowselectedunit(ui, d->outliner) : nullptr;
    if (!unit) {
        deucx_request s{};
        s.mask = 0x1;
        if (deucxget(ui, &s) != 0 || !s.session)
            return;
        deppu_request empty{};
        unit = deppucreate(c, s.session, &empty);
        if (!unit)
            return;
    }
    deupu_request r{};
    r.mask = 0x01;
    r.unit = unit;
    deupuopen(ui, &r);
}

// The compile messages of every program unit of every namespace in one message window.
void open_all_messages(deu_context *ui)
{
    deucx_request s{};
    s.mask = 0x1;
    if (deucxget(ui, &s) != 0 || !s.session)
        return;
    depcx_request all{};
    all.mask0 = 1u << 4;
    if (depcxget(s.session, &all) != 0)
        return;
    deubw_request r{};
    r.mask = 0x8;
    r.units = all.units;
    deubwopen(ui, &r);
}

// The selected unit run under the modal interpreter window, which stands at its debug stops;
// with no unit selected the modal window opens on its own. The execution context goes with
// the run however it ended: one whose initialisation failed, or whose run failed, has no one
// else to release it.
void run_selected_unit(deu_context *ui, ow_descriptor *d)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    dep_progunit *unit = d->outliner ? deuowselectedunit(ui, d->outliner) : nullptr;
    deuiw_request modal{};
    modal.mask = 0x100000;
    modal.modal = 1;
    if (!unit) {
        deuiwopen(ui, &modal);
        return;
    }
    ui_window *window = deuiwinstantiate(ui, &modal);
    if (!window)
        return;
    deucx_request s{};
    s.mask = 0x1;
    if (deucxget(ui, &s) != 0 || !s.session)
        return;
    depxc_request empty{};
    dep_execution *exec = depxccreate(c, s.session, &empty);
    if (!exec)
        return;
    if (depxcinit(c, exec, unit) == 0)
        deuiwrun(t, window, exec);
    depxcdestroy(c, exec);
}

// The outliner fills the content view: the view's own resize gives the outliner its new inner
// size (the window's events do not carry it).
int content_events(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<ow_descriptor *>(data);
    if (!d || event->word[0] != UIEV_RESIZE || !d->outliner)
        return 0;
    ui_view *content = uivwgp(t, d->outliner);
    if (!content || reinterpret_cast<ui_view *>(event->word[1]) != content)
        return 0;
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    if (uivwg(t, content, &size) != 0)
        return 0;
    ui_view_attrs to{};
    to.mask = UIVA_SIZE;
    to.width = static_cast<int16_t>(size.inner_width);
    to.height = static_cast<int16_t>(size.inner_height);
    if (int status = uivws(t, d->outliner, &to)) {
        deucxepush(deucxsyscontext(d->common.ui), DEUCX_ERR_TOOLKIT, status);
        deucxperrors(d->common.ui, 1);
    }
    return 0;
}

int window_events(ut_context *t, ui_event *event, void *data)
{
    auto *d = static_cast<ow_descriptor *>(data);
    if (!d)
        return 0;
    deu_context *ui = d->common.ui;
    auto *window = reinterpret_cast<ui_window *>(event->word[1]);
    int answer = 0;
    if (d->common.chained)
        answer = d->common.chained(t, event, reinterpret_cast<void *>(d->common.chained_data));
    switch (event->word[0]) {
    case UIEV_RESIZE: {
        ui_view_attrs size{};
        size.mask = UIVA_INNER_SIZE;
        ui_view *content = d->outliner ? uivwgp(t, d->outliner) : nullptr;
        if (content && uivwg(t, content, &size) == 0) {
            ui_view_attrs to{};
            to.mask = UIVA_SIZE;
            to.width = static_cast<int16_t>(size.inner_width);
            to.height = static_cast<int16_t>(size.inner_height);
            if (int status = uivws(t, d->outliner, &to))
                deucxepush(deucxsyscontext(ui), DEUCX_ERR_TOOLKIT, status);
        }
        break;
    }
    case DEU_EV_TITLES: {
        const std::string title = deo::message_text(ui, deoid("cx", 3));
        deucxwsettitle(ui, window, nullptr, title.c_str(), nullptr);
        break;
    }
    case UIEV_WIN_CLOSED:
    case DEU_EV_CLOSE:
        if (d->common.flags & DEUWN_SHOWN)
            deuowhide(t, window);
        break;
    case UIEV_WIN_ACTIVATED:
        if (d->outliner)
            vuskusm(t, d->outliner, 1);
        break;
    case kMenuCommand: {
        const auto command = static_cast<uint16_t>(event->word[2]);
        if (command >= kFirstNodeCommand && command <= kLastNodeCommand) {
            // The node classes' own commands.
            if (d->outliner)
                vuskemh(t, d->outliner, command, nullptr, 0);
            break;
        }
        if (command == kUnitDialog) {
            open_unit_dialog(ui, d);
            break;
        }
        if (command == kWindowHelp) {
            deucxhelp(ui, window);
            break;
        }
        if (command == kAllMessages) {
            open_all_messages(ui);
            break;
        }
        if (command == kRunUnit) {
            run_selected_unit(ui, d);
            break;
        }
        // The navigator's other commands are the environment's.
        deumneventproc(deucxsyscontext(ui), ui, command, window, static_cast<int32_t>(event->word[3]));
        break;
    }
    case UIEV_WIN_DESTROY:
    case DEU_EV_DESTROY: {
        // The toolkit destroys a window later: the navigator's nodes and classes go now, while
        // the UI context they hold is still there.
        if (d->outliner)
            deo_forget(ui, d->outliner);
        d->outliner = nullptr;
        uipud(t, d->menu.popup);
        d->menu = deo_kept_menu{};
        remuwse(t, window, 0, nullptr, nullptr);
        ui_window_attrs a{};
        a.mask = UIWA_CALLBACK;
        uiwns(t, window, &a);
        if (ui_view *content = content_of(t, window))
            remuvse(t, content, 0, nullptr, nullptr);
        deuwnfree(deucxsyscontext(ui), &d->common);
        return answer;
    }
    default:
        break;
    }
    deucxperrors(ui, 1);
    return answer;
}

void apply(ow_descriptor *d, const deuow_request *r)
{
    if (!r)
        return;
    if (r->mask & 0x1) {
        d->common.chained = r->chained;
        d->common.chained_data = r->chained_data;
    }
    if (r->mask & 0x2)
        d->common.client = r->client;
}

// The outliner's rows of command targets, one four-byte row per outliner command in its order:
// the commands' own ids when given, which of the two toolbars (bit 0x1 the search bar's find
// buttons, 0x2 the outline's column) and which menus (0x1 the application's, 0x2 the window's)
// carry each command.
constexpr outline_row kOutlineRows[26] = {
    {0, 2, 2},   {0, 2, 2},   {0, 2, 2},   {0, 2, 2},   {0, 2, 2},  {0, 2, 2},   {0, 1, 0},
    {0, 1, 0},   {0, 0, 2},   {0, 0, 2},   {0, 2, 1},   {0, 2, 1},  {0, 0, 1},   {0, 2, 1},
    {0, 0, 1},   {0, 2, 1},   {0, 0, 1},   {0, 0, 1},   {0, 0, 1},  {0, 0, 1},   {0, 0, 0},
    {0, 0, 2},   {107, 0, 2}, {108, 0, 2}, {102, 0, 2}, {103, 0, 2},
};
static_assert(sizeof(outline_row) == 4, "the outliner reads its table as four-byte rows");

// The window from its resource window "deuow"; a host whose resource file lacks it gets a plain
// document window with the outline alone.
ui_window *load_window(deu_context *ui, ow_descriptor *d, const std::string &title)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    deuow_register_tool_icons();
    const int32_t depth = caxernerrors(c);
    if (ui_window *window = deucxwload(ui, "deuow")) {
        if (int status = remuwse(t, window, 0, window_events, d)) {
            deucxepush(c, DEUCX_ERR_TOOLKIT, status);
            uiwnd(t, window);
            return nullptr;
        }
        return window;
    }
    while (caxernerrors(c) > depth)
        caxerpop(c);
    ui_window_attrs w{};
    w.mask = UIWA_KIND | UIWA_CALLBACK | UIWA_SIZE | UIWA_TITLE | UIWA_RESIZABLE;
    w.kind = 2;
    w.callback = window_events;
    w.user_data = d;
    w.width = kWidth;
    w.height = kHeight;
    w.title = ui_string{const_cast<char *>(title.c_str()), static_cast<int32_t>(title.size()), 0};
    w.resizable = 1;
    ui_window *window = uiwnc(t, &w);
    if (!window)
        deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
    return window;
}

} // namespace

ui_window *deuowload(deu_context *ui, const deuow_request *request)
{
    ca_context *c = deucxsyscontext(ui);
    ut_context *t = deucxtoolkit(ui);
    auto *d = static_cast<ow_descriptor *>(deo::alloc(c, sizeof(ow_descriptor)));
    if (!d) {
        caxer0push(c, kNoMemory);
        return nullptr;
    }
    std::memset(d, 0, sizeof *d);
    d->common.ui = ui;
    d->common.module = kModule;
    const std::string title = deo::message_text(ui, deoid("cx", 3));
    ui_window *window = load_window(ui, d, title);
    if (!window) {
        deo::release(c, d);
        return nullptr;
    }
    auto fail = [&]() -> ui_window * {
        ui_window_attrs a{};
        a.mask = UIWA_CALLBACK;
        uiwns(t, window, &a);
        uiwnd(t, window);
        deo::release(c, d->common.subviews);
        deo::release(c, d);
        return nullptr;
    };
    // The path list, the search field and the find buttons in the horizontal toolbar, the
    // outline's commands in the vertical one; a plain window has none of them.
    ui_view *across = uiwnght(t, window), *down = uiwngvt(t, window);
    if ((across && deuwnloadsubviews(ui, across, &d->common, 4) != 0) ||
        (down && deuwnloadsubviews(ui, down, &d->common, across ? 1 : 5) != 0))
        return fail();
    auto sub = [&](uint32_t i) { return i < d->common.subview_count ? d->common.subviews[i] : nullptr; };
    ui_view *content = content_of(t, window);
    ui_view_attrs inner{};
    inner.mask = UIVA_INNER_SIZE | UIVA_FONT;
    if (int status = uivwg(t, content, &inner)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return fail();
    }
    ui_view_attrs base{};
    base.mask = UIVA_POSITION | UIVA_SIZE;
    base.width = static_cast<int16_t>(inner.inner_width ? inner.inner_width : kWidth);
    base.height = static_cast<int16_t>(inner.inner_height ? inner.inner_height : kHeight);
    // The content view's font for the rows, and its bold form for the headings.
    ui_font *font = inner.font ? static_cast<ui_font *>(inner.font) : uiwsgf(t);
    ui_font_request bold{};
    bold.mask = 0x10 | 0x100;
    bold.weight = 7;
    bold.substitute = 1;
    ui_font *heading = font ? uifnde(t, font, &bold) : nullptr;
    vusk_attrs attrs{};
    attrs.mask = 0x1 | 0x40 | 0x200 | 0x4000 | 0x8000 | 0x40000;
    attrs.direction = 4;
    attrs.xordrag = 2;
    attrs.splitmode = 1;
    attrs.ascend = 1;
    attrs.mbase = kFirstNodeCommand;
    attrs.mlast = kLastNodeCommand;
    if (font) {
        attrs.mask |= 0x100000;
        attrs.fonts[0] = font;
        attrs.fonts[1] = heading ? heading : font;
        attrs.font_count = 2;
    }
    if (sub(2) || sub(3) || sub(4)) {
        attrs.mask |= 0x800000;
        attrs.search_field = sub(2);
        attrs.toolbar2 = sub(4);
        attrs.toolbar1 = sub(3);
        attrs.commands = const_cast<outline_row *>(kOutlineRows);
        attrs.command_count = 26;
    }
    if (sub(0)) {
        attrs.mask |= 0x2000000;
        attrs.path_list = sub(0);
    }
    d->outliner = vuskc(t, content, &base, &attrs);
    if (!d->outliner) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, 1);
        return fail();
    }
    vuskuss(t, d->outliner, 0x2000, 1);
    if (int status = remuvse(t, content, 0, content_events, d))
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    uivwmp(t, d->outliner);
    for (ui_view *bar : {across, down})
        if (bar)
            uivwmt(t, bar);
    deu_main_menu_bar(ui, window);
    apply(d, request);
    deucxwinit(ui, window, kModule, 1);
    deucxwappend(ui, "deuow", window);
    deucxwsettitle(ui, window, nullptr, title.c_str(), nullptr);
    return window;
}

ui_window *deuowfind(deu_context *ui) { return deucxwfind(ui, "deuow", nullptr, 0); }

ui_window *deuowinstantiate(deu_context *ui, const deuow_request *request)
{
    if (ui_window *found = deuowfind(ui)) {
        apply(descriptor_of(deucxtoolkit(ui), found), request);
        deucxwinit(ui, found, kModule, 0);
        return found;
    }
    return deuowload(ui, request);
}

ui_window *deuowopen(deu_context *ui, const deuow_request *request)
{
    ui_window *window = deuowinstantiate(ui, request);
    if (window && deuowshow(deucxtoolkit(ui), window))
        return nullptr;
    return window;
}

uint32_t deuowshow(ut_context *t, ui_window *window)
{
    ow_descriptor *d = descriptor_of(t, window);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = deucxsyscontext(ui);
    if (d->common.flags & DEUWN_SHOWN) {
        uiwnsh(t, window);
        return 0;
    }
    if (!deoscclasscreate(ui, d->outliner))
        return caxernerrors(c) ? caxercode(c) : DEUCX_ERR_TOOLKIT;
    deo_argument none{};
    vuskuss(t, d->outliner, 0x2, 1);
    vusk_node *root = deocxcreate(ui, d->outliner, nullptr, 0, &none);
    vuskuss(t, d->outliner, 0x2, 0);
    if (!root)
        return caxernerrors(c) ? caxercode(c) : DEUCX_ERR_TOOLKIT;
    vusk_attrs r{};
    r.mask = 0x10;
    r.root = root;
    if (int status = vusks(t, d->outliner, &r)) {
        vusknd(t, d->outliner, root);
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return caxercode(c);
    }
    vuskrf(t, d->outliner, 1);
    d->common.flags |= DEUWN_SHOWN;
    if (int status = uiwnsh(t, window)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return caxercode(c);
    }
    return deucxwopen(ui, window);
}

uint32_t deuowhide(ut_context *t, ui_window *window)
{
    ow_descriptor *d = descriptor_of(t, window);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    if (vusk_node *root = vuskgr(t, d->outliner)) {
        vusk_attrs r{};
        r.mask = 0x10;
        r.root = nullptr;
        vusks(t, d->outliner, &r);
        vusknd(t, d->outliner, root);
    }
    d->common.flags &= static_cast<uint8_t>(~DEUWN_SHOWN);
    if (int status = uiwnhi(t, window)) {
        deucxepush(deucxsyscontext(ui), DEUCX_ERR_TOOLKIT, status);
        return caxercode(deucxsyscontext(ui));
    }
    return deucxwclose(ui, window);
}

uint32_t deuowset(ut_context *t, ui_window *window, const deuow_request *request)
{
    ow_descriptor *d = descriptor_of(t, window);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    apply(d, request);
    return 0;
}

uint32_t deuowget(ut_context *t, ui_window *window, deuow_request *r)
{
    ow_descriptor *d = descriptor_of(t, window);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    if (r->mask & 0x1) {
        r->chained = d->common.chained;
        r->chained_data = d->common.chained_data;
    }
    if (r->mask & 0x2)
        r->client = d->common.client;
    if (r->mask & 0x4)
        r->ui = d->common.ui;
    if (r->mask & 0x8)
        r->shown = (d->common.flags & DEUWN_SHOWN) ? 1 : 0;
    return 0;
}

// The window goes through the UI context's removal: closed, its nodes forgotten and its
// descriptor freed by the destroy event the removal sends.
uint32_t deuowdestroy(ut_context *t, ui_window *window)
{
    ow_descriptor *d = descriptor_of(t, window);
    if (!d)
        return DEUCX_ERR_NO_SESSION;
    deu_context *ui = d->common.ui;
    ca_context *c = deucxsyscontext(ui);
    if (uint32_t status = deucxwremove(ui, window))
        return status;
    return caxernerrors(c) ? caxercode(c) : 0;
}

deo_kept_menu *deo_kept_popup(deu_context *ui, ui_view *outliner)
{
    ui_window *window = deuowfind(ui);
    ow_descriptor *d = window ? descriptor_of(deucxtoolkit(ui), window) : nullptr;
    return d && outliner && d->outliner == outliner ? &d->menu : nullptr;
}

ui_view *deuowoutliner(ut_context *t, ui_window *window)
{
    ow_descriptor *d = descriptor_of(t, window);
    return d ? d->outliner : nullptr;
}

dep_progunit *deuowselectedunit(deu_context *ui, ui_view *outliner)
{
    ut_context *t = deucxtoolkit(ui);
    vusk_node *current = vuskgs(t, outliner, nullptr);
    if (!current || vuskngc(t, outliner, current) != vuskcfd(t, outliner, "deopu"))
        return nullptr;
    return reinterpret_cast<dep_progunit *>(deo::object_of(t, outliner, current));
}
