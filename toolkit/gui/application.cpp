// The per-process instance table, the library record, and the application record with its
// start-up, shut-down, attributes and allocator calls.
//
// States of an application (slot 0 of the context block):
//   absent --uiapst--> started (uses 1) --uiapst--> uses + 1 ... --uiapsh--> uses - 1
//   the last uiapsh frees it, and is refused (9) while the window system is started.
// The refusal is decided before anything is shut down, so that a refused shut-down leaves
// the application, its image layer included, exactly as it was.
#include "gui_internal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core.h"
#include "langsupport.h"
#include "ui_image.h"
#include "ut_memory.h"
#include "win_module.h"

namespace {

// The session's single-byte set becomes the code page of the system's narrow controls, so that
// they show its bytes as its characters (Arabic or Hebrew letters, not the Latin-1 ones of the
// same bytes). ASCII, Latin-1 and the multi-byte sets leave the bytes as they are.
void narrow_codes_of(ls_env *env, const ls_handle *handle)
{
    const int set = ls_charset_id(handle);
    // These cases take the table away, so that one set by an earlier application does not linger.
    if (set == 1 || set == 31 || !ls_is_single_byte(handle, env)) {
        win_set_narrow_codes(nullptr);
        return;
    }
    // Each byte is converted to UTF-8 and the code point is read from the result. Without a UTF-8
    // handle the loop does not run and the table stays all zero.
    const ls_handle *utf8 = ls_handle_of_charset(871, env);
    uint32_t codes[128] = {};
    // The counter is an int because an eight-bit one could not pass 0xFF and the loop would not
    // end.
    for (int b = 0x80; utf8 && b <= 0xFF; ++b) {
        const char byte = char(b);
        unsigned char out[8];
        const size_t n = ls_convert(reinterpret_cast<char *>(out), utf8, sizeof out, &byte, handle, 1, env);
        // Unpacks a two-byte sequence: D8 A7 gives 0x18 << 6 | 0x27, which is 0x627. The next
        // branch does the same for three bytes; a result of any other length leaves the entry 0.
        if (n == 2 && out[0] >= 0xC2 && out[0] <= 0xDF)
            codes[b - 0x80] = uint32_t(out[0] & 0x1F) << 6 | (out[1] & 0x3F);
        else if (n == 3 && (out[0] & 0xF0) == 0xE0)
            codes[b - 0x80] = uint32_t(out[0] & 0x0F) << 12 | uint32_t(out[1] & 0x3F) << 6 | (out[2] & 0x3F);
    }
    win_set_narrow_codes(codes);
}

// ---- Instance table ---------------------------------------------------------------------

constexpr int kInstanceSlots = 255;
// Six characters without a terminating zero, so it must be compared by length and not as a C
// string.
constexpr char kSignature[6] = {'Z', 'M', '2', 'W', 'I', 'N'};

// What the program's entry hands over for its process. It comes from calloc, so uses starts at 0;
// uiapst raises it and release_instance lowers it and frees the block with the last use.
struct instance_block {
    char signature[6];
    uint32_t instance;
    uint32_t previous;
    uint32_t show_command;
    int32_t uses;
};

// One table entry; a key of 0 marks it free.
struct instance_slot {
    uintptr_t key;
    instance_block *block;
};

// Static storage starts zeroed, so every slot is free before the first ssuiapst.
instance_slot g_instances[kInstanceSlots];

// The process id is the key, so a forked child, which inherits a copy of the table, does not take
// its parent's entry for its own.
uintptr_t process_key()
{
    return uintptr_t(getpid());
}

// Finds this process's block, and tidies up on the way: a slot with the right key but no block, or
// a block whose signature does not match, is emptied and the search goes on.
instance_block *find_instance()
{
    uintptr_t key = process_key();
    for (instance_slot &slot : g_instances) {
        if (slot.key != key)
            continue;
        if (slot.block && std::memcmp(slot.block->signature, kSignature, 6) == 0)
            return slot.block;
        slot.key = 0;
        slot.block = nullptr;
    }
    return nullptr;
}

// Drops one use and frees the block when that was the last. Null is accepted, so the result of
// find_instance can be passed straight in.
void release_instance(instance_block *block)
{
    // The test sees the count before the decrement: 2 becomes 1 and the block stays, 1 becomes 0
    // and it is freed.
    if (!block || block->uses-- != 1)
        return;
    for (instance_slot &slot : g_instances) {
        if (slot.block == block) {
            std::free(block);
            slot = instance_slot{};
        }
    }
}

// How toolbars show a disabled button, named by a text resource of the program's module.
int32_t toolbar_disable_style(uint32_t instance)
{
    const char *style = win_module_text(instance, "TEXT", "uiToolbarDisableStyle");
    if (style && std::strcmp(style, "uiTOOLBARDISABLESTYLE_PLAIN") == 0)
        return 0;
    if (style && std::strcmp(style, "uiTOOLBARDISABLESTYLE_BEEP") == 0)
        return 1;
    // A missing resource and an unknown name both end here.
    return 2;
}

// How the Window pull-down offers tiling (0 horizontal only, 1 vertical only, 2 both), named by
// a text resource of the program's module.
int16_t tile_style(uint32_t instance)
{
    const char *style = win_module_text(instance, "TEXT", "uiTileStyle");
    if (style && std::strcmp(style, "uiTILESTYLE_VERTONLY") == 0)
        return 1;
    if (style && std::strcmp(style, "uiTILESTYLE_BOTH") == 0)
        return 2;
    // A missing resource, or a name that is neither of the two above, means horizontal tiling
    // only.
    return 0;
}

// ---- Default allocator: the memory manager, with the context as user data ------------------

void *mm_alloc(void *user, size_t size)
{
    // The user word is the context that uiapst passes as alloc_user; the three functions share
    // that convention and must be installed together with it.
    return sutmmal(static_cast<ut_context *>(user), size);
}

void *mm_realloc(void *user, void *block, size_t size)
{
    return sutmmrl(static_cast<ut_context *>(user), block, size);
}

void mm_free(void *user, void *block)
{
    sutmmfr(static_cast<ut_context *>(user), block);
}

// Shared by all applications and not allocated, so free_application leaves the pointers to these
// two alone.
constexpr char kEmptyText[] = "";
constexpr char kBlankText[] = " ";

// Leaves the list empty as well as freed, so a second call finds nothing to do. That happens when
// filter_arguments fails during creation and free_application follows.
void free_arguments(ut_context *context, ui_application *app)
{
    for (int32_t i = 0; i < app->argc; ++i)
        gui::release(context, app->argv[i]);
    gui::release(context, app->argv);
    app->argv = nullptr;
    app->argc = 0;
}

// Copies the program's arguments except the toolkit's own options.
int filter_arguments(ut_context *context, ui_application *app, int32_t argc, char **argv)
{
    for (int32_t i = 0; i < argc; ++i) {
        // A null entry is kept as an empty argument, so the positions of those after it do not
        // shift.
        const char *arg = argv[i] ? argv[i] : "";
        if (std::strcmp(arg, "-uirules") == 0 || std::strcmp(arg, "-uinommext") == 0)
            continue;
        size_t length = std::strlen(arg);
        char *copy = static_cast<char *>(gui::allocate(context, length + 1));
        // The pointer array is replaced by one a single entry longer for every argument kept, so
        // argc and argv agree after each step. From "prog -uirules a" the list becomes "prog", "a"
        // with argc 2.
        auto **grown = static_cast<char **>(gui::allocate(context, sizeof(char *) * size_t(app->argc + 1)));
        // Either allocation may have failed; release ignores null, so both can be handed back
        // without telling which.
        if (!copy || !grown) {
            gui::release(context, copy);
            gui::release(context, grown);
            free_arguments(context, app);
            return 12;
        }
        std::memcpy(copy, arg, length + 1);
        // The first argument has no earlier array to copy from, and memcpy must not be given a
        // null source.
        if (app->argc)
            std::memcpy(grown, app->argv, sizeof(char *) * size_t(app->argc));
        gui::release(context, app->argv);
        app->argv = grown;
        app->argv[app->argc++] = copy;
    }
    return 0;
}

// Frees what creation made; used by a failed creation and by the last shut-down.
void free_application(ut_context *context, ui_application *app)
{
    if (app->queue)
        gui::queue_destroy(context, app->queue);
    gui::free_live_views(app);
    // Ends only because each shut-down takes an entry off the alias list.
    while (app->aliases)
        uifnmzh_Shutdown(context);
    uifmzShutdown(context);
    gui::free_fonts(context);
    gui::free_clipboard(context);
    gui::screen_surface_free(context);
    gui::uigrzFreeContext(context);
    gui::release(context, app->code_buffer);
    gui::release(context, app->wide_text);
    free_arguments(context, app);
    uizutStringFreeInternal(context, &app->name);
    uizutStringFreeInternal(context, &app->second_text);
    gui::uizlmzCloseMessages(app);
    gui::uizutCursorCacheEnd(app);
    uiiczTableDestroy(context);
    // The environment came from calloc, not from the memory manager, hence std::free. Its own
    // contents must be ended before the block goes.
    if (app->language) {
        ls_env_end(app->language);
        std::free(app->language);
    }
    while (app->raw_first) {
        // The link is read before the message that holds it is released.
        gui::raw_message *next = app->raw_first->next;
        gui::release(context, app->raw_first);
        app->raw_first = next;
    }
    gui::release(context, app);
    // Cleared last, since many of the calls above are given the context alone.
    context->slot[UT_SLOT_APPLICATION] = nullptr;
}

// Works in two phases. Everything that can fail is done first, with the texts imported into
// locals; the record's plain fields and texts are assigned afterwards. A failed uiaps therefore
// leaves the application unchanged. Name, arguments and character set are taken only while
// creating.
int apply_attributes(ut_context *context, ui_application *app, const ui_application_attrs *attrs,
                     bool creating)
{
    uint32_t mask = attrs ? attrs->mask : 0;
    ui_string name{}, second{};
    if (creating && (mask & 0x4) && uizutStringImport(context, &name, &attrs->name) != 0)
        return 12;
    if ((mask & 0x1000) && uizutStringImport(context, &second, &attrs->second_text) != 0) {
        // From here on each failure has to free the texts imported before it, as the application
        // does not own them yet.
        uizutStringFreeInternal(context, &name);
        return 12;
    }
    if (creating && (mask & 0x2) && filter_arguments(context, app, attrs->argc, attrs->argv) != 0) {
        uizutStringFreeInternal(context, &name);
        uizutStringFreeInternal(context, &second);
        return 12;
    }
    if (mask & 0x20) {
        // The user word and the three functions change together, because each function is called
        // with that word.
        app->alloc_user = attrs->alloc_user;
        app->alloc = attrs->alloc;
        app->realloc = attrs->realloc;
        app->free = attrs->free;
    }
    if (creating && (mask & 0x4))
        app->name = name;
    if (mask & 0x1000) {
        // The old text is freed only now that its replacement exists; ownership of the local then
        // passes to the application.
        uizutStringFreeInternal(context, &app->second_text);
        app->second_text = second;
    }
    if (mask & 0x1)
        app->client_data = attrs->client_data;
    if (creating && (mask & 0x40) && attrs->charset != 0)
        app->charset = attrs->charset;
    if (mask & 0x4000)
        app->window_word = attrs->window_word;
    if (mask & 0x2000)
        app->reading_order = attrs->reading_order;
    return 0;
}

}  // namespace

