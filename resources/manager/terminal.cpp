// The terminal context (slot 3 of the context block) and terminal definitions: the screen,
// control strings, keys, modifiers, attributes and language capabilities of a character-mode
// terminal, read from the "termdef" resource named after it; the start-up lists it keeps.
//
// Entry points: uttsu / uttisu / uttsd, utttitl / utttitf / utttdfg, utttdng, uttcpnd, uttcpnl,
// uttkbtl / uttkbt, uttcla.
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "kolvane.h"
#include "rem_internal.h"
#include "ut_memory.h"
#include "utt.h"

// One key name and its code in a chain of a definition's key_hash. hash_key adds the cells and
// free_definition gives them back.
struct utt_key_cell {
    utt_key_cell *next;
    char name[32];
    uint32_t code;
};

namespace {

constexpr int terminal_slot = 3;
constexpr int32_t charmode_class = 5;

// One per context block, shared by nested starts through use_count and freed by the uttsd that
// ends the last use. It owns what it points to, so pointers handed out by the functions below end
// with it.
struct TerminalContext {
    int32_t use_count;
    char *terminal_name;
    char *file_name;
    utt_bind_list *bind_list;
    utt_attr_list *logicals;
    utt_termdef *definition;
    rem_node *scratch;
    char *device_name;
    int32_t device_class;
};

// Indexed by device class; 5 is charmode_class. Entry 0 is null, so the callers check for 1 to 8
// before they use the table.
const char *const class_names[9] = {nullptr, "motif", "macintosh", "windows", "pm",
                                    "charmode", "blockmode", "x", "openlook"};

TerminalContext *terminal(ut_context *ctx)
{
    return ctx ? static_cast<TerminalContext *>(ctx->slot[terminal_slot]) : nullptr;
}

// Adds the zero itself, so text need not end in one at len. Gives null when memory runs out; the
// caller owns the copy.
char *copy_text(ut_context *ctx, const char *text, size_t len)
{
    auto *p = static_cast<char *>(remcal(ctx, len + 1));
    if (p) {
        std::memcpy(p, text, len);
        p[len] = 0;
    }
    return p;
}

// A C-string value of the tree, decoded; null when missing.
char *control_string(ut_context *ctx, rem_node *at, const char *path)
{
    int32_t len;
    char *block = nullptr;
    if (remngch(ctx, at, path, &len, &block) != 0 || !block) return nullptr;
    // Decoding works in place, since the result is no longer than the text. The block is the
    // caller's to free with remcfr.
    utt_decode(block);
    return block;
}

// A decoded C string copied into a slot of `size` bytes; false when missing.
bool slot_string(ut_context *ctx, rem_node *at, const char *path, char *slot, size_t size)
{
    char *t = control_string(ctx, at, path);
    if (!t) return false;
    // strncpy writes no zero when the text fills its limit, hence the next line. A text too long
    // for the slot is cut without notice.
    std::strncpy(slot, t, size - 1);
    slot[size - 1] = 0;
    remcfr(ctx, t);
    return true;
}

uint8_t byte_of(ut_context *ctx, rem_node *at, const char *path)
{
    uint8_t v = 0;
    remngu1(ctx, at, path, &v);
    return v;
}

// Replaces each of the two markers by "#" and records its position; true when both were there.
bool place_markers(char *text, char first, char second, uint8_t *first_at, uint8_t *second_at)
{
    // Expects text that utt_decode has been through, where the markers still have their backslash.
    // With first 'x' and second 'y', ESC [ \y ; \x H becomes ESC [ # ; # H, with second_at 2 and
    // first_at 4: positions count in the shortened text.
    bool seen_first = false, seen_second = false;
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] == '\\' && (text[i + 1] == first || text[i + 1] == second)) {
            bool is_first = text[i + 1] == first;
            (is_first ? *first_at : *second_at) = static_cast<uint8_t>(out.size());
            (is_first ? seen_first : seen_second) = true;
            out += '#';
            ++i;
        } else {
            out += text[i];
        }
    }
    // A marker shrinks from two characters to one, so the result fits where the text was.
    std::memcpy(text, out.c_str(), out.size() + 1);
    return seen_first && seen_second;
}

