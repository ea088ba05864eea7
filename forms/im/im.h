// The menu runtime: the context `imgc` of one started menu runtime, the loaded menu module
// (instance, module record, menu elements, entry nodes, command menus and entries, user
// parameters) read from its file image with every reference checked, the application list
// and the role list from the database, macro commands and their queue, the six fixed menu
// parameters with substitution, the command loop with its dispatch tables, and the menus as
// the toolkit shows them (menu bar, bar menu, full-screen numbered list).
//
// Entry points by file:
//   menu_context.cpp    imad_create_context, imad_destroy_context, messages, hints, flags
//   menu_module.cpp     imzlts_load_module_image, imzlts_relocate_image, imlc_open_module,
//                       imlc_entry_at, imzlts_relocate_word
//   application_list.cpp imad_load_application_list, imad_load_application_by_role,
//                       imad_choose_application, imlc_load_roles, imad_decode_attribute
//   macro_commands.cpp  imad_parse_macro_text, imad_run_next_command and the queue
//   menu_parameters.cpp imsc_find_menu_param, imlc_substitute_params, imlc_check_param,
//                       imsm_assign_argument, imsm_ask_argument, the menu stack list
//   command_loop.cpp    imsm_find_function, imsm_call_function, imlc_run_command,
//                       imma_execute_entry, imma_accept, imad_dispatch_code
//   menu_start.cpp      imad_start_menu_runtime, imad_load_menu_module, imad_form_event
//   menu_display.cpp    imad_build_menus, imad_show_menu, imad_set_menu_bar,
//                       imtofs_make_entry and the full-screen list, imad_attach_menu_bar
//   menu_entries.cpp    imzlts_find_entry_node and the entries' states for the built-ins
//   shared_menus.cpp    shared modules, menu views and their item-state overrides
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct icgc;
using hicgc = icgc *;
struct ifgc;
struct iwwn;
using pifgc = ifgc *;
struct ibm_menu_runtime;
struct ic_msgfile;
struct sif_image;
struct ut_context;
struct ui_window;
struct ui_menu_item_record;
struct ui_menu_description;

// ---- the loaded module ------------------------------------------------------------------

struct imme;
struct imen;

// A command entry (48 bytes stored): label, command text, help, a further text, its kind.
struct imce {
    void *cell;  // for an application entry: its application module record
    imce *next;
    std::string label, command, help, extra;
    uint32_t unit;  // program-unit reference of kind-7 entries (kept as stored)
    int32_t kind;
    int32_t has_help;
    // A code entry's encoded command code (a copy of what its segment holds from the code on:
    // the module's image goes once it is read) and, once decoded, its program unit; bit 0 of
    // `decoded` says that decoding was tried.
    std::vector<unsigned char> code_image;
    const unsigned char *encoded = nullptr;
    size_t encoded_size = 0;
    void *code = nullptr;
    uint32_t decoded = 0;
};
// A command menu (40 bytes stored).
struct imcm {
    imcm *next;
    imce *first;
    std::string name, title, subtitle, bottom, params;
    int32_t count;
    uint32_t flags;
};
// A parameter record (32 bytes stored); the fixed ones keep their value in the context.
struct ui_view;
struct impr {
    char *value;      // cell word 0: value text
    ui_view *field;   // cell word 1: its text field while the parameter dialog is open
    int32_t allocated;  // cell word 2
    impr *next;
    std::string name, hint, prompt;
    char flags[5];  // echo, required, full length, keep case, case mode
    int32_t length;
};
// The state cell of an entry node: the toolkit item record and the state word.
struct imen_state {
    ui_menu_item_record *item;
    uint32_t word;  // IMEN_* bits
};
inline constexpr uint32_t IMEN_SHOWN_UNPRIVILEGED = 0x1;  // shown, disabled, to a user without its roles
inline constexpr uint32_t IMEN_ALLOWED = 0x2;             // the user's roles allow the entry
inline constexpr uint32_t IMEN_FULLSCREEN_BUILT = 0x4;
inline constexpr uint32_t IMEN_ENABLED = 0x8;
// An entry node (236 bytes stored).
struct imen {
    imen_state state;
    imen *next, *prev;
    imme *menu;
    imme *submenu;
    imce *command;
    std::string accelerator, group, key_name;
    std::vector<uint8_t> roles;  // 1-based indexes into the module's role names, ascending
    char name[51], label[51], long_label[74];
    int32_t number, position, level;
    uint32_t kind_word;
    int32_t access_key;
    int32_t hidden;   // hidden by a built-in
    int32_t enabled;  // enabled by a built-in (1 unless changed)
    int32_t checked;
    int kind() const { return int(kind_word & 7); }
};
struct imfs;
// The display record of a menu element.
struct imme_display {
    uint16_t flags;  // 0x1 built, 0x2 stop
    imfs *mnu;       // full-screen record
    int32_t count;   // pull-down and bar: the items that were made
    std::vector<ui_menu_item_record *> items;
};
// A menu element (84 bytes stored).
struct imme {
    imme_display *idy;
    imme *next;
    imen *first;
    imcm *commands;  // word 3: the command menu of the same name
    char name[68];
    void *last;  // the element's last word
};
// The module record (60 bytes stored).
struct immr {
    void *heap_cell;
    imme *menus;
    imen *nodes;
    std::vector<std::string> role_names;
    int32_t old_version;
    uint16_t special4, special6;
    uintptr_t words[15];  // the stored words the runtime keeps without reading them
};
// The module instance (64 bytes stored).
struct imin {
    immr *module;
    imcm *menus;
    impr *params;
    int32_t menu_count, node_count;
    std::string start_menu;
    uint32_t sharing;        // 0x80808 shareable, 0x808080 using a shared instance's menus
    uint32_t role_security;  // nonzero: entries are checked against the user's roles
    // What the records were read into.
    std::vector<imme> element_store;
    std::vector<imen> node_store;
    std::string name;
    uintptr_t words[16];  // the stored words the runtime keeps without reading them
    uint8_t role_byte;    // the byte after the role-security word
    struct ipfbv_bind_block *binds = nullptr;  // the bind table of the module's code (word 3), names owned
    // The module's program units (word 4) with copies of their encoded images.
    struct ipfbv_program_unit *units = nullptr;
    std::vector<std::vector<unsigned char>> unit_images;
    // The module's startup code: its encoded image and, once decoded, its program unit.
    std::vector<unsigned char> startup_image;
    struct dep_progunit *startup_unit = nullptr;
    bool startup_decoded = false;
    // The startup code runs once for each loading of the module.
    bool startup_ran = false;
};

// A role record.
struct imrole {
    char name[32];
    uint32_t flags;
    imrole *next;
};
// The application module record (1096 bytes as the runtime keeps it).
struct imapp {
    char name[513];
    char directory[51];
    char file[513];
    char short_name[16];
    uint8_t privilege[3];  // attributes 5, 6, 7
};
// An application entry of the application list.
struct imapl_entry {
    std::string label, command;
    int32_t kind;  // 1 application, 6 macro entry
    imapp *module;
    imapl_entry *next;
};
// The application list root.
struct imapl {
    char name[61], title[41], subtitle[41], text1[73], text2[81];
    int32_t count;
    imapl_entry *first;
};