namespace gui {

// Blocks come zeroed, which the code here relies on: a new application record needs no field
// cleared by hand. Failure gives null.
void *allocate(ut_context *context, size_t size)
{
    void *block = sutmmal(context, size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

// Accepts null, so clean-up code can release what may not have been allocated.
void release(ut_context *context, void *block)
{
    if (block)
        sutmmfr(context, block);
}

}  // namespace gui

extern "C" {

// Puts a new block in the first free slot; answers 1 when the table is full or memory runs out. It
// does not look for an entry of the same process, so a second call takes another slot, and
// find_instance gives the one that comes first.
int ssuiapst(uint32_t instance, uint32_t previous, uint32_t show_command)
{
    for (instance_slot &slot : g_instances) {
        if (slot.key != 0)
            continue;
        auto *block = static_cast<instance_block *>(std::calloc(1, sizeof(instance_block)));
        if (!block)
            return 1;
        std::memcpy(block->signature, kSignature, 6);
        block->instance = instance;
        block->previous = previous;
        block->show_command = show_command;
        // The key is what makes the slot taken, so it is written after the block has been
        // obtained; a failed allocation leaves the slot free.
        slot.key = process_key();
        slot.block = block;
        return 0;
    }
    return 1;
}

// Nothing to undo here: the block goes with its last use, through release_instance.
void ssuiapcl(void) {}

// This and the two readers after it answer 0 when the process has no block, which a caller cannot
// tell from a stored 0.
uint32_t ssuiaphi(void)
{
    instance_block *block = find_instance();
    return block ? block->instance : 0;
}

uint32_t ssuiaphp(void)
{
    instance_block *block = find_instance();
    return block ? block->previous : 0;
}

uint32_t ssuiapcs(void)
{
    instance_block *block = find_instance();
    return block ? block->show_command : 0;
}

// Type 1 is the updating flag and type 2 the run-notify flag. Any other type gives 4117, the same
// answer as having no application.
int ssuiapgf_GetFlag(ut_context *context, int type, int *out)
{
    ui_application *app = gui::application(context);
    uint32_t bit = type == 1 ? uint32_t(gui::AP_UPDATING) : type == 2 ? uint32_t(gui::AP_RUN_NOTIFY) : 0u;
    if (!bit || !app)
        return 4117;
    // The output is optional; without it the call just tells whether the flag can be asked for.
    if (out)
        *out = (app->state & bit) ? 1 : 0;
    return 0;
}

int ssuiapsf_SetFlag(ut_context *context, int type, int on)
{
    ui_application *app = gui::application(context);
    uint32_t bit = type == 1 ? uint32_t(gui::AP_UPDATING) : type == 2 ? uint32_t(gui::AP_RUN_NOTIFY) : 0u;
    if (!bit || !app)
        return 4117;
    app->state = on ? (app->state | bit) : (app->state & ~bit);
    return 0;
}

// The modal windows form a stack with modal_depth entries, so at depth 3 the top one is modal[2];
// at depth 0 the answer is null.
ui_window *ssuiaptm_TopModal(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && app->modal_depth >= 1 ? app->modal[app->modal_depth - 1] : nullptr;
}

// Marks the session as ending; ssuiapas takes the mark away again.
void ssuiapds(ut_context *context)
{
    if (ui_application *app = gui::application(context))
        app->platform_flags |= gui::PF_END_SESSION;
}

// Gives no device context once the surface's print job is aborted, so a caller has to check for
// null before drawing.
win_dc *ssuiapdc_DC(ut_context *context)
{
    ui_application *app = gui::application(context);
    ui_surface *surface = app ? app->current_surface : nullptr;
    if (!surface || uiprzJobAborted(surface))
        return nullptr;
    return surface->dc;
}

// Timers are suspended only on the consumer family of the platform, whose timers run on while
// a program is in the background; elsewhere the platform's kind is the answer.
int ssuitmsu(ut_context *context)
{
    int kind = core_platform_kind();
    if (kind != CORE_PLATFORM_CONSUMER)
        return kind;
    uitmzSuspend(context);
    return 0;
}

// Follows the same platform test as ssuitmsu, so timers are resumed just where they could have
// been suspended.
int ssuitmre(ut_context *context)
{
    int kind = core_platform_kind();
    if (kind != CORE_PLATFORM_CONSUMER)
        return kind;
    uitmzResume(context);
    return 0;
}

// Copies the job settings that out->mask asks for and leaves the other fields of the output as
// they were.
int ssuiapgc(ut_context *context, ui_surface *printer, ui_job_settings *out)
{
    if (!context || !printer || !out || printer->kind != 2 || !printer->job_groups)
        return 1;
    // The second group counts as soon as its mask names anything, and then replaces the first
    // entirely; the two are not merged.
    const ui_job_settings &group = printer->job_groups[1].mask ? printer->job_groups[1] : printer->job_groups[0];
    if (out->mask & 0x2) {
        if (int status = uizutStringExport(context, &out->text, &group.text); status != 0)
            return status;
    }
    // Entry i is the mask bit of word[i], so a mask of 0x8 copies word[2]. Bit 0x2 is missing here
    // because it belongs to the text handled above.
    static constexpr uint32_t kWordBits[9] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400};
    for (int i = 0; i < 9; ++i)
        if (out->mask & kWordBits[i])
            out->word[i] = group.word[i];
    return 0;
}

// Withdraws the power-off, log-off and end-session marks together.
void ssuiapas(ut_context *context)
{
    if (ui_application *app = gui::application(context)) {
        app->state &= ~gui::AP_POWER_OFF;
        app->platform_flags &= ~(gui::PF_LOG_OFF | gui::PF_END_SESSION);
    }
}

// Starts the memory manager, finds the instance, creates the application and then starts the image
// layer. Each failure up to the creation undoes the steps before it in reverse order.
int uiapst(ut_context *context, const ui_application_attrs *attrs)
{
    if (!context)
        return 17;
    if (ui_application *app = gui::application(context)) {
        // A repeated start just counts; its attributes are not looked at.
        ++app->uses;
        return 0;
    }
    // Comes before the creation because the application record itself is allocated from the memory
    // manager.
    if (sutmmst(context) != 0)
        return 1;
    instance_block *block = find_instance();
    if (!block) {
        sutmmsh(context);
        return 1;
    }
    ++block->uses;
    int status = uiapzst(context, attrs, block->instance, block->previous, context, mm_alloc,
                         mm_realloc, mm_free);
    if (status != 0) {
        // If this was the block's first use, the release frees it, so a new attempt needs ssuiapst
        // again.
        release_instance(block);
        sutmmsh(context);
        return status;
    }
    ui_image_layer_start start{};
    return uiimlst(context, &start);
}

// Creates the application with the allocator and instance given by the caller. It leaves the
// instance's use count and the image layer to uiapst, and expects the memory manager to be
// running.
int uiapzst(ut_context *context, const ui_application_attrs *attrs, uint32_t instance,
            uint32_t previous, void *alloc_user, ui_alloc_fn alloc, ui_realloc_fn realloc,
            ui_free_fn free)
{
    if (!context)
        return 17;
    if (attrs && (attrs->mask & 0x40) && attrs->charset == 0)
        return 8;   // a character set must be named when the bit is given
    if (gui::uizdzLibraryStart() != 0)
        return 4099;
    auto *app = static_cast<ui_application *>(gui::allocate(context, sizeof(ui_application)));
    if (!app) {
        context->slot[UT_SLOT_APPLICATION] = nullptr;
        gui::uizdzLibraryEnd();
        return 12;
    }
    app->state = gui::AP_ACTIVE;
    // The slot is filled before the rest is built, since later steps are given only the context.
    context->slot[UT_SLOT_APPLICATION] = app;
    if (core_platform_kind() == CORE_PLATFORM_NT)
        app->platform_flags |= gui::PF_NT;
    // a user language that reads right to left (Arabic 1, Hebrew 13) switches the toolkit's
    // reading order, measurement and carets
    if (win_system_metric(WIN_METRIC_VERSION) >= 3 * 256 + 51) {
        int language = win_user_language();
        // Both values contain bit 0x1, which picks the right-to-left reading order below; the
        // other bit tells the two languages apart.
        app->rtl_flags = language == 1 ? 0x3 : language == 13 ? 0x5 : 0;
    }
    app->uses = 1;
    app->context = context;
    app->instance = instance;
    app->previous_instance = previous;
    app->empty_text = kEmptyText;
    app->blank_text = kBlankText;
    app->hooks_enabled = 1;

    // From here on each failure goes through this, so that what was built is freed and the library
    // start is paired with its end.
    auto fail = [&](int status) {
        free_application(context, app);
        gui::uizdzLibraryEnd();
        return status;
    };

    // Language: the one asked for, else the process's default setting.
    app->language = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    char setting[512];
    if (!app->language || ls_default_setting(setting, sizeof setting) != 0 ||
        ls_env_init(app->language, setting) != 0) {
        // Freed and nulled here so that free_application does not call ls_env_end on an
        // environment that was not initialised.
        std::free(app->language);
        app->language = nullptr;
        return fail(1);
    }
    ls_handle asked;
    const ls_handle *handle = ls_env_default_handle(app->language);
    if (attrs && (attrs->mask & 0x8000) && attrs->language.text) {
        // A negative length means the text ends at its zero.
        size_t length = attrs->language.length < 0 ? std::strlen(attrs->language.text)
                                                   : size_t(attrs->language.length);
        handle = ls_handle_from_text(attrs->language.text, length, &asked, app->language);
        if (!handle)
            return fail(1);
    }
    ls_language_name(handle, app->language_name, sizeof app->language_name, app->language);
    // Both start as the language's set. An explicit character set in the attributes later replaces
    // charset alone, so toolkit_charset keeps the language's.
    app->toolkit_charset = app->charset = ls_charset_id(handle);
    narrow_codes_of(app->language, handle);

    app->keyboard_type = win_system_metric(WIN_METRIC_KEYBOARD_TYPE);
    // A platform that reports 0 is treated as having keyboard type 4, and further down as having
    // 12 function keys.
    if (app->keyboard_type == 0)
        app->keyboard_type = 4;
    app->function_keys = win_system_metric(WIN_METRIC_FUNCTION_KEYS);
    if (app->function_keys == 0)
        app->function_keys = 12;
    // Defaults go in before apply_attributes, so that values the caller names win over them.
    app->window_word = 1;
    app->reading_order = (app->rtl_flags & 0x1) ? 2 : 1;
    // Both styles are resources of the program's module, so the instance must already be stored in
    // the record.
    app->toolbar_disable_style = toolbar_disable_style(app->instance);
    app->tile_style = tile_style(app->instance);

    gui::uizlmzOpenMessages(app);

    app->alloc_user = alloc_user;
    app->alloc = alloc;
    app->realloc = realloc;
    app->free = free;
    if (int status = apply_attributes(context, app, attrs, true); status != 0)
        return fail(status);
    if (!(attrs && (attrs->mask & 0x1000)))
        app->second_text = ui_string{nullptr, 0, 0};
    gui::classes_clear(app);
    // The wide buffer exists just for these two character sets on the NT kind of platform;
    // elsewhere the pointer stays null and the capacity 0.
    if ((app->charset == 870 || app->charset == 871) && (app->platform_flags & gui::PF_NT)) {
        app->wide_text = static_cast<uint16_t *>(gui::allocate(context, 255 * sizeof(uint16_t)));
        if (!app->wide_text)
            return fail(12);
        app->wide_capacity = 255;
    }
    app->queue = gui::queue_create(context);
    // The checks stop at the first failure, so a later part is not started when an earlier one is
    // absent.
    if (!app->queue || gui::uizutCursorCacheStart(app) != 0 || uiiczTableCreate(context) != 0)
        return fail(12);
    if (int status = gui::uigrzCreateContext(context); status != 0)
        return fail(status);
    gui::screen_surface_new(context);
    if (int status = uifnmzs_Startup(context, 0, app->language, nullptr, nullptr); status != 0)
        return fail(status);

    // The assistance library of an outside automation tool is asked for through ZM_QAP;
    // there is none on this platform, so the request is read and nothing is loaded.
    char qap[4];
    (void)core_config_get(nullptr, "ZM_QAP", 6, qap, sizeof qap);
    return 0;
}

// Undoes one uiapst. With uses at 3 it goes to 2 and nothing else happens; the last call frees
// everything. With no application it answers 0.
int uiapsh(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 0;
    if (app->uses >= 2) {
        --app->uses;
        return 0;
    }
    if (app->state & gui::AP_WS_STARTED)
        return 9;
    uitmzShutdown(context);
    uiimlsh(context);
    gui::uivczReleaseAll(context);
    // Key names are shared between applications, so they go with the last one. The count has to be
    // read before uizdzLibraryEnd below gives this use back.
    if (gui::library_users() == 1)
        gui::keys_free_names();
    free_application(context, app);
    // The status is kept rather than returned at once, because the instance and the memory manager
    // still have to be released.
    int status = gui::uizdzLibraryEnd();
    release_instance(find_instance());
    // Last, since free_application returns its blocks to the memory manager. A failure here
    // outranks the library's status.
    if (sutmmsh(context) != 0)
        return 1;
    return status;
}

int uiaps(ut_context *context, const ui_application_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !attrs)
        return 17;
    // Any bit outside this set refuses the whole call with 4 before anything changes. The name
    // (0x4), for instance, is fixed at creation.
    if (attrs->mask & ~uint32_t(0x1 | 0x20 | 0x1000 | 0x2000 | 0x4000))
        return 4;
    return apply_attributes(context, app, attrs, false);
}

// The fields uiapg hands over in the client's memory: the arguments, the name, the second text
// and the language. Out of line, so that asking for plain fields takes no frame for them.
[[gnu::noinline]] static int export_attributes(ut_context *context, const ui_application *app, ui_application_attrs *attrs)
{
    const uint32_t mask = attrs->mask;
    if (mask & 0x2) {
        // Counts the copies made so far, so a failure part way knows how many to free.
        attrs->argc = 0;
        // The extra entry keeps the size above zero when there are no arguments; uiapcal answers
        // null for size 0, which would look like a failure.
        attrs->argv = static_cast<char **>(uiapcal(context, sizeof(char *) * size_t(app->argc + 1)));
        if (!attrs->argv)
            return 13;
        for (int32_t i = 0; i < app->argc; ++i) {
            size_t length = std::strlen(app->argv[i]);
            char *copy = static_cast<char *>(uiapcal(context, length + 1));
            if (!copy) {
                // A separate record naming just the arguments goes to uiapf, so that it does not
                // touch texts in the caller's record that are not filled in yet.
                ui_application_attrs partial{};
                partial.mask = 0x2;
                partial.argc = attrs->argc;
                partial.argv = attrs->argv;
                uiapf(context, &partial);
                attrs->argv = nullptr;
                attrs->argc = 0;
                return 13;
            }
            std::memcpy(copy, app->argv[i], length + 1);
            attrs->argv[attrs->argc++] = copy;
        }
    }
    if ((mask & 0x4) && uizutStringExport(context, &attrs->name, &app->name) != 0)
        return 13;
    if ((mask & 0x1000) && uizutStringExport(context, &attrs->second_text, &app->second_text) != 0)
        return 13;
    if (mask & 0x8000) {
        // Wraps the stored name without copying it; the length of -1 says that it ends at its
        // zero.
        ui_string language{const_cast<char *>(app->language_name), -1, 0};
        if (uizutStringExport(context, &attrs->language, &language) != 0)
            return 13;
        if (attrs->language_buffer)
            core_copy_text(attrs->language_buffer, 511, app->language_name);
    }
    return 0;
}

// Fills the fields whose bits are set in the mask. Arguments, name, second text and language are
// given in client memory, which the caller returns through uiapf with the same mask.
int uiapg(ut_context *context, ui_application_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    if (mask & 0x1)
        attrs->client_data = app->client_data;
    if (mask & 0x8)
        attrs->unused8[0] = attrs->unused8[1] = 0;
    if (mask & 0x10)
        attrs->unused10[0] = attrs->unused10[1] = 0;
    if (mask & 0x20) {
        attrs->alloc_user = app->alloc_user;
        attrs->alloc = app->alloc;
        attrs->realloc = app->realloc;
        attrs->free = app->free;
    }
    if (mask & 0x40)
        attrs->charset = app->charset;
    if (mask & 0x2000)
        attrs->reading_order = app->reading_order;
    if (mask & 0x4000)
        attrs->window_word = app->window_word;
    // The sub-record has a mask of its own, so the instance is handed over only if both masks ask
    // for it.
    if ((mask & 0x10000) && attrs->sub && (attrs->sub->mask & 0x1))
        attrs->sub->instance = app->instance;
    if (mask & (0x2 | 0x4 | 0x1000 | 0x8000))
        return export_attributes(context, app, attrs);
    return 0;
}

// Goes by the mask, which must still name what uiapg filled in. The blocks go to the application's
// current free function, so the allocator should not be changed between the two calls.
void uiapf(ut_context *context, ui_application_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & 0x2) {
        for (int32_t i = 0; i < attrs->argc; ++i)
            uiapcfr(context, attrs->argv[i]);
        uiapcfr(context, attrs->argv);
        // Emptied so that a second call with the same record does not free the arguments again.
        attrs->argv = nullptr;
        attrs->argc = 0;
    }
    if (attrs->mask & 0x4)
        uizutStringFreeClient(context, &attrs->name);
    if (attrs->mask & 0x1000)
        uizutStringFreeClient(context, &attrs->second_text);
    if (attrs->mask & 0x8000)
        uizutStringFreeClient(context, &attrs->language);
}

