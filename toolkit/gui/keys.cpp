// Keys: the key and modifier tables, the key names loaded once per process, key records to
// and from their text form ("Shift+Control+F1"), and the translation of a window's key
// messages into key records.
#include "gui_internal.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core.h"
#include "langsupport.h"
#include "virtual_keys.h"

namespace {

struct key_row {
    uint32_t symbol;
    uint32_t code;
    const char *name;
};

constexpr uint32_t kNone = 0xFFFF;

const key_row kKeys[] = {
    {0, 3, "Ctrl+Break"}, {6, 8, "Backspace"}, {2, 9, "Tab"}, {0, 12, "Clear"},
    {1, 13, "Enter"}, {0, 19, "Pause"}, {4, 27, "Esc"}, {14, 33, "Page Up"},
    {15, 34, "Page Down"}, {13, 35, "End"}, {12, 36, "Home"}, {8, 37, "Left"}, {10, 38, "Up"},
    {9, 39, "Right"}, {11, 40, "Down"}, {0, 41, "Select"}, {0, 43, "Execute"},
    {0, 44, "Prnt Scrn"}, {16, 45, "Insert"}, {17, 46, "Delete"}, {0, 47, "Help"},
    {0, 106, "Num *"}, {0, 107, "Num +"}, {57, 108, ","}, {58, 109, "Num -"}, {56, 110, "."},
    {56, 111, "Num /"}, {0, 144, "Num Lock"}, {0, 145, "Scroll Lock"},
    {18, 112, "F1"}, {19, 113, "F2"}, {20, 114, "F3"}, {21, 115, "F4"}, {22, 116, "F5"},
    {23, 117, "F6"}, {24, 118, "F7"}, {25, 119, "F8"}, {26, 120, "F9"}, {27, 121, "F10"},
    {28, 122, "F11"}, {29, 123, "F12"}, {30, 124, "F13"}, {31, 125, "F14"}, {32, 126, "F15"},
    {33, 127, "F16"}, {34, 128, "F17"}, {35, 129, "F18"}, {36, 130, "F19"}, {37, 131, "F20"},
    {38, 132, "F21"}, {39, 133, "F22"}, {40, 134, "F23"}, {41, 135, "F24"},
    {46, kNone, "KP0"}, {47, kNone, "KP1"}, {48, kNone, "KP2"}, {49, kNone, "KP3"},
    {50, kNone, "KP4"}, {51, kNone, "KP5"}, {52, kNone, "KP6"}, {53, kNone, "KP7"},
    {54, kNone, "KP8"}, {55, kNone, "KP9"},
    {42, kNone, "PF1"}, {43, kNone, "PF2"}, {44, kNone, "PF3"}, {45, kNone, "PF4"},
};
constexpr size_t kKeyRows = sizeof kKeys / sizeof kKeys[0];
static_assert(kKeyRows == 67, "the key table has 67 rows");
constexpr size_t kFirstFunctionRow = 29;

struct modifier_row {
    uint32_t bit;
    uint32_t code;
    const char *name;
};
const modifier_row kModifiers[] = {
    {UIKY_SHIFT, 16, "Shift"}, {UIKY_CAPS, 20, "Caps Lock"}, {UIKY_CONTROL, 17, "Control"},
    {UIKY_ALT, 18, "Alt"},
};

// The loaded names: per process, made on first use and freed with the last application.
struct loaded_key {
    uint32_t code;
    std::string name;
};
std::mutex g_names_lock;
std::vector<loaded_key> *g_names = nullptr;

// The platform has no keyboard of its own to name the keys, so the constant names stand;
// function keys beyond the keyboard's count, and every row after them, are not there.
const std::vector<loaded_key> *key_names(ut_context *context)
{
    std::lock_guard<std::mutex> hold(g_names_lock);
    if (g_names)
        return g_names;
    ui_application *app = gui::application(context);
    size_t function_keys = app ? size_t(app->function_keys) : 12;
    auto *names = new (std::nothrow) std::vector<loaded_key>;
    if (!names)
        return nullptr;
    names->reserve(kKeyRows);
    for (size_t row = 0; row < kKeyRows; ++row) {
        if (row >= kFirstFunctionRow + function_keys)
            names->push_back({kNone, ""});
        else
            names->push_back({kKeys[row].code, kKeys[row].name});
    }
    g_names = names;
    return g_names;
}

int export_text(ut_context *context, ui_string *out, const std::string &text)
{
    ui_string source{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    return uizutStringExport(context, out, &source) == 0 ? 0 : 13;
}

bool string_text(const ui_string *s, std::string &text)
{
    if (!s || !s->text || s->length == 0)
        return false;
    size_t length = s->length < 0 ? std::strlen(s->text) : size_t(s->length);
    text.assign(s->text, length);
    return true;
}

const ls_handle *charset_handle(ut_context *context, int32_t set)
{
    ui_application *app = gui::application(context);
    if (!app || !app->language)
        return nullptr;
    if (set == 0)
        set = app->charset;
    return ls_handle_of_charset(set, app->language);
}

// One character of text in its set: its code, or 0 when the text is not one valid character.
uint32_t single_character(ut_context *context, const std::string &word, int32_t set)
{
    const ls_handle *handle = charset_handle(context, set);
    if (!handle)
        return word.size() == 1 ? uint8_t(word[0]) : 0;
    ui_application *app = gui::application(context);
    uint32_t code = 0;
    size_t used = ls_decode_char(&code, word.data(), word.size(), handle, app->language);
    return used == word.size() && used != 0 ? code : 0;
}

int modifier_bit(const std::string &word)
{
    for (const modifier_row &row : kModifiers)
        if (core_text_compare_nocase(word.c_str(), row.name) == 0)
            return int(row.bit);
    return 0;
}

}  // namespace

namespace gui {

void keys_free_names()
{
    std::lock_guard<std::mutex> hold(g_names_lock);
    delete g_names;
    g_names = nullptr;
}

void switch_layout(ut_context *context, int32_t direction)
{
    ui_application *app = application(context);
    if (!app || !(app->rtl_flags & 0x1))
        return;
    if (!app->layouts_listed) {
        // the first layout of the user's right-to-left language, and the first other one
        uint32_t layouts[80];
        int n = win_keyboard_layouts(layouts, 80);
        uint32_t language = (app->rtl_flags & 0x2) ? 1 : 13;
        for (int i = 0; i < n; ++i) {
            if ((layouts[i] & 0x3FF) == language) {
                if (!app->rtl_layout)
                    app->rtl_layout = layouts[i];
            } else if (!app->other_layout) {
                app->other_layout = layouts[i];
            }
        }
        app->layouts_listed = 1;
    }
    uint32_t current = win_keyboard_layout();
    if (direction == 2) {
        if (app->rtl_layout && current != app->rtl_layout)
            win_activate_keyboard_layout(app->rtl_layout);
    } else if (app->other_layout && current == app->rtl_layout) {
        win_activate_keyboard_layout(app->other_layout);
    }
}

namespace {

// Steps 1 to 5 of the translation: the key record of a message and what to do with it.
int translate_record(ut_context *context, uint32_t message, uint32_t virtual_key, intptr_t lparam,
                     ui_key *key)
{
    ui_application *app = application(context);
    uint32_t &last_down = app->last_key_down;
    *key = ui_key{0, 0, app->modifiers, app->charset};
    uint32_t scan = uint32_t(lparam >> 16) & 0xFF;
    const std::vector<loaded_key> *names = key_names(context);
    auto in_table = [&](uint32_t code) {
        for (size_t row = 0; names && row < names->size(); ++row)
            if ((*names)[row].code == code)
                return true;
        return false;
    };
    bool shift = key->modifiers & UIKY_SHIFT, caps = key->modifiers & UIKY_CAPS;
    bool control = key->modifiers & UIKY_CONTROL, alt = key->modifiers & UIKY_ALT;
    switch (message) {
    case WIN_KEYUP: case WIN_SYSKEYUP:
        if (virtual_key == WIN_VK_ALT)
            app->alt_released = WIN_VK_ALT;
        return 4;
    case WIN_CHAR: case WIN_SYSCHAR: {
        uint32_t character = uint32_t(virtual_key);
        if (app->alt_released) {
            // a character typed with Alt held and then released ends the sequence
            app->alt_released = 0;
            int32_t typed = win_character_key(character);
            uint32_t code = typed < 0 ? 0 : uint32_t(typed) & 0xFF;
            bool valid = character >= 0x20 && character != 0x7F;
            if ((code && in_table(code)) || !valid)
                key->code = code;
            else
                key->character = character;
            return key->code || key->character ? 5 : 4;
        }
        bool operator_key = character == '*' || character == '+' || character == '-' || character == '.' ||
                            character == '/';
        if ((last_down >> 16) == 0xFFFF && ((last_down & 0xFFFF) == scan || operator_key))
            return 1;   // the key-down reported this key already
        // control characters are no text: under Control they stand for their key
        bool valid = character >= 0x20 && character != 0x7F;
        if (valid) {
            key->character = character;
        } else if ((control && !alt) || operator_key) {
            if (shift != caps)
                key->code = last_down >> 16;
            else
                key->character = win_key_character(last_down >> 16, shift);
        }
        return key->code || key->character ? 2 : 4;
    }
    case WIN_KEYDOWN: case WIN_SYSKEYDOWN: {
        app->alt_released = 0;
        // Under Control or Alt a dead key types nothing, here or composed with the next key.
        if ((control || alt) && win_key_is_dead(virtual_key, 0))
            return 1;
        for (const modifier_row &row : kModifiers)
            if (row.code == virtual_key)
                return 4;
        if (in_table(virtual_key)) {
            key->code = virtual_key;
            last_down = 0xFFFF0000u | scan;
            return 2;
        }
        last_down = (virtual_key << 16) | scan;
        bool letter = virtual_key >= 'A' && virtual_key <= 'Z';
        bool european_extra = virtual_key == WIN_VK_EXTRA_102 && control;
        if ((control && !alt && !letter) || (control && alt) || european_extra) {
            // the key's own character, as Shift alone would make it; a dead key makes none
            if (win_key_is_dead(virtual_key, shift))
                return 4;
            uint32_t character = win_key_character(virtual_key, shift);
            if (!character)
                return 4;
            key->character = character;
            key->modifiers &= ~uint32_t(UIKY_SHIFT);
            return (alt || european_extra) ? 4 : 2;
        }
        return 4;
    }
    default:
        return 4;
    }
}

}  // namespace

int translate_key(ut_context *context, uint32_t message, uint32_t virtual_key, intptr_t lparam,
                  ui_key *key)
{
    int answer = translate_record(context, message, virtual_key, lparam, key);
    if (answer != 2 && answer != 5)
        return answer;
    // The menus' system keys and accelerators see what would be delivered.
    switch (uimnzKeyCommand(context, key)) {
    case 1:
        return message == WIN_SYSKEYDOWN && !(key->modifiers & UIKY_ALT) ? 4 : 1;
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return answer;
    }
}

}  // namespace gui

extern "C" {

uint32_t uikycts(ut_context *, uint32_t code)
{
    for (const key_row &row : kKeys)
        if (row.code == code)
            return row.symbol;
    return 0;
}

uint32_t uikycfs(ut_context *, uint32_t symbol)
{
    if (symbol == 0)
        return 0;
    for (const key_row &row : kKeys)
        if (row.symbol == symbol)
            return row.code == kNone ? 0 : row.code;
    return 0;
}

int uikyctn(ut_context *context, uint32_t code, ui_string *out)
{
    if (!out || code == 0 || code > 0xFFFF)
        return 17;
    const std::vector<loaded_key> *names = key_names(context);
    if (!names)
        return 1;
    for (const loaded_key &row : *names)
        if (row.code == code)
            return export_text(context, out, row.name);
    return 17;
}

int uikycfn(ut_context *context, const ui_string *name, uint32_t *code)
{
    std::string text;
    if (!code || !string_text(name, text))
        return 17;
    const std::vector<loaded_key> *names = key_names(context);
    if (!names)
        return 1;
    for (const loaded_key &row : *names) {
        if (!row.name.empty() && core_text_compare_nocase(row.name.c_str(), text.c_str()) == 0) {
            if (row.code == kNone)
                return 17;
            *code = row.code;
            return 0;
        }
    }
    return 17;
}

int uikymtn(ut_context *context, uint32_t bits, ui_string *out)
{
    if (!out || bits == 0)
        return 17;
    std::string text;
    for (const modifier_row &row : kModifiers)
        if (bits & row.bit)
            text += std::string(row.name) + "+";
    if (text.empty())
        return 17;
    return export_text(context, out, text);
}

int uikymfn(ut_context *, const ui_string *text, uint32_t *bits)
{
    std::string all;
    if (!bits || !string_text(text, all))
        return 17;
    if (all.size() >= 51)
        return 1;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find_first_of("+-", start);
        std::string word = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty()) {
            int bit = modifier_bit(word);
            if (!bit)
                return 17;
            *bits |= uint32_t(bit);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}

int uikytn(ut_context *context, const ui_key *key, ui_string *out)
{
    if (!key || !out)
        return 17;
    std::string text;
    for (const modifier_row &row : kModifiers)
        if (key->modifiers & row.bit)
            text += std::string(row.name) + "+";
    if (key->code) {
        const std::vector<loaded_key> *names = key_names(context);
        if (!names)
            return 1;
        const loaded_key *found = nullptr;
        for (const loaded_key &row : *names)
            if (row.code == key->code)
                found = &row;
        if (!found)
            return 17;
        text += found->name;
    } else if (key->character) {
        if (key->charset == int32_t(0xFFFF))
            return 17;
        const ls_handle *handle = charset_handle(context, key->charset);
        char buffer[8];
        size_t length;
        if (handle) {
            length = ls_encode_char(key->character, buffer, sizeof buffer, handle,
                                    gui::application(context)->language);
            if (length == 0)
                return 17;
            --length;   // the terminator
        } else if (key->character < 0x100) {
            buffer[0] = char(key->character);
            length = 1;
        } else {
            return 17;
        }
        text.append(buffer, length);
    }
    return export_text(context, out, text);
}

int uikyfn(ut_context *context, const ui_string *text, ui_key *key)
{
    std::string all;
    if (!key || !string_text(text, all))
        return 17;
    ui_application *app = gui::application(context);
    *key = ui_key{0, 0, 0, app ? app->charset : 0};
    // Words split at "+" and "-"; a separator at the very end that follows another
    // separator (or stands first) is the key itself.
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < all.size(); ++i) {
        char c = all[i];
        bool separator = c == '+' || c == '-';
        bool last = i + 1 == all.size();
        if (separator && last && word.empty()) {
            words.push_back(std::string(1, c));
            word.clear();
            break;
        }
        if (separator) {
            if (word.empty())
                return 17;
            words.push_back(word);
            word.clear();
            continue;
        }
        word += c;
        if (last)
            words.push_back(word);
    }
    for (size_t w = 0; w < words.size(); ++w) {
        const std::string &current = words[w];
        if (current.size() > 50)
            return 17;
        if (int bit = modifier_bit(current)) {
            key->modifiers |= uint32_t(bit);
            continue;
        }
        if (w + 1 != words.size())
            return 17;
        if (uint32_t character = single_character(context, current, key->charset)) {
            key->character = character;
            return 0;
        }
        ui_string name{const_cast<char *>(current.c_str()), int32_t(current.size()), 0};
        uint32_t code = 0;
        if (uikycfn(context, &name, &code) == 0) {
            key->code = code;
            return 0;
        }
        return 1;
    }
    return 0;
}

int uikynml(ut_context *, const ui_key *key, ui_key *out)
{
    if (!key || !out)
        return 17;
    *out = *key;
    return 0;
}

}  // extern "C"
