// The editor test program: a complete host of the graphics editor in one call. It shows in one
// place what any host provides: the libraries started in order, a graphics context filled with
// the library's own tables, one document window on a drawing with a single layer, the event
// loop, and everything shut down again, also when a start-up step fails half way.
//
//   vg1mai                  the host: start, window "HFK Testing", loop, shut down
//   vg1mdt                  the core library's fatal-error handler
//   vg1mdh                  a sample move-and-rotate handler
//   vgibcr                  a sample window callback
//   vgil_test_view_hook     ends the loop when the window closes
//   vgil_test_error_alert   shows an error status with Abort and Continue
//   vgil_test_file_dialog, vgil_test_printer, vgil_test_module_browse   the document's providers
//
// The menu bar is the editor's "vgimenu" of the library's resource file "vgim", its commands
// run by the editor's menu handler, its items kept in step by the command manager's observers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core_context.h"
#include "hfk_commands.h"
#include "hfk_objects.h"
#include "hfk_tools.h"
#include "kolvane.h"
#include "langsupport.h"
#include "mm_image.h"
#include "mm_widgets.h"
#include "quorvel_controls.h"
#include "rem.h"
#include "rem_ui.h"
#include "ros.h"
#include "ut_error.h"
#include "vgi_dialogs.h"
#include "vgi_document.h"
#include "vgi_editor.h"
#include "vgi_image_commands.h"
#include "vgi_menus.h"
#include "vgi_module_browse.h"
#include "vgi_test_program.h"