// ---- commands --------------------------------------------------------------------------

struct imgc;
using pimgc = imgc *;
using imad_argument_routine = int32_t (*)(pimgc, const char *text, int32_t length);
struct imad_macro_row {
    const char *short_name, *long_name;
    int32_t code;
    int32_t takes_argument;
    imad_argument_routine routine;
};
struct imad_command {
    int32_t code;
    int32_t length;
    char *text;
    const imad_macro_row *row;
    imad_command *next;
};
struct imad_command_list {
    imad_command *chain;
    imad_command_list *next;
};
// A saved menu state.
struct imad_saved_state {
    imad_command_list *queue;
    struct imsc_stack *stack;
    int32_t leave;
    imad_saved_state *next;
};
struct imsc_stack {
    void *value;
    imsc_stack *next;
};

// ---- shared modules and menu views ------------------------------------------------------

// An item-state override of a menu view: what the view shows of one item differently from
// the module's own state, kept in ascending id order.
struct imsm_override {
    uint16_t id;
    uint16_t flags;  // carried: 0x1 checked, 0x2 visible, 0x4 enabled, 0x8 label; values 0x10, 0x20, 0x40
    char label[52];
    int32_t key;
    imen *node;
    imsm_override *next, *prev;
};
enum : uint16_t {
    IMSM_CHECKED = 0x1, IMSM_VISIBLE = 0x2, IMSM_ENABLED = 0x4, IMSM_LABEL = 0x8,
    IMSM_CHECKED_ON = 0x10, IMSM_VISIBLE_ON = 0x20, IMSM_ENABLED_ON = 0x40,
};
struct imad_shared_module;
// A module instance's view of the menus of a shared instance.
struct imad_menu_view {
    imin *module;
    imad_shared_module *shared;
    imsm_override *overrides;
    imad_menu_view *next, *prev;
};
// The menus of a shareable instance, kept while some instance's view still refers to them.
struct imad_shared_module {
    imin *owner;
    imad_menu_view *shown;
    imsm_override *handed_over;
    int32_t refs;
    char name[520];
    int32_t dirty;
    imad_shared_module *next, *prev;
};
inline constexpr uint32_t IMIN_SHAREABLE = 0x80808, IMIN_BORROWS = 0x808080;

// ---- full-screen menu -----------------------------------------------------------------

struct imfs_entry {
    char *label;
    char *text;  // the entry's text, from which the label is made again when numbers move
    int32_t enabled, command, item, checked, kind, group_start, number, hidden;
};
struct imfs {
    hicgc imfs_mem;
    imfs_entry *imfs_ent;
    int32_t imfs_cnt, imfs_cur, imfs_fst, imfs_wid;
    void *imfs_xtr;
    int32_t imfs_chg, imfs_lst, imfs_sep, imfs_hid, imfs_hsp;
};

// ---- the context -----------------------------------------------------------------------

using imad_message_callback = void (*)(void *host, const char *text);
using imad_state_callback = void (*)(void *host, int32_t privilege, int32_t on);
// What the host form does for the menu: form runs, engine commands, host commands, menu code.
struct imad_host {
    void *data;
    imad_message_callback message;
    imad_state_callback state;
    int32_t (*engine_command)(void *data, int32_t code);
    int32_t (*run_form)(void *data, const char *name);
    int32_t (*run_code)(void *data, const char *text);
    // A code entry's stored code run by the language integration: 0 when it ran.
    int32_t (*run_entry_code)(void *data, imce *entry);
    int32_t (*host_command)(void *data, const char *command);  // null: the shell
    // An entry the operator chose by typing in the menu's own window, as the command its bar
    // item would bring (11050 plus its position in the module), before the entry runs.
    void (*typed_choice)(void *data, int32_t code);
};

// Where a form window shows its full-screen menu: the menu window (the application's main
// window, or the menu runtime's own), and the six views of the menu laid out in the main
// window (subtitle, blank line, bottom text, prompt, choice field, entry list), or, with the
// menu runtime's own window, the form window's first view.
struct imtofs_place {
    const iwwn *form_window = nullptr;
    ui_window *menu_window = nullptr;
    bool own = false;
    struct ui_view *first_view = nullptr;
    struct ui_view *views[6] = {};
    std::vector<struct ui_view *> lines;  // the entry list's lines after its first
};

struct imgc {
    int32_t imgc_typ;
    void *imgc_ipc;
    hicgc imgc_icc;
    void *imgc_ifc;
    imen *imgc_aln;
    imme *imgc_alm;
    imme *imgc_tmu;
    int32_t imgc_rsv;
    char imgc_apl[513];
    char imgc_mod[513];
    char imgc_smn[61];
    imapp *imgc_cap;
    void *imgc_rs2;
    imrole *imgc_rol;
    int32_t imgc_state;
    int32_t imgc_code;
    int32_t imgc_dep;
    imme *imgc_stk[11];
    imme *imgc_bgm;
    imme *imgc_cmu;
    imapl *imgc_apr;
    imme *imgc_pmu;
    char *imgc_wrk;  // choice record: 64 bytes of text, then the chosen number
    imapl_entry *imgc_ent;
    int32_t imgc_fl2;
    impr *imgc_lpa[64];
    impr *imgc_spa[64];
    char imgc_un[101];
    char imgc_pw[101];
    char imgc_so[41];
    char imgc_tt[21];
    impr *imgc_cif;
    impr *imgc_prm[6];
    int32_t imgc_pr1, imgc_pr2, imgc_pr3;
    int32_t imgc_chn;
    uint32_t imgc_flg;
    imad_command_list *imgc_que;
    int32_t imgc_cdn;
    char imgc_msg[80];
    int32_t imgc_lgn;
    char *imgc_xtx;
    char *imgc_otx;
    int32_t imgc_oty;
    char *imgc_ptx;
    int32_t imgc_pty;
    char imgc_ftx[516];
    ic_msgfile *imgc_mfl;
    imad_message_callback imgc_mcb;
    imad_state_callback imgc_scb;
    imsc_stack *imgc_mst;
    void *imgc_nsp;
    imgc *imgc_prv;
    ui_window *imgc_win;
    imad_saved_state *imgc_sav;
    int32_t imgc_r75;
    void *imgc_vw2;
    imin *imgc_mdi;
    sif_image *imgc_hp;
    int32_t imgc_vst;
    int32_t imgc_fst[11];
    int32_t imgc_fsp;
    void *imgc_frm;
    imen *imgc_r66;
    int32_t imgc_dst;
    imin *imgc_kfm;
    int32_t imgc_ow1, imgc_ow2;
    int32_t imgc_r18;
    struct imad_shared_module *imgc_shr;
    struct imad_menu_view *imgc_mvl;
    const ui_menu_description *imgc_lmb;
    // Beside the record: the host form's services, the toolkit and the bar handed to it.
    imad_host host;
    ut_context *toolkit;
    ui_window *bar_window;
    ui_menu_description *bar;
    struct ui_view *choice_field;  // the full-screen window's choice field
    bool choice_typed;             // the choice being taken was typed in that field
    char ln_value[41];
    ui_view *dialog_ok, *dialog_cancel;  // the parameter dialog's buttons
    int32_t dialog_answer;               // 1 accepted, 2 cancelled, 0 still open
    ui_view *where_view;                 // the full-screen window's where line
    ui_view *subtitle_view, *bottom_view;  // the full-screen window's subtitle and bottom text
    ui_window *help_window;              // the help or background-menu window while it runs
    ui_view *help_ok;
    ui_view *help_text;                  // the help window's text area
    // The full-screen places of the form windows (imtofs_set_menu_window_title); the last one
    // set is where the next full-screen menu is shown.
    std::vector<imtofs_place> places;
    size_t place = 0;  // 1 + the index of that place, 0 none
};

