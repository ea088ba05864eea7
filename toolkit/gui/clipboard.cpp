// The clipboard: byte blocks moved under registered format names as a stream (open, begin a
// read or write, transfer in pieces, end, close), and plain text with its character set and
// line ends. One clipboard state per application; one transfer at a time.
//
// States: 0 closed, 1 open (uiclop), 2 reading (uiclrb .. uiclre), 3 writing (uiclwb ..
// uiclwe); uiclcl returns to closed from any state.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gui_internal.h"

// A node of the list headed by clipboard_state::formats. The node owns both strings, which
// uiclzFreeFormats frees before the node itself.
struct clipboard_format {
    ui_string name;
    ui_string type;
    int32_t flag;
    // Nonzero for formats added by uiclzRegisterFormats. uiclrg will not alter such an entry.
    int32_t built_in;
    uint32_t id;
    clipboard_format *next;
};

// The block of the transfer under way. A read holds the clipboard's own block (no copy); a
// write fills a buffer the clipboard takes over at its end.
struct clipboard_state {
    clipboard_format *formats;
    int32_t state;
    // Points into the block that held keeps, so it must not be used once held is released.
    const uint8_t *reading;
    void *held;
    uint8_t *writing;
    size_t size;
    // Stays at or below size, since each transfer call checks the remainder first. That is why
    // size - cursor can be taken unsigned without wrapping.
    size_t cursor;
    uint32_t write_id;
};

namespace {

// Ends the transfer under way, giving back what it holds.
void drop_transfer(clipboard_state *s)
{
    // Works with no transfer under way too, as the pointers are then null. It leaves state alone,
    // so the caller must set it afterwards.
    if (s->held)
        win_clipboard_release(s->held);
    std::free(s->writing);
    s->reading = nullptr;
    s->held = nullptr;
    s->writing = nullptr;
    s->size = s->cursor = 0;
    s->write_id = 0;
}

// Creates the state and registers the built-in formats on first use, so callers need no setup
// call. Null means there is no application or the registration failed.
clipboard_state *state_of(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || (!app->clipboard && uiclzRegisterFormats(context) != 0))
        return nullptr;
    return app->clipboard;
}

bool same_name(const ui_string &a, const ui_string &b)
{
    // Length and character set must match as well as the bytes, so the same text tagged 31 and 870
    // counts as two names. A null text is compared as empty, and a negative length as zero bytes.
    return a.length == b.length && a.charset == b.charset &&
           std::memcmp(a.text ? a.text : "", b.text ? b.text : "", size_t(std::max(a.length, 0))) == 0;
}

clipboard_format *find(clipboard_state *s, const ui_string *name)
{
    for (clipboard_format *f = s->formats; f; f = f->next)
        if (name && same_name(f->name, *name))
            return f;
    return nullptr;
}

uint32_t text_format(ut_context *context)
{
    ui_application *app = gui::application(context);
    // Sessions in character set 870 or 871 exchange text as Unicode, and others as plain text. The
    // reading and writing calls both choose here, so they agree on the format.
    return app && (app->charset == 870 || app->charset == 871) ? WIN_CF_UNICODETEXT : WIN_CF_TEXT;
}

}  // namespace

namespace gui {

void free_clipboard(ut_context *context)
{
    uiclzFreeFormats(context);
}

}  // namespace gui

extern "C" {

void uiclzFreeFormats(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !app->clipboard)
        return;
    // States 1, 2 and 3 all have the platform clipboard open, so each needs the close.
    if (app->clipboard->state != 0)
        win_clipboard_close();
    drop_transfer(app->clipboard);
    for (clipboard_format *f = app->clipboard->formats; f;) {
        // Taken before the delete, because f->next is gone afterwards.
        clipboard_format *next = f->next;
        uizutStringFreeInternal(context, &f->name);
        uizutStringFreeInternal(context, &f->type);
        delete f;
        f = next;
    }
    delete app->clipboard;
    app->clipboard = nullptr;
}