// Also takes a definition that read_definition left half built. That works because the block
// starts zeroed and x_count and y_count grow only with a stored pointer; new fields have to keep
// to this.
void free_definition(ut_context *ctx, utt_termdef *d)
{
    if (!d) return;
    for (int i = 0; i < d->x_count; ++i) remcfr(ctx, d->x_strings[i]);
    for (int i = 0; i < d->y_count; ++i) remcfr(ctx, d->y_strings[i]);
    remcfr(ctx, d->x_strings);
    remcfr(ctx, d->y_strings);
    for (char *c : d->control) remcfr(ctx, c);
    for (char *c : d->language) remcfr(ctx, c);
    remcfr(ctx, d->charsets);
    remcfr(ctx, d->attributes);
    remcfr(ctx, d->keys);
    remcfr(ctx, d->modifiers);
    remcfr(ctx, d->logicals);
    for (utt_key_cell *&b : d->key_hash)
        while (b) {
            utt_key_cell *n = b->next;
            remcfr(ctx, b);
            b = n;
        }
    remcfr(ctx, d);
}

// Cells go in at the head of their chain, so of two equal names the later one is found. The name
// is cut to 31 characters before it is hashed. lookup_key must use the same hash and the same 16.
bool hash_key(ut_context *ctx, utt_termdef *d, const char *name, uint32_t code)
{
    auto *c = static_cast<utt_key_cell *>(remcal(ctx, sizeof(utt_key_cell)));
    if (!c) return false;
    std::memset(c, 0, sizeof *c);
    std::memcpy(c->name, name, strnlen(name, sizeof c->name - 1));
    c->code = code;
    utt_key_cell *&b = d->key_hash[remhsh(c->name) % 16];
    c->next = b;
    b = c;
    return true;
}

bool lookup_key(const utt_termdef *d, const char *name, uint32_t *code)
{
    for (utt_key_cell *c = d->key_hash[remhsh(name) % 16]; c; c = c->next)
        if (std::strcmp(c->name, name) == 0) {
            *code = c->code;
            return true;
        }
    return false;
}

// Reads a list of control strings into a new array; a list without items is no error. count grows
// only once a string is stored, so after a failure free_definition frees just what was read.
bool read_strings(ut_context *ctx, rem_node *list, int32_t *count, char ***out)
{
    int16_t n = remnnc(ctx, list, nullptr);
    if (n <= 0) return true;
    *out = static_cast<char **>(remcal(ctx, sizeof(char *) * n));
    if (!*out) return false;
    for (rem_node *item = remnfd(ctx, list, "@first"); item; item = remnfd(ctx, item, "@next")) {
        char *t = control_string(ctx, item, nullptr);
        if (!t) return false;
        (*out)[(*count)++] = t;
    }
    return true;
}

// A position in this table is the slot in control. UTT_GOTO_XY and UTT_SCROLL_RG index the same
// array, so the order here must agree with those constants.
const char *const control_keys[14] = {"termset", "termreset", "clear_screen", "clear_to_eol", "cursor_left",
                                      "cursor_right", "cursor_up", "cursor_down", "goto_xy", "scroll_rg",
                                      "scroll_up", "scroll_down", "graph_on", "graph_off"};
const char *const language_keys[6] = {"screen_toleft", "screen_toright", "native_kbd",
                                      "roman_kbd", "native_space", "roman_space"};
const char *const language_flags[7] = {"bidirectional", "contextual_layout", "contextual_shaping", "logical_order",
                                       "visual_order", "multibyte", "insert_slide"};

