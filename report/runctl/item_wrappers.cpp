// The runner's wrappers over the toolkit's control families: each reads or writes one
// attribute of one kind of control in run-memory texts and plain numbers, so that dialog
// code never builds an attribute record; and the small text helpers that sit with them
// (number texts, module names with their kind, definition-manager strings).
#include <cstdio>
#include <cstring>
#include <string>

#include "definition.h"
#include "dialog_items.h"
#include "dostrim.h"
#include "esv.h"
#include "kolvane.h"
#include "k25_messages.h"

namespace {

// The cast is unchecked, so the wrappers here rely on store_context holding the toolkit's
// ut_context before they are called.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// Nothing is copied: the result points at the caller's text, which must outlive its use. Length -1
// marks a text that ends at its zero byte, and null becomes an empty text.
ui_string string_of(const char *text) { return ui_string{const_cast<char *>(text ? text : ""), -1, 0}; }

// A negative length means the text runs to its zero byte; otherwise the length counts bytes and no
// terminator is assumed. A null text counts 0 whatever its length says.
size_t length_of(const ui_string &s)
{
    if (!s.text) return 0;
    return s.length < 0 ? std::strlen(s.text) : size_t(s.length);
}

// The result is run memory that the caller frees. An empty or null text still yields an allocated
// "", so null here means that memory ran out.
char *copy_of(run_context *rc, const ui_string &s)
{
    size_t n = length_of(s);
    auto *out = static_cast<char *>(rmem_alloc(rc, n + 1));
    if (!out) return nullptr;
    // With n at 0 the source pointer may be null, which memcpy must not be given.
    if (n) std::memcpy(out, s.text, n);
    out[n] = '\0';
    return out;
}

// Trimming works in place, so it is done on the copy and leaves the toolkit's own text unchanged.
char *copy_trimmed(run_context *rc, const ui_string &s)
{
    char *out = copy_of(rc, s);
    if (out) util_trim_blanks(rc, out);
    return out;
}

// The part [first, last) of a text by characters of the toolkit's strings (bytes here).
char *copy_part(run_context *rc, const ui_string &s, int32_t first, int32_t last)
{
    int32_t n = int32_t(length_of(s));
    // A negative or too large end means the end of the text: for "abcde", 2 to -1 gives "cde" and
    // 3 to 9 gives "de". An empty or reversed range, such as 4 to 2, gives null and not "".
    if (last < 0 || last > n) last = n;
    if (first < 0) first = 0;
    if (first >= last) return nullptr;
    // The part is a window into the source with no zero byte at its end, so its length has to be
    // explicit.
    ui_string part{s.text + first, last - first, 0};
    return copy_of(rc, part);
}

// A selected value of -1 leaves the selection out of the mask, so the call sets the items alone;
// another value is passed as a selection of exactly one index.
void set_text_list(run_context *rc, ui_view *view, const char *const *texts, int32_t count, int32_t selected)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_ITEMS;
    a.itemcnt = count > 0 ? count : 0;
    a.items = fe_tkstring_array(rc, texts, count);
    // a.selections points at this local, so it is declared outside the if block to be still alive
    // when uitls reads it.
    int32_t one = selected;
    if (selected != -1) {
        a.mask |= UITLA_SELECTIONS;
        a.selectioncnt = 1;
        a.selections = &one;
    }
    uitls(toolkit(rc), view, &a);
    // Only the array was allocated here. Its entries point at the caller's texts and must not be
    // freed with it.
    rmem_free(rc, a.items);
}

void copy_list(run_context *rc, const ui_string *items, int32_t n, char ***texts, int32_t *count)
{
    *texts = fe_strdup_array(rc, items, n);
    *count = *texts ? n : 0;
}

// Kinds are the single values 1, 2 and 4, not the flags 2, 4 and 8 that fe_parse_module_kind
// returns; fe_kind_flag turns one into the other.
const char *kind_name(int32_t kind)
{
    switch (kind) {
    case 1: return "REPORT";
    case 2: return "QUERY";
    case 4: return "LIB";
    default: return nullptr;
    }
}