// Drops bit 0x4000 and everything above the low sixteen: 0xFFFFFFFF becomes 0xBFFF.
uint32_t uiapu(uint32_t mask)
{
    return mask & ~uint32_t(0x4000) & 0xFFFFu;
}

uintptr_t uiapgc(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->client_data : 0;
}

int uiapqap(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && (app->state & gui::AP_ASSISTANCE) ? 1 : 0;
}

// Fetches message 44 as an internal text and exports it to the client. A null output is not an
// error: nothing is fetched and the answer is 0.
int uiapqn(ut_context *context, ui_string *out)
{
    if (!out)
        return 0;
    ui_application *app = gui::application(context);
    ui_string internal{};
    int status = uizlmzMessageString(app, &internal, 44);
    if (status != 0)
        return status;
    status = uizutStringExport(context, out, &internal);
    // Freed whether or not the export worked, as the client gets a text of its own.
    uizutStringFreeInternal(context, &internal);
    return status;
}

int uiapqp(void)
{
    return 3;
}

// Each output may be null, so a caller can ask for just the parts it wants.
void uiapqv(int16_t *a, int16_t *b, int16_t *c, int16_t *d, int16_t *e, int16_t *f)
{
    const int16_t version[6] = {2, 3, 7, 2, 0, 0};
    int16_t *out[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = version[i];
}

int uiaprs(void)
{
    return 0;
}

// Allocates with the client's allocator. Null stands for no application, no allocator or a size of
// 0 as well as for lack of memory.
void *uiapcal(ut_context *context, size_t size)
{
    ui_application *app = gui::application(context);
    if (!app || size == 0 || !app->alloc)
        return nullptr;
    return app->alloc(app->alloc_user, size);
}

void *uiapcrl(ut_context *context, void *block, size_t size)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    // A size of 0 frees the block, so the null answer here is not a failure and the old pointer
    // must not be used again.
    if (size == 0) {
        uiapcfr(context, block);
        return nullptr;
    }
    return app->realloc ? app->realloc(app->alloc_user, block, size) : nullptr;
}

