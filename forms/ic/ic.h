// The forms runtime's common services: the common-services context that every lower layer
// shares (language handle, message file, pools, connect strings, flags), message files,
// fixed-size cell pools and the multi-byte aware text services.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "langsupport.h"

struct ca_context;
struct ifgc;
struct ic_msgfile;
struct ic_cellpool;
struct ut_context;
struct sif_image;
struct sql_host_callbacks;
struct sql_context;

// Status results of the common services.
using icstat = int32_t;
enum : icstat { IC_OK = 0, IC_FAIL = 1, IC_NO_MEMORY = 7, IC_NO_MESSAGE_FILE = 9 };

// Flags of icgc_flg that this layer defines or that callers test.
enum : uint32_t {
    ICGC_ADOPTED = 0x1,  // the connection came from the precompiled SQL runtime: never logged off here
    ICGC_CONNECTED = 0x2,
    ICGC_ADOPTION_REFUSED = 0x10,
    ICGC_CONVERT_CHARSET = 0x40,
    ICGC_UNCONNECTED_OK = 0x100,
    ICGC_ODBC = 0x00800000,
    ICGC_DECIMAL_PREFIX = 0x8,
    ICGC_MODAL_UP = 0x20,
    ICGC_MAP_FILES = 0x80,
    ICGC_BUILT = 0x800,
    ICGC_CHARSET_DIFFERS = 0x1000,
    ICGC_WINDOW_MAXIMIZE = 0x2000,
    ICGC_PLAIN_LOGON = 0x4000,  // the engine logs on and off without triggers
    ICGC_APPSLIBS = 0x8000,
    ICGC_WINDOW_MINIMIZE = 0x10000,
    ICGC_MODAL_LOOP = 0x20000,
    ICGC_CUSTOM_EVENT = 0x80000,  // a custom control's event is being handled
    ICGC_TIMED_STATISTICS = 0x400000,
};

// One node of the block pool: nine slots of (buffer, state, size) and the next node.
struct icgc_pool_node {
    struct slot {
        void *buffer;
        uint8_t state;  // bit 0 holds a buffer, bit 1 taken
        size_t size;
    } slots[9];
    icgc_pool_node *next;
};

// A growable array of texts (bound texts of the cursor layer).
struct icgc_text_entry {
    char *buffer;
    size_t size;
    size_t used;
};
struct icgc_text_array {
    icgc_text_entry *entries;
    size_t capacity;
    size_t count;
    int32_t spare;
    int32_t position;
};

// The large scratch buffer.
struct iclb {
    void *buffer;
    size_t size;
    uint32_t iclb_flg;  // bit 0 taken
};

// The console line that the headless runtime user interface keeps: what the engine last put
// on the message line and the hint line, and how often it rang the bell.
struct icgc_console {
    char message[256];
    char hint[256];
    uint32_t bells;
    uint32_t shown;
    // Set while the message was given before any status line existed (a form's load), so the
    // first status line shows it.
    uint32_t waiting;
};

// A database cursor the engine keeps: its handle (0 not open, -1 the last open failed), the
// connection generation it was opened under and the identity of that connection.
struct iccd_cursor {
    int32_t handle;
    int32_t generation;
    int32_t identity;
    int16_t identity_part;
};
struct upi_logon_area;

// The platforms a form runs on, as the context's platform kind gives them: 5 and 6 are the
// character-mode terminal and the block-mode one.
enum : int32_t {
    ICPL_MOTIF = 1,
    ICPL_MAC = 2,
    ICPL_WINDOWS = 3,
    ICPL_PM = 4,
    ICPL_CHARACTER = 5,
    ICPL_BLOCK = 6,
    ICPL_X = 7,
    ICPL_OPEN_LOOK = 8,
};