// The colon is written even without a kind: "sales" with "LIB" gives "sales:LIB", and with null
// gives "sales:". The joined text is a local, so the caller gets a run-memory copy to free.
char *joined_with_kind(run_context *rc, const char *text, const char *kind)
{
    std::string joined = std::string(text ? text : "") + ":" + (kind ? kind : "");
    return rmem_strdup(rc, joined.c_str());
}

}  // namespace

// ---- Setters ------------------------------------------------------------------------------

void item_textlist_set_list(run_context *rc, ui_view *view, const char *const *texts, int32_t count)
{
    set_text_list(rc, view, texts, count, -1);
}

void item_textlist_set_items(run_context *rc, ui_view *view, const char *const *texts, int32_t count,
                             int32_t selected)
{
    set_text_list(rc, view, texts, count, selected);
}

// Despite the name, the indexes are a list and need not be adjacent. A count of 0 or less still
// sets the mask, with no indexes, and so asks for an empty selection.
void item_textlist_set_range(run_context *rc, ui_view *view, const int32_t *indexes, int32_t count)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_SELECTIONS;
    a.selectioncnt = count > 0 ? count : 0;
    a.selections = const_cast<int32_t *>(count > 0 ? indexes : nullptr);
    uitls(toolkit(rc), view, &a);
}

void item_poplist_set_list(run_context *rc, ui_view *view, const char *const *texts, int32_t count)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_ITEMS;
    a.itemcnt = count > 0 ? count : 0;
    a.items = fe_tkstring_array(rc, texts, count);
    uipls(toolkit(rc), view, &a);
    rmem_free(rc, a.items);
}

void item_poplist_select_text(run_context *rc, ui_view *view, const char *text)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_USERITEM;
    a.useritem = string_of(text);
    uipls(toolkit(rc), view, &a);
}

void item_poplist_set_index(run_context *rc, ui_view *view, int32_t index)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    a.valueindex = index;
    uipls(toolkit(rc), view, &a);
}

void item_tab_set_lists(run_context *rc, ui_view *view, const char *const *items, int32_t item_count,
                        const char *const *pages, int32_t page_count)
{
    uc_tab_attrs a{};
    // item_tab_get_lists asks with the same two bits to read both lists back, so the two functions
    // must change together.
    a.mask = 0x1 | 0x4;
    // The clamp has to come before the narrowing: -1 cast straight to 16 bits would become 65535
    // entries.
    a.item_count = uint16_t(item_count > 0 ? item_count : 0);
    a.items = fe_tkstring_array(rc, items, item_count);
    a.page_count = uint16_t(page_count > 0 ? page_count : 0);
    a.pages = fe_tkstring_array(rc, pages, page_count);
    uctcs(toolkit(rc), view, &a);
    rmem_free(rc, a.items);
    rmem_free(rc, a.pages);
}

void item_field_set_text(run_context *rc, ui_view *view, const char *text)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    a.value = string_of(text);
    uifis(toolkit(rc), view, &a);
}

// A field shows the whole value: cut to its low 16 bits, 70000 would read 4464.
void item_field_set_int(run_context *rc, ui_view *view, uint32_t value)
{
    // An unsigned 32-bit value has at most ten digits, so they fit here with their terminator.
    char text[24];
    item_field_set_text(rc, view, fe_sprint_long(text, long(value)));
}

void item_field_set_decimal(run_context *rc, ui_view *view, uint32_t value, int32_t decimals)
{
    char text[64];
    item_field_set_text(rc, view, util_format_fixed_decimal(text, value, decimals));
}

void item_text_set(run_context *rc, ui_view *view, const char *text)
{
    ui_tedit_attrs a{};
    a.mask = UITEA_VALUE;
    a.value = string_of(text);
    uites(toolkit(rc), view, &a);
}

void item_checkbox_set(run_context *rc, ui_view *view, int32_t state)
{
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    a.value = state;
    uicbs(toolkit(rc), view, &a);
}