// Flag bits of imgc_flg.
enum : uint32_t {
    IMGC_DEBUG = 0x1, IMGC_OSCMD = 0x2, IMGC_BGM = 0x4, IMGC_WHERE = 0x8, IMGC_READING = 0x10,
    IMGC_SHOW_COMMANDS = 0x20, IMGC_NO_UPDATE = 0x40, IMGC_FROZEN = 0x80, IMGC_ALL_APPS = 0x100,
    IMGC_NEW_USER = 0x200, IMGC_NAMED = 0x400, IMGC_DISPLAY = 0x1000, IMGC_PULLDOWN = 0x4000,
    IMGC_BAR = 0x8000, IMGC_FULLSCREEN = 0x10000, IMGC_EMBEDDED = 0x20000, IMGC_FORM_RUNS = 0x40000,
    IMGC_LEAVE = 0x80000, IMGC_NO_PASSWORD = 0x100000, IMGC_LOADED = 0x400000,
    IMGC_OWN_WINDOW = 0x800000, IMGC_NO_BAR = 0x1000000, IMGC_OPENED_DB = 0x2000000,
    IMGC_NO_ROLES = 0x4000000, IMGC_HINT = 0x8000000, IMGC_NO_COMMAND = 0x10000000,
    IMGC_START_FROM_MODULE = 0x20000000, IMGC_HANDED_OVER = 0x40000000,
};
// The context's attribute codes: the numbers under which imgc_get_int, imgc_get_pointer,
// imgc_get_address and their setters reach a field, named after the field.
enum : int32_t {
    IMGC_ATTR_DST = 1,     // style of the menus now displayed
    IMGC_ATTR_KFM = 2,     // module instance for which the key list was last filtered
    IMGC_ATTR_ALN = 3,     // entry nodes of the application list as displayed
    IMGC_ATTR_ALM = 4,     // display record of the application list
    IMGC_ATTR_TMU = 9,     // the module's first shown menu element (the starting menu)
    IMGC_ATTR_RSV = 11,    // cleared at creation, not used further
    IMGC_ATTR_APL = 19,    // current application name
    IMGC_ATTR_MOD = 20,    // name of the menu module being run (at most 512 characters)
    IMGC_ATTR_SMN = 21,    // starting menu name (at most 60 characters)
    IMGC_ATTR_CAP = 22,    // module record of the chosen application
    IMGC_ATTR_RS2 = 23,    // not used by the menu runtime
    IMGC_ATTR_ROL = 24,    // role list
    IMGC_ATTR_STATE = 25,  // state 1..7 of the command loop
    IMGC_ATTR_CODE = 26,   // current function code
    IMGC_ATTR_DEP = 27,    // depth of the menu stack (0 = the application list)
    IMGC_ATTR_STK = 28,    // menu stack
    IMGC_ATTR_BGM = 29,    // the module's background menu (menu named "BGM"), null when there is none
    IMGC_ATTR_CMU = 30,    // current menu record
    IMGC_ATTR_APR = 31,    // application list root
    IMGC_ATTR_PMU = 32,    // the menu the current stack started from (target of MAIN_MENU)
    IMGC_ATTR_WRK = 33,    // work record of the parameter dialogs
    IMGC_ATTR_ENT = 34,    // a spare application-entry record created with the context
    IMGC_ATTR_FL2 = 35,    // not used by the menu runtime
    IMGC_ATTR_LPA = 36,    // parameters asked at logon
    IMGC_ATTR_SPA = 37,    // parameters collected for a substitution
    IMGC_ATTR_UN = 38,     // value of parameter UN (user name)
    IMGC_ATTR_PW = 39,     // value of parameter PW (password)
    IMGC_ATTR_SO = 40,     // value of parameter SO, the choice field
    IMGC_ATTR_TT = 41,     // value of parameter TT (terminal)
    IMGC_ATTR_CIF = 42,    // parameter record of the current input field
    IMGC_ATTR_PRM = 43,    // the six menu parameter records UN, SO, LN, TT, AD, PW
    IMGC_ATTR_PR1 = 44,    // working words of the parameter dialogs
    IMGC_ATTR_PR2 = 45,    // working words of the parameter dialogs
    IMGC_ATTR_PR3 = 46,    // working words of the parameter dialogs
    IMGC_ATTR_CHN = 47,    // chosen entry number (1-based)
    IMGC_ATTR_FLG = 48,    // the flag word (IMGC_DEBUG and the bits beside it)
    IMGC_ATTR_QUE = 49,    // command queue
    IMGC_ATTR_CDN = 51,    // 1 after a queued command was taken, 0 while none was
    IMGC_ATTR_MSG = 52,    // message buffer
    IMGC_ATTR_LGN = 53,    // logon attempts
    IMGC_ATTR_XTX = 54,    // argument text of EXIT_MENU
    IMGC_ATTR_OTX = 55,    // command text of OS_COMMAND
    IMGC_ATTR_OTY = 56,    // output type of OS_COMMAND
    IMGC_ATTR_PTX = 57,    // command text of the entry waiting for its parameters
    IMGC_ATTR_PTY = 58,    // command kind of that entry
    IMGC_ATTR_FTX = 59,    // text named in failure messages
    IMGC_ATTR_MFL = 64,    // the menu message file (facility "FMM")
    IMGC_ATTR_R66 = 66,    // an entry node remembered by the command loop
    IMGC_ATTR_MST = 67,    // menu stack list
    IMGC_ATTR_NSP = 68,    // language namespace of the module's code
    IMGC_ATTR_PRV = 69,    // the context that was current before this one
    IMGC_ATTR_WIN = 70,    // the menu runtime's own toolkit window
    IMGC_ATTR_FRM = 71,    // form context of a form run from the menu
    IMGC_ATTR_VST = 72,    // state of the command output window 0..3
    IMGC_ATTR_SAV = 73,    // chain of saved states
    IMGC_ATTR_R75 = 75,    // not used by the menu runtime
    IMGC_ATTR_TYP = 79,    // context type code, always 3
    IMGC_ATTR_IFC = 80,    // form engine context `ifgc` that started this menu runtime
    IMGC_ATTR_ICC = 81,    // runtime services context
    IMGC_ATTR_VW2 = 82,    // the command output window
    IMGC_ATTR_MDI = 83,    // the loaded module instance
    IMGC_ATTR_HP = 84,     // heap of the loaded module image
    IMGC_ATTR_IPC = 85,    // language-integration context (the form's)
    IMGC_ATTR_FSP = 86,    // top index of `imgc_fst`
    IMGC_ATTR_FST = 87,    // small stack of saved values of the command loop's callbacks
};
// The full-screen record's attribute codes (imtofs_get_pointer, imtofs_get_int and their
// setters), named after the field.
enum : int32_t {
    IMFS_ATTR_CNT = 1,   // number of entries, separators included
    IMFS_ATTR_ENT = 2,   // array of the entries
    IMFS_ATTR_MEM = 3,   // services context whose memory holds the labels
    IMFS_ATTR_CUR = 4,   // current entry
    IMFS_ATTR_FST = 5,   // position of the first enabled entry
    IMFS_ATTR_WID = 6,   // width of the entry list in columns
    IMFS_ATTR_XTR = 7,   // the extra record
    IMFS_ATTR_CHG = 8,   // 1 after the choice changed
    IMFS_ATTR_LST = 9,   // position of the last enabled entry
    IMFS_ATTR_SEP = 10,  // number of separator entries
};
// The menu element's attribute codes (imme_get_field, imme_set_field).
enum : int32_t {
    IMME_ATTR_NAME = 1,      // address of the inline menu name
    IMME_ATTR_DISPLAY = 2,   // the display data held by the element's display holder
    IMME_ATTR_COMMANDS = 3,  // third word of the element
    IMME_ATTR_NEXT = 4,      // next element
    IMME_ATTR_FIRST = 5,     // the menu's item list
    IMME_ATTR_LAST = 6,      // last word of the element
};
// The module instance's and its module record's attribute codes (imad_get_module_int and the
// functions beside it); the words the runtime keeps without reading them are named by place.
enum : int32_t {
    IMAD_ATTR_MENU_RECORDS = 1,         // instance: menu record list
    IMAD_ATTR_USER_PARAMETERS = 2,      // instance: user parameter list
    IMAD_ATTR_TEXT_CHUNKS = 3,          // instance: chunks of texts kept with the entries
    IMAD_ATTR_PROGRAM_UNITS = 4,        // instance: program-unit list
    IMAD_ATTR_MENU_ELEMENTS = 5,        // module record: menu element array
    IMAD_ATTR_ENTRY_NODES = 6,          // module record: entry node list
    IMAD_ATTR_INSTANCE_WORD7 = 7,       // instance: seventh word
    IMAD_ATTR_ROLE_NAMES = 8,           // module record: role name table
    IMAD_ATTR_MENU_COUNT = 9,           // instance: pointer to the menu count
    IMAD_ATTR_ZERO = 10,                // always 0
    IMAD_ATTR_IMAGE_HANDLE = 11,        // module record: the module image handle, through its cell
    IMAD_ATTR_SHARING = 12,             // module record's thirteenth word, kept as the sharing word
    IMAD_ATTR_INSTANCE_WORD10 = 14,     // instance: tenth word
    IMAD_ATTR_INSTANCE_WORD9 = 15,      // instance: ninth word
    IMAD_ATTR_MODULE_WORD6 = 16,        // module record: sixth word
    IMAD_ATTR_INSTANCE_WORD11 = 17,     // instance: eleventh word
    IMAD_ATTR_ROLE_BYTE = 18,           // instance: byte after the role-security word
    IMAD_ATTR_INSTANCE_WORD12 = 19,     // instance: twelfth word
    IMAD_ATTR_MODULE_WORD5 = 20,        // module record: fifth word
    IMAD_ATTR_MODULE_WORD7 = 21,        // module record: seventh word
    IMAD_ATTR_ROLE_SECURITY = 22,       // instance: role-security word
    IMAD_ATTR_INSTANCE_WORD8 = 23,      // instance: eighth word
    IMAD_ATTR_MODULE_WORD8 = 24,        // module record: eighth word
    IMAD_ATTR_MODULE_WORD9 = 25,        // module record: ninth word
    IMAD_ATTR_MODULE_WORD10 = 26,       // module record: tenth word
    IMAD_ATTR_MODULE_WORD11 = 27,       // module record: eleventh word
    IMAD_ATTR_MODULE_WORD12 = 28,       // module record: twelfth word
    IMAD_ATTR_TEXT_CHUNK_FIELD = 29,    // instance: address of the text-chunk field
    IMAD_ATTR_SPECIAL4 = 30,            // module record: stored command number of special item 4
    IMAD_ATTR_SPECIAL6 = 31,            // module record: stored command number of special item 6
    IMAD_ATTR_INSTANCE_LAST_WORD = 32,  // instance: last word
};
// Parameter indexes of imgc_prm.
enum { IMPRM_UN = 0, IMPRM_SO = 1, IMPRM_LN = 2, IMPRM_TT = 3, IMPRM_AD = 4, IMPRM_PW = 5 };
// Command kinds of entries.
enum { IMCK_ENGINE = 1, IMCK_FORM = 2, IMCK_HOST = 3, IMCK_MENU = 4, IMCK_MACRO = 6, IMCK_CODE = 7 };
// Menu function codes, by their macro names, that are told apart outside the dispatch tables.
enum : int32_t { IMSM_NEWUSER = 11001, IMSM_APLMENU = 11004 };
inline constexpr int32_t IMAD_REFUSED = -7, IMAD_ENTRY_BASE = 11050, IMAD_MAX_DEPTH = 9;

