// The forms runtime's user interface: one call brings up the toolkit application, the window
// system, the resource manager with the terminal definitions, the image library, the default
// font and the character cell that turns form coordinates into window units, the main window
// and the runtime graphics context; one call takes it all down again. What a start made is
// recorded in the context (ui_started) so that a failed start and the shut-down release
// exactly that, in reverse.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "icvbaf.h"
#include "ifzmac.h"
#include "kolvane.h"
#include "mm_image.h"
#include "mm_widgets.h"
#include "rem.h"
#include "rem_ui.h"
#include "sif.h"
#include "utt.h"
#include "it.h"
#include "iwed.h"
#include "win.h"

namespace {

const char *const itcn_pattern_names[121] = {
    "transparent", "solid", "gray3.3", "gray6.6", "gray10", "gray13.3", "gray16.6", "gray20", "gray23.3", "gray25",
    "gray26.6", "gray30", "gray33.3", "gray36.6", "gray40", "gray43.3", "gray46.6", "gray50", "gray53.3", "gray56.6",
    "gray60", "gray63.3", "gray66.6", "gray70", "gray73.3", "gray75", "gray76.6", "gray80", "gray83.3", "gray86.6",
    "gray90", "gray93.3", "gray96.6", "hlines1", "hlines2", "hlines3", "hlines4", "hlines5", "hlines6", "hlines7",
    "vlines1", "vlines2", "vlines3", "vlines4", "vlines5", "vlines6", "vlines7", "thinline135", "medline45",
    "thickline45", "multithin45", "multimed45", "wave45", "medline135", "thickline135", "thinline45",
    "multithin135", "multimed135", "arrows", "balls", "bamboo", "brick", "brickrev", "brickside", "brickside2",
    "bricksideways", "bumps", "carrot", "carrot2", "chair", "checker", "checker2", "corn", "crisscross",
    "crisscrossthin", "revcrissthin", "revcrissthick", "curves1", "dashhline", "diamond", "diamonddark",
    "diamonds", "fans", "fence", "fish", "flowers", "flowers2", "goldchain", "grid", "revgrid", "gridthin", "hopi",
    "kangaroo", "linoleum1", "linoleum2", "linoleum3", "loops", "medbox", "pagodas", "plaid", "powder",
    "sandpaper", "shingles", "specs", "spikes", "squares", "revsquares", "stitching", "sweaterpattern",
    "thickbox", "thinbox", "tile1", "v45waves", "vdashline", "walker", "waves", "wavy", "wavy2", "weave1", "weave2",
    "weave3"};

const char *const kSymbolNames[24] = {"hfk00", "hfk01", "hfk02", "hfk03", "hfk04", "hfk05", "hfk06", "hfk07",
                                      "hfk08", "hfk09", "hfk10", "hfk11", "hfk12", "hfk13", "hfk14", "hfk15",
                                      "hfk16", "hfk17", "hfk18", "hfk19", "hfk20", "hfk21", "hfk22", "hfk23"};

void *allocate(void *data, size_t size) { return icgc_alloc(static_cast<hicgc>(data), size); }
void *reallocate(void *data, void *block, size_t size)
{
    return icgc_realloc_or_alloc(static_cast<hicgc>(data), block, size);
}
void release(void *data, void *block) { icgc_free(static_cast<hicgc>(data), block); }
// The graphics system's own handle routines: a handle is its own address here.
void *same_handle(void *, void *handle) { return handle; }

char *copy_text(const char *text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(sif_alloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Releases what the start recorded, in reverse; the toolkit application and its context
// only when this runtime started them.
void release_started(hicgc c)
{
    ut_context *tk = c->application;
    if (!tk) return;
    ui_window *root = nullptr;
    if ((c->ui_started & ICVBAF_MAIN_WINDOW) && c->main_window && (uiwsgr(tk, &root) != 0 || root != c->main_window))
        uiwnzCloseWindow(tk, static_cast<ui_window *>(c->main_window));
    c->main_window = nullptr;
    if (c->ui_started & ICVBAF_WINDOW_SYSTEM) {
        // What the window system still holds is handed on once, without waiting.
        int quit = 0;
        uiwsrnb(tk, &quit);
    }
    if (c->display_flags & ICVBAF_MEDIA_WIDGETS) {
        mmmwsd(tk);
        c->display_flags &= ~ICVBAF_MEDIA_WIDGETS;
    }
    if (c->ui_started & ICVBAF_IMAGES) mmoisd(tk);
    if (c->keymaps) ittb_free_keymaps(c);
    ittb_free_attr_tables(c);
    c->toolbar_class = nullptr;
    c->list_class = nullptr;
    if (c->resource_file) {
        if (c->ui_started & ICVBAF_TERMINAL) uttsd(tk);
        remfcl(tk, static_cast<rem_resource_file *>(c->resource_file));
        c->resource_file = nullptr;
    } else if (c->ui_started & ICVBAF_TERMINAL) {
        uttsd(tk);
    }
    if (c->ui_started & ICVBAF_RESOURCES) {
        remusd(tk);
        remsd(tk);
    }
    if (c->graphics) icvbaf_free_graphics_context(c, c->graphics, 1);
    if (c->ui_started & ICVBAF_WINDOW_SYSTEM) uiwssh(tk);
    if (c->ui_started & ICVBAF_OWN_TOOLKIT) {
        uiapsh(tk);
        utcnd(tk);
    }
    c->application = nullptr;
    c->ui_started = 0;
    c->right_to_left = 0;
}

int32_t fail(hicgc c, int32_t message)
{
    c->last_failure = message;
    release_started(c);
    return 14;
}

}  // namespace

const char *icvbaf_pattern_name(int32_t index)
{
    if (index == 255 || index < 0) return itcn_pattern_names[0];
    return itcn_pattern_names[index > 120 ? 120 : index];
}

void icvbaf_character_cell(int32_t platform_kind, int32_t multibyte, int32_t average, int32_t maximum,
                           int32_t line_height, int16_t *width, int16_t *height)
{
    const bool fixed = average == maximum;
    double w, h;
    if (platform_kind == ICPL_WINDOWS) {
        w = fixed ? average * 1.2 : average + (maximum - average) / 4.0;
        h = line_height * 1.45;
    } else if (platform_kind == ICPL_MOTIF && !multibyte) {
        w = fixed ? average * 0.6 : average + (maximum - average) / 3.0;
        h = line_height * 1.6;
    } else {
        w = fixed ? average * 1.2 : average + (maximum - average) / 3.0;
        h = line_height * 1.4;
    }
    *width = int16_t(w);
    *height = int16_t(h);
}

int32_t icvbaf_start_ui(hicgc c, int32_t options, int32_t count, char **vector, const char *title,
                        const char *terminal_file, const char *terminal_name, int32_t)
{
    c->last_failure = 0;
    // 1: the application with the product's name first in its argument vector.
    static char product[] = "Quendal Merrow 4.5";
    char *single[] = {product, nullptr};
    ui_application_attrs app{};
    app.mask = 0x2 | 0x20;
    app.argc = (options & ICVBAF_START_ARGUMENTS) && count > 0 ? count : 1;
    app.argv = (options & ICVBAF_START_ARGUMENTS) && count > 0 ? vector : single;
    app.alloc_user = c;
    app.alloc = allocate;
    app.realloc = reallocate;
    app.free = release;
    // The session's language with its character set, so that the toolkit types, shows and
    // hands back text in the set the runtime keeps its texts in (the toolkit's own default
    // would be the process's NLS_LANG, which an operator of this runtime does not set).
    char language[62] = "";
    if (ls_setting_name(&c->language, language, sizeof language, c->language_area) > 0) {
        app.mask |= 0x8000;
        app.language = ui_string{language, -1, 0};
    }
    // 2: a toolkit context of our own when the caller brought none.
    if (!c->application) {
        ut_context *tk = utcnc();
        if (!tk) return c->last_failure = 1109, 14;
        if ((!tk->slot[UT_SLOT_APPLICATION] && ssuiapst(0x400000, 0, 1) != 0) ||
            uiapst(tk, &app) != 0) {
            utcnd(tk);
            return c->last_failure = 1109, 14;
        }
        c->application = tk;
        c->ui_started |= ICVBAF_OWN_TOOLKIT;
    }
    ut_context *tk = c->application;
    c->platform_kind = uiapqp();
    // 3, 4: the window system's attributes, with the main window's when one is to be made.
    ui_window_attrs root{};
    const std::string product_title = title && *title ? title : product;
    if (options & ICVBAF_START_MAIN_WINDOW) {
        root.mask = UIWA_TITLE | UIWA_MASK2;
        root.title = ui_string{const_cast<char *>(product_title.c_str()), -1, 0};
    }
    ui_ws_attrs ws{};
    ws.mask = (options & ICVBAF_START_MAIN_WINDOW) ? 0x40C8 : 0x40C0 | (c->platform_kind == ICPL_WINDOWS ? 0x8 : 0);
    ws.root_attrs = &root;
    ws.three_d = 1;
    // On a display every runtime window is a window of its own there, as a person expects of
    // the X server's windows; headless the documents live in the main window's frame.
    if (win_on_display()) {
        ws.mask |= 0x10;
        ws.single_document = 1;
    }
    if (options & ICVBAF_START_EVENTS) {
        ws.mask |= 0x1;
        ws.callback = ifrg_view_event_callback;
        ws.user_data = c->engine;
    }
    // 4: the resource file and terminal names. Without a given file the platform's default
    // resource file ("fmr", found along the product's search path) brings the default key map;
    // when there is none the terminal definitions start from the window system.
    if (options & ICVBAF_START_RESOURCES) {
        char default_file[512], suffix[32];
        if ((!terminal_file || !*terminal_file) &&
            iwed_resource_file_name(c, c->platform_kind, default_file, sizeof default_file, suffix, sizeof suffix) == 0) {
            sif_free(c->resource_path);
            c->resource_path = copy_text(default_file);
        } else if (terminal_file && *terminal_file) {
            if (!sif_exists(terminal_file)) {
                char format[256], text[800];
                const char *shown = icgc_message_text(c, 1110, format, sizeof format, nullptr);
                std::snprintf(text, sizeof text, shown && *shown ? shown : "%s", terminal_file);
                sif_message_box(text);
                c->last_failure = 1110;
                release_started(c);
                c->last_failure = 0;
                return 14;
            }
            sif_free(c->resource_path);
            c->resource_path = copy_text(terminal_file);
        }
        sif_free(c->terminal_name);
        c->terminal_name = copy_text(terminal_name && *terminal_name ? terminal_name : "zuvan");
    }
    // 5: the window system.
    if (uiwsst(tk, &ws) != 0) return fail(c, 1111);
    c->ui_started |= ICVBAF_WINDOW_SYSTEM;
    // The runtime's right-to-left support is the toolkit's right-to-left mode (a user whose
    // language reads right to left): its lists and dialogs may then be mirrored.
    ui_ws_attrs mode{};
    mode.mask = 0x8000;
    c->right_to_left = uiwsg(tk, &mode) == 0 && mode.language_kind != 0 ? 1 : 0;
    // 6: the resource manager, the terminal definitions and the resource file.
    if (options & ICVBAF_START_RESOURCES) {
        rem_startup start{};
        if (remsu(tk, &start) != 0) return fail(c, 1112);
        c->ui_started |= ICVBAF_RESOURCES;
        if (remusu(tk) != 0 || remucsi(tk) != 0) return fail(c, 1112);
        if (uttsu(tk) != 0) return fail(c, 34);
        c->ui_started |= ICVBAF_TERMINAL;
        if (c->resource_path) {
            rem_file_request request{};
            request.mask = REMFR_PATH | REMFR_WRITE_MODE;
            request.path = c->resource_path;
            request.write_mode = 3;
            c->resource_file = remfop(tk, &request);
            if (!c->resource_file) return fail(c, 34);
        }
        // The key maps of the eight binding groups; the normal group loads now, the others
        // when first used. A terminal without bind tables leaves the keys to the engine's own.
        static const char *const kGroups[ITTB_GROUPS] = {"help",     "editor",  "listvalues", "logon",
                                                         "normal",   "debugger", "dedarad",   "databaseerror"};
        if (ittb_alloc_keymaps(c, "merrow", kGroups) != 0) return fail(c, 34);
        ittb_load_keymap(c, 4);
        // The logical attributes; a terminal without them leaves the toolkit's colours.
        ittb_load_logical_attrs(c);
        // The toolbar class that hosts the forms' toolbar canvases, also as a resource control.
        ittb_register_toolbar_class(c);
        ittb_register_toolbar_control(c);
        ui_view_class *list_class = nullptr;
        itlm_register_list_class(c, &list_class, 1);
    }
    // 7: the image library, with the resource manager it reads through.
    if (options & ICVBAF_START_IMAGES) {
        if (!(c->ui_started & ICVBAF_RESOURCES)) {
            rem_startup start{};
            if (remsu(tk, &start) != 0) return fail(c, 1112);
            c->ui_started |= ICVBAF_RESOURCES;
        }
        mmoi_start_record images{};
        if (mmoist(tk, &images) != 0) return fail(c, 1116);
        c->ui_started |= ICVBAF_IMAGES;
    }
    // 8: colours and the default font, changed by the default-font setting.
    ui_surface_info screen{};
    screen.mask = UISFI_TYPE | UISFI_SIZE | UISFI_COLOUR | UISFI_COLOUR_CLASS;
    uisfg(tk, nullptr, &screen);
    if (screen.colour_class == 2 || screen.colour_class == 3) c->display_flags |= ICVBAF_COLOUR_DISPLAY;
    c->colours[0] = uint32_t(uiwsfc(tk, 0, 0, 0));
    c->colours[1] = uint32_t(uiwsfc(tk, 0xFFFF, 0xFFFF, 0xFFFF));
    ui_font *font = uisfga(tk, nullptr, 0);
    sif_font setting{};
    if (font && sif_default_font(c, &setting) == 0) {
        ui_font_request change{};
        change.mask = setting.mask & (UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT);
        change.face = ui_string{setting.face, -1, 0};
        change.size = setting.size;
        change.style = setting.style;
        change.weight = setting.weight;
        if (ui_font *changed = uifnde(tk, font, &change)) font = changed;
    }
    c->fonts[0] = font;
    // 9: the character cell from the font's metrics.
    ui_font_metrics metrics{};
    metrics.mask = 0x1C0;
    if (!font || uifngm(tk, font, &metrics) != 0) return fail(c, 1117);
    // The line height is the font's height and its external leading.
    const int32_t line = metrics.line_spacing;
    icvbaf_character_cell(c->platform_kind, !ls_is_single_byte(&c->language, c->language_area), metrics.average_width,
                          metrics.maximum_width, line, &c->cell_width, &c->cell_height);
    c->widest_width = metrics.maximum_width;
    // 10: the screen size.
    c->display_metrics[0] = int16_t(screen.width);
    c->display_metrics[1] = int16_t(screen.height);
    // 11: the main window is the window system's root, else one of 80 by 24 cells.
    if (options & ICVBAF_START_MAIN_WINDOW) {
        ui_window *main = nullptr;
        if (uiwsgr(tk, &main) != 0) return fail(c, 1118);
        if (!main) {
            ui_window_attrs w{};
            // The console's status line is the window's status bar.
            w.mask = UIWA_SIZE | UIWA_TITLE | UIWA_MASK2;
            w.mask2 = UIWA2_STATUS_BAR_KIND | UIWA2_STATUS_BAR;
            w.status_bar_kind = 2;
            w.status_bar.view_class = uidnvc();
            w.width = int16_t(80 * c->cell_width);
            w.height = int16_t(24 * c->cell_height);
            w.title = ui_string{const_cast<char *>(product_title.c_str()), -1, 0};
            main = uiwnc(tk, &w);
            if (!main) return fail(c, 1118);
            c->ui_started |= ICVBAF_MAIN_WINDOW;
        }
        c->main_window = main;
    }
    // 12: the graphics context chart items draw through.
    if (options & ICVBAF_START_GRAPHICS) {
        if (icvbaf_create_graphics_context(c, &c->graphics) != 0 || icvbaf_new_graphics_session(c, c->graphics) != 0)
            return fail(c, 1119);
    }
    // 13: the fonts of list items.
    c->fonts[1] = font;
    c->fonts[2] = font;
    return 0;
}

void icvbaf_shutdown_ui(hicgc c)
{
    if (!c->application) return;
    c->ui_started |= ICVBAF_SHUTTING_DOWN;
    release_started(c);
}

// ---- the graphics context

int32_t icvbaf_create_graphics_context(hicgc c, icvbaf_graphics **out)
{
    *out = nullptr;
    auto *g = static_cast<icvbaf_graphics *>(icgc_alloc(c, sizeof(icvbaf_graphics)));
    if (!g) return 7;
    std::memset(static_cast<void *>(g), 0, sizeof *g);
    g->owner = c;
    g->list = static_cast<decltype(g->list)>(icgc_alloc(c, sizeof *g->list));
    g->values = static_cast<decltype(g->values)>(icgc_alloc(c, sizeof *g->values));
    g->drawing = icgc_alloc(c, 16);
    g->text = icgc_alloc(c, 16);
    if (!g->list || !g->values || !g->drawing || !g->text) {
        icvbaf_free_graphics_context(c, g, 1);
        return 1;
    }
    std::memset(g->list, 0, sizeof *g->list);
    std::memset(g->values, 0, sizeof *g->values);
    std::memset(g->drawing, 0, 16);
    std::memset(g->text, 0, 16);
    icvbaf_set_context_value(c, g);
    icvbaf_init_graphics_context(c, g);
    *out = g;
    return 0;
}

void icvbaf_init_graphics_context(hicgc c, icvbaf_graphics *g)
{
    g->allocate = allocate;
    g->reallocate = reallocate;
    g->release = release;
    g->routine_data = c;
    g->handle_in = same_handle;
    g->handle_out = same_handle;
    g->pattern_names = itcn_pattern_names;
    g->pattern_count = 121;
    g->symbol_names = kSymbolNames;
    g->symbol_count = 24;
    g->field_a = g->field_b = 8192;
    g->screen_width = c->display_metrics[0];
    g->screen_height = c->display_metrics[1];
    g->height_ratio = g->screen_height > 0 ? 163840 / g->screen_height : 0;
    g->factor = 3;
    g->triple_height = 3 * g->screen_height;
    g->language = c->language;
    if (const icvbaf_graphics *previous = c->graphics; previous && previous != g) {
        g->handle_in = previous->handle_in;
        g->handle_out = previous->handle_out;
        g->font_list = previous->font_list;
        g->colour_record = previous->colour_record;
        g->colour_mode = previous->colour_mode;
        g->default_font = previous->default_font;
        return;
    }
    // The colour mode follows the display's type and colour depth.
    ui_surface_info screen{};
    screen.mask = UISFI_COLOUR_CLASS | UISFI_COLOURS;
    if (c->application) uisfg(c->application, nullptr, &screen);
    switch (screen.colour_class) {
    case 1: g->colour_mode = 0; break;
    case 2: g->colour_mode = 1; break;
    case 3: g->colour_mode = screen.colours <= 2 ? 2 : screen.colours <= 256 ? 3 : 4; break;
    default: g->colour_mode = 4; break;
    }
    g->default_font = c->fonts[0];
}

int32_t icvbaf_new_graphics_session(hicgc c, icvbaf_graphics *g)
{
    auto *session = static_cast<icvbaf_graphics_session *>(icgc_alloc(c, sizeof(icvbaf_graphics_session)));
    if (!session) return 7;
    session->database_session = (c->icgc_flg & ICGC_CONNECTED) ? c->connection : nullptr;
    g->session = session;
    return 0;
}

void icvbaf_free_list_record(hicgc c, icvbaf_graphics *g)
{
    if (!g->list) return;
    for (int32_t i = 0; i < g->list->count; ++i) {
        icgc_free(c, g->list->entries[i].object);
        icgc_free(c, g->list->entries[i].tables);
    }
    icgc_free(c, g->list->entries);
    g->list->entries = nullptr;
    g->list->count = 0;
}

icvbaf_list_entry *icvbaf_list_counts(icvbaf_graphics *g, int32_t *count)
{
    *count = g->list ? g->list->count : 0;
    return g->list ? g->list->entries : nullptr;
}

void icvbaf_set_context_value(hicgc c, icvbaf_graphics *g)
{
    if (g->values) g->values->context_value = c->engine;
}

void icvbaf_free_graphics_context(hicgc c, icvbaf_graphics *g, int32_t with_session)
{
    if (!g) return;
    icvbaf_free_list_record(c, g);
    icgc_free(c, g->list);
    icgc_free(c, g->values);
    icgc_free(c, g->drawing);
    icgc_free(c, g->text);
    if (with_session) icgc_free(c, g->session);
    if (c->graphics == g) c->graphics = nullptr;
    icgc_free(c, g);
}

// The runtime's modal run is the one of its user interface.
int32_t icgc_show_window(hicgc c, ui_window *window, int32_t modal)
{
    return c ? irm_window_set_title(c, window, modal) : 1;
}

int32_t ifkr_property_supported(hicgc c, uint32_t property_mask, int32_t unsupported)
{
    if (unsupported) return 0;
    static const uint32_t kMasks[8] = {0, 0x1DDF, 0x3545, 0x3DDF, 0x1DDF, 0x1DDF, 0x1DDF, 0x115D};
    const int32_t kind = c->platform_kind >= ICPL_MOTIF && c->platform_kind <= ICPL_X ? c->platform_kind : 5;
    return (property_mask & kMasks[kind]) ? 1 : 0;
}