void item_radio_set(run_context *rc, ui_view *view, int32_t value)
{
    ui_radio_attrs a{};
    a.mask = UIRDA_VALUE;
    a.value = value;
    uirds(toolkit(rc), view, &a);
}

void item_label_set(run_context *rc, ui_view *view, const char *text)
{
    ui_label_attrs a{};
    a.mask = UILBA_LABEL;
    a.label = string_of(text);
    uilbs(toolkit(rc), view, &a);
}

void item_show_version(run_context *rc, ui_view *view, uint32_t version)
{
    char text[64];
    // The five parts take 8, 4, 8, 4 and 8 bits from the top down. For example, 0x19031204 splits
    // into 0x19, 0x0, 0x31, 0x2 and 0x04 and shows as 25.0.49.2.4.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d.%d", int(version >> 24), int((version >> 20) & 0xF),
                  int((version >> 12) & 0xFF), int((version >> 8) & 0xF), int(version & 0xFF));
    item_label_set(rc, view, text);
}

void item_pushbutton_set(run_context *rc, ui_view *view, const char *text)
{
    ui_pushb_attrs a{};
    a.mask = UIPBA_LABEL;
    a.label = string_of(text);
    uipbs(toolkit(rc), view, &a);
}

// ---- Getters ------------------------------------------------------------------------------

void item_textlist_get_items(run_context *rc, ui_view *view, char ***texts, int32_t *count)
{
    *texts = nullptr;
    *count = 0;
    ui_tlist_attrs a{};
    a.mask = UITLA_ITEMS;
    // The outputs were cleared first, so a failed read leaves the caller with null and 0.
    if (uitlg(toolkit(rc), view, &a) != 0) return;
    copy_list(rc, a.items, a.itemcnt, texts, count);
    // uitlf is called only for a record that uitlg filled, and after the texts are copied, so
    // nothing the caller receives points into the record.
    uitlf(toolkit(rc), &a);
}

void item_textlist_get_selected_list(run_context *rc, ui_view *view, int32_t **indexes, int32_t *count)
{
    *indexes = nullptr;
    *count = 0;
    ui_tlist_attrs a{};
    a.mask = UITLA_SELECTIONS;
    if (uitlg(toolkit(rc), view, &a) != 0) return;
    if (a.selectioncnt > 0) {
        *indexes = static_cast<int32_t *>(rmem_alloc(rc, sizeof(int32_t) * size_t(a.selectioncnt)));
        // The count is set only together with the array, so a failed allocation looks like an
        // empty selection and never like a count without indexes.
        if (*indexes) {
            std::memcpy(*indexes, a.selections, sizeof(int32_t) * size_t(a.selectioncnt));
            *count = a.selectioncnt;
        }
    }
    uitlf(toolkit(rc), &a);
}

// Returns the first selected index when several are selected, and -1 both for no selection and for
// a failed read.
int32_t item_textlist_get_index(run_context *rc, ui_view *view)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_SELECTIONS;
    if (uitlg(toolkit(rc), view, &a) != 0) return -1;
    // The index is taken out before uitlf, because selections is an array reached through the
    // record.
    int32_t first = a.selectioncnt > 0 ? a.selections[0] : -1;
    uitlf(toolkit(rc), &a);
    return first;
}

// Counts the selected entries, not the entries of the list. A failed read also gives 0.
int32_t item_textlist_get_count(run_context *rc, ui_view *view)
{
    ui_tlist_attrs a{};
    a.mask = UITLA_SELECTIONS;
    if (uitlg(toolkit(rc), view, &a) != 0) return 0;
    int32_t n = a.selectioncnt;
    uitlf(toolkit(rc), &a);
    return n;
}

void item_poplist_get_list(run_context *rc, ui_view *view, char ***texts, int32_t *count)
{
    *texts = nullptr;
    *count = 0;
    ui_poplist_attrs a{};
    a.mask = UIPLA_ITEMS;
    if (uiplg(toolkit(rc), view, &a) != 0) return;
    copy_list(rc, a.items, a.itemcnt, texts, count);
    uiplf(toolkit(rc), &a);
}