namespace {

constexpr int32_t kUnitsPerInch = 8192;
constexpr const char *kMenuFile = "vgim";
constexpr const char *kMenuName = "vgimenu";

// The library's pattern names, in the order drawings store them.
const char *const kPatterns[] = {
    "transparent", "solid", "gray3.3", "gray6.6", "gray10", "gray13.3", "gray16.6", "gray20",
    "gray23.3", "gray25", "gray26.6", "gray30", "gray33.3", "gray36.6", "gray40", "gray43.3",
    "gray46.6", "gray50", "gray53.3", "gray56.6", "gray60", "gray63.3", "gray66.6", "gray70",
    "gray73.3", "gray75", "gray76.6", "gray80", "gray83.3", "gray86.6", "gray90", "gray93.3",
    "gray96.6", "hlines1", "hlines2", "hlines3", "hlines4", "hlines5", "hlines6", "hlines7",
    "vlines1", "vlines2", "vlines3", "vlines4", "vlines5", "vlines6", "vlines7", "thinline45",
    "medline45", "thickline45", "multithin45", "multimed45", "wave45", "thinline135", "medline135",
    "thickline135", "multithin135", "multimed135", "arrows", "balls", "bamboo", "batman", "brick",
    "brickrev", "brickside", "brickside2", "bricksideways", "bumps", "carrot", "carrot2", "chair",
    "checker", "checker2", "corn", "crisscross", "crisscrossthin", "crisscrossthick",
    "revcrissthin", "revcrissthick", "curves1", "dashhline", "diamond", "diamonddark", "diamonds",
    "fans", "fence", "fish", "flowers", "flowers2", "goldchain", "grid", "revgrid", "gridthin",
    "hopi", "kangaroo", "linoleum1", "linoleum2", "linoleum3", "loops", "medbox", "pagodas",
    "plaid", "powder", "sandpaper", "schmooze", "shingles", "specs", "spikes", "squares",
    "revsquares", "stitching", "sweaterpattern", "thickbox", "thinbox", "tile1", "tile2",
    "v45waves", "vdashline", "walker", "waves", "wavy", nullptr,
};
static_assert(sizeof kPatterns / sizeof kPatterns[0] == 122, "121 pattern names and the end");

// What vg1mai has started, so that every way out shuts down exactly that, in reverse order.
enum started_bit : uint32_t {
    APPLICATION = 1u << 0, LIBRARY = 1u << 1, WINDOW_SYSTEM = 1u << 2, RESOURCES = 1u << 3,
    RESOURCE_UI = 1u << 4, ERROR_STACK = 1u << 5, OBJECT_STORE = 1u << 6, IMAGES = 1u << 7,
    MEDIA_WIDGETS = 1u << 8, LANGUAGE = 1u << 9, OBSERVERS = 1u << 10, MENUS = 1u << 11,
};

// The host's own record: lives on vg1mai's stack for the whole run. The context comes first:
// the window's callback, given the context, finds the host through it.
struct host {
    vg_context ctx{};
    ut_context *tk = nullptr;
    uint32_t started = 0;
    ls_env *language = nullptr;
    core_context core{};
    vg1m_handler_record handler{};
    mmmm_segment_parameters image_memory{};
    ui_window *window = nullptr;
    ui_view *document = nullptr;
    vg_object *drawing = nullptr;
    vg_reading_direction direction{};
    vgu_mirror mirror{}; // what the drawing primitives mirror by, kept with the direction's width
    int32_t colours[8]{};
    vg_palette palette{};  // the window's colour map, which exports ask for the colours' values
    ui_file_dialog *file_dialog = nullptr;
    ui_surface *printer = nullptr;
    vgi_module_browse *module_browse = nullptr;
    // The database login of VG1M_LOGON: the connect string and its user.
    std::string logon, user;
    vg_string user_record{};
    zom_observer *menu_observer = nullptr;
    vg_status status = 0;
};

// The test build can make one start-up step fail as if its library had refused
// (VG1M_FAIL_STEP=N, the steps counted from 1 in the order below), so that its tests reach
// every way out of the start-up.
bool refused(int step) {
#ifdef QUENDAL_TEST_LIMITS
    const char *text = std::getenv("VG1M_FAIL_STEP");
    return text && std::atoi(text) == step;
#else
    (void)step;
    return false;
#endif
}

// The image library's segments come from the toolkit application's allocator.
void *image_allocate(void *tk, uint32_t size) { return uiapcal(static_cast<ut_context *>(tk), size); }
void *image_reallocate(void *tk, void *block, uint32_t size) { return uiapcrl(static_cast<ut_context *>(tk), block, size); }
void image_release(void *tk, void *block) { uiapcfr(static_cast<ut_context *>(tk), block); }

// The resource manager's memory.
void *resource_allocate(void *tk, size_t size) { return vgmemrm(static_cast<ut_context *>(tk), size); }
void *resource_reallocate(void *tk, void *block, size_t size) {
    return vgmemrr(static_cast<ut_context *>(tk), block, size);
}
void resource_release(void *tk, void *block) { vgmemrf(static_cast<ut_context *>(tk), block); }

// The document's providers take only their data word: the host.
ui_file_dialog *provide_file_dialog(uintptr_t data) {
    host *h = reinterpret_cast<host *>(data);
    return vgil_test_file_dialog(h->tk, &h->file_dialog);
}
void *provide_printer(uintptr_t data) {
    host *h = reinterpret_cast<host *>(data);
    return vgil_test_printer(h->tk, &h->printer);
}
// With a database the host keeps a module browse record in its context, made on the first
// request, so that the database browse buttons list the stored drawings.
vgi_module_browse *provide_module_browse(uintptr_t data) {
    host *h = reinterpret_cast<host *>(data);
    if (!h->module_browse && h->ctx.util.database_logon) {
        vgi_module_browse_attrs attrs{};
        attrs.mask = VGI_MB_TYPE;
        attrs.type = vg_string{const_cast<char *>("vg "), -1, 0};
        h->module_browse = vgidbc(h->tk, vgu_graphics_context(&h->ctx), &attrs);
    }
    return h->module_browse;
}

// VG1M_LOGON ("user/password@database", the database call interface's connect string) gives
// the context its database login when a store opens with it; without it, or when the database
// refuses it, the editor works with files only.
void connect_database(host &h) {
    const char *logon = std::getenv("VG1M_LOGON");
    if (!logon || !*logon)
        return;
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = logon;
    o.password = "";
    ros_store *store = rosopn(h.tk, &o);
    if (!store)
        return;
    roscls(h.tk, store);
    h.logon = logon;
    const std::string words = h.logon.substr(0, h.logon.find('@'));
    h.user = words.substr(0, words.find('/'));
    h.user_record = vg_string{h.user.data(), int32_t(h.user.size()), 0};
    h.ctx.util.connected_user = &h.user_record;
    h.ctx.util.database_logon = h.logon.c_str();
}

// The window's events go to the editor's menu handler; the host only notes that its window is
// gone, so that the shut-down does not destroy it twice.
int window_event(ut_context *tk, ui_event *event, void *data) {
    auto *ctx = static_cast<vg_context *>(data);
    if (uint32_t(event->word[0]) == UIEV_WIN_DESTROY) {
        host *h = reinterpret_cast<host *>(ctx);
        if (reinterpret_cast<ui_window *>(event->word[1]) == h->window)
            h->window = nullptr;
    }
    return vgimeh(tk, event, data);
}

// The context as this host fills it (the memory entries are already in).
vg_status fill_context(host &h) {
    vg_context &ctx = h.ctx;
    ut_context *tk = h.tk;
    ctx.util.handle_to_address = vgumga;
    ctx.util.address_to_handle = vgumsa;
    ctx.util.language = ls_env_default_handle(h.language);
    ctx.util.language_env = h.language;
    ctx.util.convert_charsets = 1;
    ctx.util.charset = uint16_t(ls_charset_id(ctx.util.language));
    ctx.charset = ctx.util.charset;
    ctx.changed = 0;
    ctx.modes = hfkmls;
    ctx.mode_count = VG_MODE_ROWS;
    ctx.palette_slot_count = VG_PALETTE_SLOTS;
    ctx.commands = hfkcst;
    ctx.command_count = VG_COMMAND_ROWS;
    ctx.extend_mask = 1; // Shift with a click adds to the selection
    void *fonts = nullptr, *images = nullptr;
    if (refused(13) || vg_alloc(&ctx, &fonts, sizeof(vg_font_table)) || !fonts)
        return VG_NO_MEMORY_TO_GROW;
    std::memset(fonts, 0, sizeof(vg_font_table));
    ctx.fonts = static_cast<vg_font_table *>(fonts);
    if (refused(14) || vg_alloc(&ctx, &images, sizeof(vg_image_table)) || !images)
        return VG_NO_MEMORY_TO_GROW;
    std::memset(images, 0, sizeof(vg_image_table));
    ctx.images = static_cast<vg_image_table *>(images);
    ctx.util.pattern_names = kPatterns;
    ctx.util.pattern_count = 121;
    ctx.util.units_per_inch_x = ctx.util.units_per_inch_y = kUnitsPerInch;
    ui_surface_info screen{};
    screen.mask = 0x40;
    if (uisfg(tk, nullptr, &screen) == 0 && screen.x_resolution > 0 && screen.y_resolution > 0) {
        ctx.dpi_x = int16_t(screen.x_resolution);
        ctx.dpi_y = int16_t(screen.y_resolution);
    }
    // The defaults of what the user draws, in the context's order. A new shape is outlined in
    // solid black (colour 0 on 1) and filled with the first pattern, which paints its
    // background colour: opaque white, so a typed text shows its letters on it.
    ctx.util.arrow_size = ctx.arrowhead_unit = 1820;
    ctx.default_wrap_width = ctx.default_wrap_height = 0;
    const uint8_t shape[7] = {0, 1, VG_PATTERN_SOLID, 0, 1, VG_PATTERN_BACKGROUND, 0};
    std::memcpy(ctx.default_attributes, shape, sizeof shape);
    ctx.default_arrowhead = 0;
    ctx.default_symbol_size = 1;
    ctx.default_line_width = ctx.util.default_line_width = 113;
    ctx.default_3d_style = 0;
    ctx.default_cap = 0;
    ctx.default_join = 0x20;
    ctx.default_arc_fill = 0;
    ctx.default_arc_closed = 1;
    ctx.default_oval_rx = ctx.default_oval_ry = 1130;
    ctx.default_render_mode = 2;
    ctx.default_dither = 0;
    ctx.default_font = uisfga(tk, nullptr, int32_t(ctx.charset));
    vgi_serve_editor_calls(&ctx);
    ctx.error_hook = vgil_test_error_alert;
    ctx.error_hook_data = tk;
    // Right to left when the window system says so: a new text then starts at its reading
    // order's start.
    ui_ws_attrs ws{};
    ws.mask = 0x8000;
    uiwsg(tk, &ws);
    ctx.default_text_colour = 0;
    ctx.default_halign = 0;
    ctx.default_valign = 8;
    ctx.default_justification = (ws.language_kind & 1) ? 48 : 0;
    ctx.default_placement = 0;
    ctx.default_spacing_mode = 0;
    h.direction.layout = 2;
    h.direction.reading_order = 2;
    h.direction.flags = ws.language_kind & 1;
    ctx.direction = &h.direction;
    h.mirror.kind = 2;
    h.mirror.flags = ws.language_kind & 1;
    ctx.util.mirror = &h.mirror;
    return 0;
}

// The drawing: a group holding the one layer "layer0".
vg_status make_drawing(host &h) {
    vgog_record group{};
    group.base.mask = 0x80;
    group.base.cls = VG_CLASS_GROUP;
    vg_status status = 0;
    vgehfk(&status, vg_create(&h.ctx, &h.drawing, &group));
    if (!h.drawing)
        return status ? status : static_cast<vg_status>(VG_NULL_OBJECT);
    group.base.mask |= 0x1;
    group.base.name = vg_string{const_cast<char *>("layer0"), -1, 0};
    vg_object *layer = nullptr;
    vgehfk(&status, vg_create(&h.ctx, &layer, &group));
    if (layer)
        vgehfk(&status, vgogsa(&h.ctx, h.drawing, &layer, 1, 0));
    return status;
}

// The toolkit window "HFK Testing" holding the document view, which fills its content.
vg_status open_window(host &h, ui_menu_description *menu) {
    ut_context *tk = h.tk;
    ui_view_class *cls = vgidt(tk);
    if (!cls)
        return VG_TOOLKIT_FAILED;
    ui_window_attrs wa{};
    wa.mask = UIWA_CALLBACK | UIWA_SIZE | UIWA_TITLE | (menu ? UIWA_MENU_DESCRIPTION : 0u);
    wa.callback = window_event;
    wa.user_data = &h.ctx;
    wa.width = wa.height = 700;
    wa.title = ui_string{const_cast<char *>("HFK Testing"), -1, 0};
    if (menu)
        wa.menu_description = *menu;
    h.window = refused(17) ? nullptr : uiwnc(tk, &wa);
    if (!h.window)
        return VG_TOOLKIT_FAILED;
    vgi_document_attrs da{};
    da.mask = VGI_DA_CONTEXT | VGI_DA_DRAWING | VGI_DA_DRAWING_SIZE | VGI_DA_OWN_PANES | VGI_DA_TEXT_FILE_DIALOG |
              VGI_DA_MODULE_BROWSE | VGI_DA_PRINTER;
    da.ctx = &h.ctx;
    da.drawing = h.drawing;
    da.drawing_size[0] = uint32_t(15 * h.ctx.util.units_per_inch_x);
    da.drawing_size[1] = 1;
    da.drawing_size[2] = uint32_t(20 * h.ctx.util.units_per_inch_y);
    da.drawing_size[3] = 1;
    da.own_panes = 1;
    da.text_file_dialog = reinterpret_cast<void *>(provide_file_dialog);
    da.text_file_dialog_data = reinterpret_cast<uintptr_t>(&h);
    da.module_browse = reinterpret_cast<void *>(provide_module_browse);
    da.module_browse_data = reinterpret_cast<uintptr_t>(&h);
    da.printer_callback = provide_printer;
    da.printer_data = reinterpret_cast<uintptr_t>(&h);
    ui_view_attrs va{};
    va.mask = UIVA_SIZE;
    va.width = va.height = 700;
    h.document = refused(18) ? nullptr : vgidc(tk, cls, uiwngc(tk, h.window), &va, &da);
    return h.document ? 0u : static_cast<vg_status>(VG_TOOLKIT_FAILED);
}

// The drawing's colours, in the window's colour map.
void allocate_colours(host &h) {
    static const uint16_t rgb[][3] = {{0, 0, 0},      {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},
                                      {0, 0, 0xFFFF}, {0, 0x8000, 0},           {0xFFFF, 0xFFFF, 0},
                                      {0x8000, 0x8000, 0x8000}, {0xFFFF, 0x8000, 0}};
    for (int i = 0; i < 8; ++i)
        h.colours[i] = uiwnfc(h.tk, h.window, rgb[i][0], rgb[i][1], rgb[i][2]);
    h.ctx.util.colour_values = h.colours;
    h.ctx.util.colour_count = 8;
    h.palette.colour_map = uiwngp(h.tk, h.window);
    h.palette.colour_indexes = h.colours;
    h.ctx.palette = &h.palette;
}

// Everything the run made and started, given back in reverse order; the context block last.
int shut_down(host &h) {
    ut_context *tk = h.tk;
    // The command manager's observers share the document's record: they go first.
    if (h.started & MENUS) {
        vgdmsh(&h.ctx);
        zomods(tk, h.menu_observer);
        h.menu_observer = nullptr;
    }
    if (h.window)
        uiwnd(tk, h.window);
    h.window = nullptr;
    if (h.drawing)
        vg_destroy(&h.ctx, h.drawing);
    h.drawing = nullptr;
    if (h.ctx.util.toolkit)
        vgulvg(&h.ctx);
    if (h.started & LIBRARY)
        shfksh(tk);
    if (h.file_dialog)
        uifdd(tk, h.file_dialog);
    if (h.printer)
        uiprd(tk, h.printer);
    if (h.module_browse)
        vgidbd(tk, vgu_graphics_context(&h.ctx), h.module_browse);
    if (h.started & OBSERVERS)
        zomsh(tk);
    if (h.started & MEDIA_WIDGETS)
        mmmwsd(tk);
    if (h.started & IMAGES)
        mmoisd(tk);
    if (h.started & OBJECT_STORE)
        rostrm(tk);
    if (h.started & ERROR_STACK)
        utersh(tk);
    if (h.started & RESOURCE_UI)
        remusd(tk);
    if (h.started & RESOURCES)
        remsd(tk);
    if (h.started & WINDOW_SYSTEM)
        uiwssh(tk);
    if (h.started & APPLICATION) {
        vg_status s = vg_status(uiapsh(tk));
        if (s) {
            vgetk(tk, &s);
            vgehfk(&h.status, s);
        }
    }
    if (h.started & LANGUAGE) {
        ls_env_end(h.language);
        std::free(h.language);
    }
    h.started = 0;
    if (utcnd(tk) != 0) {
        std::fprintf(stderr, "vg1mai: a library still holds the context block\n");
        return 3;
    }
    return 0;
}

// The exit code of a run from its collected status.
int exit_code(vg_status status) {
    switch (status >> 30) {
    case 0:
        return 0;
    case 1:
        return 2;
    default:
        return 3;
    }
}

// A failed start-up step: everything started so far is shut down again.
int give_up(host &h) {
    shut_down(h);
    return 3;
}

} // namespace