// ---- context life and output (menu_context.cpp)

pimgc imad_current_context();
pimgc imad_create_context(pimgc previous, hicgc services, int32_t make_language_context);
int32_t imad_destroy_context(pimgc context, int32_t end);
int32_t imad_runs_alone(pimgc context);
void imad_freeze_queue(pimgc context);
void imad_thaw_queue(pimgc context);
int32_t imad_all_menus_built(pimgc context, imin *module);
void imad_show_message(pimgc context, const char *text);
void imad_show_hint(pimgc context, int32_t number, const char *text);
void imad_update_display(pimgc context);
// The privileges to the host's state callback: (1, background menu), (2, host commands),
// (3, debug echo); 0.
int32_t imma_status_line(pimgc context);
// The where line: three blanks (or "<- " seven levels down) and the names of the last seven
// menus of the stack, six characters each, one per column of nine; shown under the
// full-screen list while WHERE is on.
std::string imma_where_text(pimgc context);
void imma_where_line(pimgc context);
// Window-system updates suspended (before a host command takes the terminal), and a text
// handed to the window system's request operation: the toolkit's result.
int32_t imad_suspend_window_system(pimgc context);
int32_t imad_window_system_suspend(pimgc context);
int32_t imad_window_system_request(pimgc context, const char *text);
int32_t imad_window_system_text(pimgc context, const char *text);
int32_t imad_window_system_text2(pimgc context, const char *text);
void imad_show_busy(pimgc context);
void imad_clear_busy(pimgc context);
int32_t imad_open_message_file(pimgc context);
int32_t imad_close_message_file(pimgc context);
const char *imad_message_text(pimgc context, int32_t number);
// Formats message N with the arguments into the buffer (at most size - 1 characters).
const char *imad_format_message(pimgc context, int32_t number, char *buffer, size_t size, ...);
// Message N with its arguments into imgc_msg (79 characters).
void imad_set_message(pimgc context, int32_t number, ...);
void imad_init_menu_params(pimgc context);
// Zeroes a text's bytes in a way the compiler keeps.
void imad_wipe(void *bytes, size_t size);