struct icgc {
    uint8_t type_code;                 // 1
    void *environment;                 // the caller's environment record
    void *notification;                // none at creation
    void *slot_a;
    ic_cellpool *node_pool;            // 24-byte cells
    void *slot_b;
    ut_context *application;           // toolkit application of the user interface
    int32_t platform_kind;             // an ICPL_* kind; 0 until the interface starts
    icgc_console console;
    ic_msgfile *message_file;          // facility "FMC"
    char *user_name;
    char *password;
    char *connect_string;
    uint32_t icgc_flg;
    ca_context *common_area;
    int32_t last_failure;              // a message number left for the caller to report
    int32_t error_number;              // the conversion error number of the last failed read
    int32_t connection_generation;
    int32_t last_group_id;
    ifgc *engine;                      // the engine context that owns this context
    icgc_pool_node *block_pool;
    void *engine_link;                 // the second word of the run entry
    char *scratch;                     // 32767 bytes
    char cursor_style[16];
    iclb *large_buffer;
    int32_t chart_option;
    char *resource_path;
    char *reserved_names[3];           // texts of FMC messages 900, 902, 904
    void *class_handle;                // the "ibutton" view class
    void *user_exit_library;
    void *user_exit_locate;
    void *user_exit_execute;
    ls_env *language_area;             // the language environment the handle is built in
    ls_handle language;                // the language handle in force
    int32_t form_charset;
    int32_t runtime_charset;
    char *app_date_mask;
    struct ictd_mask_cache *date_masks;  // compiled date masks recently used
    char *app_numeric_chars;
    char *format_masks[18];
    sif_image *current_image;          // the most recently loaded module image still open
    int16_t cell_width, widest_width, cell_height;
    int16_t display_metrics[2];
    uint32_t colours[2];
    int32_t display_flags;
    sql_context *sql_registration;     // the precompiled SQL runtime's context of this session
    void *main_window;
    void *main_window_root;  // the form root window (iwwn) the main window serves, or none
    void *fonts[5];
    void *database_kind;
    upi_logon_area *connection;        // the connection handle
    int32_t connection_identity;
    int16_t connection_identity_part;
    iccd_cursor shared_cursor;
    iccd_cursor kept_cursors[5];
    int32_t counters[2];
    int32_t slot69, slot47;
    void *slot74, *slot76, *slot84;
    void *console_record;              // the console (status-line) record in force
    uint32_t server_version;           // packed, of the session
    uint8_t session_record[8];         // the first 8 bytes of the call interface's session record
    struct icv_error_record *db_error; // the last database error's text and number
    // What the user-interface start made (icvbaf.h): its record of started parts, the open
    // resource file, the terminal name and the runtime graphics context.
    uint32_t ui_started;
    void *resource_file;
    char *terminal_name;
    struct icvbaf_graphics *graphics;
    // The runtime user interface's key maps of the eight binding groups (it/it.h).
    struct ittb_keymaps *keymaps;
    struct itcnh *shared_console;  // the main window's console, shared by its levels
    struct ittb_attrs *attributes;  // the logical attribute tables and the named list (it/it.h)
    void *toolbar_class;            // the registered "MerrowToolbarClass" (it/it.h)
    void *list_class;               // the registered list view class "mtlist" (it/it.h)
    int32_t right_to_left;          // right-to-left support: lists and dialogs may be mirrored
    void *modal_window;             // the window the runtime runs modally, while it runs
};
using icgch = icgc;
using hicgc = icgc *;

// Holds flags of the context set while a modal run is up (the form's window events then wait
// instead of ending its run) and puts them back as they were when the run ends.
struct icgc_modal_scope {
    icgc_modal_scope(hicgc context, uint32_t bits) : c(context), bits(bits), kept(context->icgc_flg & bits)
    {
        c->icgc_flg |= bits;
    }
    ~icgc_modal_scope() { c->icgc_flg = (c->icgc_flg & ~bits) | kept; }
    icgc_modal_scope(const icgc_modal_scope &) = delete;
    icgc_modal_scope &operator=(const icgc_modal_scope &) = delete;
    hicgc c;
    uint32_t bits, kept;
};

// ---- the common-services context

icstat icgc_create(void *environment, hicgc *out, int32_t mode);
void icgc_destroy(hicgc context);

int32_t icgc_test_flags(hicgc context, uint32_t mask);
void icgc_set_flags(hicgc context, uint32_t mask);
void icgc_clear_flags(hicgc context, uint32_t mask);
void icgc_assign_flags(hicgc context, uint32_t mask, int32_t on);

void *icgc_alloc(hicgc context, size_t size);
void icgc_free(hicgc context, void *block);
void *icgc_realloc_or_alloc(hicgc context, void *block, size_t size);
void *icgc_pool_alloc(hicgc context, size_t size);
void icgc_pool_release(hicgc context, void *buffer);
icgc_text_entry *icgc_array_append(hicgc context, icgc_text_array *array, size_t size);
void icgc_free_text_array(hicgc context, icgc_text_array *array, int32_t all);
void *icgc_large_buffer_take(hicgc context, size_t size);
void icgc_large_buffer_free(hicgc context);