void item_tab_get_lists(run_context *rc, ui_view *view, char ***items, int32_t *item_count, char ***pages,
                        int32_t *page_count)
{
    *items = *pages = nullptr;
    *item_count = *page_count = 0;
    uc_tab_attrs a{};
    a.mask = 0x1 | 0x4;
    if (uctcg(toolkit(rc), view, &a) != 0) return;
    copy_list(rc, a.items, a.item_count, items, item_count);
    copy_list(rc, a.pages, a.page_count, pages, page_count);
    uctcf(toolkit(rc), &a);
}

int32_t item_poplist_get_index(run_context *rc, ui_view *view)
{
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    if (uiplg(toolkit(rc), view, &a) != 0) return -1;
    // Just a number was asked for, so there is no uiplf call here, unlike in the getters that read
    // texts.
    return a.valueindex;
}

// The control's own text comes first; if it is blank after trimming, the entry at the current
// index is used. With a text of two spaces and index 2, the result is entry 2's text, trimmed.
char *item_poplist_get_text(run_context *rc, ui_view *view)
{
    ut_context *tk = toolkit(rc);
    ui_poplist_attrs a{};
    a.mask = UIPLA_USERITEM | UIPLA_VALUEINDEX;
    // A failed read gives an allocated "" where the field and text getters give null.
    if (uiplg(tk, view, &a) != 0) return rmem_strdup(rc, "");
    char *text = copy_trimmed(rc, a.useritem);
    uiplf(tk, &a);
    if (text && !*text && a.valueindex >= 0) {
        ui_string entry{};
        // If the entry cannot be fetched, the empty text read before is kept and returned.
        if (uiplgi(tk, view, a.valueindex, &entry) == 0) {
            rmem_free(rc, text);
            text = copy_trimmed(rc, entry);
            // This string came from uiplgi and not in the attribute record, so it is released by
            // itself, once copied.
            uizutStringFreeClient(tk, &entry);
        }
    }
    return text;
}

// Blanks are kept here; item_field_get_text is the trimmed variant built on this one. An empty
// field gives "", while null means a failed read or no memory.
char *pform_field_get_text(run_context *rc, ui_view *view)
{
    ui_field_attrs a{};
    a.mask = UIFIA_VALUE;
    if (uifig(toolkit(rc), view, &a) != 0) return nullptr;
    char *text = copy_of(rc, a.value);
    uifif(toolkit(rc), &a);
    return text;
}

char *item_field_get_text(run_context *rc, ui_view *view)
{
    char *text = pform_field_get_text(rc, view);
    if (text) util_trim_blanks(rc, text);
    return text;
}

char *item_field_get_selection(run_context *rc, ui_view *view)
{
    ui_field_attrs a{};
    // Value and selection bounds are read in one call, so that the bounds belong to the text they
    // cut.
    a.mask = UIFIA_VALUE | UIFIA_SELECTION;
    if (uifig(toolkit(rc), view, &a) != 0) return nullptr;
    // An empty selection gives null, the same as a failed read, so callers cannot tell the two
    // apart.
    char *part = copy_part(rc, a.value, a.fselect, a.lselect);
    uifif(toolkit(rc), &a);
    return part;
}

char *item_text_get(run_context *rc, ui_view *view)
{
    ui_tedit_attrs a{};
    a.mask = UITEA_VALUE;
    if (uiteg(toolkit(rc), view, &a) != 0) return nullptr;
    char *text = copy_of(rc, a.value);
    uitef(toolkit(rc), &a);
    return text;
}

char *item_text_get_selection(run_context *rc, ui_view *view)
{
    ui_tedit_attrs a{};
    a.mask = UITEA_VALUE | UITEA_SELECTION;
    if (uiteg(toolkit(rc), view, &a) != 0) return nullptr;
    char *part = copy_part(rc, a.value, a.fselect, a.lselect);
    uitef(toolkit(rc), &a);
    return part;
}

