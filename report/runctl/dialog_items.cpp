// Item and text utilities the runner's dialogs and menu commands share: whole-text
// selection, a text file put into an item and an item's text written to a file, value
// tests, list filling, the file dialog's access preferences, labels made from object
// names, a growing text, and an error message shown with the source line it points into.
// They keep no state of their own.
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "dialog_internal.h"
#include "dialog_items.h"
#include "esv.h"
#include "kolvane.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

// Relies on store_context holding the ut_context, since the static_cast checks nothing.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// Codes a file call left on the common-area error stack are the caller's to drop: the
// message it reports says what went wrong.
void pop_new_errors(run_context *rc, int32_t before)
{
    while (caxernerrors(rc->ca) > before) caxerpop(rc->ca);
}

// The name has to be set as argument 0 before the message is reported, because the report call
// itself receives only the message number.
void report_file(run_context *rc, int32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, message, nullptr);
}

// Copies the name into the caller's string while the handle is still locked, so the returned
// pointer refers to `out` and not to locked memory. It lasts only as long as `out` lives
// unchanged. A missing object or name gives an empty string, not null.
const char *object_name(run_context *rc, defhandle *object, std::string &out)
{
    out.clear();
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    if (h && h->name) {
        const char *t = static_cast<const char *>(defmem_lock(rc, h->name));
        if (t) out = t;
        defmem_unlock(rc, h->name);
    }
    if (h) defmem_unlock(rc, object);
    return out.c_str();
}

// Gives -1 when the handle yields no header; the list builders compare the result with the value
// to be selected.
int32_t object_item_id(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    int32_t id = h ? int32_t(h->item_id) : -1;
    if (h) defmem_unlock(rc, object);
    return id;
}

// Codes 10 to 15 map onto consecutive messages, so 12 gives 22172 + 2 = 22174. An unknown code
// gives 0, which callers turn into an empty text so that list positions still line up with the
// code array.
int32_t code_message(int32_t code)
{
    switch (code) {
    case 1: return 22181;
    case 2: return 10381;
    case 3: return 22171;
    case 16: return 10500;
    default: return code >= 10 && code <= 15 ? 22172 + (code - 10) : 0;
    }
}

// A pop list shows the texts; `selected` is -1 for none. No text at all empties it.
int32_t show_pick_list(run_context *rc, ui_view *item, const std::vector<std::string> &texts, int32_t selected)
{
    // The pointers refer into `texts`, which must stay unchanged until the list call has returned.
    std::vector<const char *> pointers;
    for (const std::string &t : texts) pointers.push_back(t.c_str());
    item_poplist_set_list(rc, item, pointers.data(), int32_t(pointers.size()));
    item_poplist_set_index(rc, item, texts.empty() ? -1 : selected);
    return texts.empty() ? -1 : selected;
}

}  // namespace

// Compares the item's class with the toolkit's field and text edit classes. An item without a
// class, or with any other one, is ITEM_OTHER, and callers test for that before reading or
// selecting.
int item_text_kind(run_context *rc, ui_view *item)
{
    ui_view_class *c = uivwgc(toolkit(rc), item);
    if (!c) return ITEM_OTHER;
    if (c == uifivc(toolkit(rc))) return ITEM_FIELD;
    if (c == uitevc(toolkit(rc))) return ITEM_TEXT_EDIT;
    return ITEM_OTHER;
}