// Harmless to repeat: an existing state returns 0 at once. Otherwise it gives 9 without an
// application, 12 when memory runs out, and 1 when the platform refuses a name.
int uiclzRegisterFormats(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 9;
    if (app->clipboard)
        return 0;
    // Stored before the loop because uiclzAddFormat links its entries through app->clipboard and
    // fails without it.
    app->clipboard = new (std::nothrow) clipboard_state{};
    if (!app->clipboard)
        return 12;
    // Each goes to the head of the list, so the list runs text, image, image tags.
    const char *built_in[][2] = {{"quendal_imagetags", "UIIT"}, {"quendal_image", "UIIM"},
                                 {"quendal_text", "UITX"}};
    for (auto &f : built_in) {
        uint32_t id = win_clipboard_register(f[0]);
        if (id == 0)
            return 1;
        ui_string name{nullptr, 0, 0}, tag{nullptr, 0, 0};
        int status = uizutStringSetTextAlloc(context, &name, f[0]);
        if (status == 0)
            status = uizutStringSetTextAlloc(context, &tag, f[1]);
        if (status == 0) {
            // Lookups by literal name build their key with character set 31, and same_name
            // compares that field, so the stored names must carry it too.
            name.charset = tag.charset = 31;
            status = uiclzAddFormat(context, 1, &name, &tag, 1, id);
        }
        // uiclzAddFormat takes the strings over only when it succeeds, so on failure they are
        // still owned here.
        if (status != 0) {
            uizutStringFreeInternal(context, &name);
            uizutStringFreeInternal(context, &tag);
            return status;
        }
    }
    return 0;
}

// Copies the two string records without duplicating their text, so on success the list owns that
// text and the caller must not free it. There is no check for a name already listed; the newest
// entry is found first.
int uiclzAddFormat(ut_context *context, int32_t kind, ui_string *name, ui_string *tag, int32_t flag,
                   uint32_t format)
{
    ui_application *app = gui::application(context);
    if (!app || !app->clipboard || !name || !tag)
        return 12;
    auto *entry = new (std::nothrow) clipboard_format{};
    if (!entry)
        return 12;
    entry->name = *name;
    entry->type = *tag;
    entry->flag = flag;
    entry->built_in = kind;
    entry->id = format & 0xFFFF;
    entry->next = app->clipboard->formats;
    app->clipboard->formats = entry;
    return 0;
}

// Returns 1 or 0 rather than a status code, and writes format only on a match. Unlike find, it
// ignores the character set of the stored name.
int uiclzFindFormat(ut_context *context, const ui_string *name, uint32_t *format)
{
    clipboard_state *s = state_of(context);
    ui_string asked{nullptr, 0, 0};
    if (!s || !name || uizutStringImport(context, &asked, name) != 0)
        return 0;
    int found = 0;
    for (clipboard_format *f = s->formats; f && !found; f = f->next) {
        // The names are ASCII, which reads the same in every session character set.
        ui_string held = f->name;
        held.charset = asked.charset;
        if (uizutStringEqual(context, &held, &asked, 1)) {
            found = 1;
            if (format)
                *format = f->id & 0xFFFF;
        }
    }
    // The imported copy is released whether or not a match was found.
    uizutStringFreeInternal(context, &asked);
    return found;
}

// Counts a transfer under way as open, unlike gui::clipboard_is_open, which wants state 1. It does
// not create the state when there is none.
int uiclzIsOpen(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && app->clipboard && app->clipboard->state != 0 ? 1 : 0;
}

int uiclzHasFormat(ut_context *, uint32_t format)
{
    return win_clipboard_get(format & 0xFFFF, nullptr) != nullptr ? 1 : 0;
}

}  // extern "C"

namespace gui {

bool clipboard_is_open(ut_context *context)
{
    clipboard_state *s = state_of(context);
    return s && s->state == 1;
}

bool clipboard_holds_data(ut_context *context)
{
    // The formats looked for are the system's own that the toolkit reads and every format
    // registered with the toolkit; the platform offers no list of what the clipboard holds.
    bool opened = !clipboard_is_open(context);
    if (opened && !win_clipboard_open())
        return true;   // held open by someone else: pasting counts as possible
    bool found = false;
    for (uint32_t format : {uint32_t(WIN_CF_TEXT), uint32_t(WIN_CF_UNICODETEXT), uint32_t(WIN_CF_DIB),
                            uint32_t(WIN_CF_BITMAP)})
        found = found || win_clipboard_get(format, nullptr) != nullptr;
    clipboard_state *s = state_of(context);
    for (clipboard_format *f = s ? s->formats : nullptr; f && !found; f = f->next)
        found = win_clipboard_get(f->id, nullptr) != nullptr;
    // Closed only if it was opened here, so a caller who had it open keeps it open.
    if (opened)
        win_clipboard_close();
    return found;
}

uint32_t clipboard_format_id(ut_context *context, const char *name)
{
    clipboard_state *s = state_of(context);
    // The key borrows the caller's text; find only reads it, and nothing here frees it.
    ui_string key{const_cast<char *>(name), int32_t(std::strlen(name)), 31};
    clipboard_format *f = s ? find(s, &key) : nullptr;
    return f ? f->id : 0;
}

}  // namespace gui