// ---- accessors by attribute code (menu_context.cpp)

int32_t imgc_get_int(pimgc context, int32_t code);
void imgc_set_int(pimgc context, int32_t code, int32_t value);
void *imgc_get_address(pimgc context, int32_t code);
int32_t imad_get_module_int(imin *module, int32_t code);
void *imad_get_module_pointer(imin *module, int32_t code);
uintptr_t imad_get_module_word(imin *module, int32_t code);
void imad_set_module_int(imin *module, int32_t code, int32_t value);
void imad_set_module_pointer(imin *module, int32_t code, void *value);
void imad_set_module_word(imin *module, int32_t code, uintptr_t value);
// A module instance given an empty module record with its image cell, and freed again.
int32_t imad_alloc_menu_state(pimgc context, hicgc services, imin *module);
void imad_free_menu_state(pimgc context, imin *module);
int32_t imad_menu_state_size();
void *imgc_get_pointer(pimgc context, int32_t code);
void imgc_set_pointer(pimgc context, int32_t code, void *value);
void imgc_set_pointer2(pimgc context, int32_t code, void *value);
// Menu element fields: 1 the name, 2 the display data, 3 the command menu, 4 the next
// element, 5 the entry nodes, 6 the last word.
void *imme_get_field(imme *element, int32_t code);
void *imme_get_name_or_display(imme *element, int32_t code);
void *imme_get_last(imme *element, int32_t code);
void imme_set_field(imme *element, int32_t code, void *value);
void imme_set_display(imme *element, int32_t code, void *value);
[[noreturn]] void imme_no_field(imme *element, int32_t code);
int32_t imme_element_size();
int32_t imme_test_flag(imme *element, uint16_t bits);
void imme_set_flag(imme *element, uint16_t bits);
void imme_clear_flag(imme *element, uint16_t bits);
void imme_put_flag(imme *element, uint16_t bits, int32_t on);
int32_t imme_element_index(pimgc context, imme *element);
const char *imad_role_name(pimgc context, imin *module, uint8_t index);
// The role reference after this one (the module keeps its names in a table: one index on).
uint8_t imad_next_role(pimgc context, imin *module, uint8_t reference);

// ---- the module image (menu_module.cpp)

// The address a stored reference names: segment (low 8 bits) and offset (upper 24) checked
// against the image, so that `size` bytes from it lie inside the segment; null when they
// do not (or for the word 0, which names nothing).
const unsigned char *imzlts_relocate_word(const sif_image *image, uint32_t word, size_t size);
// Reads the module whose instance is at the start of segment 1 of the image: 0, 7 out of
// memory, 31 a damaged image (a reference outside its segment, a chain that loops, a count
// the records do not hold).
int32_t imzlts_relocate_image(pimgc context, const sif_image *image, uint32_t version, imin **out);
int32_t imzlts_load_module_image(pimgc context, imin **out, const char *name, const char *directory);
int32_t imlc_open_module(pimgc context, const char *name, const char *directory);
// Opens like imlc_open_module but hands the instance it replaced to the caller, who decides
// whether its menus go on being shown (imad_release_instance).
int32_t imlc_open_module_keeping(pimgc context, const char *name, const char *directory, imin **previous);
void imzlts_free_module(imin *module);
// The chains of an image read into records: the command menus with their entries, a menu's
// entry chain (as many as its count says), the user parameters; 0, 7 or 31.
struct imzlts_relocation;
int32_t imsl_relocate_menu_list(imzlts_relocation *reading, uint32_t first, imin *module);
int32_t imsm_relocate_entry_chain(imzlts_relocation *reading, uint32_t first, imcm *menu);
int32_t imte_relocate_param_list(imzlts_relocation *reading, uint32_t first, imin *module);
// Records made at run time and their chains freed: a command entry with its cell, a command
// menu (freed with its entries), a parameter with room for `length` characters.
imce *imsm_new_entry(pimgc context);
void imsm_free_entries(pimgc context, imce *first);
imcm *imsl_new_menu_record(pimgc context);
void imsl_free_menu_records(pimgc context, imcm *first);
impr *imte_new_param(pimgc context, int32_t length);
void imte_free_params(pimgc context, impr *first);
// The loaded instance's program-unit chain and the module's language namespace.
uint32_t imsc_menu_units(pimgc context);
void *imsc_menu_namespace(pimgc context);
imce *imlc_entry_at(pimgc context, imcm *menu, int32_t n);
imme *imad_find_menu_by_name(pimgc context, imme *first, const char *name, int32_t built_only);
imcm *imsl_find_command_menu(pimgc context, const char *name);

// ---- application list and roles (application_list.cpp)

// The text value of attribute `key` ("1=1431") in a coded attribute text: 1 and the value,
// 0 when the text has no such key or its length field is not a number that fits.
int32_t imad_decode_attribute(const char *text, size_t length, const char *key, std::string *value);
// The flag value of a key: its one character, or 0 when the key is absent.
char imad_decode_flag(const char *text, size_t length, const char *key);
int32_t imad_load_application_list(pimgc context, int32_t by_name);
int32_t imad_load_application_by_role(pimgc context);
void imad_free_role_list(pimgc context);
void imad_free_application_list(pimgc context);
int32_t imad_choose_application(pimgc context);
int32_t imlc_load_roles(pimgc context);
// Cuts a database error text at its first line end and at 78 characters, into imgc_msg.
void imad_database_error(pimgc context, const char *text);

// ---- macro commands (macro_commands.cpp)