const char *icgc_message_text(hicgc context, uint32_t number, char *buffer, size_t size, size_t *length);
// Shows a window and runs it (modally when asked) in the runtime's window system, the window
// the context's modal window meanwhile; 1 when the toolkit fails, else 0.
int32_t icgc_show_window(hicgc context, struct ui_window *window, int32_t modal);
icstat icgc_set_connect_strings(hicgc context, const char *user, const char *password);
int32_t icgc_sql_register(hicgc context, ifgc *engine, const sql_host_callbacks *callbacks);
void icgc_sql_unregister(hicgc context);

// The kind numbers of the fields those readers and writers reach; slots the runtime keeps
// without reading them are named by their number.
enum : int32_t {
    ICGC_KIND_NOTIFICATION = 1,            // the notification callback (object, read only)
    ICGC_KIND_MAIN_WINDOW = 2,             // the main window
    ICGC_KIND_CONSOLE = 3,                 // the console record in force (object)
    ICGC_KIND_CELL_WIDTH = 4,              // character cell width
    ICGC_KIND_CELL_HEIGHT = 5,             // character cell height
    ICGC_KIND_SLOT_A = 6,                  // object slot A
    ICGC_KIND_LANGUAGE = 7,                // the language handle
    ICGC_KIND_MESSAGE_FILE = 8,            // the engine's message file (object, read only)
    ICGC_KIND_PLATFORM_KIND = 11,          // the platform kind
    ICGC_KIND_GRAPHICAL = 12,              // 1 when the platform is graphical
    ICGC_KIND_NODE_POOL = 13,              // the pool of 24-byte cells (object)
    ICGC_KIND_APPLICATION = 14,            // the toolkit application
    ICGC_KIND_SLOT_B = 15,                 // slot B
    ICGC_KIND_USER_NAME = 16,              // the user name
    ICGC_KIND_PASSWORD = 17,               // the password (read only)
    ICGC_KIND_CONNECTION_GENERATION = 18,  // the connection generation
    ICGC_KIND_COLOUR_1 = 19,               // the first of the two colours (read only)
    ICGC_KIND_COLOUR_2 = 20,               // the second of the two colours (read only)
    ICGC_KIND_DISPLAY_METRIC_1 = 21,       // the first display measure
    ICGC_KIND_DISPLAY_METRIC_2 = 22,       // the second display measure
    ICGC_KIND_RESOURCE_PATH = 30,          // the resource file
    ICGC_KIND_ALWAYS_32 = 42,              // always 32 (read only)
    ICGC_KIND_COMMON_AREA = 46,            // the common-area context (read only)
    ICGC_KIND_SLOT_47 = 47,
    ICGC_KIND_LAST_GROUP_ID = 48,          // the last record-group id
    ICGC_KIND_LAST_FAILURE = 49,           // the last failure code
    ICGC_KIND_TYPE_CODE = 51,              // the context type code
    ICGC_KIND_ENVIRONMENT = 53,            // the environment record (read only)
    ICGC_KIND_ENGINE = 56,                 // the engine context
    ICGC_KIND_WIDEST_WIDTH = 60,           // the widest character
    ICGC_KIND_DEFAULT_FONT = 62,           // the default font
    ICGC_KIND_DATABASE_KIND = 63,          // the database kind record (read only)
    ICGC_KIND_FONT1 = 64,                  // the fonts after the default one, 64 to 67
    ICGC_KIND_FONT2 = 65,
    ICGC_KIND_FONT3 = 66,
    ICGC_KIND_FONT4 = 67,
    ICGC_KIND_SLOT_69 = 69,
    ICGC_KIND_COUNTER_1 = 71,              // the first of two counters
    ICGC_KIND_COUNTER_2 = 73,              // the second of two counters
    ICGC_KIND_SLOT_74 = 74,
    ICGC_KIND_SLOT_76 = 76,
    ICGC_KIND_SLOT_84 = 84,
    ICGC_KIND_DISPLAY_FLAGS = 85,          // the display flags
    ICGC_KIND_CHART_OPTION = 87,           // the chart option
    ICGC_KIND_CONNECT_STRING = 88,         // the connect string (read only)
    ICGC_KIND_SCRATCH = 89,                // the scratch buffer (read only)
};
// Fields by kind number: object slots, pointers and values (an unknown kind is a programming
// error).
void *icgc_get_object(hicgc context, int32_t kind);
void icgc_set_object(hicgc context, int32_t kind, void *value);
void *icgc_get_pointer(hicgc context, int32_t kind);
void icgc_set_pointer(hicgc context, int32_t kind, void *value);
intptr_t icgc_get_value(hicgc context, int32_t kind);
void icgc_set_value(hicgc context, int32_t kind, intptr_t value);

