// quorvel's UI-object layer: toolkit windows, views, menus, colours, fonts, palettes, alerts
// and file dialogs kept as node trees, the class registry that picks each view class's
// serializers, and the registries that find loaded views and windows by name again.
//
// Entry points: remusu / remusd / remucsi (layer), remucss / remucsg (class registry),
// remuwld / remuwsv (windows), remuvld / remuvsv (view trees), remuvf / remuwfd (names),
// remuer / remuear (event-procedure names); each view class's sv / sa / lv / la / fr entries.
#pragma once

#include "kolvane.h"
#include "rem.h"
#include "rem_values.h"

#ifdef __cplusplus
extern "C" {
#endif

// Status codes of the serializers, one per object type.
enum {
    REM_BAD_ALERT = 2303, REM_BAD_FILE_DIALOG = 2304, REM_BAD_MENU = 2305, REM_BAD_GENERIC = 2306,
    REM_BAD_VIEW_TREE = 2307, REM_CLASS_UNREGISTERED = 2308, REM_BAD_LABEL = 2309, REM_BAD_PUSHB = 2310,
    REM_BAD_CHECKBOX = 2311, REM_BAD_RADIO = 2312, REM_BAD_TLIST = 2313, REM_BAD_POPLIST = 2314,
    REM_BAD_SCROLLBOX = 2315, REM_BAD_FIELD = 2316, REM_BAD_TEDIT = 2317, REM_BAD_SCROLLBAR = 2318,
    REM_BAD_DRAWN = 2319, REM_BAD_WINDOW = 2320, REM_BAD_UNIT = 2321, REM_BAD_OLE = 2322, REM_BAD_VBX = 2323,
    REM_BAD_TOOLBAR = 2324, REM_BAD_POPUP = 2325,
};

// The generic view record as the loaders fill it: the toolkit's record and the mapped flag
// the load-view entries act on.
typedef struct rem_generic_attrs {
    ui_view_attrs view;
    int32_t mapped;
} rem_generic_attrs;

typedef int32_t (*rem_save_view_fn)(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
typedef int32_t (*rem_save_attrs_fn)(ut_context *ctx, ui_palette *palette, void *record, rem_node *start,
                                     const char *path);
typedef int32_t (*rem_load_view_fn)(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start,
                                    const char *path);
typedef int32_t (*rem_post_load_fn)(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
typedef int32_t (*rem_load_attrs_fn)(ut_context *ctx, ui_palette *palette, void *record, rem_node *start,
                                     const char *path);
typedef void (*rem_free_attrs_fn)(ut_context *ctx, void *record);

// Registration record: a mask word (REMCR_* bits, one an entry) and the entries.
enum : uint32_t {
    REMCR_SAVE_VIEW = 0x01, REMCR_SAVE_ATTRS = 0x02, REMCR_LOAD_VIEW = 0x04, REMCR_POST_LOAD = 0x08,
    REMCR_LOAD_ATTRS = 0x10, REMCR_SIZE = 0x20, REMCR_FREE_ATTRS = 0x40, REMCR_LAYOUT_HOOK = 0x80,
};
typedef struct rem_class_registration {
    uint32_t mask;
    rem_save_view_fn save_view;
    rem_save_attrs_fn save_attrs;
    rem_load_view_fn load_view;
    rem_post_load_fn post_load;
    rem_load_attrs_fn load_attrs;
    int32_t size;
    rem_free_attrs_fn free_attrs;
    int32_t layout_hook;
} rem_class_registration;

// Layer and class registry.
int32_t remusu(ut_context *ctx);
void remusd(ut_context *ctx);
int32_t remucsi(ut_context *ctx);
int32_t remucss(ut_context *ctx, const ui_string *name, const rem_class_registration *registration);
int32_t remucsg(ut_context *ctx, const ui_string *name, rem_class_registration *registration);
int32_t remuvcn(ut_context *ctx, ui_view_class *view_class, ui_string *name);
int32_t remuvwfr(ut_context *ctx, ui_view_class *view_class, void *record);

// Windows and views: attached nodes, names, event pairs.
int32_t remuwsi(ut_context *ctx, ui_window *window, rem_node *start, const char *path);
rem_node *remuwgi(ut_context *ctx, ui_window *window);
void remuwsn(ut_context *ctx, ui_window *window, const char *name);
void remuwgn(ut_context *ctx, ui_window *window, char *buffer);
ui_window *remuwfd(ut_context *ctx, const char *name);
void remuwdp(ut_context *ctx, ui_window *window);
int32_t remuwse(ut_context *ctx, ui_window *window, int32_t descend, ui_event_callback procedure, void *argument);
int32_t remuvsi(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
rem_node *remuvgi(ut_context *ctx, ui_view *view);
void remuvsn(ut_context *ctx, ui_view *view, const char *name);
void remuvgn(ut_context *ctx, ui_view *view, char *buffer);
ui_view *remuvf(ut_context *ctx, ui_view *view, const char *name);
void remuvdp(ut_context *ctx, ui_view *view);
int32_t remuvse(ut_context *ctx, ui_view *view, int32_t descend, ui_event_callback procedure, void *argument);

// Generic view attributes and geometry units.
int32_t remugsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t remugsa(ut_context *ctx, ui_palette *palette, const ui_view_attrs *attrs, rem_node *start, const char *path);
int32_t remugla(ut_context *ctx, ui_palette *palette, rem_generic_attrs *attrs, rem_node *start, const char *path);
void remugfr(ut_context *ctx, ui_view_attrs *attrs);
rem_node *remgnsh(ut_context *ctx, rem_node *node, const char *key, int16_t value);
rem_node *remgnsv(ut_context *ctx, rem_node *node, const char *key, int16_t value);
int32_t remgngd(ut_context *ctx, rem_node *node, const char *key, int16_t *value);
int32_t remukss(ut_context *ctx, int32_t unit);
int32_t remukgs(ut_context *ctx, int32_t *unit);
int32_t remukfh(ut_context *ctx, int16_t pixels, int32_t unit, int32_t *stored);
int32_t remukfv(ut_context *ctx, int16_t pixels, int32_t unit, int32_t *stored);
int32_t remukth(ut_context *ctx, int32_t stored, int32_t unit, int16_t *pixels);
int32_t remuktv(ut_context *ctx, int32_t stored, int32_t unit, int16_t *pixels);

// Colours, palettes and fonts (the readers are in rem_values.h).
int32_t remucsv(ut_context *ctx, ui_palette *palette, int32_t colour, rem_node *start, const char *path);
int32_t remuczWriteColour(ut_context *ctx, const ui_colour *colour, rem_node *start, const char *path);
int32_t remupsv(ut_context *ctx, ui_palette *palette, rem_node *start, const char *path);
int32_t remupsa(ut_context *ctx, const ui_palette_request *palette, rem_node *start, const char *path);
int32_t remupla(ut_context *ctx, ui_palette_request *palette, rem_node *start, const char *path);
int32_t remupld(ut_context *ctx, ui_palette **palette, rem_node *start, const char *path);
int32_t remupzNewEntries(ut_context *ctx, ui_palette_request *palette);
void remupzFreeEntries(ut_context *ctx, ui_palette_request *palette);
int32_t remunsv(ut_context *ctx, ui_font *font, rem_node *start, const char *path);
int32_t remunsa(ut_context *ctx, const ui_font_request *font, rem_node *start, const char *path);

// View trees, event-procedure names, deferred scroll targets.
typedef struct rem_procedure_name { const char *name; ui_event_callback procedure; } rem_procedure_name;
typedef struct rem_argument_name { const char *name; void *argument; } rem_argument_name;
int32_t remuvsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
int32_t remuvld(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path);
int32_t remgvlf(ut_context *ctx, ui_view *view, rem_node *start, const char *path);
void remuer(ut_context *ctx, const rem_procedure_name *pairs, int32_t count);
void remuear(ut_context *ctx, const rem_argument_name *pairs, int32_t count);
ui_event_callback remggep(ut_context *ctx, const char *name);
void *remggea(ut_context *ctx, const char *name);
const char *remggpn(ut_context *ctx, ui_event_callback procedure);
const char *remggan(ut_context *ctx, void *argument);
int32_t remuvzEventNames(ut_context *ctx, ui_view *view, char *procedure, char *argument);
int32_t remuwzEventNames(ut_context *ctx, ui_window *window, char *procedure, char *argument);
int32_t remuszDefer(ut_context *ctx, ui_view *bar, const char *name);
void remuszResolve(ut_context *ctx, const char *name, ui_view *view);
void remuszForget(ut_context *ctx, ui_view *bar);
void remuvzMirror(ut_context *ctx, ui_view *view, int32_t design_layout);

// Windows, the application root and the application.
int32_t remuwsv(ut_context *ctx, ui_window *window, rem_node *start, const char *path);
int32_t remuwsa(ut_context *ctx, const ui_window_attrs *attrs, rem_node *start, const char *path);
int32_t remuwla(ut_context *ctx, ui_window_attrs *attrs, ui_palette *palette, rem_node *start, const char *path);
int32_t remuwld(ut_context *ctx, ui_window **window, ui_palette *palette, rem_node *start, const char *path);
void remuwfr(ut_context *ctx, ui_window_attrs *attrs);
int32_t remuwss(ut_context *ctx, const ui_ws_attrs *root, rem_node *start, const char *path);
int32_t remuwsl(ut_context *ctx, ui_ws_attrs *root, rem_node *start, const char *path);
void remuwsfr(ut_context *ctx, ui_ws_attrs *root);
int32_t remurlf(ut_context *ctx, rem_node *start, const char *path);
int32_t remuwzReadRoot(ut_context *ctx, ui_window_attrs *attrs, rem_node *start, const char *path);
int32_t remuapsa(ut_context *ctx, const ui_application_attrs *attrs, rem_node *start, const char *path);
int32_t remuapla(ut_context *ctx, ui_application_attrs *attrs, rem_node *start, const char *path);
void remuapfr(ut_context *ctx, ui_application_attrs *attrs);

// Menus, pop-up menus and the toolbar class.
int32_t remums(ut_context *ctx, const ui_menu_description *menu, rem_node *start, const char *path);
int32_t remuml(ut_context *ctx, ui_menu_description *menu, rem_node *start, const char *path);
void remumfr(ut_context *ctx, ui_menu_description *menu);
int32_t remupuzWrite(ut_context *ctx, const ui_popup_record *popup, rem_node *start, const char *path);
int32_t remupuzSave(ut_context *ctx, ui_popup *popup, rem_node *start, const char *path);
int32_t remupuzRead(ut_context *ctx, ui_popup_record *popup, rem_node *start, const char *path);

// The entries of each toolkit view class: save view, save attributes, load view, load
// attributes and free attributes.
#define REM_CLASS_ENTRIES(sv, sa, lv, la)                                                          \
    int32_t sv(ut_context *ctx, ui_view *view, rem_node *start, const char *path);                  \
    int32_t sa(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path); \
    int32_t lv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path); \
    int32_t la(ut_context *ctx, ui_palette *palette, void *record, rem_node *start, const char *path);
REM_CLASS_ENTRIES(remuqsv, remuqsa, remuqlv, remuqla)
REM_CLASS_ENTRIES(remubsv, remubsa, remublv, remubla)
REM_CLASS_ENTRIES(remuxsv, remuxsa, remuxlv, remuxla)
REM_CLASS_ENTRIES(remursv, remursa, remurlv, remurla)
REM_CLASS_ENTRIES(remulsv, remulsa, remullv, remulla)
REM_CLASS_ENTRIES(remudsv, remudsa, remudlv, remudla)
REM_CLASS_ENTRIES(remussv, remussa, remuslv, remusla)
REM_CLASS_ENTRIES(remuzsv, remuzsa, remuzlv, remuzla)
REM_CLASS_ENTRIES(remufsv, remufsa, remuflv, remufla)
REM_CLASS_ENTRIES(remuhsv, remuhsa, remuhlv, remuhla)
REM_CLASS_ENTRIES(remuosv, remuosa, remuolv, remuola)
REM_CLASS_ENTRIES(remutsv, remutsa, remutlv, remutla)
REM_CLASS_ENTRIES(remuysv, remuysa, remuylv, remuyla)
REM_CLASS_ENTRIES(remuusv, remuusa, remuulv, remuula)
#undef REM_CLASS_ENTRIES
void remuqfr(ut_context *ctx, void *record);
void remubfr(ut_context *ctx, void *record);
void remuxfr(ut_context *ctx, void *record);
void remurfr(ut_context *ctx, void *record);
void remulfr(ut_context *ctx, void *record);
void remuzfr(ut_context *ctx, void *record);
void remuffr(ut_context *ctx, void *record);
void remuhfr(ut_context *ctx, void *record);
void remuofr(ut_context *ctx, void *record);
void remutfr(ut_context *ctx, void *record);
void remuyfa(ut_context *ctx, void *record);
void remuufr(ut_context *ctx, void *record);

// Alerts and file dialogs.
int32_t remuasa(ut_context *ctx, const ui_alert_attrs *alert, rem_node *start, const char *path);
int32_t remuala(ut_context *ctx, ui_alert_attrs *alert, rem_node *start, const char *path);
void remuafr(ut_context *ctx, ui_alert_attrs *alert);
int32_t remufds(ut_context *ctx, const ui_file_dialog_attrs *dialog, rem_node *start, const char *path);
int32_t remufdl(ut_context *ctx, ui_file_dialog_attrs *dialog, rem_node *start, const char *path);
void remufdfr(ut_context *ctx, ui_file_dialog_attrs *dialog);

// OLE container records: the container's class record, the property record grouping several
// containers and the tenant record of one embedded object; the library kestrum defines the
// container's record, whose stored fields are these.
typedef struct rem_ole_menu_item {
    uint32_t mask;        // 0x1 type, 0x2 id, 0x4 hidden, 0x8 enabled
    int32_t type;
    uint16_t id;
    int32_t hidden;
    int32_t enabled;
} rem_ole_menu_item;
typedef struct rem_ole_attrs {
    uint32_t mask;
    // 0x1: the container's storage, never kept in resource files; here so that the record
    // is the container attribute record the OLE library reads.
    void *storage;
    uint16_t activationstyle, resizestyle, tenanttypes;   // 0x2, 0x4, 0x8
    int32_t showpopup;                                    // 0x10
    int32_t mitemcnt; rem_ole_menu_item *mitemarr;        // 0x20
    ui_string hostappname, clientdocname;                 // 0x40, 0x80
    int32_t showtenanttype;                               // 0x100
    int32_t classcnt; ui_string *classarr;                // 0x200
    int32_t doinplace, doinout;                           // 0x400, 0x800
    uint16_t deactivationstyle, inplacestyle, aspect;     // 0x1000, 0x2000, 0x4000
} rem_ole_attrs;
typedef struct rem_ole_properties {
    uint32_t mask;
    ui_window *window;                    // 0x1, never kept in resource files
    int32_t itemcnt; ui_view **itemarr;   // 0x2
    ui_string updatetitle;                // 0x4
} rem_ole_properties;
typedef struct rem_ole_tenant {
    uint32_t mask;
    uint16_t tenanttype;     // 0x1
    ui_string classname;     // 0x4
    ui_string filename;      // 0x8
    uint16_t aspect;         // 0x20
    int32_t reload;          // 0x80
    int32_t editable;        // 0x100
    int16_t wd, ht;          // 0x800
} rem_ole_tenant;
typedef struct rem_vbx_attrs {
    uint32_t mask;
    ui_string vbxname;       // 0x1
    uint16_t valprop;        // 0x8
    int32_t isrunmode;       // 0x20
} rem_vbx_attrs;
int32_t remuysq(ut_context *ctx, void *reserved, const rem_ole_properties *properties, rem_node *start,
                const char *path);
int32_t remuysp(ut_context *ctx, void *object, rem_node *start, const char *path);
int32_t remuylq(ut_context *ctx, void *reserved, rem_ole_properties *properties, rem_node *start, const char *path);
int32_t remuylp(ut_context *ctx, void **object, void *reserved, rem_node *start, const char *path);
void remuyfp(ut_context *ctx, rem_ole_properties *properties);
int32_t remuyst(ut_context *ctx, void *reserved, const rem_ole_tenant *tenant, rem_node *start, const char *path);
int32_t remuylt(ut_context *ctx, void *reserved, rem_ole_tenant *tenant, rem_node *start, const char *path);
void remuyft(ut_context *ctx, rem_ole_tenant *tenant);

#ifdef __cplusplus
}
#endif
