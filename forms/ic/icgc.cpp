// The common-services context: created first and destroyed last by every invocation of the
// forms runtime. It holds the language handle, the common message file, the block pool and
// scratch buffers, the stored connect strings, the common area and the system-variable names.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "ca_context.h"
#include "db.h"
#include "core.h"
#include "precomp.h"
#include "ic.h"
#include "session_services.h"
#include "ict.h"
#include "iccd.h"
#include "ca_check.h"
#include "sif.h"

namespace {

constexpr const char *kSource = "ic/icgc";

// A variable's number is its position here, so the order is fixed: kSettable and callers of
// icgc_system_var_name refer to positions. TRIGGER_BLOCK is 0 and PROCEDURE_ERROR_RECORD is 43.
// The closing null ends the search in icgc_system_var_index.
const char *const kSystemVariables[] = {
    "TRIGGER_BLOCK", "TRIGGER_FIELD", "CURRENT_FORM", "CURRENT_BLOCK", "TRIGGER_RECORD", "CURRENT_FIELD",
    "CURRENT_VALUE", "CURSOR_BLOCK", "CURSOR_RECORD", "CURSOR_FIELD", "CURSOR_VALUE", "MESSAGE_LEVEL",
    "LAST_QUERY", "RECORD_STATUS", "LAST_RECORD", "BLOCK_STATUS", "FORM_STATUS", "SUPPRESS_WORKING",
    "EFFECTIVE_DATE", "DATE_THRESHOLD", "MODE", "TRIGGER_ITEM", "CURRENT_ITEM", "CURSOR_ITEM", "EVENT_WINDOW",
    "COORDINATION_OPERATION", "MASTER_BLOCK", "CURRENT_DATETIME", "CUSTOM_ITEM_EVENT",
    "CUSTOM_ITEM_EVENT_PARAMETERS", "MOUSE_BUTTON_PRESSED", "MOUSE_BUTTON_SHIFT_STATE", "MOUSE_ITEM",
    "MOUSE_CANVAS", "MOUSE_X_POS", "MOUSE_Y_POS", "MOUSE_RECORD", "MOUSE_RECORD_OFFSET", "MOUSE_FORM",
    "LAST_FORM", "ERROR_BLOCK", "ERROR_ITEM", "ERROR_RECORD", "PROCEDURE_ERROR_RECORD", nullptr};
// One more than the 44 names, because the closing null is counted too. Lookups by number or row
// therefore test against 44, not against this constant.
constexpr int32_t kSystemVariableCount = 45;
// Numbers of the variables that icgc_system_var_settable accepts: MESSAGE_LEVEL, SUPPRESS_WORKING,
// DATE_THRESHOLD, EFFECTIVE_DATE and PROCEDURE_ERROR_RECORD. The 0 ends the list, so variable 0
// could not be listed here.
constexpr int32_t kSettable[] = {11, 17, 19, 18, 43, 0};

// The variables' numbers in alphabetical order of their names, made once.
const int32_t *sorted_numbers()
{
    static int32_t order[44];
    static bool made = false;
    if (!made) {
        for (int32_t i = 0; i < 44; ++i) order[i] = i;
        // An insertion sort over the numbers; the names stay where they are. Row 0 ends up holding
        // 15 (BLOCK_STATUS) and row 43 holds 4 (TRIGGER_RECORD).
        for (int32_t i = 1; i < 44; ++i)
            for (int32_t j = i; j > 0 && std::strcmp(kSystemVariables[order[j - 1]], kSystemVariables[order[j]]) > 0;
                 --j)
                std::swap(order[j - 1], order[j]);
        made = true;
    }
    return order;
}

// These three adapt the sif allocator to the callback signatures of the common area, so that its
// memory comes from the same allocator as the context's. The context argument is not used.
void *area_alloc(ca_context *, size_t size) { return sif_alloc(size); }
void *area_free(ca_context *, void *block)
{
    sif_free(block);
    return nullptr;
}
void *area_realloc(ca_context *, void *block, size_t size) { return sif_realloc(block, size); }

// Takes the pointer by reference and nulls it, so a second call, or icgc_destroy after a partial
// set-up, does not see the old address.
void free_text(char *&text)
{
    sif_free(text);
    text = nullptr;
}

// A password's copy is overwritten before its memory goes back.
void free_secret(char *&text)
{
    ic_wipe_secret(text);
    free_text(text);
}

// Copies a part of a longer text that need not be terminated at its end. The extra byte is the
// terminator; it is not written here, so the function relies on sif_alloc returning zeroed memory,
// as icgc_create does for the context itself. An empty part gives an empty string, not null; null
// means out of memory.
char *copy_part(const char *text, size_t length)
{
    auto *copy = static_cast<char *>(sif_alloc(length + 1));
    if (copy && length) std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

// Reads a configuration setting as a terminated string and returns its length. A result of 0 or
// less means there is no usable value, and the buffer is then an empty string; the exception is a
// size of 0, which returns -1 without touching the buffer.
int ic_config_text(const char *name, char *buffer, size_t size)
{
    if (size == 0) return -1;
    int status = 0;
    // One byte is held back for the terminator written below.
    const int length = core_config_get(&status, name, std::strlen(name), buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return length;
}

// Reads a setting as a switch. A missing or empty setting gives the fallback; otherwise the value
// is on unless it is exactly one of the listed off words. The comparison is by exact spelling, so
// "no" is off while "nO" and "2" are on.
int32_t iccd_config_flag(const char *name, int32_t fallback)
{
    char value[255];
    const int length = ic_config_text(name, value, sizeof value);
    if (length <= 0) return fallback;
    const std::string_view v(value, size_t(length));
    if (length == 1) return !(v == "0" || v == "F" || v == "N" || v == "f" || v == "n");
    if (length == 2) return !(v == "NO" || v == "No" || v == "no");
    if (length == 5) return !(v == "FALSE" || v == "False" || v == "false");
    return 1;
}

// Builds the context in dependency order and hands it out only when each step has succeeded; on
// failure *out is left alone. The mode only chooses which configuration variable may override the
// language setting: 1 takes USER_NLS_LANG, 2 and 3 take KESTOR_NLS_LANG, any other value takes
// none.
icstat icgc_create(void *environment, hicgc *out, int32_t mode)
{
    auto *c = static_cast<icgc *>(sif_alloc(sizeof(icgc)));
    if (!c) return IC_NO_MEMORY;
    icstat status = IC_OK;
    // Each failure after the first allocation goes through here. icgc_destroy thus also runs on
    // half-built contexts, so a member added to the context must be harmless to destroy while
    // still zero.
    auto fail = [&](icstat s) {
        icgc_destroy(c);
        return s;
    };
    // File mapping is on by default; the setting can turn it off, and platform kind 1 never gets
    // it.
    if (core_platform_kind() != 1 && iccd_config_flag("MERROW45_MMAP", 1)) c->icgc_flg |= ICGC_MAP_FILES;
    c->type_code = 1;
    c->environment = environment;
    c->node_pool = ic_cellpool_create(c, 24, 10, 10);
    {
        ic_dbkind *kind = nullptr;
        if (ic_dbkind_create(c, &kind) != 0) return fail(IC_NO_MEMORY);
        c->database_kind = kind;
    }
    if (!c->node_pool) return fail(IC_NO_MEMORY);
    // The language area has a size known only at run time, so it is allocated here and initialised
    // in place. icgc_destroy ends it before freeing the memory.
    c->language_area = static_cast<ls_env *>(sif_alloc(ls_env_size()));
    if (!c->language_area) return fail(IC_NO_MEMORY);
    char setting[512] = "";
    const char *variable = mode == 1 ? "USER_NLS_LANG" : (mode == 2 || mode == 3) ? "KESTOR_NLS_LANG" : nullptr;
    const int given = variable ? ic_config_text(variable, setting, sizeof setting) : 0;
    char fallback[128];
    if (ls_default_setting(fallback, sizeof fallback) != 0) std::strcpy(fallback, "AMERICAN_AMERICA.US7ASCII");
    // The system's default setting is tried first. If the language services reject it, the plain
    // US7ASCII setting is the second and last attempt.
    if (ls_env_init(c->language_area, fallback) != 0 && ls_env_init(c->language_area, "AMERICAN_AMERICA.US7ASCII"))
        return fail(IC_FAIL);
    // The context keeps its own copy of the handle, which the configured setting below may
    // replace.
    c->language = *ls_env_default_handle(c->language_area);
    if (given > 0) {
        ls_handle built{};
        // A setting that cannot be turned into a handle is passed over and the default stays. One
        // that gives a handle but names an unknown character set stops the start instead.
        if (ls_handle_from_text(setting, size_t(given), &built, c->language_area)) {
            if (ls_charset_id(&built) < 0) {
                sif_message_box("The character set of the language setting is not known.");
                return fail(IC_FAIL);
            }
            c->language = built;
            // The date format of the setting is read, but the language handle of this system
            // keeps its own: the date services take NLS_DATE_FORMAT themselves.
        }
    }
    // Both sets start out equal. icgc_set_client_charset may later move form_charset alone, and
    // the difference between the two is what raises ICGC_CHARSET_DIFFERS.
    c->form_charset = c->runtime_charset = ls_charset_id(&c->language);
    // The database call interface converts between this set and the database's.
    char whole[62];
    if (ls_setting_name(&c->language, whole, sizeof whole, c->language_area) > 0) upi_client_charset(whole);
    char libraries[512];
    if (ic_config_text("MERROW45_APPSLIBS", libraries, sizeof libraries) > 0) c->icgc_flg |= ICGC_APPSLIBS;
    char prefix[8];
    const int prefix_length = ic_config_text("MERROW45_DECIMAL_PREFIX", prefix, sizeof prefix);
    // An absent setting leaves the flag clear without a word. A value other than the single
    // character "0" only brings a warning and the start goes on.
    if (prefix_length == 1 && prefix[0] == '0')
        c->icgc_flg |= ICGC_DECIMAL_PREFIX;
    else if (prefix_length > 0)
        sif_warning_box("The decimal prefix \"%s\" is not valid: only \"0\" is.", prefix);
    // Any failure to open the file is reported as IC_NO_MESSAGE_FILE, whatever status the open
    // itself returned.
    if ((status = ic_msgfile_open(c, "FMC", 1024, &c->message_file)) != IC_OK) return fail(IC_NO_MESSAGE_FILE);
    c->icgc_flg |= ICGC_BUILT;
    ca_context_attributes attributes{};
    // The mask names the attributes filled in below, so a field added here needs its mask bit as
    // well.
    attributes.mask = CAX_ATTR_ALLOC | CAX_ATTR_FREE | CAX_ATTR_REALLOC | CAX_ATTR_CLIENT;
    attributes.allocate = &area_alloc;
    attributes.free = &area_free;
    attributes.reallocate = &area_realloc;
    attributes.client = reinterpret_cast<uintptr_t>(c);
    c->common_area = caxcreate(&attributes);
    if (!c->common_area) return fail(IC_FAIL);
    // icgc_pool_alloc starts from this first node and only ever appends after an existing one, so
    // without it each pool request would return null.
    c->block_pool = static_cast<icgc_pool_node *>(sif_alloc(sizeof(icgc_pool_node)));
    c->scratch = static_cast<char *>(sif_alloc(32767));
    if (!c->block_pool || !c->scratch) return fail(IC_FAIL);
    c->chart_option = 1;
    std::strcpy(c->cursor_style, "default");
    *out = c;
    return IC_OK;
}

// Releases what the context owns and accepts null or a partly built context. Pointers it merely
// carries, such as the main window, the fonts, the engine and the numbered slots, are left to
// their owners. The SQL registration is not closed here either; icgc_sql_unregister does that
// while the context still exists.
void icgc_destroy(hicgc c)
{
    if (!c) return;
    for (icgc_pool_node *node = c->block_pool; node;) {
        icgc_pool_node *next = node->next;
        // Frees slot buffers whether or not they were released, so pool memory must not be used
        // after this point.
        for (auto &slot : node->slots) sif_free(slot.buffer);
        sif_free(node);
        node = next;
    }
    sif_free(c->scratch);
    // The buffer hangs from its header record, so it has to go before the header does.
    if (c->large_buffer) sif_free(c->large_buffer->buffer);
    sif_free(c->large_buffer);
    ic_cellpool_destroy(c, c->node_pool);
    for (char *&name : c->reserved_names) free_text(name);
    ic_msgfile_close(c, c->message_file);
    free_text(c->user_name);
    free_secret(c->password);
    free_text(c->connect_string);
    icv_free_error_record(c);
    for (char *&mask : c->format_masks) free_text(mask);
    free_text(c->resource_path);
    free_text(c->terminal_name);
    if (c->common_area) caxdestroy(c->common_area);
    sif_unload_user_exits(c);
    if (c->language_area) ls_env_end(c->language_area);
    sif_free(c->language_area);
    ic_dbkind_free(c, static_cast<ic_dbkind *>(c->database_kind));
    free_text(c->app_date_mask);
    ictd_free_mask_cache(c);
    free_text(c->app_numeric_chars);
    sif_free(c);
}

// True when at least one bit of the mask is set, not only when all of them are.
int32_t icgc_test_flags(hicgc c, uint32_t mask) { return (c->icgc_flg & mask) != 0; }
void icgc_set_flags(hicgc c, uint32_t mask) { c->icgc_flg |= mask; }
void icgc_clear_flags(hicgc c, uint32_t mask) { c->icgc_flg &= ~mask; }
void icgc_assign_flags(hicgc c, uint32_t mask, int32_t on) { on ? icgc_set_flags(c, mask) : icgc_clear_flags(c, mask); }

void *icgc_alloc(hicgc context, size_t size) { return sif_calloc_ctx(context, size); }
void icgc_free(hicgc, void *block) { sif_free(block); }
void *icgc_realloc_or_alloc(hicgc, void *block, size_t size) { return block ? sif_realloc(block, size) : sif_alloc(size); }

// Hands out a buffer of at least the asked size. In a slot's state, bit 1 means it has a buffer
// and bit 2 that the buffer is in use. Buffers stay in their slots until icgc_destroy, so slots
// fill from the front, and reaching one without a buffer means that no earlier buffer suited.
void *icgc_pool_alloc(hicgc c, size_t size)
{
    for (icgc_pool_node *node = c->block_pool; node; node = node->next) {
        for (auto &slot : node->slots) {
            if (!(slot.state & 1)) {
                // Small requests are rounded up to 256 bytes so that one slot can serve many
                // different small sizes later.
                const size_t want = size < 256 ? 256 : size;
                slot.buffer = sif_alloc(want);
                if (!slot.buffer) return nullptr;
                slot.size = want;
                slot.state = 3;
                return slot.buffer;
            }
            // A free buffer is reused only when it wastes less than 256 bytes. A buffer of 1000
            // serves a request for 800, since 1000 is below 1056, but not one for 700, where the
            // limit is 956.
            if (!(slot.state & 2) && slot.size >= size && slot.size < size + 256) {
                slot.state |= 2;
                // Clears the whole buffer, not just the requested part, so nothing from the
                // previous user remains in it.
                std::memset(slot.buffer, 0, slot.size);
                return slot.buffer;
            }
        }
        // All slots of the last node are taken or unsuitable. The loop moves on to the new node,
        // whose first slot is empty and ends the search.
        if (!node->next) {
            node->next = static_cast<icgc_pool_node *>(sif_alloc(sizeof(icgc_pool_node)));
            if (!node->next) return nullptr;
        }
    }
    return nullptr;
}

// Marks the buffer as free but keeps its memory for a later icgc_pool_alloc. The address must be
// the one handed out, not a place inside the buffer; null is ignored, and an address the pool does
// not know trips the check.
void icgc_pool_release(hicgc c, void *buffer)
{
    if (!buffer) return;
    for (icgc_pool_node *node = c->block_pool; node; node = node->next)
        for (auto &slot : node->slots)
            if ((slot.state & 1) && slot.buffer == buffer) {
                slot.state &= ~2;
                return;
            }
    IFZ_CHECK(!"buffer of the block pool", kSource);
}

// Returns the next entry with a buffer of exactly the given size and nothing used yet, or null
// when out of memory, in which case count is unchanged. The entry pointer holds only until the
// next append, because growing may move the array.
icgc_text_entry *icgc_array_append(hicgc, icgc_text_array *a, size_t size)
{
    if (a->count >= a->capacity) {
        // Grows by 30 entries at a time: a full array of 30 becomes 60.
        const size_t grown = a->capacity + 30;
        auto *entries = static_cast<icgc_text_entry *>(sif_realloc(a->entries, grown * sizeof(icgc_text_entry)));
        if (!entries) return nullptr;
        // The new entries must be zero, because the code below decides by entry.buffer whether
        // there is an old buffer to reuse or free.
        std::memset(entries + a->capacity, 0, 30 * sizeof(icgc_text_entry));
        a->entries = entries;
        a->capacity = grown;
    }
    icgc_text_entry &entry = a->entries[a->count];
    // An entry past count can still hold a buffer from earlier use. It is kept when its size
    // matches and replaced otherwise.
    if (entry.buffer && entry.size != size) {
        sif_free(entry.buffer);
        entry.buffer = nullptr;
    }
    if (!entry.buffer) {
        entry.buffer = static_cast<char *>(sif_alloc(size));
        if (!entry.buffer) return nullptr;
        entry.size = size;
    }
    entry.used = 0;
    ++a->count;
    return &entry;
}

// With all set, frees the buffers and the entry array. Without it, the array and the first entry's
// buffer survive; count is then 1 if that buffer exists, so the next append goes to entry 1 and
// leaves entry 0 alone.
void icgc_free_text_array(hicgc, icgc_text_array *a, int32_t all)
{
    for (size_t i = 0; i < a->capacity; ++i) {
        if (all || i > 0) {
            sif_free(a->entries[i].buffer);
            a->entries[i].buffer = nullptr;
            a->entries[i].size = 0;
        }
        a->entries[i].used = 0;
    }
    a->position = 0;
    a->count = (!all && a->capacity > 0 && a->entries[0].buffer) ? 1 : 0;
    if (all) {
        sif_free(a->entries);
        a->entries = nullptr;
        a->capacity = 0;
    }
}

// Lends out the context's single large buffer, allocated anew at the requested size. Only one loan
// may be open: the check trips if icgc_large_buffer_free has not been called since the last
// successful take.
void *icgc_large_buffer_take(hicgc c, size_t size)
{
    if (!c->large_buffer) {
        c->large_buffer = static_cast<iclb *>(sif_alloc(sizeof(iclb)));
        if (!c->large_buffer) return nullptr;
    }
    IFZ_CHECK(!(c->large_buffer->iclb_flg & 1), kSource);
    sif_free(c->large_buffer->buffer);
    c->large_buffer->buffer = sif_alloc(size);
    if (!c->large_buffer->buffer) return nullptr;
    c->large_buffer->size = size;
    // The bit is set only after the allocation succeeded, so a failed take does not count as a
    // loan.
    c->large_buffer->iclb_flg |= 1;
    return c->large_buffer->buffer;
}

// Does nothing when no loan is open. The header record stays for the next take and is freed by
// icgc_destroy.
void icgc_large_buffer_free(hicgc c)
{
    if (!c->large_buffer || !(c->large_buffer->iclb_flg & 1)) return;
    sif_free(c->large_buffer->buffer);
    c->large_buffer->buffer = nullptr;
    c->large_buffer->iclb_flg &= ~1u;
}

const char *icgc_message_text(hicgc c, uint32_t number, char *buffer, size_t size, size_t *length)
{
    return ic_msgfile_text(c, c->message_file, number, buffer, size, length);
}

// Replaces the stored user, password and database; a null user just clears them. The old strings
// are freed before the arguments are read, so neither argument may point at the context's own
// strings.
icstat icgc_set_connect_strings(hicgc c, const char *user, const char *password)
{
    free_text(c->user_name);
    free_secret(c->password);
    free_text(c->connect_string);
    if (!user) return IC_OK;
    // user[/password][@database], split as the call interface splits it: the database is all
    // that follows the first '@', so a database text may hold '/' (a socket folder, a path).
    // A separate password belongs to the user part: behind its '/' when it has one, else
    // after a '/' of its own.
    const std::string text = user;
    // For "app/pw@/tmp/s" the first '@' gives the user part "app/pw" and the database "/tmp/s";
    // only the user part is then searched for '/'. Without an '@' the whole text is the user part
    // and the database is empty.
    const size_t at = text.find('@');
    const std::string user_part = text.substr(0, at);
    std::string database = at == std::string::npos ? std::string() : text.substr(at + 1);
    const size_t slash = user_part.find('/');
    std::string name = user_part.substr(0, slash);
    std::string secret = slash == std::string::npos ? std::string() : user_part.substr(slash + 1);
    // A password given both ways is joined: user "app/a" with password "b" stores "ab".
    if (password && *password) secret += password;
    // Each part is cut to 256 bytes, without an error.
    for (std::string *part : {&name, &secret, &database})
        if (part->size() > 256) part->resize(256);
    c->user_name = copy_part(name.data(), name.size());
    c->password = copy_part(secret.data(), secret.size());
    c->connect_string = copy_part(database.data(), database.size());
    if (!c->user_name || !c->password || !c->connect_string) {
        // Calls itself with a null user to drop whichever copies were made, so the context holds
        // either all three strings or none.
        icgc_set_connect_strings(c, nullptr, nullptr);
        return IC_NO_MEMORY;
    }
    return IC_OK;
}

// To be called when the connection changes. Cursor records carry a generation of their own, and
// comparing it with this count tells a cursor of an earlier connection from a current one.
int32_t icgc_bump_generation(hicgc c)
{
    ++c->connection_generation;
    return 0;
}

// Takes only the character set of a setting, from its first '.' on. "FRENCH_FRANCE.WE8ISO8859P1"
// is looked up as "AMERICAN_AMERICA.WE8ISO8859P1", so its language and territory have no
// influence. A null setting or one without a '.' succeeds and changes nothing; an unknown set
// shows message 1123 and leaves form_charset as it was.
icstat icgc_set_client_charset(hicgc c, const char *setting, int32_t keep, int32_t mark)
{
    const char *dot = setting ? std::strchr(setting, '.') : nullptr;
    if (!dot) return IC_OK;
    ls_handle handle{};
    const std::string text = std::string("AMERICAN_AMERICA") + dot;
    if (!ls_handle_from_text(text.c_str(), text.size(), &handle, c->language_area) || ls_charset_id(&handle) < 0) {
        ic_show_message(c, 1123);
        return IC_FAIL;
    }
    c->form_charset = ls_charset_id(&handle);
    // The flag is only ever raised here; a later call with equal sets does not clear it.
    if (!keep && mark && c->form_charset != c->runtime_charset) c->icgc_flg |= ICGC_CHARSET_DIFFERS;
    return IC_OK;
}

// Returns 0 when the name is found and 1 when not, so the result is not a truth value;
// icgc_is_system_var_name turns it into one. A length of 0 means the name is terminated. An
// unknown or empty name sets *number to 44, while a null name leaves it untouched.
int32_t icgc_system_var_index(hicgc c, const char *name, size_t length, int32_t *number)
{
    if (!name) return 1;
    if (length == 0) length = std::strlen(name);
    int32_t i = 0;
    for (; kSystemVariables[i]; ++i)
        if (length && std::strlen(kSystemVariables[i]) == length &&
            ics_compare(c, kSystemVariables[i], length, name, length, 1) == 0) {
            *number = i;
            return 0;
        }
    *number = i;
    return 1;
}

int32_t icgc_is_system_var_name(hicgc c, const char *name, size_t length)
{
    int32_t number = 0;
    return icgc_system_var_index(c, name, length, &number) == 0;
}

const char *icgc_system_var_name(hicgc, int32_t number)
{
    return number >= 0 && number < 44 ? kSystemVariables[number] : nullptr;
}

// Gives 45, one more than there are names; icgc_system_var_name returns null for number 44, so a
// caller that loops up to this count must expect that.
int32_t icgc_system_var_count(hicgc) { return kSystemVariableCount; }

// Rows are alphabetical positions, not variable numbers. icgc_system_var_sorted_number turns the
// same row into the number that the other functions take.
const char *icgc_system_var_sorted_name(hicgc, int32_t row)
{
    return row >= 0 && row < 44 ? kSystemVariables[sorted_numbers()[row]] : nullptr;
}

int32_t icgc_system_var_sorted_number(hicgc, int32_t row) { return row >= 0 && row < 44 ? sorted_numbers()[row] : -1; }

int32_t icgc_system_var_settable(hicgc, int32_t number)
{
    if (number > kSystemVariableCount) return 0;
    for (const int32_t *n = kSettable; *n; ++n)
        if (*n == number) return 1;
    return 0;
}

// Registers the engine and its callbacks with the SQL layer and keeps the registration for
// icgc_sql_unregister. Returns 1 on failure, leaving the stored registration as it was.
int32_t icgc_sql_register(hicgc c, ifgc *engine, const sql_host_callbacks *callbacks)
{
    sql_context *registration = sqlcin(callbacks, engine);
    if (!registration) return 1;
    c->sql_registration = registration;
    return 0;
}

void icgc_sql_unregister(hicgc c)
{
    if (c->sql_registration) sqlccl(c->sql_registration);
    // Cleared so that a second call does not close the same registration again.
    c->sql_registration = nullptr;
}

void *icgc_get_object(hicgc c, int32_t kind)
{
    switch (kind) {
    case ICGC_KIND_NOTIFICATION: return c->notification;
    case ICGC_KIND_CONSOLE: return c->console_record;
    case ICGC_KIND_SLOT_A: return c->slot_a;
    case ICGC_KIND_MESSAGE_FILE: return c->message_file;
    case ICGC_KIND_NODE_POOL: return c->node_pool;
    default: IFZ_CHECK(!"kind of an object slot", kSource); return nullptr;
    }
}

// Accepts fewer kinds than icgc_get_object: the notification and the message file cannot be set
// this way. The previous value is not released; a node pool stored here is the one icgc_destroy
// will destroy.
void icgc_set_object(hicgc c, int32_t kind, void *value)
{
    switch (kind) {
    case ICGC_KIND_CONSOLE: c->console_record = value; break;
    case ICGC_KIND_SLOT_A: c->slot_a = value; break;
    case ICGC_KIND_NODE_POOL: c->node_pool = static_cast<ic_cellpool *>(value); break;
    default: IFZ_CHECK(!"kind of an object slot", kSource); break;
    }
}

// Returns the context's own pointers, not copies, so the texts are valid only until they are
// replaced or the context is destroyed. An unknown kind trips the check and gives null.
void *icgc_get_pointer(hicgc c, int32_t kind)
{
    switch (kind) {
    case ICGC_KIND_MAIN_WINDOW: return c->main_window;
    // An address inside the context, unlike the other kinds, so it is never null.
    case ICGC_KIND_LANGUAGE: return &c->language;
    case ICGC_KIND_APPLICATION: return c->application;
    case ICGC_KIND_SLOT_B: return c->slot_b;
    case ICGC_KIND_USER_NAME: return c->user_name;
    case ICGC_KIND_PASSWORD: return c->password;
    case ICGC_KIND_RESOURCE_PATH: return c->resource_path;
    case ICGC_KIND_COMMON_AREA: return c->common_area;
    case ICGC_KIND_ENVIRONMENT: return c->environment;
    case ICGC_KIND_ENGINE: return c->engine;
    case ICGC_KIND_DEFAULT_FONT: return c->fonts[0];
    case ICGC_KIND_DATABASE_KIND: return c->database_kind;
    // The index is computed from the kind's number, which ties the values of the font kinds to the
    // layout of the fonts array. Renumbering them would select other fonts.
    case ICGC_KIND_FONT1: case ICGC_KIND_FONT2: case ICGC_KIND_FONT3: case ICGC_KIND_FONT4: return c->fonts[kind - 63];
    case ICGC_KIND_SLOT_74: return c->slot74;
    case ICGC_KIND_SLOT_76: return c->slot76;
    case ICGC_KIND_SLOT_84: return c->slot84;
    case ICGC_KIND_CONNECT_STRING: return c->connect_string;
    case ICGC_KIND_SCRATCH: return c->scratch;
    default: IFZ_CHECK(!"kind of a pointer", kSource); return nullptr;
    }
}

// Stores the pointer as it is and does not free the one it replaces. Kinds missing here but known
// to icgc_get_pointer, such as the password and the connect string, are read-only through this
// interface.
void icgc_set_pointer(hicgc c, int32_t kind, void *value)
{
    switch (kind) {
    case ICGC_KIND_MAIN_WINDOW: c->main_window = value; break;
    case ICGC_KIND_APPLICATION: c->application = static_cast<ut_context *>(value); break;
    case ICGC_KIND_SLOT_B: c->slot_b = value; break;
    // Ownership passes to the context: icgc_destroy and icgc_set_connect_strings free this text
    // with sif_free, so it must come from the sif allocator. The resource path is likewise freed
    // by icgc_destroy.
    case ICGC_KIND_USER_NAME: c->user_name = static_cast<char *>(value); break;
    case ICGC_KIND_RESOURCE_PATH: c->resource_path = static_cast<char *>(value); break;
    case ICGC_KIND_ENGINE: c->engine = static_cast<ifgc *>(value); break;
    case ICGC_KIND_DEFAULT_FONT: c->fonts[0] = value; break;
    case ICGC_KIND_FONT1: case ICGC_KIND_FONT2: case ICGC_KIND_FONT3: case ICGC_KIND_FONT4: c->fonts[kind - 63] = value; break;
    case ICGC_KIND_SLOT_74: c->slot74 = value; break;
    case ICGC_KIND_SLOT_76: c->slot76 = value; break;
    case ICGC_KIND_SLOT_84: c->slot84 = value; break;
    default: IFZ_CHECK(!"kind of a pointer", kSource); break;
    }
}

intptr_t icgc_get_value(hicgc c, int32_t kind)
{
    switch (kind) {
    case ICGC_KIND_CELL_WIDTH: return c->cell_width;
    case ICGC_KIND_CELL_HEIGHT: return c->cell_height;
    case ICGC_KIND_PLATFORM_KIND: return c->platform_kind;
    // Derived from the platform kind on each call, with no field of its own, so it has no case in
    // icgc_set_value.
    case ICGC_KIND_GRAPHICAL: return c->platform_kind != ICPL_CHARACTER && c->platform_kind != ICPL_BLOCK;
    case ICGC_KIND_CONNECTION_GENERATION: return c->connection_generation;
    case ICGC_KIND_COLOUR_1: return c->colours[0];
    case ICGC_KIND_COLOUR_2: return c->colours[1];
    case ICGC_KIND_DISPLAY_METRIC_1: return c->display_metrics[0];
    case ICGC_KIND_DISPLAY_METRIC_2: return c->display_metrics[1];
    case ICGC_KIND_ALWAYS_32: return 32;
    case ICGC_KIND_SLOT_47: return c->slot47;
    case ICGC_KIND_LAST_GROUP_ID: return c->last_group_id;
    case ICGC_KIND_LAST_FAILURE: return c->last_failure;
    case ICGC_KIND_TYPE_CODE: return c->type_code;
    case ICGC_KIND_WIDEST_WIDTH: return c->widest_width;
    case ICGC_KIND_SLOT_69: return c->slot69;
    case ICGC_KIND_COUNTER_1: return c->counters[0];
    case ICGC_KIND_COUNTER_2: return c->counters[1];
    case ICGC_KIND_DISPLAY_FLAGS: return c->display_flags;
    case ICGC_KIND_CHART_OPTION: return c->chart_option;
    default: IFZ_CHECK(!"kind of a value", kSource); return 0;
    }
}

// Values are narrowed to the width of their field. The cell sizes, display metrics and widest
// width must fit 16 bits, and the type code 8 bits: 300 would be stored as 44.
void icgc_set_value(hicgc c, int32_t kind, intptr_t value)
{
    switch (kind) {
    case ICGC_KIND_CELL_WIDTH: c->cell_width = int16_t(value); break;
    case ICGC_KIND_CELL_HEIGHT: c->cell_height = int16_t(value); break;
    case ICGC_KIND_CONNECTION_GENERATION: c->connection_generation = int32_t(value); break;
    case ICGC_KIND_DISPLAY_METRIC_1: c->display_metrics[0] = int16_t(value); break;
    case ICGC_KIND_DISPLAY_METRIC_2: c->display_metrics[1] = int16_t(value); break;
    case ICGC_KIND_SLOT_47: c->slot47 = int32_t(value); break;
    case ICGC_KIND_LAST_GROUP_ID: c->last_group_id = int32_t(value); break;
    case ICGC_KIND_LAST_FAILURE: c->last_failure = int32_t(value); break;
    case ICGC_KIND_TYPE_CODE: c->type_code = uint8_t(value); break;
    case ICGC_KIND_WIDEST_WIDTH: c->widest_width = int16_t(value); break;
    case ICGC_KIND_SLOT_69: c->slot69 = int32_t(value); break;
    case ICGC_KIND_COUNTER_1: c->counters[0] = int32_t(value); break;
    case ICGC_KIND_COUNTER_2: c->counters[1] = int32_t(value); break;
    case ICGC_KIND_DISPLAY_FLAGS: c->display_flags = int32_t(value); break;
    case ICGC_KIND_CHART_OPTION: c->chart_option = int32_t(value); break;
    default: IFZ_CHECK(!"kind of a value", kSource); break;
    }
}

// Converts a count of character cells to window units with the current cell width: 80 columns of 8
// units give 640. The product must fit 16 bits, so at that width 4095 columns are the most it can
// express. The two functions below follow the same rule with the cell height and the widest
// character width.
int16_t icgc_xchars_to_units(hicgc c, int32_t count) { return int16_t(count * c->cell_width); }
int16_t icgc_ychars_to_units(hicgc c, int32_t count) { return int16_t(count * c->cell_height); }
int16_t icgc_wchars_to_units(hicgc c, int32_t count) { return int16_t(count * c->widest_width); }