const imad_macro_row *imad_macro_table();
const imad_macro_row *imad_find_macro(int32_t code);
int32_t imad_parse_macro_text(pimgc context, const char *text);
void imad_append_command(pimgc context, imad_command **chain, imad_command *command);
void imad_queue_command_list(pimgc context, imad_command *chain);
int32_t imad_run_next_command(pimgc context, imad_command_list *list);
void imad_free_command_chain(pimgc context, imad_command *chain);
void imad_drop_command_list(pimgc context, imad_command_list **queue);
void imad_free_command_lists(pimgc context, imad_command_list **queue);
void imad_push_menu(pimgc context);
void imad_pop_menu(pimgc context);

// ---- parameters and the menu stack list (menu_parameters.cpp)

int32_t imsc_has_menu_stack(pimgc context);
void imsc_push_exec_context(pimgc context, void *value);
void *imsc_pop_exec_context(pimgc context);
void *imsc_top_exec_context(pimgc context);
void imsc_clear_menu_stack(pimgc context);
void imsc_unwind_menu_stack(pimgc context);
void imsc_free_menu_history(pimgc context);
int32_t imsc_menu_flag19(pimgc context);
void imsc_set_menu_flag19(pimgc context, int32_t on);
impr *imsc_find_param_record(pimgc context, const char *name);
void imsc_find_menu_param(pimgc context, const char *name, const char **value, int32_t *length);
// Substitutes "&XY" references. With `quote` 1 each value goes in as one shell word and the
// result is 0 when it would not fit the buffer (the text is then not to be run); with 2 the
// values of parameters that are not echoed show as asterisks. Else the buffer.
char *imlc_substitute_params(pimgc context, const char *text, char *buffer, size_t size, int32_t quote = 0);
int32_t imlc_name_in_list(pimgc context, const char *name, const char *list);
int32_t imlc_check_param(pimgc context, impr *parameter);
int32_t imsl_capture_logon(pimgc context, int32_t *done);
int32_t imsm_assign_argument(pimgc context, const char *text, int32_t length);
int32_t imsm_ask_argument(pimgc context, const char *text, int32_t length);
int32_t imsm_exit_argument(pimgc context, const char *text, int32_t length);
int32_t imsm_oscmd_argument(pimgc context, const char *text, int32_t length);
int32_t imsm_newuser_argument(pimgc context, const char *text, int32_t length);
int32_t imsm_newapl_argument(pimgc context, const char *text, int32_t length);
// The dispatch routines of ASK, MENUPARM and APLPARM: the dialog's field list made from the
// parameters to ask, the menu's parameter string or every user parameter, then the dialog
// (headless: accepted with the values as they stand, each checked).
int32_t imlc_ask_queued_params(pimgc context);
int32_t imlc_ask_menu_params(pimgc context);
int32_t imlc_ask_application_params(pimgc context);
// The parameter dialog (param_dialog.cpp) over the field list imgc_lpa: 0 when it opened
// (modal: and was answered), 1 without a toolkit or when it could not be made.
int32_t imlc_build_param_dialog(pimgc context, int32_t modal);
int32_t imlc_check_dialog_field(pimgc context, ui_view *field, int32_t required, int32_t full_length);
void imlc_cancel_param_dialog(pimgc context);
int32_t imlc_accept_param_dialog(pimgc context);
struct ui_event;
int imma_param_ok_button(ut_context *toolkit, ui_event *event, void *context);
int imma_param_cancel_button(ut_context *toolkit, ui_event *event, void *context);
int imma_param_field_event(ut_context *toolkit, ui_event *event, void *context);
// The dialog laid out again for its window's new size (event 4120): the buttons keep their
// places from the lower right.
int imma_param_dialog_layout(ut_context *toolkit, ui_event *event, void *context);
// The value a parameter's dialog field shows: asterisks for a value that is not echoed.
std::string imlc_param_display(pimgc context, impr *parameter);

// ---- the command loop (command_loop.cpp)

using imsm_routine = int32_t (*)(pimgc);
struct imsm_function {
    int32_t code;
    imsm_routine routine;
};
const imsm_function *imsm_find_function(pimgc context, int32_t state, int32_t code);
int32_t imsm_call_function(pimgc context, const imsm_function *function);
// Drains the command queue: 1 when every command ran, 0 when one was refused or failed.
int32_t imlc_run_command(pimgc context);
struct ui_event;
// A function code from a key in a menu window: 1000 Enter, 1002 Exit and 1004 Help become the
// menu's 36, 24 and 30, other engine codes are ignored; 1 when a routine ran and did its work.
int32_t imte_run_window_code(pimgc context, int32_t code, ui_event *event);
// A key of a menu window looked up in a key-binding group (4 the menu's windows): the bound
// function code, or 0 (used: the key was taken, as the start of a sequence or by the key
// list it opened).
int32_t imma_dialog_key_event(pimgc context, const ui_event *event, int32_t *code, int32_t group, int32_t *used);
// The help of the n-th entry of a menu in its help window, run modally (without a toolkit on
// the message line): 0 with message 215 (no help) or 220 (no such entry).
int32_t imlc_show_entry_help(pimgc context, imcm *menu, int32_t n);
// SHOWBGM: the background-menu window (privilege 0x4, or a queued command), run modally.
int32_t imlc_show_background_menu(pimgc context);
void imzlts_background_menu_window(pimgc context);
// The window's lines: "  n. label" and the key bound to BGMn, for at most ten entries.
std::vector<std::pair<std::string, std::string>> imzlts_background_menu_lines(pimgc context);
int imma_background_window_event(ut_context *toolkit, ui_event *event, void *context);
int imma_background_ok_button(ut_context *toolkit, ui_event *event, void *context);
int imma_help_window_event(ut_context *toolkit, ui_event *event, void *context);
// The help window's text area: Return, Escape, Exit and Accept end the help; the menu's own
// codes run, those that change the menu after the help is closed.
int imma_help_text_event(ut_context *toolkit, ui_event *event, void *context);
int imma_help_ok_button(ut_context *toolkit, ui_event *event, void *context);
// Shared by the menu windows: closing the help (or background-menu) window, a one-line label.
void imma_close_help_window(pimgc context);
ui_view *imma_window_label(ut_context *toolkit, ui_view *content, const std::string &text, int16_t x, int16_t y,
                           int16_t width, int16_t height);
// The bar menu of the application-menu key without a menu bar (bar_menu.cpp): its owner
// callbacks and its run from the menu the stack started from; 1 when an entry was chosen.
struct itlm_bar_item;
int32_t imlc_bar_menu_items(void *context, itlm_bar_item *items, int32_t level);
int32_t imlc_bar_menu_choice(void *context, int32_t n);
int32_t imzlts_bar_menu_key(void *context, const ui_event *event);
int32_t imlc_run_bar_menu(pimgc context);
// Runs the command loop while commands are queued and the loop is not to be left.
int32_t imsm_run_menu_loop(pimgc context);
// Starts the application list screen (state 2, depth 0).
int32_t imsl_start_session(pimgc context);
int32_t imma_execute_entry(pimgc context, imce *entry);
// An entry's macro text parsed and run through the command loop: 1 when every command ran;
// 0 with the queue emptied.
int32_t imlc_run_menu_with_params(pimgc context, const char *text, imce *entry);
int32_t imma_accept(pimgc context);
void imad_dispatch_code(pimgc context, int32_t code);
int32_t imad_enter_menu(pimgc context, imme *menu);
int32_t imad_back_to_application_list(pimgc context);
int32_t imzlts_logon_loop(pimgc context, int32_t (*logon)(void *data, const char *user, const char *password),
                          void *data);