// Fills d, which must come in zeroed. The four nodes fetched first are required, languages and
// user_keys optional. After a nonzero result d may be partly filled and utttitl frees it. Keys
// come before modifiers because the bindings of modifiers are looked up among them.
int32_t read_definition(ut_context *ctx, rem_node *t, utt_termdef *d)
{
    rem_node *attrs = remnfd(ctx, t, "attributes");
    rem_node *term = remnfd(ctx, t, "terminal");
    rem_node *standard = remnfd(ctx, t, "uikey_standard");
    rem_node *modifiers = remnfd(ctx, t, "uikey_modifier");
    if (!attrs || !term || !standard || !modifiers) return 1;

    int16_t n = remnnc(ctx, attrs, nullptr);
    if (n > 0) {
        d->attributes = static_cast<utt_attribute *>(remcal(ctx, sizeof(utt_attribute) * n));
        if (!d->attributes) return 1;
        std::memset(d->attributes, 0, sizeof(utt_attribute) * n);
        for (rem_node *item = remnfd(ctx, attrs, "@first"); item; item = remnfd(ctx, item, "@next")) {
            utt_attribute &a = d->attributes[d->attribute_count++];
            int32_t len;
            if (remnlc(ctx, item, "attribute", sizeof a.name - 1, &len, a.name) != 0) return 1;
            if (!slot_string(ctx, item, "encoding", a.encoding, sizeof a.encoding)) return 1;
        }
    }

    d->version = byte_of(ctx, term, "version");
    d->columns = byte_of(ctx, term, "ncolumns");
    d->lines = byte_of(ctx, term, "nlines");
    d->coordinate_offset = byte_of(ctx, term, "cooffset");
    d->coordinate_style = byte_of(ctx, term, "costyle");
    d->persist = byte_of(ctx, term, "persist");
    if (d->coordinate_style == 2) {
        if (!read_strings(ctx, remnfd(ctx, term, "cotx"), &d->x_count, &d->x_strings)) return 1;
        if (!read_strings(ctx, remnfd(ctx, term, "coty"), &d->y_count, &d->y_strings)) return 1;
    }
    for (int i = 0; i < 14; ++i) d->control[i] = control_string(ctx, term, control_keys[i]);
    struct Marked {
        int slot;
        char first, second;
        uint8_t *first_at, *second_at;
        const char *first_key, *second_key;
    } marked[2] = {{UTT_GOTO_XY, 'x', 'y', &d->goto_x, &d->goto_y, "goto_xy_x", "goto_xy_y"},
                   {UTT_SCROLL_RG, 't', 'b', &d->scroll_top, &d->scroll_bottom, "win_top", "win_bot"}};
    for (Marked &m : marked) {
        char *&text = d->control[m.slot];
        if (!text) text = copy_text(ctx, "", 0);
        if (!text) return 1;
        // Positions come from the markers in the text or, when these are not both there, from two
        // numbers stored beside it. With neither, the string is emptied rather than kept without
        // positions. An empty string skips the fallback.
        if (!place_markers(text, m.first, m.second, m.first_at, m.second_at) && text[0]) {
            if (remngu1(ctx, term, m.first_key, m.first_at) != 0 || remngu1(ctx, term, m.second_key, m.second_at) != 0)
                text[0] = 0;
        }
    }
    int32_t box = 0;
    remngbo(ctx, term, "box_scrnsup", &box);
    d->box_supported = box ? 1 : 0;
    slot_string(ctx, term, "box_screen", d->box_screen, sizeof d->box_screen);
    slot_string(ctx, term, "box_print", d->box_print, sizeof d->box_print);

    if (rem_node *lang = remnfd(ctx, t, "languages")) {
        int32_t highest = 0;
        rem_node *sets = remnfd(ctx, lang, "charsets");
        for (rem_node *s = remnfd(ctx, sets, "@first"); s; s = remnfd(ctx, s, "@next")) {
            uint16_t v = 0;
            if (remngu2(ctx, s, nullptr, &v) == 0 && v > highest) highest = v;
        }
        int32_t bits = highest < 3 ? 2 : highest;
        // The bitmap needs a place for bit highest: 873 gives (873 + 7) / 8 + 1 = 111 bytes, and
        // its bit is bit 1 of byte 109.
        size_t bytes = highest < 3 ? 1 : static_cast<size_t>(highest + 7) / 8 + 1;
        d->charsets = static_cast<uint8_t *>(remcal(ctx, bytes));
        if (!d->charsets) return 1;
        std::memset(d->charsets, 0, bytes);
        d->charset_bits = bits;
        if (highest < 3) {
            // When no number above 2 is listed, bits 0 and 1 are set whatever the list says.
            // Otherwise bit 0 is set and the listed numbers are added to it.
            d->charsets[0] = 3;
        } else {
            d->charsets[0] = 1;
            for (rem_node *s = remnfd(ctx, sets, "@first"); s; s = remnfd(ctx, s, "@next")) {
                uint16_t v = 0;
                if (remngu2(ctx, s, nullptr, &v) == 0) d->charsets[v / 8] |= static_cast<uint8_t>(1u << (v % 8));
            }
        }
        for (int i = 0; i < 6; i += 2) {
            char *a = control_string(ctx, lang, language_keys[i]);
            char *b = control_string(ctx, lang, language_keys[i + 1]);
            // The strings count as a pair: one without its partner is freed and both slots stay
            // null.
            if (a && b) {
                d->language[i] = a;
                d->language[i + 1] = b;
            } else {
                remcfr(ctx, a);
                remcfr(ctx, b);
            }
        }
        for (int i = 0; i < 7; ++i) {
            int32_t f = 0;
            remngbo(ctx, lang, language_flags[i], &f);
            d->language_flags[i] = f ? 1 : 0;
        }
    }

    rem_node *user = remnfd(ctx, t, "user_keys");
    // Room for the 61 standard keys and the user keys, as both loops below append to the same
    // array.
    int32_t capacity = 61 + (user ? remnnc(ctx, user, nullptr) : 0);
    d->keys = static_cast<utt_key *>(remcal(ctx, sizeof(utt_key) * capacity));
    if (!d->keys) return 1;
    std::memset(d->keys, 0, sizeof(utt_key) * capacity);
    for (int i = 1; i <= 61; ++i) {
        // The standard names in code order; their children are named in lower case.
        const utt_name_code *std_key = nullptr;
        for (const utt_name_code &k : uttkskp)
            if (k.code == static_cast<uint32_t>(i)) std_key = &k;
        // Relies on uttkskp having an entry for each code from 1 to 61.
        rem_node *child = remnfd(ctx, standard, std_key->name);
        if (!child) continue;
        utt_key &k = d->keys[d->key_count++];
        int32_t len;
        // A standard key without a name of its own goes by the standard name, while one without an
        // encoding fails the whole definition.
        if (remnlc(ctx, child, "name", sizeof k.name - 1, &len, k.name) != 0) std::strcpy(k.name, std_key->name);
        if (!slot_string(ctx, child, "encoding", k.encoding, sizeof k.encoding)) return 1;
        k.code = static_cast<uint8_t>(i);
        if (!hash_key(ctx, d, k.name, k.code)) return 1;
    }
    // User keys are numbered from 64, clear of the standard codes 1 to 61: the third one gets 66.
    uint32_t next_code = 64;
    for (rem_node *item = remnfd(ctx, user, "@first"); user && item; item = remnfd(ctx, item, "@next")) {
        utt_key &k = d->keys[d->key_count++];
        int32_t len;
        if (remnlc(ctx, item, "name", sizeof k.name - 1, &len, k.name) != 0) return 1;
        // A user key may not bear a standard name. This failure has a code of its own, which
        // utttitl passes on and uttisu turns into 1.
        for (const utt_name_code &s : uttkskp)
            if (std::strcmp(s.name, k.name) == 0) return REM_NOT_RESOURCE_FILE;
        if (!slot_string(ctx, item, "encoding", k.encoding, sizeof k.encoding)) return 1;
        k.code = static_cast<uint8_t>(next_code++);
        if (!hash_key(ctx, d, k.name, k.code)) return 1;
    }

    d->modifiers = static_cast<utt_modifier *>(remcal(ctx, sizeof(utt_modifier) * 28));
    if (!d->modifiers) return 1;
    std::memset(d->modifiers, 0, sizeof(utt_modifier) * 28);
    // Modifiers in bit order, as the table of modifier names numbers them.
    for (uint32_t bit = 1; bit <= (1u << 27); bit <<= 1) {
        const char *name = nullptr;
        for (const utt_name_code &m : uttkmdp)
            if (m.code == bit) name = m.name;
        rem_node *child = remnfd(ctx, modifiers, name);
        if (!child) continue;
        char *binding = control_string(ctx, child, "binding");
        if (!binding) return 1;
        utt_modifier &mod = d->modifiers[d->modifier_count++];
        // The copy has to be taken before strtok, which writes zeros into binding as it splits it.
        std::strncpy(mod.binding, binding, 31);
        mod.bit = bit;
        bool ok = true;
        for (char *word = std::strtok(binding, " "); word && ok; word = std::strtok(nullptr, " ")) {
            uint32_t code;
            // A word must name a key hashed above, and a binding has at most four: two words fill
            // strokes[0][0] and strokes[1][0], a fifth fails the definition.
            if (mod.stroke_count == 4 || !lookup_key(d, word, &code)) ok = false;
            else mod.strokes[mod.stroke_count++][0] = code;
        }
        remcfr(ctx, binding);
        if (!ok) return 1;
    }
    return 0;
}

}  // namespace