// Character counts in window units (16-bit products).
int16_t icgc_xchars_to_units(hicgc context, int32_t count);
int16_t icgc_ychars_to_units(hicgc context, int32_t count);
int16_t icgc_wchars_to_units(hicgc context, int32_t count);
int32_t icgc_bump_generation(hicgc context);
icstat icgc_set_client_charset(hicgc context, const char *setting, int32_t keep, int32_t mark);
int32_t iccd_config_flag(const char *name, int32_t fallback);

int32_t icgc_is_system_var_name(hicgc context, const char *name, size_t length);
int32_t icgc_system_var_index(hicgc context, const char *name, size_t length, int32_t *number);
const char *icgc_system_var_name(hicgc context, int32_t number);
int32_t icgc_system_var_count(hicgc context);
const char *icgc_system_var_sorted_name(hicgc context, int32_t row);
int32_t icgc_system_var_sorted_number(hicgc context, int32_t row);
int32_t icgc_system_var_settable(hicgc context, int32_t number);

// Reads a configuration variable into buffer (NUL-ended): its length, or a value <= 0 when
// it is not set or does not fit.
int ic_config_text(const char *name, char *buffer, size_t size);

// ---- message files

struct ic_msgfile {
    ls_msgfile *file;
    char *buffer;
    size_t size;
    int32_t open;
};
icstat ic_msgfile_open(hicgc context, const char *facility, size_t buffer_size, ic_msgfile **out);
icstat ic_msgfile_reopen(hicgc context, ic_msgfile *handle, const char *facility);
void ic_msgfile_close(hicgc context, ic_msgfile *handle);
const char *ic_msgfile_text(hicgc context, ic_msgfile *handle, uint32_t number, char *destination, size_t size,
                            size_t *length);
void ic_locate_message_file(const char *facility, char *destination, size_t size);
void ic_show_message(hicgc context, uint32_t number);

// ---- cell pools

using ic_cell_alloc = void *(*)(void *host, size_t size);
using ic_cell_free = void (*)(void *host, void *block);
struct ic_cellchunk {
    uint32_t available;
    ic_cellchunk *next;
};
struct ic_cellpool {
    void *free_head;
    ic_cellchunk *newest;
    hicgc host;
    uint32_t cell_size;
    uint32_t first_count;
    uint32_t later_count;
};
ic_cellpool *ic_cellpool_create(hicgc context, uint32_t cell_size, uint32_t first_count, uint32_t later_count);
void *ic_cellpool_take(hicgc context, ic_cellpool *pool, const void *initial);
void ic_cellpool_give(hicgc context, ic_cellpool *pool, void *cell);
void ic_cellpool_reset(hicgc context, ic_cellpool *pool);
void ic_cellpool_destroy(hicgc context, ic_cellpool *pool);
ic_cellchunk *ic_cellpool_chunk(ic_cellpool *pool, uint32_t count);

// ---- text services (lengths and positions in bytes unless named characters)

int32_t ics_check_chars(hicgc c, const char *text, size_t length, int32_t kind);
int32_t ics_has_alnum(hicgc c, const char *text, size_t length);
size_t ics_terminate_nls(hicgc c, char *buffer, size_t length);
uint32_t ics_mnemonic_char(hicgc c, const char *label, size_t length);
void ics_prepend(hicgc c, char *string, const char *text, size_t size);
size_t ics_trim_fold(hicgc c, char *destination, char *text, size_t length, uint32_t flags);
size_t ics_change_case(hicgc c, char *destination, char *text, int32_t direction);
size_t ics_handle_newlines(hicgc c, char *buffer, size_t count, int32_t mode);
size_t ics_delete_chars(hicgc c, char *text, size_t from, size_t to);
size_t ics_ltrim(hicgc c, char *text);
size_t ics_skip_blanks(hicgc c, const char *text, size_t length);
int32_t ics_is_blank(hicgc c, const char *text);
size_t ics_length_rtrim(hicgc c, const char *text, size_t length);
size_t ics_rtrim(hicgc c, char *text, size_t length);
int32_t ics_compare(hicgc c, const char *first, size_t first_length, const char *second, size_t second_length,
                    int32_t ignore_case);