// Treats every kind except ITEM_FIELD as a text edit, so ITEM_OTHER must be ruled out first. On
// failure it returns false before anything is stored, leaving `out` as the caller had it.
bool item_read_text(run_context *rc, ui_view *item, int kind, item_text *out)
{
    ut_context *tk = toolkit(rc);
    // A negative length means the text is null-terminated and has to be measured; a null text
    // becomes an empty string.
    auto take = [&](const ui_string &s) { out->text.assign(s.text ? s.text : "", s.text ? (s.length < 0 ? std::strlen(s.text) : size_t(s.length)) : 0); };
    if (kind == ITEM_FIELD) {
        ui_field_attrs a{};
        a.mask = UIFIA_CURSORPOS | UIFIA_MAXLEN | UIFIA_VALUE | UIFIA_SELECTION;
        if (uifig(tk, item, &a) != 0) return false;
        // The text is copied before the attributes go to uifif, so `out` does not depend on them
        // afterwards.
        take(a.value);
        out->first = a.fselect, out->last = a.lselect, out->caret = a.cursorpos, out->maximum = a.maxlen;
        uifif(tk, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = UITEA_CURSORPOS | UITEA_MAXLEN | UITEA_VALUE | UITEA_SELECTION;
        if (uiteg(tk, item, &a) != 0) return false;
        take(a.value);
        out->first = a.fselect, out->last = a.lselect, out->caret = a.cursorpos, out->maximum = a.maxlen;
        uitef(tk, &a);
    }
    const int32_t n = int32_t(out->text.size());
    // Forces 0 <= first <= last <= size so that callers can subtract and cut without further
    // checks. The end is settled first because the start is checked against it: for "abc" with a
    // reported range of 5 to 9, last becomes 3 and then first becomes 3, an empty selection at the
    // end. The caret and the maximum are passed on as reported.
    if (out->last < 0 || out->last > n) out->last = n;
    if (out->first < 0 || out->first > out->last) out->first = out->last;
    return true;
}

// Only the selection bit is set in the mask, so the zeroed remaining attributes are not offered as
// new values. The range is passed on unchecked; callers derive it from text they have read or
// inserted.
void item_select_range(run_context *rc, ui_view *item, int kind, int32_t first, int32_t last)
{
    if (kind == ITEM_FIELD) {
        ui_field_attrs a{};
        a.mask = UIFIA_SELECTION;
        a.fselect = first, a.lselect = last;
        uifis(toolkit(rc), item, &a);
    } else {
        ui_tedit_attrs a{};
        a.mask = UITEA_SELECTION;
        a.fselect = first, a.lselect = last;
        uites(toolkit(rc), item, &a);
    }
}

// The text is read both to prove that the focused item has any to select and to get its length,
// which is the end of the new selection. No focused item, another class and a failed read all end
// in the same message.
void item_select_all_text(run_context *rc, ui_window *window)
{
    ui_view *item = uifso(toolkit(rc), window);
    int kind = item ? item_text_kind(rc, item) : ITEM_OTHER;
    item_text t;
    if (kind == ITEM_OTHER || !item_read_text(rc, item, kind, &t)) {
        err_report_message(rc, K25_NO_TEXT_ITEM_HAS_FOCUS, nullptr);
        return;
    }
    item_select_range(rc, item, kind, 0, int32_t(t.text.size()));
}

// Replaces the item's selection, or inserts at the caret, with as much of the file as fits.
// Returns 0 when the file cannot be opened or the item cannot be read; past that point it returns
// 1, even if the replace call reports a failure.
int32_t item_insert_file_text(run_context *rc, const char *file_name, ui_view *item)
{
    int kind = item_text_kind(rc, item);
    // The error depth is noted before the first file call, so that later pops stop at entries that
    // were already on the stack.
    int32_t before = caxernerrors(rc->ca);
    ca_buffered_file *file = scabopen(rc->ca, file_name, "r");
    if (!file) {
        pop_new_errors(rc, before);
        err_set_message_arg(rc, 0, file_name, 1);
        err_report_message(rc, K25_FILE_CANNOT_BE_OPENED, nullptr);
        return 0;
    }
    item_text t;
    if (kind == ITEM_OTHER || !item_read_text(rc, item, kind, &t)) {
        scabclose(rc->ca, file);
        pop_new_errors(rc, before);
        return 0;
    }
    // A maximum of 0 or less means no limit was set, and a larger one is cut down to 32766.
    int32_t maximum = t.maximum <= 0 || t.maximum > 32766 ? 32766 : t.maximum;
    // Selected text will be replaced, so it does not count against the maximum. With a maximum of
    // 100, 40 characters present and 10 to 25 selected, 25 stay outside the selection and 75 may
    // be read.
    int32_t outside = int32_t(t.text.size()) - (t.last - t.first);
    int32_t room = maximum > outside ? maximum - outside : 0;
    std::string buffer(size_t(room) + 1, '\0');
    int32_t used = 0;
    for (;;) {
        // Each read continues where the last one ended. The size includes the terminator, for
        // which the buffer has one extra byte; once `used` reaches `room` the size is 1 and only
        // an empty string can come back, which leads to the check below.
        uint32_t code = scabsget(rc->ca, file, buffer.data() + used, room - used + 1);
        pop_new_errors(rc, before);
        if (code == SCAB_ERR_EOF) break;
        if (code != 0) break;
        int32_t added = int32_t(std::strlen(buffer.c_str() + used));
        if (added == 0) {
            // Nothing more fits: whether the file has more to give decides the message.
            unsigned char next = 0;
            if (scabcget(rc->ca, file, &next) == 0) err_report_message(rc, K25_FILES_TEXT_DOES_NOT_FIT_INTO, nullptr);
            pop_new_errors(rc, before);
            break;
        }
        used += added;
    }
    buffer.resize(size_t(used));
    int32_t start = t.first, end = t.last;
    // A selection of 0 to 0 counts as no selection, and the text goes in at the caret. Any other
    // range, even an empty one, is used as it stands.
    if (start == 0 && end == 0) start = end = t.caret;
    ui_string text{buffer.data(), used, 0};
    ut_context *tk = toolkit(rc);
    int status = kind == ITEM_FIELD ? uifire(tk, item, start, end, &text) : uitere(tk, item, start, end, &text);
    if (status == 0) {
        // Leaves the inserted text selected: the range starts where the text went in and spans the
        // `used` bytes read.
        item_select_range(rc, item, kind, start, start + used);
        if (kind == ITEM_FIELD) uifino(tk, item);
        else uiteno(tk, item);
    }
    scabclose(rc->ca, file);
    pop_new_errors(rc, before);
    return 1;
}

// Writes the selection if there is one, otherwise the whole text. The result is 1 on every path,
// so a failure shows only through the message reported.
int32_t item_write_text_to_file(run_context *rc, const char *file_name, ui_view *item)
{
    int kind = item_text_kind(rc, item);
    item_text t;
    // For an item of another class, or after a failed read, `t` stays empty; the file is still
    // opened for writing and no text is put into it.
    if (kind != ITEM_OTHER) item_read_text(rc, item, kind, &t);
    std::string text = t.last > t.first ? t.text.substr(size_t(t.first), size_t(t.last - t.first)) : t.text;
    int32_t before = caxernerrors(rc->ca);
    ca_buffered_file *file = scabopen(rc->ca, file_name, "w");
    if (!file) {
        pop_new_errors(rc, before);
        report_file(rc, 102, file_name);
        return 1;
    }
    size_t at = 0;
    while (at < text.size()) {
        // The text goes out line by line, each piece keeping its line feed: "ab\ncd" is written as
        // "ab\n" and then "cd".
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(at, end - at);
        if (scabsput(rc->ca, file, line.c_str()) != 0) {
            pop_new_errors(rc, before);
            report_file(rc, 102, file_name);
            break;
        }
        at = end;
    }
    // A failed write leaves `at` short of the end and has already been reported, so a failing
    // close is reported only after a complete loop. This keeps the user from seeing the same
    // message twice.
    if (scabclose(rc->ca, file) != 0 && at >= text.size()) report_file(rc, 102, file_name);
    pop_new_errors(rc, before);
    return 1;
}

// The item's class serves as the "yes" answer and null as "no". Fields and text edits have a value
// when their text is not empty, check boxes when they are set to 1; other classes never do.
ui_view_class *item_has_value(run_context *rc, ui_view *item)
{
    if (!item) return nullptr;
    ui_view_class *c = uivwgc(toolkit(rc), item);
    int kind = item_text_kind(rc, item);
    if (kind != ITEM_OTHER) {
        item_text t;
        return item_read_text(rc, item, kind, &t) && !t.text.empty() ? c : nullptr;
    }
    if (c == uicbvc(toolkit(rc))) {
        ui_checkbox_attrs a{};
        a.mask = UICBA_VALUE;
        return uicbg(toolkit(rc), item, &a) == 0 && a.value == 1 ? c : nullptr;
    }
    return nullptr;
}

// The previous text is given up before the new one is fetched, so a pointer kept from an earlier
// call must not be used after this one. The returned pointer is the same one stored in `*text`,
// not a second copy.
char *item_field_get_text_cached(run_context *rc, ui_view *item, char **text)
{
    fe_free_string(rc, text);
    char *got = pform_field_get_text(rc, item);
    *text = got ? got : rmem_strdup(rc, "");
    return *text;
}

// The old index has to be read before the new one is set, as it is the return value.
int32_t item_poplist_swap_index(run_context *rc, ui_view *item, int32_t index)
{
    int32_t before = item_poplist_get_index(rc, item);
    item_poplist_set_index(rc, item, index);
    return before;
}

// Objects come first and message texts after them, the reverse of rtm_fill_poplist. The first
// entry whose item id or code equals `value` is selected, so an object wins over a code with the
// same number; -1 means no match.
void item_fill_list_from_messages(run_context *rc, ui_view *item, const int32_t *codes, int32_t count,
                                  ca_list *objects, int32_t value)
{
    std::vector<std::string> texts;
    int32_t selected = -1;
    const int32_t n = objects ? calpnitems(rc->ca, objects) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto *object = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        std::string name;
        texts.push_back(object_name(rc, object, name));
        if (selected < 0 && object_item_id(rc, object) == value) selected = int32_t(texts.size()) - 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = code_message(codes[i]);
        texts.push_back(number ? msg_text(rc, number) : "");
        if (selected < 0 && codes[i] == value) selected = int32_t(texts.size()) - 1;
    }
    std::vector<const char *> pointers;
    for (const std::string &t : texts) pointers.push_back(t.c_str());
    item_textlist_set_items(rc, item, pointers.data(), int32_t(pointers.size()), selected);
}