// ---- start, load and form events (menu_start.cpp)

int32_t imad_start_menu_runtime(pifgc form, imad_message_callback message, imad_state_callback state, char *login,
                                const char *module);
int32_t imad_stop_menu_runtime(pimgc context);
// Style 1 pull-down, 2 full-screen, 3 bar (any other value pull-down).
int32_t imad_load_menu_module(pimgc context, const char *module, const char *start, const char *role, int32_t style,
                              int32_t keep_stack);
int32_t imad_clear_menu_flag22(pimgc context);
int32_t imad_form_event(pimgc context, pifgc form, int32_t code);
int32_t imad_run_pending_menus(pimgc context);
int32_t imad_rebind_sessions(pimgc context, pifgc form);
int32_t imad_load_menu_module2(pimgc context, const char *module, const char *start, const char *role, int32_t style,
                               int32_t keep_stack);
void imad_menu_help_key(pimgc context);
int32_t imad_menu_state_flags(pimgc context, int32_t *has_parameters, int32_t *entries, int32_t *full_screen,
                              int32_t *at_base, int32_t *host_commands);
// The key list of the menu's windows (binding group 4): 0, or the key list window's failure.
struct icrg_group;
void imad_filter_key_list(void *context, icrg_group *group);
int32_t imad_show_keys(pimgc context);
// What the menu built-ins call: macro commands run now or queued, messages, entry states.
const ibm_menu_runtime *imad_builtin_services();

// ---- display (menu_display.cpp)

int32_t imad_build_application_display(pimgc context);
int32_t imad_build_menus(pimgc context);
int32_t imad_make_item(pimgc context, imen *node, int32_t position, const char *label, int32_t group_start,
                       int32_t skip_role_check);
int32_t imad_role_allows(pimgc context, imen *node);
int32_t imad_show_menu(pimgc context, imme *menu, int32_t set_title);
int32_t imad_set_menu_bar(pimgc context, imme *menu);
void imad_free_display(pimgc context);
// The seam for the form's window: the menu bar of the running menu module goes on the window
// (null: the application's bar) of the toolkit context; 0, or the toolkit's result.
int32_t imad_attach_menu_bar(pimgc context, ut_context *toolkit, ui_window *window);
ui_window *imad_main_window(pimgc context);
// Asks for the destruction of one of the menu's own windows, its events and those of the
// views given no longer reaching the context.
void imad_drop_window(pimgc context, ui_window *window, ui_view *const *views, size_t count);
void imad_show_window(pimgc context, ui_window *window);
void imad_hide_window(pimgc context, ui_window *window);
// A window's title: the text with a blank before and after it.
void imad_set_title_text(pimgc context, hicgc services, ui_window *window, const char *text);
void imad_set_title_text2(pimgc context, hicgc services, ui_window *window, const char *text);
// The main window's title: the text, or the current menu's title when none is given.
void imad_set_main_title(pimgc context, hicgc services, const char *text);
void imad_set_window_title(pimgc context);
void imad_sync_display(pimgc context);
int32_t imad_quit_event_loop(pimgc context);
int32_t imad_build_menus2(pimgc context);
int32_t imad_install_menu_bar(pimgc context, imme *menu);
int32_t imad_new_display_record(pimgc context, imme *menu);
int32_t imad_has_enabled_item(pimgc context, imme_display *display);
int32_t imad_set_menu_item(pimgc context, int32_t number, ui_menu_item_record *item);
void imad_free_item_tree(pimgc context, imme_display *display);
void *imad_close_menus(pimgc context);
void *imad_close_menus2(pimgc context);
imme *imad_enter_menu_by_name(pimgc context, const char *name);
// Entries by name and their states (menu_entries.cpp): 1 found or done, 0 not.
int32_t imzlts_find_entry_node(pimgc context, const char *menu, const char *entry, imen **node, imme **element);
int32_t imzlts_find_menu_entry(pimgc context, const char *menu, const char *entry);
int32_t imzlts_menu_entry_at(pimgc context, int32_t position, imen **node, imme **element);
int32_t imzlts_entry_enabled(pimgc context, imen *node);
int32_t imzlts_entry_visible(pimgc context, imen *node);
int32_t imzlts_entry_check_state(pimgc context, imen *node);
const char *imzlts_entry_label(pimgc context, imen *node);
int32_t imzlts_set_entry_enabled(pimgc context, imen *node, int32_t value);
int32_t imzlts_set_entry_visible(pimgc context, imen *node, int32_t value);
int32_t imzlts_set_entry_checked(pimgc context, imen *node, int32_t value);
int32_t imzlts_set_entry_label(pimgc context, imen *node, const char *text, int32_t length);
const char *imzlts_entry_radio_value(pimgc context, imen *node, const char *menu);
int32_t imzlts_menu_entry_off(pimgc context, const char *menu, const char *entry);
int32_t imzlts_menu_entry_on(pimgc context, const char *menu, const char *entry);
int32_t imzlts_set_entry_enabled_by_name(pimgc context, const char *menu, const char *entry, int32_t value);
int32_t imzlts_entry_enabled_by_name(pimgc context, const char *menu, const char *entry);
int32_t imzlts_entry_checked_by_name(pimgc context, const char *menu, const char *entry);
int32_t imzlts_set_entry_checked_by_name(pimgc context, const char *menu, const char *entry, int32_t value);
int32_t imzlts_entry_flags_at(pimgc context, int32_t n);
int32_t imzlts_context_flag22(pimgc context);
int32_t imzlts_always_true();
// Menu views and shared modules (shared_menus.cpp). A view that is unlinked is not freed:
// the caller deletes it.
imad_menu_view *imad_new_menu_view(pimgc context, imad_shared_module *shared);
int32_t imad_unlink_menu_view(pimgc context, imad_menu_view *view);
void imad_free_menu_views(pimgc context);
imad_menu_view *imad_find_menu_view(pimgc context, imin *module);
imad_shared_module *imad_new_shared_module(pimgc context, imin *module);
void imad_free_shared_module(pimgc context, imad_shared_module *shared);
void imad_free_shared_modules(pimgc context);
imad_shared_module *imad_find_shared_module(pimgc context, imin *module);
imad_shared_module *imad_find_shared_by_name(pimgc context, const char *name);
// Lets go of a module instance that is no longer the context's: its view is unlinked, and
// its menus are freed unless another instance still shows them.
void imad_release_instance(pimgc context, imin *module);
// Item-state overrides of a view.
imsm_override *imsm_add_override(pimgc context, imad_menu_view *view, uint16_t id, imsm_override *hint);
imsm_override *imsm_get_override(pimgc context, imad_menu_view *view, uint16_t id);
void imsm_remove_override(pimgc context, imad_menu_view *view, imsm_override *record);
void imsm_free_overrides(pimgc context, imsm_override **list);
void imsm_apply_override(pimgc context, imsm_override *record, int32_t apply);
void imsm_apply_override_diff(pimgc context, imsm_override *old_record, imsm_override *new_record);
void imsm_switch_overrides(pimgc context, imsm_override *old_list, imsm_override *new_list);
// Frees the item records and display data of an instance's menus.
void imad_free_module_display(pimgc context, imin *module);
// Full-screen records.
void *imtofs_get_pointer(pimgc context, imfs *record, int32_t code);
void imtofs_set_pointer(pimgc context, imfs *record, int32_t code, void *value);
int32_t imtofs_get_int(pimgc context, imfs *record, int32_t code);
void imtofs_set_int(pimgc context, imfs *record, int32_t code, int32_t value);
int32_t imtofs_free_label(pimgc context, imfs_entry *entries, int32_t index);
void imtofs_mark(pimgc context, imfs_entry *entry, int32_t on);
// Ticks or clears a check entry; a radio entry becomes the chosen one of its group.
void imtofs_toggle(pimgc context, imfs *record, int32_t index);
int32_t imtofs_entry_state(pimgc context, imfs_entry *entry);
int32_t imtofs_entry_visible(imfs_entry *entry);
int32_t imtofs_item_value(hicgc services, imfs *record, int32_t n);
int32_t imtofs_new_record(pimgc context, imfs **out);
imfs *imtofs_build_record(pimgc context, imme *menu);
void imtofs_free_record(pimgc context, imfs *record);
imfs_entry *imtofs_make_entry(pimgc context, const char *text, int32_t command, int32_t enabled, int32_t index,
                              int32_t item, imfs_entry *entries, int32_t kind, int32_t plain, int32_t group_start,
                              int32_t count);
