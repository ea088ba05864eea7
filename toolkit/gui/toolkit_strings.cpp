// Toolkit strings (text, length, character set) with their two memory disciplines: internal
// copies in the memory manager, client copies in the application's allocator; label texts
// with mnemonic ampersands; and the toolkit's own numbered message texts.
#include "gui_internal.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "core.h"
#include "langsupport.h"

namespace {

int32_t application_charset(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->charset : 0;
}

size_t measured_length(const ui_string *string)
{
    if (!string->text)
        return 0;
    return string->length < 0 ? std::strlen(string->text) : size_t(string->length);
}

// The library's own string table, used when the message file cannot be read.
struct table_text {
    uint32_t number;
    const char *text;
};
constexpr table_text kStringTable[] = {
    {1, "&No"},
    {2, "&Yes"},
    {3, "&Cancel"},
    {4, "&Cascade"},
    {5, "&Tile"},
    {6, "&Arrange Icons"},
    {7, "Help"},
    {8, "About %s..."},
    {9, "Cut"},
    {10, "Copy"},
    {11, "Paste"},
    {12, "Clear"},
    {13, "Exit"},
    {14, "Print Setup..."},
    {15, "Page Setup..."},
    {16, "Print..."},
    {17, "Window"},
    {18, "Undo"},
    {19, "Color"},
    {20, "&More Windows..."},
    {21, "Font..."},
    {22, "&File"},
    {24, "Select A Directory"},
    {25, "Save As"},
    {26, "All Files(*.*)!*.*!"},
    {35, "This file already exists.\n\nReplace existing file?"},
    {37, "This filename is not valid."},
    {38, "Save"},
    {39, "OK"},
    {40, "The window system cannot be shut down while its event loop is running; quit the loop first"},
    {41, "Printing"},
    {43, "Select Window"},
    {44, "Quendal GUI toolkit"},
    {45, "Tile &Horizontal"},
    {46, "Tile &Vertical"},
    {47, "Cannot open output file for writing. Check to ensure permissions are correct."},
    {48, "Cannot create output file. Check to ensure path and file name are correct."},
    {49, "FILE:"},
    {50, "Font alias internal memory allocation error"},
    {51, "Font alias file '%s' not found"},
    {52, "Unable to open font alias file '%s'"},
    {53, "Newline found in string constant"},
    {54, "EOF found in string constant"},
    {55, "String or Identifier expected"},
    {56, "']' expected"},
    {57, "End of line expected"},
    {58, "Invalid identifier"},
    {60, "Tag or Alias expected"},
    {61, "Table '%s' redefined at line %d"},
    {62, "Alias not part of table definition"},
    {63, "Error"},
    {64, "Warning"},
    {65, "<Unknown>"},
    {67, "%s at line %d: %s \n"},
    {81, "Comment not terminated"},
    {84, "The toolkit application could not be started"},
    {85, "The toolkit application's attributes could not be read"},
    {86, "Unknown option '%s'"},
    {87, "Usage: %s [-help] [-usage] [-version] [-time] [-lex] [-parse] [alias file]"},
    {88, "No language handle could be made"},
    {89, "Parsing font alias file '%s'"},
    {90, "Font alias file parsed without errors"},
    {91, "Font alias file has errors"},
    {92, "Options"},
    {93, "Sound"},
    {94, "-Sound"},
    {95, "-Text"},
    {96, "Sound On"},
    {97, "Sound Off"},
    {98, "Fonts"},
    {99, "Normal"},
    {100, "Large"},
    {101, "OK"},
    {102, "Cancel"},
    {103, "Aa"},
    {104, "Min"},
    {105, "Max"},
    {106, "Volume"},
    {107, "Main Menu"},
    {108, "Back"},
    {109, "Options"},
    {110, "Close"},
    {111, "Back"},
    {112, "Next"},
    {113, "Close"},
    {142, "Move Here"},
    {143, "Copy Here"},
    {144, "Link Here"},
};

thread_local char t_message_buffer[80];

}  // namespace

namespace gui {

void uizlmzOpenMessages(ui_application *app)
{
    int status = 0;
    size_t size = 0;
    const ls_handle *handle = ls_env_default_handle(app->language);
    ls_msgfile *file = ls_msg_open("ZM23", "uiw", handle, app->language, &status, &size);
    if (!file)
        return;
    if (ls_msg_load(file) != 0) {
        ls_msg_close(file);
        return;
    }
    app->messages = file;
}

void uizlmzCloseMessages(ui_application *app)
{
    if (app->messages)
        ls_msg_close(app->messages);
    app->messages = nullptr;
}

}  // namespace gui