int32_t item_checkbox_get(run_context *rc, ui_view *view)
{
    ui_checkbox_attrs a{};
    a.mask = UICBA_VALUE;
    // A failed read gives 0, the same as a control whose value is 0; item_radio_get does likewise.
    return uicbg(toolkit(rc), view, &a) == 0 ? a.value : 0;
}

int32_t item_radio_get(run_context *rc, ui_view *view)
{
    ui_radio_attrs a{};
    a.mask = UIRDA_VALUE;
    return uirdg(toolkit(rc), view, &a) == 0 ? a.value : 0;
}

char *item_label_get(run_context *rc, ui_view *view)
{
    ui_label_attrs a{};
    a.mask = UILBA_LABEL;
    if (uilbg(toolkit(rc), view, &a) != 0) return nullptr;
    char *text = copy_of(rc, a.label);
    uilbf(toolkit(rc), &a);
    return text;
}

// Sets the handler on the view and then on its whole subtree, parents before children. All of them
// share the one data pointer, which must stay valid while they can call the handler. Views added
// later are not covered.
void item_view_set_callback(run_context *rc, ui_view *view, item_event_fn handler, void *data)
{
    ut_context *tk = toolkit(rc);
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = handler;
    a.user_data = data;
    uivws(tk, view, &a);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        item_view_set_callback(rc, child, handler, data);
}

// ---- Text helpers ---------------------------------------------------------------------------

char *fe_sprint_ushort(char *buffer, uint32_t value)
{
    // Only the low 16 bits are printed, so 65537 gives "1". The buffer needs six bytes: five
    // digits and the terminator.
    std::sprintf(buffer, "%u", unsigned(value & 0xFFFF));
    return buffer;
}

// The caller supplies the room: a 64-bit long can take 20 characters, sign included, plus the
// terminator. Returning the buffer lets the call stand directly as an argument.
char *fe_sprint_long(char *buffer, long value)
{
    std::sprintf(buffer, "%ld", value);
    return buffer;
}

// Either all the texts are copied or none. The caller owns both the array and its texts and frees
// each text before the array. Null also stands for an empty input, not just for failure.
char **fe_strdup_array(run_context *rc, const ut_tkstring *strings, int32_t count)
{
    if (count <= 0 || !strings) return nullptr;
    auto **out = static_cast<char **>(rmem_alloc(rc, sizeof(char *) * size_t(count)));
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = copy_of(rc, strings[i]);
        if (!out[i]) {
            // If entry 2 fails, entries 0 and 1 are freed here and then the array, so a partial
            // result never leaks.
            for (int32_t j = 0; j < i; ++j) rmem_free(rc, out[j]);
            rmem_free(rc, out);
            return nullptr;
        }
    }
    return out;
}

// The opposite of fe_strdup_array in ownership: the entries borrow the caller's texts, which must
// outlive the array, and freeing the array is all the cleanup there is.
ut_tkstring *fe_tkstring_array(run_context *rc, const char *const *texts, int32_t count)
{
    if (count <= 0 || !texts) return nullptr;
    auto *out = static_cast<ut_tkstring *>(rmem_alloc(rc, sizeof(ut_tkstring) * size_t(count)));
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; ++i) out[i] = string_of(texts[i]);
    return out;
}

int32_t fe_replace_string(run_context *rc, char **string, const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    // The old block may move or be overwritten, so text must not point into *string. The result
    // goes to a local first, which leaves *string unchanged when 0 is returned.
    auto *grown = static_cast<char *>(*string ? rmem_realloc(rc, *string, n + 1) : rmem_alloc(rc, n + 1));
    if (!grown) return 0;
    if (n) std::memcpy(grown, text, n);
    grown[n] = '\0';
    *string = grown;
    return 1;
}

void fe_free_string(run_context *rc, char **string)
{
    // Resetting the pointer afterwards makes a second call on the same variable harmless.
    if (!string || !*string) return;
    rmem_free(rc, *string);
    *string = nullptr;
}