// Does nothing for a null block, so the client's free function is not called with null.
void uiapcfr(ut_context *context, void *block)
{
    ui_application *app = gui::application(context);
    if (app && block && app->free)
        app->free(app->alloc_user, block);
}

// Turns names into ids. An empty or null name gets 0; for the others an existing atom is looked
// for first and a new format registered if there is none.
int uiatga(ut_context *context, const ui_string *names, int32_t count, uint32_t *ids)
{
    if (!ids || (count > 0 && !names))
        return 17;
    size_t capacity = 32;
    char *scratch = static_cast<char *>(gui::allocate(context, capacity));
    if (!scratch)
        return 12;
    for (int32_t i = 0; i < count; ++i) {
        const ui_string &name = names[i];
        size_t length = name.text ? (name.length < 0 ? std::strlen(name.text) : size_t(name.length)) : 0;
        if (length == 0) {
            ids[i] = 0;
            continue;
        }
        // The lookup needs a terminating zero, which a counted name may lack, hence the copy. A
        // 40-character name needs 41 bytes, more than the 32 at the start, so the buffer is
        // replaced by one of 41.
        if (length + 1 > capacity) {
            // The old contents are not needed, so the buffer is released before the larger one is
            // asked for.
            gui::release(context, scratch);
            capacity = length + 1;
            scratch = static_cast<char *>(gui::allocate(context, capacity));
            if (!scratch)
                return 12;
        }
        std::memcpy(scratch, name.text, length);
        scratch[length] = '\0';
        uint32_t atom = win_find_atom(scratch);
        ids[i] = atom ? atom : win_register_format(scratch);
    }
    gui::release(context, scratch);
    return 0;
}