// Codes come first here, so a code wins over an object with the same number. With 3 codes and a
// match on the second object, the selected index is 4. Returns the index selected, or -1.
int32_t rtm_fill_poplist(run_context *rc, ui_view *item, const int32_t *codes, int32_t count, ca_list *objects,
                         int32_t current)
{
    std::vector<std::string> texts;
    int32_t selected = -1;
    for (int32_t i = 0; i < count; ++i) {
        int32_t number = code_message(codes[i]);
        texts.push_back(number ? msg_text(rc, number) : "");
        if (selected < 0 && codes[i] == current) selected = i;
    }
    const int32_t n = objects ? calpnitems(rc->ca, objects) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto *object = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        std::string name;
        texts.push_back(object_name(rc, object, name));
        if (selected < 0 && object_item_id(rc, object) == current) selected = int32_t(texts.size()) - 1;
    }
    return show_pick_list(rc, item, texts, selected);
}

// `offset` counts from the first handle entry: with 3 fixed texts, 0 selects the first handle's
// text and -1 the last fixed one. A null text or handle still adds an empty entry, so the
// positions after it do not shift.
int32_t rtm_fill_poplist_texts(run_context *rc, ui_view *item, const char *const *texts, int32_t count,
                               ca_list *handles, int32_t offset)
{
    std::vector<std::string> all;
    for (int32_t i = 0; i < count; ++i) all.push_back(texts[i] ? texts[i] : "");
    const int32_t n = handles ? calpnitems(rc->ca, handles) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, handles, i));
        const char *t = h ? static_cast<const char *>(defmem_lock(rc, h)) : nullptr;
        all.push_back(t ? t : "");
        if (t) defmem_unlock(rc, h);
    }
    return show_pick_list(rc, item, all, count + offset);
}