extern "C" {

// Registering a known name again replaces its type and flag but keeps its id. A built-in format
// accepts only the type and flag it already has, returning 0 for those and 1 for others.
int uiclrg(ut_context *context, const ui_string *name, const ui_string *type, int32_t flag)
{
    if (!name || !type || flag == 0)
        return 1;
    clipboard_state *s = state_of(context);
    if (!s)
        return 12;
    // A type is exactly four bytes long, like the built-in "UITX".
    if (type->length != 4)
        return 1;
    if (clipboard_format *f = find(s, name)) {
        if (f->built_in)
            return same_name(f->type, *type) && f->flag == flag ? 0 : 1;
        // The new type is duplicated before the old one is freed, so a failure leaves the entry as
        // it was.
        ui_string copy{nullptr, 0, 0};
        if (int status = uizutStringDupInternal(context, &copy, type); status != 0)
            return status;
        uizutStringFreeInternal(context, &f->type);
        f->type = copy;
        f->flag = flag;
        return 0;
    }
    // A ui_string carries a length, while the platform call takes a terminated string, hence the
    // copy.
    std::string text(name->text ? name->text : "", size_t(std::max(name->length, 0)));
    uint32_t id = win_clipboard_register(text.c_str());
    if (id == 0)
        return 1;
    auto *entry = new (std::nothrow) clipboard_format{};
    if (!entry)
        return 12;
    // The entry joins the list only after both copies succeed, so lookups never meet a half-filled
    // one.
    if (uizutStringDupInternal(context, &entry->name, name) != 0 ||
        uizutStringDupInternal(context, &entry->type, type) != 0) {
        uizutStringFreeInternal(context, &entry->name);
        delete entry;
        return 12;
    }
    entry->flag = flag;
    entry->id = id;
    entry->next = s->formats;
    s->formats = entry;
    return 0;
}

int uiclop(ut_context *context, void *)
{
    clipboard_state *s = state_of(context);
    if (!s)
        return 12;
    // Opens are not counted: a second open succeeds without effect, and a single uiclcl closes.
    if (s->state == 1)
        return 0;
    if (s->state != 0)
        return 9;
    if (!win_clipboard_open())
        return 1;
    s->state = 1;
    return 0;
}

int uiclcr(ut_context *context)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state != 1)
        return 9;
    return win_clipboard_empty() ? 0 : 1;
}

int uiclrb(ut_context *context, const ui_string *name, int32_t *size)
{
    // Cleared first, so a failed call leaves zero in size.
    if (size)
        *size = 0;
    clipboard_state *s = state_of(context);
    if (!s || s->state != 1)
        return 9;
    clipboard_format *f = find(s, name);
    // 4115 means the name is not registered with the toolkit; 4114 below means the clipboard has
    // no data under it.
    if (!f)
        return 4115;
    size_t length = 0;
    void *held = nullptr;
    const void *data = win_clipboard_hold(f->id, &length, &held);
    if (!data)
        return 4114;
    s->reading = static_cast<const uint8_t *>(data);
    s->held = held;
    s->size = length;
    s->cursor = 0;
    s->state = 2;
    if (size)
        *size = int32_t(length);
    return 0;
}

int uiclrf(ut_context *context, void *buffer, int32_t length, int32_t *read)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state != 2)
        return 9;
    // Asking for more than remains is no error. With a 10-byte block and requests of 4, the calls
    // deliver 4, 4, 2 and then 0, each returning 0.
    size_t n = std::min(size_t(std::max(length, 0)), s->size - s->cursor);
    if (n)
        std::memcpy(buffer, s->reading + s->cursor, n);
    s->cursor += n;
    if (read)
        *read = int32_t(n);
    return 0;
}