// Turns ids back into names in client memory. It is all or nothing: on any failure the names
// already made are freed.
int uiatgs(ut_context *context, const uint32_t *ids, int32_t count, ui_string *names)
{
    if (!names || (count > 0 && !ids))
        return 17;
    auto undo = [&](int32_t made) {
        for (int32_t j = 0; j < made; ++j)
            uizutStringFreeClient(context, &names[j]);
    };
    for (int32_t i = 0; i < count; ++i) {
        size_t size = 64;
        size_t length;
        char *buffer = nullptr;
        for (;;) {
            buffer = static_cast<char *>(gui::allocate(context, size));
            if (!buffer) {
                undo(i);
                return 12;
            }
            length = win_format_name(ids[i], buffer, size);
            // A length that fills the buffer may mean a cut name, so the size is doubled, from 64
            // to 128 and so on, until there is room to spare. Length 0 means that the id has no
            // name.
            if (length == 0 || length < size)
                break;
            gui::release(context, buffer);
            size *= 2;
        }
        if (length == 0) {
            gui::release(context, buffer);
            // Entry i itself was not made, so the entries before it are the ones to free.
            undo(i);
            return 1;
        }
        ui_string text{buffer, int32_t(length), 0};
        int status = uizutStringExport(context, &names[i], &text);
        gui::release(context, buffer);
        if (status != 0) {
            undo(i);
            return 12;
        }
    }
    return 0;
}

}  // extern "C"