int32_t imtofs_entry_size();
int32_t imtofs_record_size();
void imtofs_set_hidden(pimgc context, imfs_entry *entry, int32_t show, imfs *record);
void imtofs_set_enabled(pimgc context, imfs_entry *entry, int32_t on, imfs *record);
int32_t imtofs_item_count(imfs *record);
// The label of the n-th visible entry (1-based), a copy to free with delete[]; null outside.
char *imtofs_item_text(hicgc services, imfs *record, int32_t n, int32_t kind, int32_t *flag);
int32_t imtofs_current_number(pimgc context, imfs *record);
// Moves the current entry one up (code 6) or down (7), wrapping over the enabled ones.
void imtofs_move(pimgc context, imfs *record, int32_t code);
// Takes a typed choice: a number, a menu name, or "menu-number".
int32_t imtofs_accept_text(pimgc context, imfs *record, const char *text);
// The full-screen window of a menu's record in the menu runtime's own window (on the toolkit
// the menu was attached to): its subtitle, numbered entries, bottom text, prompt and choice
// field; Return in the field takes the choice. 0, or 1 when there is no record.
int32_t imtofs_build_window(pimgc context, imfs *record, const char *title, const char *subtitle, const char *bottom);
void imtofs_destroy_window(pimgc context);
// The form window's menu window: the application's main window where the platform puts menus
// in it (kind 1), else the menu runtime's own window, whose flag 0x800000 is then set and the
// form window's first view recorded. The place becomes the one the next full-screen menu uses.
void imtofs_set_menu_window_title(ifgc *form, const iwwn *window);
// The six full-screen views laid out in the form window's menu window destroyed and
// forgotten, unless that window is the menu runtime's own.
void imtofs_destroy_views(ifgc *form, const iwwn *window);
// The full-screen window's title, subtitle and bottom text written again (a missing text
// clears its label); only the menu runtime's own window has them.
void imtofs_set_titles(pimgc context, const char *title, const char *subtitle, const char *bottom);
// The events of the menu's own window: its close request is EXIT, a menu command is
// dispatched, keys go through the menu's key bindings (Return takes the choice).
int imma_window_event(ut_context *toolkit, ui_event *event, void *context);
// A window's key event the menu's window took (taken nonzero) is marked so, and the window
// system does not hear it as a key of its own; gives taken back.
int imma_window_key_taken(ui_event *event, int taken);
// The choice field's text taken as the choice (trailing blanks dropped).
int32_t imtofs_accept_choice(pimgc context, imfs *record, struct ui_view *choice, struct ui_view *list);
// The full-screen lines: title, numbered entries and the prompt, as the window shows them.
std::vector<std::string> imtofs_lines(pimgc context, imfs *record, const char *title);

// ---- the language environment's work on the menu module
struct ipgc;
struct ca_context;
struct dep_attached;
// The module's program units and every code entry of its command menus decoded into the
// menu's code namespace (the session is bound to the menu for it when it is not): 0, or 1.
int32_t imzlts_decode_menu_code(ipgc *language, pimgc menu);
int32_t imsl_decode_menu_entries(ipgc *language, pimgc menu);
// The code entries of one command menu: 0, or the first failure.
int32_t imsm_decode_entries(ipgc *language, imcm *menu);
// A built-in package as the language environment's views list it.
constexpr int32_t IMZLTS_PACKAGE_ROWS = 41;
struct imzlts_package {
    int32_t flags;  // 63 while debugging, else 31
    const char *name;
    int32_t name_length;
    int32_t part;  // 4 specification, 8 body
    const void *image;
    int32_t flag;  // 1 for the runtime's own packages
    int32_t one;
};
// The packages in order (DEBUG only while debugging): 0, or 1 when the array is too small.
int32_t imzlts_list_builtin_packages(ipgc *language, imzlts_package *out, int32_t capacity, int32_t debugging);
// An attached library's name (the language environment's text), null for none.
const char *imzlts_library_descriptor(ipgc *language, dep_attached *library);
// The session's interpreter keeps quiet (nonzero) or speaks.
void imzlts_set_session_value(ipgc *language, void *settings, int32_t value);
// An execution record of the language integration, zero-filled, on the current session.
struct imzlts_exec_record {
    void *session;
    void *execution;
    uintptr_t words[4];
};
imzlts_exec_record *imzlts_new_exec_record(ipgc *language);
void imzlts_free_exec_record(ipgc *language, imzlts_exec_record *record);
// The memory the language engine is handed: by common area (zero-filled allocations) and by
// session.
void *imzlts_heap_alloc(ca_context *area, size_t size);
void imzlts_heap_free(ca_context *area, void *block);
void *imzlts_heap_realloc(ca_context *area, void *block, size_t size);
void *imzlts_engine_alloc(void *session_context, size_t size);
void *imzlts_engine_realloc(void *session_context, void *block, size_t size);
void imzlts_engine_free(void *session_context, void *block);