// Turns written escapes into control bytes in place; out cannot pass p, as no form yields more
// characters than it takes. "\e[H" gives 27, '[', 'H'. A backslash or caret at the very end of the
// text is dropped.
void utt_decode(char *text)
{
    char *out = text;
    for (char *p = text; *p; ++p) {
        if (*p == '\\') {
            char c = *++p;
            if (!c) break;
            switch (c) {
            case 'e': *out++ = 27; break;
            case 'n': *out++ = 10; break;
            case 'r': *out++ = 13; break;
            // These four keep their backslash, because place_markers looks for x, y, t and b in
            // that form.
            case 'b':
            case 't':
            case 'x':
            case 'y':
                *out++ = '\\';
                *out++ = c;
                break;
            default: *out++ = c;
            }
        } else if (*p == '^') {
            char c = *++p;
            if (!c) break;
            // Letters count the same in either case: "^a" gives 65 - 64 = 1, and "^[" gives 91 -
            // 64 = 27. A character outside 64 to 95 stays as it is without the caret: "^?" gives
            // 63 - 64 = -1, so '?' is kept.
            int u = std::islower(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c)) : c;
            *out++ = static_cast<char>(u - 64 >= 0 && u - 64 < 32 ? u - 64 : u);
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
}

// Starts the terminal context or, when there is one, counts one more user and ignores file and
// name. The terminal name comes from name or, when none is given, from the "devicename" resource
// of file. With a file the definition is loaded too, and failing that fails the start. A
// successful call needs its own uttsd.
int32_t uttisu(ut_context *ctx, rem_resource_file *file, const ut_tkstring *name)
{
    if (TerminalContext *t = terminal(ctx)) {
        t->use_count++;
        return 0;
    }
    rem_startup s{};
    if (remsu(ctx, &s) != 0) return 1;
    auto *t = static_cast<TerminalContext *>(sutmmal(ctx, sizeof(TerminalContext)));
    if (!t) {
        remsd(ctx);
        return 1;
    }
    std::memset(t, 0, sizeof *t);
    t->use_count = 1;
    t->scratch = remncr(ctx);
    t->device_class = uiapqp();
    if (t->device_class >= 1 && t->device_class <= 8)
        t->device_name = copy_text(ctx, class_names[t->device_class], std::strlen(class_names[t->device_class]));
    // The slot is set before anything is loaded, because utttitl and uttsd find the context
    // through it.
    ctx->slot[terminal_slot] = t;
    bool ok = t->scratch != nullptr;
    if (ok && name && name->text && name->length != 0) {
        size_t len = name->length < 0 ? std::strlen(name->text) : size_t(name->length);
        t->terminal_name = copy_text(ctx, name->text, len);
        ok = t->terminal_name != nullptr;
    } else if (ok && file) {
        ok = remrgc(ctx, file, "devicename", "char", t->scratch, "devicename") == 0;
        int32_t len;
        char *text = nullptr;
        ok = ok && remngch(ctx, t->scratch, "devicename", &len, &text) == 0 && text;
        // The block passes to the context here, and uttsd frees it.
        t->terminal_name = text;
        remndy(ctx, t->scratch, "devicename");
    }
    if (ok && file) ok = utttitl(ctx, file) == 0;
    if (!ok) {
        // With the count at 1, uttsd undoes the whole start, including the remsu above.
        t->use_count = 1;
        uttsd(ctx);
        return 1;
    }
    return 0;
}

namespace {

// Reads the start-up list into a block of its own; null when it cannot be had.
template <typename List, typename Load>
List *start_up_list(ut_context *ctx, Load load)
{
    auto *list = static_cast<List *>(remcal(ctx, sizeof(List)));
    // A list that cannot be loaded does not fail the start: uttsu keeps the null and goes on, and
    // uttkbt or uttcla then returns 1.
    if (list && load(list) != 0) {
        remcfr(ctx, list);
        list = nullptr;
    }
    return list;
}

// The device name: the class name, a dot and the path of the terminal's node in the
// "deviceclass" resource of that class. False when the resource does not mention the terminal.
bool refine_device_name(ut_context *ctx, TerminalContext *t, rem_resource_file *file)
{
    if (!t->device_name) return true;
    // A class without such a resource is no error; the device name stays the plain class name.
    if (remrgc(ctx, file, t->device_name, "deviceclass", t->scratch, "deviceclass") != 0) {
        remndy(ctx, t->scratch, "deviceclass");
        return true;
    }
    rem_node *top = remnfd(ctx, t->scratch, "deviceclass");
    rem_node *found = top && t->terminal_name ? rem_search_child(top, t->terminal_name) : nullptr;
    bool ok = found != nullptr;
    if (ok) {
        char *path = nullptr;
        int32_t len = 0;
        ok = remnnm(ctx, top, found, INT32_MAX, &len, &path) == 0;
        // For class "charmode" and a node at "a.b" below top, the name becomes "charmode.a.b".
        std::string name = std::string(t->device_name) + "." + (path ? path : "");
        remcfr(ctx, path);
        char *copy = ok ? copy_text(ctx, name.c_str(), name.size()) : nullptr;
        if (copy) {
            // The old name is freed only once the copy exists, so device_name stays valid when
            // this fails.
            remcfr(ctx, t->device_name);
            t->device_name = copy;
        }
        ok = copy != nullptr;
    }
    remndy(ctx, t->scratch, "deviceclass");
    return ok;
}

}  // namespace

// Starts the context from what uiwsg reports. Character mode takes the terminal name from there,
// classes with a name in class_names use that name. Without a file name the work ends with uttisu;
// with one, the device name and the two start-up lists follow. A successful call needs its own
// uttsd.
int32_t uttsu(ut_context *ctx)
{
    if (TerminalContext *t = terminal(ctx)) {
        t->use_count++;
        return 0;
    }
    int32_t cls = uiapqp();
    ui_ws_attrs ws{};
    ws.mask = 0x1000 | (cls == charmode_class ? 0x800 : 0);
    if (uiwsg(ctx, &ws) != 0) return 1;
    rem_resource_file *file = nullptr;
    std::string file_name;
    if (ws.second_text.text && ws.second_text.length != 0) {
        file_name.assign(ws.second_text.text, ws.second_text.length < 0 ? std::strlen(ws.second_text.text)
                                                                        : size_t(ws.second_text.length));
        rem_file_request q{0x03, file_name.c_str(), 0, nullptr, nullptr, 0};
        rem_startup s{};
        // The file is opened before the terminal context starts the library for itself.
        bool started = remsu(ctx, &s) == 0;
        file = started ? remfop(ctx, &q) : nullptr;
        if (!file) {
            if (started) remsd(ctx);
            uiwsf(ctx, &ws);
            return 1;
        }
    }
    ut_tkstring name{nullptr, 0, 1};
    if (cls == charmode_class) name = ws.ws_name;
    else if (cls >= 1 && cls <= 8) name = ut_tkstring{const_cast<char *>(class_names[cls]), -1, 1};
    // In character mode name points into ws, so uiwsf has to wait until uttisu has made its copy.
    int32_t r = name.text ? uttisu(ctx, file, &name) : 1;
    uiwsf(ctx, &ws);
    if (!file) return r;
    // The library's own start above is matched here; the terminal context holds one of its own.
    auto finish = [&](int32_t result) {
        remfcl(ctx, file);
        remsd(ctx);
        return result;
    };
    if (r != 0) return finish(1);
    TerminalContext *t = terminal(ctx);
    t->file_name = copy_text(ctx, file_name.c_str(), file_name.size());
    if (!t->file_name || !refine_device_name(ctx, t, file)) {
        t->use_count = 1;
        uttsd(ctx);
        return finish(1);
    }
    ui_palette *display = uiwsdp(ctx);
    t->logicals = start_up_list<utt_attr_list>(
        ctx, [&](utt_attr_list *l) { return uttlall(ctx, display, file, "cm_logicals", l); });
    t->bind_list = start_up_list<utt_bind_list>(
        ctx, [&](utt_bind_list *l) { return uttbtll(ctx, file, "zm2", "zm2", l); });
    return finish(0);
}

// Ends one use, and the last one frees everything. The lists are emptied by their own functions
// before their blocks go. remsd comes last, as it matches the remsu in uttisu and the calls before
// it still work on the library.
int32_t uttsd(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    if (!t) return 0;
    if (--t->use_count > 0) return 0;
    remcfr(ctx, t->terminal_name);
    remcfr(ctx, t->file_name);
    if (t->bind_list) uttbtlf(ctx, t->bind_list);
    remcfr(ctx, t->bind_list);
    if (t->logicals) uttlalf(ctx, t->logicals);
    remcfr(ctx, t->logicals);
    remcfr(ctx, t->device_name);
    free_definition(ctx, t->definition);
    if (t->scratch) remndy(ctx, t->scratch, nullptr);
    sutmmfr(ctx, t);
    ctx->slot[terminal_slot] = nullptr;
    remsd(ctx);
    return 0;
}

void uttqv(ut_context *ctx, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    remqv(ctx, a, b, c, d, e, f);
}

// Loads the definition for the context's terminal name. The new one is read in full before the old
// one is freed, so a failure leaves the old one in place. After a success, pointers got earlier
// from utttdfg are no longer valid.
int32_t utttitl(ut_context *ctx, rem_resource_file *file)
{
    TerminalContext *t = terminal(ctx);
    if (!t || !t->terminal_name) return 1;
    auto *d = static_cast<utt_termdef *>(remcal(ctx, sizeof(utt_termdef)));
    if (!d) return 1;
    std::memset(d, 0, sizeof *d);
    int32_t r = remrgc(ctx, file, t->terminal_name, "termdef", t->scratch, "termdef") == 0 ? 0 : 1;
    rem_node *top = remnfd(ctx, t->scratch, "termdef");
    if (r == 0) r = read_definition(ctx, top, d);
    remndy(ctx, t->scratch, "termdef");
    if (r != 0) {
        free_definition(ctx, d);
        return r;
    }
    free_definition(ctx, t->definition);
    t->definition = d;
    return 0;
}

int32_t utttitf(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    if (t) {
        free_definition(ctx, t->definition);
        t->definition = nullptr;
    }
    return 0;
}

// The result stays the context's. uttsu loads the logical attributes after the definition, so
// their table is filled on demand here, and once again after a reload. When memory runs out the
// definition comes back without the table and the next call tries again.
utt_termdef *utttdfg(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    utt_termdef *d = t ? t->definition : nullptr;
    // The logical attributes' terminal indexes, by name, once a start-up list is there.
    if (d && !d->logicals && t->logicals && t->logicals->count > 0) {
        int32_t n = t->logicals->count;
        d->logicals = static_cast<utt_logical *>(remcal(ctx, sizeof(utt_logical) * n));
        if (d->logicals) {
            std::memset(d->logicals, 0, sizeof(utt_logical) * n);
            for (int32_t i = 0; i < n; ++i) {
                std::strncpy(d->logicals[i].name, t->logicals->names[i], 31);
                d->logicals[i].index = t->logicals->attrs[i].terminal_attribute;
            }
            d->logical_count = n;
        }
    }
    return d;
}

// No size is passed, so buffer must have room for the whole name and its zero. Without a terminal
// name it gets an empty string and the result is still 0.
int32_t utttdng(ut_context *ctx, char *buffer)
{
    TerminalContext *t = terminal(ctx);
    if (!buffer) return 1;
    const char *name = t && t->terminal_name ? t->terminal_name : "";
    std::strcpy(buffer, name);
    return 0;
}

// index is the attribute's position in the definition, which follows the order of the resource. It
// is left alone when the result is 1.
int32_t uttcpnd(ut_context *ctx, const char *name, uint16_t *index)
{
    utt_termdef *d = utttdfg(ctx);
    if (!d || !name) return 1;
    for (int32_t i = 0; i < d->attribute_count; ++i)
        if (std::strcmp(d->attributes[i].name, name) == 0) {
            *index = static_cast<uint16_t>(i);
            return 0;
        }
    return 1;
}

// The caller owns the array and each text in it; the length -1 marks them as zero-terminated. If
// one copy fails, those made so far are freed and the result is null with count 0.
ut_tkstring *uttcpnl(ut_context *ctx, int32_t *count)
{
    *count = 0;
    utt_termdef *d = utttdfg(ctx);
    if (!d || d->attribute_count == 0) return nullptr;
    auto *a = static_cast<ut_tkstring *>(remcal(ctx, sizeof(ut_tkstring) * d->attribute_count));
    if (!a) return nullptr;
    for (int32_t i = 0; i < d->attribute_count; ++i) {
        const char *name = d->attributes[i].name;
        a[i] = ut_tkstring{copy_text(ctx, name, std::strlen(name)), -1, 0};
        if (!a[i].text) {
            for (int32_t k = 0; k < i; ++k) remcfr(ctx, a[k].text);
            remcfr(ctx, a);
            return nullptr;
        }
    }
    *count = d->attribute_count;
    return a;
}

// The list stays the context's and ends with it, so callers must not free it.
utt_bind_list *uttkbtl(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    return t ? t->bind_list : nullptr;
}

int32_t uttkbt(ut_context *ctx, const char *name, ut_binding_table **table)
{
    *table = nullptr;
    utt_bind_list *list = uttkbtl(ctx);
    return list ? uttbtli(ctx, list, name, table) : 1;
}

int32_t uttcla(ut_context *ctx, const char *name, utt_logical_attr *attr)
{
    TerminalContext *t = terminal(ctx);
    return t && t->logicals ? uttlali(ctx, t->logicals, name, attr) : 1;
}

// Searches depth first: a child's own name is tested before what lies below it, and the first
// match wins. Only REM_PLAIN nodes are entered, so nothing inside a list is found, and top itself
// is not tested.
rem_node *rem_search_child(rem_node *top, const char *name)
{
    for (rem_node *c = top->first; c; c = c->next) {
        if (c->name && std::strcmp(c->name, name) == 0) return c;
        if (c->kind == REM_PLAIN)
            if (rem_node *found = rem_search_child(c, name)) return found;
    }
    return nullptr;
}

// May be null, without a context or for an unnamed class, whereas utt_terminal_name gives an empty
// string instead.
const char *utt_device_name(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    return t ? t->device_name : nullptr;
}

// Finds standard and user keys alike, under the names the definition gives them. code is left
// alone when the result is 1.
int32_t utt_key_code(ut_context *ctx, const char *name, uint32_t *code)
{
    utt_termdef *d = utttdfg(ctx);
    return d && name && lookup_key(d, name, code) ? 0 : 1;
}

// The loads above put their nodes below this one as "termdef", "deviceclass" and "devicename" and
// remove them again, so other users of the node should keep off those names.
rem_node *utt_scratch(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    return t ? t->scratch : nullptr;
}

const char *utt_terminal_name(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    return t && t->terminal_name ? t->terminal_name : "";
}

int32_t utt_device_class(ut_context *ctx)
{
    TerminalContext *t = terminal(ctx);
    return t ? t->device_class : 0;
}