// Steps over one character; a double-byte character's trail byte is never taken for a
// control character.
size_t char_step(ut_context *context, const char *text, size_t length)
{
    ui_application *app = gui::application(context);
    if (!app || !app->language || uint8_t(text[0]) < 0x80)
        return 1;
    uint32_t code = 0;
    size_t step = ls_decode_char(&code, text, length, ls_env_default_handle(app->language), app->language);
    return step ? step : 1;
}

extern "C" {

int uizutStringClear(ui_string *string)
{
    if (string)
        *string = ui_string{nullptr, 0, 0};
    return 0;
}

void uizutStringSet(ui_string *destination, const ui_string *source)
{
    if (destination && source)
        *destination = *source;
}

void uizutStringAttach(ui_string *string, const char *text)
{
    if (string)
        *string = ui_string{const_cast<char *>(text), text ? int32_t(std::strlen(text)) : 0, 31};
}

int uizutStringIsNull(const ui_string *string)
{
    return !string || string->length == 0 ? 1 : 0;
}

int uizutStringValid(ut_context *, const ui_string *string)
{
    if (!string)
        return 1;
    if (string->length == 0)
        return 0;
    if (!string->text)
        return 1;
    if (string->length > 0 && string->text[0] == '\0')
        return 1;
    return 0;
}

const char *uizutStringText(ut_context *context, const ui_string *string)
{
    ui_application *app = gui::application(context);
    const char *empty = app ? app->empty_text : "";
    if (!string || string->length == 0 || !string->text)
        return empty;
    return string->text;
}

int uizutTextCopy(ut_context *context, ui_string *string, const char *text, int32_t set)
{
    if (!string || !text)
        return 17;
    ui_string source{const_cast<char *>(text), -1, set};
    return uizutStringImport(context, string, &source);
}

int uizutStringSetTextAlloc(ut_context *context, ui_string *string, const char *text)
{
    return uizutTextCopy(context, string, text ? text : "", 0);
}

int uizutStringSetNull(ut_context *context, ui_string *string)
{
    if (!string)
        return 0;
    ui_string empty{nullptr, 0, 0};
    return uizutStringImport(context, string, &empty);
}

int uizutStringExportText(ut_context *context, ui_string *destination, const char *text)
{
    if (!destination)
        return 17;
    if (!text) {
        *destination = ui_string{nullptr, 0, application_charset(context)};
        return 0;
    }
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(uiapcal(context, length + 1));
    if (!copy)
        return 12;
    std::memcpy(copy, text, length + 1);
    *destination = ui_string{copy, int32_t(length), application_charset(context)};
    return 0;
}

int uizutStringCopyNew(ut_context *context, ui_string *destination, const ui_string *source)
{
    if (!destination || !source)
        return 17;
    size_t length = source->text && source->text[0] ? measured_length(source) : 0;
    char *copy = static_cast<char *>(uiapcal(context, length + 1));
    if (!copy)
        return 13;
    if (length)
        std::memcpy(copy, source->text, length);
    copy[length] = '\0';
    *destination = ui_string{copy, int32_t(length), source->charset ? source->charset : application_charset(context)};
    return 0;
}

void uizutStringReplace(ut_context *context, ui_string *destination, const ui_string *source)
{
    if (!destination)
        return;
    gui::release(context, destination->text);
    if (source) {
        destination->text = source->text;
        destination->length = source->length;
        destination->charset = source->charset ? source->charset : application_charset(context);
    } else {
        destination->text = nullptr;
        destination->length = 0;
    }
}

char *uizutTextImport(ut_context *context, const char *text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(gui::allocate(context, length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

char *uizutTextExport(ut_context *context, const char *text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(uiapcal(context, length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void uizutFreeText(ut_context *context, char **slot, char *text)
{
    if (!slot)
        return;
    gui::release(context, *slot);
    *slot = text;
}

void uizutTextFree(ut_context *context, char *text)
{
    gui::release(context, text);
}

int32_t uizutCountCrLf(ut_context *context, const ui_string *string, int32_t *length)
{
    size_t n = string ? measured_length(string) : 0;
    int32_t pairs = 0;
    for (size_t i = 0; i < n; i += char_step(context, string->text + i, n - i))
        if (string->text[i] == '\n' && i > 0 && string->text[i - 1] == '\r')
            ++pairs;
    if (length)
        *length = int32_t(n);
    return pairs;
}

int32_t uizutCountLoneLf(ut_context *context, const ui_string *string, int32_t *length)
{
    size_t n = string ? measured_length(string) : 0;
    int32_t lone = 0;
    for (size_t i = 0; i < n; i += char_step(context, string->text + i, n - i))
        if (string->text[i] == '\n' && (i == 0 || string->text[i - 1] != '\r'))
            ++lone;
    if (length)
        *length = int32_t(n);
    return lone;
}

void uizutInsertCr(ut_context *context, const char *source, char *destination, int32_t length,
                   int32_t size)
{
    if (!source || !destination || size <= 0)
        return;
    int32_t out = 0;
    for (int32_t i = 0; i < length;) {
        size_t step = char_step(context, source + i, size_t(length - i));
        bool lone = source[i] == '\n' && (i == 0 || source[i - 1] != '\r');
        if (out + int32_t(step) + (lone ? 1 : 0) >= size)
            break;
        if (lone)
            destination[out++] = '\r';
        std::memcpy(destination + out, source + i, step);
        out += int32_t(step);
        i += int32_t(step);
    }
    destination[out] = '\0';
}

int uizutStringToCrLf(ut_context *context, const ui_string *source, ui_string *destination,
                      int always_copy)
{
    if (!source || !destination)
        return -1;
    int32_t length = 0;
    int32_t lone = uizutCountLoneLf(context, source, &length);
    destination->charset = source->charset ? source->charset : application_charset(context);
    destination->length = length + lone;
    if (lone == 0 && !always_copy) {
        destination->text = source->text;
        return 0;
    }
    char *copy = static_cast<char *>(gui::allocate(context, size_t(length + lone) + 1));
    if (!copy)
        return -1;
    uizutInsertCr(context, source->text, copy, length, length + lone + 1);
    destination->text = copy;
    return 1;
}

void uizutRemoveCr(ut_context *context, char *text, int32_t *length)
{
    if (!text || !length)
        return;
    int32_t out = 0;
    for (int32_t i = 0; i < *length;) {
        size_t step = char_step(context, text + i, size_t(*length - i));
        if (!(step == 1 && text[i] == '\r')) {
            std::memmove(text + out, text + i, step);
            out += int32_t(step);
        }
        i += int32_t(step);
    }
    text[out] = '\0';
    *length = out;
}

int uizutStringImport(ut_context *context, ui_string *destination, const ui_string *source)
{
    if (!destination)
        return 17;
    size_t length = source ? measured_length(source) : 0;
    char *copy = static_cast<char *>(gui::allocate(context, length + 1));
    if (!copy)
        return 12;
    if (length)
        std::memcpy(copy, source->text, length);
    destination->text = copy;
    destination->length = int32_t(length);
    destination->charset = source && source->charset ? source->charset : application_charset(context);
    return 0;
}

int uizutStringDupInternal(ut_context *context, ui_string *destination, const ui_string *source)
{
    if (!destination || !source)
        return 17;
    int32_t kept = source->length;
    int status = uizutStringImport(context, destination, source);
    if (status == 0)
        destination->length = kept;
    return status;
}

int uizutStringExport(ut_context *context, ui_string *destination, const ui_string *source)
{
    if (!destination || !source)
        return 17;
    if (!source->text) {
        *destination = ui_string{nullptr, 0, source->charset ? source->charset : application_charset(context)};
        return 0;
    }
    size_t length = source->text[0] == '\0' ? 0 : measured_length(source);
    char *copy = static_cast<char *>(uiapcal(context, length + 1));
    if (!copy)
        return 13;
    std::memcpy(copy, source->text, length);
    copy[length] = '\0';
    destination->text = copy;
    destination->length = int32_t(length);
    destination->charset = source->charset ? source->charset : application_charset(context);
    return 0;
}

void uizutStringFreeInternal(ut_context *context, ui_string *string)
{
    if (!string)
        return;
    gui::release(context, string->text);
    *string = ui_string{nullptr, 0, 0};
}

void uizutStringFreeClient(ut_context *context, ui_string *string)
{
    if (!string)
        return;
    uiapcfr(context, string->text);
    *string = ui_string{nullptr, 0, 0};
}

int uizutStringEqual(ut_context *, const ui_string *a, const ui_string *b, int mode)
{
    if (!a || !b || a->length != b->length || a->charset != b->charset)
        return 0;
    const char *x = a->text ? a->text : "";
    const char *y = b->text ? b->text : "";
    return (mode == 1 ? core_text_compare_nocase(x, y) : std::strcmp(x, y)) == 0 ? 1 : 0;
}

int uizutStringMatch(ut_context *context, const ui_string *a, const ui_string *b, int mode)
{
    if (!a || !b)
        return 0;
    int32_t set = b->charset ? b->charset : application_charset(context);
    if (!utcsiss(context, set, application_charset(context)))
        return 0;
    if (b->length == 0)
        return a->length == 0 ? 1 : 0;
    const char *x = a->text ? a->text : "";
    const char *y = b->text ? b->text : "";
    if (b->length < 0)
        return (mode == 1 ? core_text_compare_nocase(x, y) : std::strcmp(x, y)) == 0 ? 1 : 0;
    if (a->length != b->length)
        return 0;
    size_t n = size_t(b->length);
    return (mode == 1 ? core_text_compare_nocase_n(x, y, n) : std::memcmp(x, y, n)) == 0 ? 1 : 0;
}

uint32_t uizutMnemonicChar(ut_context *context, const char *text)
{
    if (!text)
        return 0;
    const char *mark = std::strchr(text, '&');
    if (!mark || mark[1] == '\0')
        return 0;
    auto lead = uint8_t(mark[1]);
    ui_application *app = gui::application(context);
    if (app && app->language && lead >= 0x80 && mark[2] != '\0') {
        const ls_handle *handle = ls_env_default_handle(app->language);
        if (!ls_is_single_byte(handle, app->language))
            return uint32_t(lead) * 256 + uint8_t(mark[2]);
    }
    return lead;
}

char *uizutStripAmpersands(ut_context *context, char *text)
{
    if (!text || !std::strchr(text, '&'))
        return text;
    size_t length = std::strlen(text);
    char *stripped = static_cast<char *>(gui::allocate(context, length + 1));
    if (!stripped)
        return text;
    char *out = stripped;
    for (const char *in = text; *in; ++in) {
        if (*in == '&') {
            if (!in[1])
                break;
            ++in;
        }
        *out++ = *in;
    }
    *out = '\0';
    gui::release(context, text);
    return stripped;
}

char *uizutMarkMnemonic(ut_context *context, const char *text, uint32_t mnemonic)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    char *marked = static_cast<char *>(gui::allocate(context, length + 2));
    if (!marked)
        return nullptr;
    const char *at = mnemonic ? std::strchr(text, int(mnemonic & 0xFF)) : nullptr;
    if (!at && mnemonic && mnemonic < 0x80) {
        for (const char *p = text; *p; ++p) {
            if (std::tolower(uint8_t(*p)) == std::tolower(int(mnemonic))) {
                at = p;
                break;
            }
        }
    }
    if (!at) {
        std::memcpy(marked, text, length + 1);
        return marked;
    }
    size_t before = size_t(at - text);
    std::memcpy(marked, text, before);
    marked[before] = '&';
    std::memcpy(marked + before + 1, at, length - before + 1);
    return marked;
}

int uizutDoubleAmpersands(ut_context *context, ui_string *string)
{
    if (!string || !string->text || !std::strchr(string->text, '&'))
        return 0;
    size_t length = measured_length(string);
    size_t ampersands = 0;
    for (size_t i = 0; i < length; ++i)
        ampersands += string->text[i] == '&';
    char *doubled = static_cast<char *>(gui::allocate(context, length + ampersands + 1));
    if (!doubled)
        return 12;
    char *out = doubled;
    for (size_t i = 0; i < length; ++i) {
        *out++ = string->text[i];
        if (string->text[i] == '&')
            *out++ = '&';
    }
    *out = '\0';
    gui::release(context, string->text);
    string->text = doubled;
    if (string->length >= 0)
        string->length = int32_t(length + ampersands);
    return 0;
}

void uizutUndoAmpersands(ut_context *, const ui_string *source, ui_string *destination)
{
    if (!source || !destination || !destination->text)
        return;
    size_t length = measured_length(source);
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        destination->text[out++] = source->text[i];
        if (source->text[i] == '&' && i + 1 < length && source->text[i + 1] == '&')
            ++i;
    }
    destination->text[out] = '\0';
    destination->length = int32_t(out);
}

const char *uizlmzMessageText(ui_application *app, uint32_t number, size_t *length)
{
    size_t found = 0;
    const char *text = nullptr;
    if (app && app->messages && ls_msg_error(app->messages) == 0)
        text = ls_msg_text(app->messages, number, &found);
    for (size_t i = 0; !text && i < std::size(kStringTable); ++i) {
        if (kStringTable[i].number == number) {
            core_copy_text(t_message_buffer, sizeof t_message_buffer, kStringTable[i].text);
            text = t_message_buffer;
            found = std::strlen(text);
        }
    }
    if (length)
        *length = text ? found : 0;
    return text;
}

const char *uizlmgt(ui_application *app, uint32_t number)
{
    return uizlmzMessageText(app, number, nullptr);
}

int uizlmzMessageString(ui_application *app, ui_string *destination, uint32_t number)
{
    if (!destination || !app)
        return 17;
    size_t length = 0;
    const char *text = uizlmzMessageText(app, number, &length);
    if (!text)
        return 17;
    char *copy = static_cast<char *>(gui::allocate(app->context, length + 1));
    if (!copy)
        return 12;
    std::memcpy(copy, text, length + 1);
    *destination = ui_string{copy, int32_t(length), app->charset};
    return 0;
}

}  // extern "C"