// Without a current module there is nothing to search and the result is null, which the list
// fillers here accept as no objects.
ca_list *fe_collect_list_items(run_context *rc, int32_t kind, defobj_filter_fn filter, void *data)
{
    return rc->current_module ? defmod_collect_kind_objects(rc, rc->current_module, kind, filter, data) : nullptr;
}

// Translates preference flags into the dialog's own bits, whose order differs. Flags 0x460 give
// database 1 through 0x400, and kinds 0x2 | 0x4 = 6 through 0x20 and 0x40. Null preferences count
// as no flags, giving 0 for both.
void dlg_get_access_prefs(const run_preferences *prefs, int32_t *database, uint32_t *kinds)
{
    const uint32_t f = prefs ? prefs->flags : 0;
    *database = (f & (0x400 | 0x800)) ? 1 : 0;
    *kinds = ((f & 0x20) ? 0x2u : 0) | ((f & 0x40) ? 0x4u : 0) | ((f & 0x100) ? 0x8u : 0) | ((f & 0x200) ? 0x1u : 0);
}

// Splits the name at every character that is not alphanumeric and capitalises each word:
// "ORDER_ITEMS" becomes "Order Items". Runs of separators yield a single space, and none appears
// at either end. A null or empty name gives an empty label.
char *fe_label_from_name(run_context *rc, const char *name)
{
    const esv_lang *lang = rc->ca->langp;
    const esv_global *global = &rc->ca->global;
    std::string label;
    std::string word;
    size_t first = 0;   // bytes of the word's first character
    auto flush = [&]() {
        if (word.empty()) return;
        std::string capitalised(word.size(), '\0');
        // The whole word is lowered first and its first character then written over in upper case;
        // the other order would undo the capital.
        esv_bytes_lower(capitalised.data(), word.data(), word.size(), lang, global);
        esv_bytes_upper(capitalised.data(), word.data(), first, lang, global);
        if (!label.empty()) label += ' ';
        label += capitalised;
        word.clear();
    };
    const char *text = name ? name : "";
    esv_iter it;
    esv_iter_init(text, uint32_t(std::strlen(text)), &it, lang, global, 0);
    while (it.position < it.start + it.length) {
        const unsigned char *at = it.position;
        // The character is examined before the iterator moves on. The distance moved then gives
        // its width in bytes, so multibyte characters are copied whole.
        uint32_t code = esv_iter_char(&it, global);
        esv_iter_next(&it, global);
        if (esv_char_is_alnum(code, lang, global)) {
            if (word.empty()) first = size_t(it.position - at);
            word.append(reinterpret_cast<const char *>(at), size_t(it.position - at));
        } else {
            flush();
        }
    }
    // A name that ends in a letter or digit has no separator to close its last word.
    flush();
    return rmem_strdup(rc, label.c_str());
}