// Gives a pointer into the held block instead of copying. It is all or nothing: a length beyond
// the remainder returns 8 and leaves the cursor where it was, where uiclrf would deliver less.
int uiclzReadPlace(ut_context *context, int32_t length, const void **place, void **hold)
{
    *place = nullptr;
    if (hold)
        *hold = nullptr;
    clipboard_state *s = state_of(context);
    if (!s || s->state != 2)
        return 9;
    if (length < 0 || size_t(length) > s->size - s->cursor)
        return 8;
    // The extra hold is the caller's own, separate from the one uiclre releases, and is given back
    // through uiclzReleaseHold. It is taken before the cursor moves, so a failure consumes
    // nothing.
    if (hold && !(*hold = win_clipboard_hold_again(s->held)))
        return 12;
    *place = s->reading + s->cursor;
    s->cursor += size_t(length);
    return 0;
}

void uiclzReleaseHold(void *hold)
{
    if (hold)
        win_clipboard_release(hold);
}

// A read may end before the whole block is consumed. In other states this does nothing and still
// returns 0, so it cannot disturb a write.
int uiclre(ut_context *context)
{
    clipboard_state *s = state_of(context);
    if (s && s->state == 2) {
        drop_transfer(s);
        s->state = 1;
    }
    return 0;
}

// The total size is fixed here, and the pieces that follow may fill less but not more. State 3 is
// entered only once the buffer exists, so a failure leaves the clipboard open and idle.
int uiclwb(ut_context *context, const ui_string *name, int32_t size)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state != 1)
        return 9;
    clipboard_format *f = find(s, name);
    if (!f)
        return 4115;
    if (size < 0)
        return 1;
    void *buffer = win_clipboard_buffer(size_t(size));
    if (!buffer)
        return 12;
    s->writing = static_cast<uint8_t *>(buffer);
    s->size = size_t(size);
    s->cursor = 0;
    s->write_id = f->id;
    s->state = 3;
    return 0;
}

int uiclwo(ut_context *context, const void *data, int32_t length)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state != 3)
        return 9;
    // A piece that does not fit is refused whole. With size 10 and 8 bytes written, a piece of 4
    // returns 8 and copies nothing, while a piece of 2 still fits.
    if (length < 0 || size_t(length) > s->size - s->cursor)
        return 8;
    if (length)
        std::memcpy(s->writing + s->cursor, data, size_t(length));
    s->cursor += size_t(length);
    return 0;
}

// Hands out room in the buffer for the caller to fill directly. The cursor passes it at once, so
// the caller must fill all of it before uiclwe, whose zeroing starts at the cursor.
int uiclzWritePlace(ut_context *context, int32_t length, void **place)
{
    *place = nullptr;
    clipboard_state *s = state_of(context);
    if (!s || s->state != 3)
        return 9;
    if (length < 0 || size_t(length) > s->size - s->cursor)
        return 8;
    *place = s->writing + s->cursor;
    s->cursor += size_t(length);
    return 0;
}

int uiclwe(ut_context *context)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state != 3)
        return 0;
    // What the writer left unwritten of the size it began with reads as zeros.
    std::memset(s->writing + s->cursor, 0, s->size - s->cursor);
    int ok = win_clipboard_set_buffer(s->write_id, s->writing, s->size);
    // The buffer now belongs to the clipboard; clearing the pointer keeps drop_transfer from
    // freeing it.
    s->writing = nullptr;
    drop_transfer(s);
    // The state returns to open even when the clipboard refused the data, so another transfer can
    // begin.
    s->state = 1;
    return ok ? 0 : 1;
}

int uiclcl(ut_context *context)
{
    clipboard_state *s = state_of(context);
    if (!s || s->state == 0)
        return 0;
    // A write still under way is abandoned: its buffer is freed and never reaches the clipboard.
    drop_transfer(s);
    win_clipboard_close();
    s->state = 0;
    return 0;
}

int uitxcla(ut_context *context)
{
    return win_clipboard_get(text_format(context), nullptr) != nullptr ? 1 : 0;
}

int uitxcls(ut_context *, int32_t *length)
{
    size_t size = 0;
    const void *data = win_clipboard_get(WIN_CF_TEXT, &size);
    if (!data)
        return 4114;
    // The scan stops at the terminator or at the block's end, so an unterminated block is not
    // overrun. Carriage returns are counted, though uitxclr drops those before line feeds: "a",
    // CR, LF, "b" gives 4.
    if (length)
        *length = int32_t(strnlen(static_cast<const char *>(data), size));
    return 0;
}