extern "C" {

int vg1mai(int argc, char **argv) {
    host h;
    h.tk = utcnc();
    if (!h.tk)
        return 3;
    ut_context *tk = h.tk;
    ui_application_attrs app{};
    app.mask = 2;
    app.argc = argc;
    app.argv = argv;
    if (refused(1) || uiapst(tk, &app) != 0)
        return give_up(h);
    h.started |= APPLICATION;
    if (refused(2) || shfkst(tk) != 0)
        return give_up(h);
    h.started |= LIBRARY;
    ui_ws_attrs ws{};
    // Single-document mode: the document window is a top-level window of its own rather than
    // a child of the application's frame.
    ws.mask = 0x1 | 0x10;
    ws.callback = vgil_test_view_hook;
    ws.single_document = 1;
    if (refused(3) || uiwsst(tk, &ws) != 0)
        return give_up(h);
    h.started |= WINDOW_SYSTEM;

    rem_startup resources{};
    resources.mask = 0x01;
    resources.allocator_context = tk;
    resources.allocate = resource_allocate;
    resources.reallocate = resource_reallocate;
    resources.free = resource_release;
    if (refused(4) || remsu(tk, &resources) != 0)
        return give_up(h);
    h.started |= RESOURCES;
    if (refused(5) || remusu(tk) != 0)
        return give_up(h);
    h.started |= RESOURCE_UI;
    if (refused(6) || remucsi(tk) != 0 || ucbxsu(tk) != 0 || ucbxreg(tk) != 0)
        return give_up(h);
    if (refused(7) || uterst(tk) != 0)
        return give_up(h);
    h.started |= ERROR_STACK;
    ros_options store{};
    store.mask = rosOPT_FLAGS;
    store.flags = 3;
    if (refused(8) || rosini(tk, &store) != 1)
        return give_up(h);
    h.started |= OBJECT_STORE;
    h.image_memory.flags = 1;
    h.image_memory.allocate = image_allocate;
    h.image_memory.reallocate = image_reallocate;
    h.image_memory.release = image_release;
    h.image_memory.user = tk;
    mmoi_start_record images{};
    images.mask = MMOI_ST_SEGMENT_PARAMETERS;
    images.segment_parameters = &h.image_memory;
    if (refused(9) || mmoist(tk, &images) != 0)
        return give_up(h);
    h.started |= IMAGES;
    // PNG beside the image library's own formats; refused, the export offers the others.
    vgi_register_png(tk);
    if (refused(10) || mmmwst(tk) != 0) {
        std::fprintf(stderr, "vg1mai: the media widgets cannot start: their resource file mmmw.res is not in the "
                             "folders mm20 names\n");
        return give_up(h);
    }
    h.started |= MEDIA_WIDGETS;

    // The language area of the process's language setting.
    char setting[128] = "";
    ls_default_setting(setting, sizeof setting);
    h.language = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    if (refused(11) || !h.language || ls_env_init(h.language, setting) != 0) {
        std::free(h.language);
        h.language = nullptr;
        return give_up(h);
    }
    h.started |= LANGUAGE;
    zom_start observers{};
    if (refused(12) || zomst(tk, &observers) != 0)
        return give_up(h);
    h.started |= OBSERVERS;

    vg_context_over_toolkit(&h.ctx, tk);
    if (fill_context(h) != 0)
        return give_up(h);
    core_context_init(&h.core, h.ctx.util.language, vg1mdt, &h.handler);
    connect_database(h);

    ui_menu_description menu{};
    if (refused(15) || !vgidt(tk) || vgimld(&h.ctx, kMenuFile, kMenuName, vgvq, &menu) != 0)
        return give_up(h);
    vgehfk(&h.status, make_drawing(h));
    if (refused(16) || vg_is_fatal(h.status)) {
        remumfr(tk, &menu);
        return give_up(h);
    }
    const vg_status opened = open_window(h, &menu);
    remumfr(tk, &menu);
    if (opened)
        return give_up(h);

    h.ctx.menu_hook = vgil_test_view_hook;
    h.ctx.menu_hook_data = h.document;
    allocate_colours(h);
    uivwmp(tk, h.document);
    // The menus' first states, and the command manager with their observers.
    void **command_observers = nullptr;
    if (refused(19) || vgimin(&h.ctx, h.window, &h.menu_observer) != 0 ||
        vgdmin(static_cast<vgi_document *>(uivrgi(h.document)), h.menu_observer, &command_observers) != 0) {
        if (h.menu_observer)
            zomods(tk, h.menu_observer);
        h.menu_observer = nullptr;
        return give_up(h);
    }
    h.ctx.command_observers = command_observers;
    h.started |= MENUS;
    h.module_browse = vgil_test_module_browse(tk, &h.module_browse);

    uiwnsh(tk, h.window);
    vg_status loop = vg_status(uiwsru(tk));
    if (loop) {
        vgetk(tk, &loop);
        vgehfk(&h.status, loop);
    }
    if (shut_down(h) != 0)
        return 3;
    return exit_code(h.status);
}

void vg1mdt(void *core, int32_t status) {
    const auto *context = static_cast<const core_context *>(core);
    const auto *record = context ? static_cast<const vg1m_handler_record *>(context->handler_argument) : nullptr;
    if (record && record->target)
        longjmp(*record->target, status ? int(status) : 1);
}

int32_t vg1mdh(vg_context *ctx, uint32_t, vg_object *object, int32_t distance, int32_t mode, vg_rect *out) {
    if (mode != 3 || !object) {
        *out = vg_rect{int32_t(0x8000), int32_t(0x8000), 0, 0};
        return 0;
    }
    const vg_class *c = vg_class_of(ctx, object);
    const vg_rect before = object->geometric;
    if (c && c->mv) {
        const vg_point by{distance, distance};
        c->mv(ctx, object, &by);
    }
    if (c && c->ro) {
        const vg_point centre{object->geometric.x, object->geometric.y};
        c->ro(ctx, object, &centre, 2880);
    }
    if (c && c->bb)
        c->bb(ctx, object, 3);
    vgucun(out, &before, &object->geometric);
    return 0;
}

int vgibcr(ut_context *tk, ui_event *event, void *data) {
    auto *record = static_cast<vg1m_window_record *>(data);
    switch (uint32_t(event->word[0])) {
    case UIEV_EXPOSE: {
        ui_view *content = record && record->window ? uiwngc(tk, record->window) : nullptr;
        if (!content)
            return 0;
        uivwmp(tk, content);
        if (uivwdb(tk, content) == 0) {
            const ui_string icon{const_cast<char *>("hfk"), -1, 0};
            uioic(tk, &icon, 10, 10);
        }
        return 0;
    }
    case UIEV_BUTTON_PRESSED:
    case UIEV_WIN_KEY:
        if (record && record->window) {
            uiwnd(tk, record->window);
            record->window = nullptr;
        }
        return 1;
    case UIEV_WIN_DESTROY:
        if (record && record->callback)
            record->callback(tk, record->data, record);
        return 0;
    default:
        return 0;
    }
}

int32_t vgil_test_view_hook(ut_context *tk, ui_event *event, void *) {
    switch (uint32_t(event->word[0])) {
    case UIEV_RUN_END:
    case UIEV_WS_QUIT:
    case UIEV_WIN_CLOSED:
        uiwsda(tk);
        uiwsqu(tk);
        return 1;
    default:
        return 0;
    }
}

int32_t vgil_test_error_alert(vg_status status, void *data) {
    auto *tk = static_cast<ut_context *>(data);
    const uint32_t severity = status >> 30;
    if (severity < 2 || !tk)
        return 0;
    char text[96];
    std::snprintf(text, sizeof text, "Error %d encountered, severity level %d.", int(status & 0xFFFF),
                  severity == 3 ? 3 : 2);
    ui_alert_attrs attrs{};
    attrs.mask = 0xBD;
    attrs.icon = 2;
    attrs.buttons = 1 | 2;
    attrs.default_button = 1;
    attrs.yes_label = ui_string{const_cast<char *>("Abort"), -1, 0};
    attrs.no_label = ui_string{const_cast<char *>("Continue"), -1, 0};
    attrs.message = ui_string{text, -1, 0};
    ui_alert *alert = uialc(tk, &attrs);
    if (!alert)
        return 0;
    int32_t answer = 0;
    uialru(tk, alert, &answer);
    uiald(tk, alert);
    if (answer == 1)
        uiwsqu(tk);
    return answer;
}

ui_file_dialog *vgil_test_file_dialog(ut_context *tk, ui_file_dialog **slot) {
    if (!*slot) {
        ui_file_dialog_attrs attrs{};
        attrs.mask = 0x1;
        attrs.type = 1;
        *slot = uifdc(tk, &attrs);
    }
    return *slot;
}

ui_surface *vgil_test_printer(ut_context *tk, ui_surface **slot) {
    if (!*slot) {
        const ui_printer_attrs attrs{};
        *slot = uiprc(tk, &attrs);
    }
    return *slot;
}

vgi_module_browse *vgil_test_module_browse(ut_context *tk, vgi_module_browse **) {
    // This host keeps no graphics context for the record: the editor works without one.
    vgi_module_browse_attrs attrs{};
    attrs.mask = VGI_MB_TYPE;
    attrs.type = vg_string{const_cast<char *>("vg "), -1, 0};
    return vgidbc(tk, nullptr, &attrs);
}

} // extern "C"
