// The environment's menu commands: one dispatcher for the commands of every window's menu and
// of the application-wide menu (a window passes the commands it does not handle itself), and
// the two operations that enable and check an item in the window's menu and in the
// application's at once. Each command opens a dialog, runs a command line or ends the session.
//
// Entry points: deumneventproc, deumnenable, deumnstate.
#include "deue.h"
#include "dialogs_internal.h"
#include "sde.h"

namespace {

enum : uint16_t {
    NEW_UNIT = 24577, CREATE = 24578, RENAME_LIBRARY = 24609, DELETE_LIBRARY = 24610, LIBRARY_ACCESS = 24611, LOAD = 24596, INCLUDE = 24597, ATTACH = 24598, LOG = 24601, QUIT = 24608,
    NAMESPACE_EDITOR = 24632, HELP = 24640, STORED_UNITS = 24643, TRIGGERS = 24644, CUE_CARDS = 24645, PLAYER = 24646, SEARCH = 24658, SEARCH_ALL = 24659,
    INTERPRETER = 24660, CONNECT = 24661, DISCONNECT = 24662,
};
constexpr uint32_t kCreateCommand = 0x19042881u;

uint32_t current_namespace(deu_context *ui, std::string *path, dep_namespace **ns)
{
    ca_context *c = ui->context;
    depcx_request s{};
    s.mask0 = DEPCX_MASK1_PRESENT;
    s.mask1 = 1u << 1;
    if (uint32_t e = depcxget(ui->session, &s))
        return e;
    *ns = s.current_namespace;
    if (!path)
        return 0;
    depns_request n{};
    n.mask = 0x800;
    if (uint32_t e = depnsget(c, s.current_namespace, &n))
        return e;
    *path = n.path ? n.path : "";
    deu::release(c, n.path);
    return 0;
}

int set_item(ut_context *t, ui_window *window, uint16_t command, uint32_t mask, int32_t flag)
{
    ui_menu_item_record r{};
    r.mask = mask;
    if (mask == 0x100)
        r.enabled = flag ? 1 : 0;
    else
        r.state = flag ? 1 : 0;
    if (window)
        uiwnsi(t, window, command, &r);
    return uiwssi(t, command, &r);
}

}  // namespace

uint32_t deumneventproc(ca_context *c, deu_context *ui, uint16_t command, ui_window *window, int32_t state)
{
    ut_context *t = ui->toolkit;
    switch (command) {
    case NEW_UNIT: {
        ui_window *w = deunpinstantiate(ui, nullptr);
        if (!w)
            return caxercode(c);
        dep_progunit *unit = nullptr;
        int32_t cancelled = 0;
        if (uint32_t s = deunprun(t, w, &unit, &cancelled))
            return s;
        if (!cancelled && unit) {
            deupw_request r{};
            r.mask = 0x80;
            r.set_unit = unit;
            deupw1open(ui, &r);
        }
        return 0;
    }
    case CREATE: {
        std::string path;
        dep_namespace *ns = nullptr;
        if (uint32_t s = current_namespace(ui, &path, &ns))
            return s;
        return deud::command(ui, kCreateCommand, {{0x1910AB16u, "\"\"", true}, {0x1910AB5Du, path.c_str(), false}},
                             256);
    }
    // The database's libraries: each asks for the library by name and runs its command.
    case RENAME_LIBRARY:
        return deudlrname(ui, nullptr);
    case DELETE_LIBRARY:
        return deudlremove(ui, nullptr);
    case LIBRARY_ACCESS:
        return deudlgrant(ui, nullptr);
    case LOAD:
        deuldopen(ui, nullptr);
        return 0;
    case INCLUDE:
        deuinopen(ui, nullptr);
        return 0;
    case ATTACH:
        deualattach(ui, nullptr);
        return 0;
    case LOG:
        deulgopen(ui, nullptr);
        return 0;
    case QUIT:
        return deucxquit(ui);
    case INTERPRETER: {
        // One modeless interpreter window: a shown one is raised, a hidden one shown again.
        int32_t position = 0;
        if (ui_window *w = deucxwtraverse(ui, "deuiw", 0, &position)) {
            deuiw_request g{};
            g.mask = 0x200000;
            if (uint32_t status = deuiwget(t, w, &g))
                return status;
            // Shown under other windows, it comes to the top.
            if (g.shown) {
                if (int status = uiwnra(t, w))
                    return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
                return 0;
            }
        }
        deuiwopen(ui, nullptr);
        return caxercode(c);
    }
    case NAMESPACE_EDITOR: {
        dep_namespace *ns = nullptr;
        if (uint32_t s = current_namespace(ui, nullptr, &ns))
            return s;
        for (int32_t pos = -1;;) {
            ui_window *w = deucxwtraverse(ui, "deupw", pos < 0 ? 0 : 1, &pos);
            if (!w)
                break;
            deupw_request g{};
            g.mask = 0x2000000;
            if (deupwget(t, w, &g) == 0 && g.ns == ns)
                return deupwshow(t, w);
        }
        deupw_request r{};
        r.mask = 0x2000000;
        r.ns = ns;
        deupwopen(ui, &r);
        return 0;
    }
    case HELP:
        return deucxhelp(ui, window);
    case CUE_CARDS:
        return deucccreate(ui);
    case PLAYER:
        return sdeqtcreate(c);
    case SEARCH:
        deusropen(ui, nullptr);
        return 0;
    case SEARCH_ALL: {
        deusr_request r{};
        r.mask = 0x40;
        r.all_units = 1;
        deusropen(ui, &r);
        return 0;
    }
    case STORED_UNITS: {
        // The editors open showing nothing, so the command reuses one such editor.
        deusw_request r{};
        return deuswopen(ui, &r) ? 0 : caxercode(c);
    }
    case TRIGGERS: {
        deutg_request r{};
        return deutgopen(ui, &r) ? 0 : caxercode(c);
    }
    case CONNECT:
        deucnopen(ui, nullptr);
        return 0;
    case DISCONNECT:
        deucndisconnect(ui, 0);
        return 0;
    default:
        break;
    }
    (void)state;
    return 0;
}

int deumnenable(ut_context *t, ui_window *window, uint16_t command, int32_t flag)
{
    return set_item(t, window, command, 0x100, flag);
}

int deumnstate(ut_context *t, ui_window *window, uint16_t command, int32_t flag)
{
    return set_item(t, window, command, 0x200, flag);
}