int32_t ics_char_at_equals(hicgc c, const char *text, size_t position, char byte);
const char *ics_strchr(hicgc c, const char *text, size_t length, uint32_t character);
const char *ics_strstr(hicgc c, const char *text, const char *pattern);
long ics_find_from(hicgc c, const char *text, size_t length, size_t start, long end, const char *pattern,
                   size_t pattern_length);
const char *ics_char_start(hicgc c, const char *text, const char *position);
size_t ics_char_count(hicgc c, const char *text, long length);
const char *ics_strstr_unquoted(hicgc c, const char *text, const char *pattern);
long ics_atoi(hicgc c, const char *text);
void ics_set_string(hicgc c, char **field, const char *text, size_t limit, int32_t upper);
size_t ics_put_char(hicgc c, char *text, size_t position, uint32_t character, int32_t kind);
size_t ics_drop_last_char(hicgc c, char *text, size_t length);
size_t ics_name_length(hicgc c, const char *text, size_t count);
size_t ics_like_match(hicgc c, const char *text, size_t length, const char *pattern, size_t pattern_length);
void ics_copy_fold(hicgc c, char *destination, const char *source, size_t length, int32_t upper,
                   int32_t terminate);
void ics_copy_until_char(hicgc c, char *destination, const char *source, char delimiter);
size_t ics_append(hicgc c, char *string, size_t capacity, const char *text, size_t text_length);
void ics_fix_decimals(hicgc c, char *number, size_t maximum);
// The position after a leading comparison operator ("!=", "#", or one or two of "<", "=",
// ">") and, with skip_blanks, the blanks after it; the text's start when there is none.
const char *ic_parse_relop(hicgc c, const char *text, int32_t skip_blanks);
size_t ics_bounded_sprintf(hicgc c, char *destination, size_t size, const char *format, ...);
size_t ics_bounded_vsprintf(hicgc c, char *destination, size_t size, const char *format, va_list arguments);
size_t ics_language_name(hicgc c, char *destination, size_t size, const char *language, int32_t kind);
size_t ics_get_chars(hicgc c, uint32_t *codes, const char *text, size_t length, size_t skip, size_t count,
                     const ls_handle *language);
size_t ics_match_at(hicgc c, const uint32_t *codes, size_t count, const char *text, size_t length, size_t start,
                    int32_t wildcard);
size_t ics_skip_to_char(hicgc c, ls_scan *scanner, char byte, int32_t move);
size_t ics_valid_name_length(hicgc c, const char *text, size_t length, int32_t dot);
size_t ics_like_match_splice(hicgc c, const char *pattern, const char *text, char *destination);
size_t ics_common_prefix(hicgc c, char *string, const char *text);
int32_t ics_replace_token(hicgc c, char *text, size_t length, size_t size, const char *token, size_t token_length,
                          const char *replacement, size_t replacement_length, size_t *length_out);

// Text cursors of the step language and the built-in user exits: each reader takes a cursor
// into a NUL-terminated text and moves it past what it read and the blanks after it.
// The word at the cursor (ending at a blank, at the delimiter when not NUL, or at the end).
size_t ic_next_token(hicgc c, const char **cursor, char delimiter);
// The keyword at the cursor, case ignored (with whole_word the next character may not carry
// the name on); its length, or 0.
size_t ic_match_keyword(hicgc c, const char **cursor, const char *keyword, size_t length, int32_t whole_word);
int32_t ic_skip_char(hicgc c, const char **cursor, char character);
// A reference: any '&', one ':', a name (or a double-quoted name), optionally "." and a
// second name; its length from the start, or 0 with the cursor left where it was.
size_t ic_parse_ref(hicgc c, const char **cursor);
// A single-quoted literal (doubled quotes stand for one), or else a reference.
size_t ic_parse_value_ref(hicgc c, const char **cursor);
size_t ic_skip_reference(hicgc c, const char **cursor);
const char *ic_skip_white(hicgc c, const char *text);