// Splits "name:kind" in place and gives the kind as a flag: "sales : lib" leaves "sales" with kind
// 8. Without a colon the text stays as it is, untrimmed, and the kind is 14, which is 2, 4 and 8
// together. Returns 0 only for an unknown kind word.
int32_t fe_parse_module_kind(run_context *rc, char *text, int32_t *kind)
{
    *kind = 14;
    char *colon = std::strchr(text, ':');
    if (!colon) return 1;
    *colon = '\0';
    char *part = colon + 1;
    util_trim_blanks(rc, text);
    util_trim_blanks(rc, part);
    // A blank on either side of the colon counts as success with an empty name and kind 14, so
    // ":LIB" and "sales:" both come back as "". Callers have to check for the empty name
    // themselves.
    if (!*text || !*part) {
        *text = '\0';
        return 1;
    }
    static const struct { const char *word; int32_t flag; } kinds[] = {{"REPORT", 2}, {"QUERY", 4}, {"LIB", 8}};
    const size_t n = std::strlen(part);
    // Lengths are compared first, so "LI" does not match "LIB" and the comparison never reads past
    // the shorter word.
    for (const auto &k : kinds)
        if (std::strlen(k.word) == n &&
            esv_bytes_compare_nocase(k.word, part, n, rc->ca->langp, &rc->ca->global) == 0) {
            *kind = k.flag;
            return 1;
        }
    // The refused word is the message's argument. The name stays cut at the colon although the
    // call fails.
    err_set_message_arg(rc, 0, part, 1);
    err_report_message(rc, K25_MODULE_NAME_IS_NOT_VALID_HERE, nullptr);
    *kind = 0;
    return 0;
}

char *fe_copy_entry_text(run_context *rc, const char *name, int32_t kind)
{
    // A kind other than 2 or 4 counts as a report here, while fe_decorate_text leaves the part
    // after the colon empty for a kind it does not know.
    return joined_with_kind(rc, name, kind == 2 ? "QUERY" : kind == 4 ? "LIB" : "REPORT");
}

char *fe_decorate_text(run_context *rc, const char *text, int32_t kind)
{
    return joined_with_kind(rc, text, kind_name(kind));
}

// Known kinds move up one bit, so 4 becomes 8. An unknown kind gives 0, which matches no flag in a
// mask such as 14.
int32_t fe_kind_flag(int32_t kind)
{
    switch (kind) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 0;
    }
}

void fe_dm_free(run_context *rc, defhandle *handle)
{
    if (handle) defmem_free(rc, handle);
}

// A handle passed in must be locked, since it is unlocked before the resize; null asks for a new
// one. A handle returned is locked again, and its address must be fetched anew because the block
// may have moved.
defhandle *fe_dm_resize_locked(run_context *rc, defhandle *handle, size_t size)
{
    if (handle) {
        defmem_unlock(rc, handle);
        handle = defmem_realloc(rc, handle, size);
    } else {
        handle = defmem_alloc(rc, size);
    }
    if (handle) defmem_lock(rc, handle);
    return handle;
}

defhandle *fe_dm_set_string(run_context *rc, defhandle *handle, const char *text)
{
    const char *t = text ? text : "";
    // The terminator is counted, so even an empty text asks for one byte and never for a size of
    // 0.
    size_t n = std::strlen(t) + 1;
    defhandle *resized = fe_dm_resize_locked(rc, handle, n);
    if (!resized) return nullptr;
    std::memcpy(defmem_lock(rc, resized), t, n);
    // This pairs with the lock call in the line above. The lock taken by fe_dm_resize_locked is
    // left on the returned handle, and the next resize releases it first.
    defmem_unlock(rc, resized);
    return resized;
}

// A null handle yields an empty text, not a null one. The stored text is copied while the handle
// is locked, so the result does not depend on the handle afterwards.
void fe_dm_get_string(run_context *rc, char **string, defhandle *handle)
{
    if (!handle) {
        fe_replace_string(rc, string, "");
        return;
    }
    fe_replace_string(rc, string, static_cast<const char *>(defmem_lock(rc, handle)));
    defmem_unlock(rc, handle);
}