// Grows the string in `*text`, or starts one if it is null. An empty `more` adds nothing, not even
// the line feed. `more` must not point into `*text`, because the reallocation may move that block
// before the copy. When no memory is obtained, `*text` is not reassigned.
void fe_append_text(run_context *rc, char **text, const char *more, int32_t newline)
{
    if (!more || !*more) return;
    size_t have = *text ? std::strlen(*text) : 0;
    size_t add = std::strlen(more);
    // One byte for the terminator and one for the line feed if wanted: adding "cd" to "ab" with a
    // line feed takes 2 + 2 + 1 + 1 = 6.
    size_t size = have + add + (newline ? 1 : 0) + 1;
    auto *grown = static_cast<char *>(*text ? rmem_realloc(rc, *text, size) : rmem_alloc(rc, size));
    if (!grown) return;
    std::memcpy(grown + have, more, add);
    if (newline) grown[have + add++] = '\n';
    grown[have + add] = '\0';
    *text = grown;
}

// The line shown keeps at most 250 characters; the marker (message 9820) stands before the
// character at the error position, or after the last one when the position is the end.
// A line feed at the error position ends the scan: the line it ends is the one shown.
void conv_report_error_stack_text(run_context *rc, int32_t code, int32_t position, const char *source,
                                  const char *message)
{
    // At most 511 characters of the message are kept; the source line is appended after this cut
    // and does not count towards it.
    std::string text = message ? std::string(message).substr(0, 511) : std::string();
    if (source) {
        const std::string marker = msg_text(rc, K25_9820);
        const int32_t length = int32_t(std::strlen(source));
        std::string line;
        int32_t kept = 0;
        // The loop runs one step past the last character so that a position equal to the length
        // still gets its marker. For "a\nbc" and position 3, the line feed clears "a", then "b",
        // the marker and "c" are collected. A position beyond the end gives the last line without
        // a marker.
        for (int32_t j = 0; j <= length; ++j) {
            if (j == position) line += marker;
            if (j == length) break;
            char c = source[j];
            if (c == '\n') {
                // Before the error position a line feed discards the line collected so far; at or
                // after it, the line is complete.
                if (j >= position) break;
                line.clear();
                kept = 0;
                continue;
            }
            // The limit applies to source characters only, so the marker is added even when the
            // error lies beyond the 250th.
            if (kept < 250) {
                line += c;
                ++kept;
            }
        }
        text += line;
    }
    err_emit_message(rc, text.c_str());
    // For code 1013 the start of the pending statement is also zeroed, after the message has been
    // emitted.
    if (code == 1013)
        rc->pending_statement[0] = rc->pending_statement[1] = 0;
}