// Stores two formats, first the character set under "quendal_text" and then the text itself, so
// that uitxclr can report the set. A negative length means the text is null-terminated.
int uitxclw(ut_context *context, const char *text, int32_t charset, int32_t length)
{
    clipboard_state *s = state_of(context);
    if (!s || (s->state != 1 && s->state != 3))
        return 9;
    if (!text)
        return 1;
    ui_string name{const_cast<char *>("quendal_text"), 12, 31};
    clipboard_format *f = find(s, &name);
    // Lowest byte first, whatever the machine's byte order: 870 is 0x366 and is stored as 66 03 00
    // 00 in hex. uitxclr puts it together the same way.
    uint8_t set[4] = {uint8_t(charset), uint8_t(charset >> 8), uint8_t(charset >> 16), uint8_t(charset >> 24)};
    if (!f || !win_clipboard_set(f->id, set, 4))
        return 1;
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    // each line feed without a carriage return before it is written as CR LF
    std::string out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    if (text_format(context) == WIN_CF_UNICODETEXT) {
        // UTF-8 never needs more 16-bit units than it has bytes, so the byte count plus one for
        // the terminator is enough.
        std::vector<uint16_t> wide(out.size() + 1);
        int32_t count = uitxzUtf8ToWide(out.data(), int32_t(out.size()), wide.data(), int32_t(wide.size()), nullptr);
        wide[size_t(count)] = 0;
        // The size is in bytes and includes the terminator: 4 units are stored as 10 bytes.
        return win_clipboard_set(WIN_CF_UNICODETEXT, wide.data(), size_t(count + 1) * 2) ? 0 : 1;
    }
    return win_clipboard_set(WIN_CF_TEXT, out.c_str(), out.size() + 1) ? 0 : 1;
}

// Needs the clipboard open or in a read. A null buffer makes it a query: it reports the character
// set and whether text is present, leaving length untouched.
int uitxclr(ut_context *context, char *buffer, int32_t *charset, int32_t size, int32_t *length)
{
    clipboard_state *s = state_of(context);
    if (!s || (s->state != 1 && s->state != 2))
        return 9;
    ui_string name{const_cast<char *>("quendal_text"), 12, 31};
    clipboard_format *f = find(s, &name);
    size_t set_size = 0;
    const auto *set = f ? static_cast<const uint8_t *>(win_clipboard_get(f->id, &set_size)) : nullptr;
    ui_application *app = gui::application(context);
    // The stored set is used only when it is exactly four bytes long; otherwise the session's own
    // character set is reported.
    int32_t id = set && set_size == 4 ? int32_t(set[0] | set[1] << 8 | set[2] << 16 | uint32_t(set[3]) << 24)
                                      : app->charset;
    if (charset)
        *charset = id;
    std::string text;
    size_t bytes = 0;
    if (text_format(context) == WIN_CF_UNICODETEXT) {
        const void *data = win_clipboard_get(WIN_CF_UNICODETEXT, &bytes);
        if (!data)
            return 4114;
        const auto *wide = static_cast<const uint16_t *>(data);
        size_t count = bytes / 2;
        // The block may end in one or more zero units, which are not part of the text.
        while (count && wide[count - 1] == 0)
            --count;
        // Four bytes per unit is more than UTF-8 can need. The second resize cuts the string to
        // what the conversion returned.
        text.resize(count * 4);
        text.resize(size_t(uitxzWideToUtf8(wide, int32_t(count), text.data(), int32_t(text.size()), nullptr)));
    } else {
        const void *data = win_clipboard_get(WIN_CF_TEXT, &bytes);
        if (!data)
            return 4114;
        text.assign(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), bytes));
    }
    if (!buffer)
        return 0;
    // a carriage return before a line feed is dropped
    std::string plain;
    // Only the pair is reduced, undoing what uitxclw adds. A carriage return on its own, or as the
    // last character, is kept.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            plain += text[i];
    // Text longer than size is cut without an error, and no terminator is added, so the caller
    // must go by length.
    size_t n = std::min(plain.size(), size_t(std::max(size, 0)));
    std::memcpy(buffer, plain.data(), n);
    if (length)
        *length = int32_t(n);
    return 0;
}

}  // extern "C"
