// Font requests, lookup and font records: a portable request (face, size in hundredths of a
// point, style bits, weight and width codes, character set) is matched against the cache of
// realised fonts, or turned into a logical font, realised by the platform (fontconfig and
// FreeType) and kept for the life of the application.
//
// Entry points: uifnlk (lookup), uifnmlk (lookup through the font alias file), uifnde, uifnre,
// uifng, uifngm, uifngc, uifnf; uifnzBuildLogFont (a request from a chooser's logical font).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core.h"
#include "gui_internal.h"
#include "langsupport.h"

namespace {

constexpr int32_t SCREEN_RESOLUTION = 96;
// Lies outside the one-byte range of character set numbers, so no row of the table can be mistaken
// for it. Test for it before narrowing to uint8_t: the cast would make it 255, which is also the
// set of faces such as Modern and Roman.
constexpr int32_t UNKNOWN_SET = 0xFFFF;

struct face_set {
    const char *face;
    int32_t set;
};
// Faces whose character set follows from the name alone. The set found here wins over the one a
// request asks for, so a symbol face is not turned into a text face.
const face_set symbol_faces[] = {
    {"Symbol", 2}, {"Wingdings", 2}, {"Lucida Bright Math Italic", 2}, {"Lucida Bright Math Symbol", 2},
    {"Monotype Sorts", 2}, {"MS LineDraw", 2}, {"Wingdings 2", 2}, {"Wingdings 3", 2},
    {"MICR 013 BT", 2}, {"MT Extra Regular", 2}, {"Fences Regular", 2}, {"KyBd", 2},
    {"ZapfDingbats", 2}, {"WP Arabic Sihafa", 2}, {"WP ArabicScript Sihafa", 2}, {"WP CyrillicA", 2},
    {"WP Greek Century", 2}, {"WP Greek Courier", 2}, {"WP Greek Helve", 2}, {"WP Hebrew David", 2},
    {"WP IconicSymbolsA", 2}, {"WP IconicSymbolsB", 2}, {"WP Japanese", 2}, {"WP MathA", 2},
    {"WP MathB", 2}, {"WP MathExtendedA", 2}, {"WP MathExtendedB", 2},
    {"WP MultinationalA Courier", 2}, {"WP MultinationalA Helve", 2}, {"WP MultinationalA Roman", 2},
    {"WP MultinationalB Courier", 2}, {"WP MultinationalB Helve", 2}, {"WP MultinationalB Roman", 2},
    {"WP Phonetic", 2}, {"WP TypographicSymbols", 2}, {"Marlett", 2},
    {"Modern", 255}, {"Roman", 255}, {"Script", 255}, {"Terminal", 255},
};

// Gives -1 for a face not in the table, because 0 is itself a valid set number; callers test the
// sign.
int32_t symbol_face_set(const char *face)
{
    for (const face_set &f : symbol_faces)
        if (core_text_compare_nocase(face, f.face) == 0)
            return f.set;
    return -1;
}

// The character set id that a zero in a request stands for. It falls back to 1 without an
// application or when the application has none set, so the result is never zero.
int32_t application_set(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && app->charset ? app->charset : 1;
}

// Many ids share one set: 1 and 31 both give 0. The way back in uifnzRuntimeCharset therefore has
// to choose among several ids. An id in no row gives UNKNOWN_SET, which each caller must handle.
int32_t windows_set_of(int32_t id)
{
    static const struct { int32_t set; std::initializer_list<int32_t> ids; } table[] = {
        {0, {1, 3, 4, 10, 31, 39, 110, 113, 160, 178, 210, 231, 239, 241, 251, 261, 278, 279}},
        {162, {22, 82, 156, 177, 370}},
        {177, {23, 38, 154, 175}},
        {238, {32, 150, 170}},
        {204, {35, 140, 157, 171, 173, 196}},
        {178, {36, 61, 62, 500, 507, 508, 554, 555, 556, 557, 558, 559, 560, 561, 563}},
        {161, {37, 81, 174, 211, 380, 382, 385, 386}},
        {222, {41}},
        {163, {44}},
        {186, {179, 191, 197}},
        {128, {830, 832, 997, 998}},
        {129, {840, 842, 845}},
        {134, {850}},
        {136, {860, 861, 862, 863, 864, 865, 866}},
    };
    for (auto &row : table)
        for (int32_t v : row.ids)
            if (v == id)
                return row.set;
    return UNKNOWN_SET;
}

// Turns a weight on the 1 to 1000 scale into a code from 1 to 9, with 0 (no preference) taken as
// 4. Each limit belongs to the code above it: 449 gives 4, 450 gives 5, and anything from 850 up
// gives 9.
int32_t weight_code(int32_t w)
{
    if (w == 0)
        return 4;
    if (w % 100 == 0 && w >= 100 && w <= 900)
        return w / 100;
    const int32_t limits[] = {150, 250, 350, 450, 550, 650, 750, 850};
    for (int i = 0; i < 8; ++i)
        if (w < limits[i])
            return i + 1;
    return 9;
}

// Pixels for a size in hundredths of a point, rounded to the nearest; 36 is half of 72. Fractions
// of a point are dropped first, so 1250 counts as 12 points. With 1200 at 96 dots, (96 * 12 + 36)
// / 72 is 16 and the result is -16. The negative sign asks for the height of the characters
// without the internal leading.
int16_t logfont_height(int32_t resolution, int32_t size)
{
    return int16_t(-int32_t((uint32_t(resolution) * uint32_t(size / 100) + 36) / 72));
}

int32_t resolution_of(ui_surface *surface)
{
    // printers write documents in points; screens, pixmaps and bitmaps have the screen's density
    return surface && surface->kind == 2 ? 72 : SCREEN_RESOLUTION;
}

// A missing text counts as an empty one, so a description without a face agrees with a request for
// "".
bool same_face(const ui_string &a, const ui_string &b)
{
    const char *x = a.text ? a.text : "", *y = b.text ? b.text : "";
    return core_text_compare_nocase(x, y) == 0;
}

// The cache's matching rule: the description holds every bit of the request and agrees.
bool describes(ut_context *context, const ui_font_request &d, const ui_font_request &r,
               ui_surface *default_surface)
{
    // The native field (0x800) takes no part in matching. The substitute and synthesize bits
    // (0x100 and 0x200) must be present in the description, but their values are not compared
    // here; uifnlk checks synthesis through the record's scale.
    uint32_t mask = r.mask & 0x7FF;
    if ((d.mask & mask) != mask)
        return false;
    // Zero means the application's character set on either side, so both are resolved before they
    // are compared.
    if (mask & 0x400) {
        int32_t a = d.charset ? d.charset : application_set(context);
        int32_t b = r.charset ? r.charset : application_set(context);
        if (a != b)
            return false;
    }
    if ((mask & 0x2) && !same_face(d.face, r.face))
        return false;
    if ((mask & 0x4) && d.size != r.size) return false;
    if ((mask & 0x8) && d.style != r.style) return false;
    if ((mask & 0x10) && d.weight != r.weight) return false;
    if ((mask & 0x20) && d.width != r.width) return false;
    if ((mask & 0x40) && d.unsupported_when_set != r.unsupported_when_set) return false;
    if ((mask & 0x80) && d.unsupported_when_clear != r.unsupported_when_clear) return false;
    // A surface whose bit is off counts as none. None and default_surface are taken as the same;
    // when default_surface is null, as uifnlk passes it, the two surfaces must be identical.
    ui_surface *rs = (r.mask & 0x1) ? r.surface : nullptr;
    ui_surface *ds = (d.mask & 0x1) ? d.surface : nullptr;
    if (rs != ds && !((!rs && ds == default_surface) || (!ds && rs == default_surface)))
        return false;
    return true;
}

int copy_face(ut_context *context, ui_string *to, const char *text)
{
    *to = ui_string{nullptr, 0, 0};
    return uizutStringSetTextAlloc(context, to, text);
}

// The caller must have unlinked the record, or be about to drop the pointer to it. The twin is
// left alone: it came from uifnlk and is a record of the application's list, freed in its own
// turn.
void free_record(ut_context *context, ui_font *font)
{
    uizutStringFreeInternal(context, &font->actual.face);
    uizutStringFreeInternal(context, &font->requested.face);
    win_font_destroy(font->native);
    gui::release(context, font);
}

// A font record realised from a logical font: metrics, face name and the actual description
// (not yet in the application's list; scale 0).
ui_font *realise(ut_context *context, const win_logfont &lf, ui_surface *surface, int32_t resolution,
                 bool plain_ascii)
{
    // The platform font comes first, because without it there is nothing to record. Until the
    // record takes it over below, every early return has to destroy it.
    win_font *native = win_font_create(&lf, resolution);
    if (!native)
        return nullptr;
    auto *font = static_cast<ui_font *>(gui::allocate(context, sizeof(ui_font)));
    if (!font) {
        win_font_destroy(native);
        return nullptr;
    }
    font->native = native;
    win_font_metrics(native, &font->metrics);
    // A reference into the record: the average written below changes the stored metrics.
    win_textmetric &m = font->metrics;
    // the widest character of the set and the average over the whole run, measured when asked
    font->widths_pending = plain_ascii;
    if (!plain_ascii)
        m.ave_char_width = m.max_char_width - 1;
    font->extent_height = m.height;
    std::snprintf(font->face_name, sizeof font->face_name, "%s", win_font_face(native));
    // The platform may answer with another face name, as it does for an alias. When the set agrees
    // and the requested name is one the platform knows, the record reports the name that was asked
    // for, so that a program reads back the face it set.
    if (core_text_compare_nocase(font->face_name, lf.face) != 0 && m.charset == lf.charset &&
        win_font_enumerate(lf.face, nullptr))
        std::snprintf(font->face_name, sizeof font->face_name, "%s", lf.face);
    // The stored logical font describes what was realised, not what was asked: its height is the
    // real character height and its width is left to the platform. The cache in uifnlk reads the
    // face and character set from it.
    font->logfont = lf;
    font->logfont.height = -(m.height - m.internal_leading);
    font->logfont.width = 0;
    font->resolution = resolution;

    ui_font_request &a = font->actual;
    // The description claims every field that describes() can ask about, so a request is never
    // turned away merely for a missing bit.
    a.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH |
             UIFNR_UNSUPPORTED_WHEN_SET | UIFNR_UNSUPPORTED_WHEN_CLEAR | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE |
             UIFNR_CHARSET;
    a.surface = surface;
    copy_face(context, &a.face, lf.face);
    // The inverse of logfont_height, rounded to whole points. At 96 dots a character height of 16
    // pixels gives (48 + 16 * 72) / 96 = 12, stored as 1200; 13 pixels give 10, stored as 1000.
    // The size can therefore differ from the one requested, which is why the cache also compares
    // the request as it was made.
    a.size = int32_t(((uint32_t(resolution) / 2 + uint32_t(m.height - m.internal_leading) * 72) /
                      uint32_t(resolution)) * 100);
    a.style = (m.italic ? 1 : 0) | (m.underlined ? 4 : 0) | (m.struck_out ? 64 : 0);
    a.weight = weight_code(m.weight);
    a.width = 5;
    a.unsupported_when_clear = 1;
    a.substitute = 1;
    a.synthesize = 1;
    // The character set is the one the platform delivered, translated back to an id, and not the
    // one in the logical font.
    a.charset = uifnzRuntimeCharset(context, m.charset);
    return font;
}

// The font chosen last in the font chooser, offered to the lookup that follows: it applies to
// a request for its own face, its logical font adapted to what the request asks beyond the
// choice. False when it does not apply.
bool adapt_chosen(ut_context *context, const gui::chosen_font &chosen, const ui_font_request &request,
                  int32_t resolution, win_logfont *logfont)
{
    // A request that names no face never takes the chosen font.
    const char *face = (request.mask & 0x2) ? uizutStringText(context, &request.face) : nullptr;
    if (!face || core_text_compare_nocase(face, chosen.logfont.face) != 0)
        return false;
    // Worked on as a copy, so that the caller's logical font is untouched when the choice is
    // refused further down.
    win_logfont lf = chosen.logfont;
    if ((request.mask & 0x4) && request.size != -1)
        lf.height = logfont_height(resolution, request.size);
    // The request can add italic, underline or strike-out to the chosen font; an attribute the
    // choice already has stays on.
    if ((request.mask & 0x8) && request.style != chosen.font.style) {
        if (request.style & 1) lf.italic = 1;
        if (request.style & 4) lf.underline = 1;
        if (request.style & 64) lf.strike_out = 1;
    }
    if ((request.mask & 0x10) && request.weight != chosen.font.weight)
        lf.weight = request.weight * 100;
    // The set is looked for in three places: the symbol faces by name, then the requested id, then
    // whatever set the platform lists for the face. If the last fails too, the choice does not
    // apply.
    if ((request.mask & 0x400) && request.charset != chosen.font.charset) {
        int32_t set = symbol_face_set(lf.face);
        if (set < 0)
            set = windows_set_of(request.charset ? request.charset : application_set(context));
        if (set == UNKNOWN_SET) {
            int found = 0;
            if (!win_font_enumerate(lf.face, &found))
                return false;
            set = found;
        }
        lf.charset = uint8_t(set);
    }
    *logfont = lf;
    return true;
}

}  // namespace

namespace {

// Returns 0 when all fonts are made and 1 or 12 at the first that fails. Fonts made before the
// failure stay in the application, where free_fonts finds them. These records are held only by the
// application's own pointers and are not in the list that uifnlk searches.
int made_stock_fonts(ut_context *context)
{
    ui_application *app = gui::application(context);
    // Without a language the handle is null: the set then counts as single-byte but not as plain
    // ASCII, so the character widths will not be measured.
    const ls_handle *handle = app->language ? ls_handle_of_charset(application_set(context), app->language) : nullptr;
    bool single_byte = !handle || ls_is_single_byte(handle, app->language);
    bool plain_ascii = handle && single_byte && ls_is_ascii_based(handle, app->language);
    int32_t set = application_set(context);
    // For these two sets on such a platform the system and message fonts keep their system size
    // and weight but change face; the fixed and dialog fonts do not.
    bool wide = (set == 870 || set == 871) && (app->platform_flags & gui::PF_NT);
    auto stock = [&](int which, bool unicode_face) -> ui_font * {
        win_logfont lf{};
        if (win_system_font(which, &lf) != 0)
            return nullptr;
        if (unicode_face)
            std::snprintf(lf.face, sizeof lf.face, "%s", "Lucida Sans Unicode");
        return realise(context, lf, nullptr, SCREEN_RESOLUTION, plain_ascii);
    };
    if (!(app->system_font = stock(WIN_FONT_ICON_TITLE, wide)))
        return 1;
    if (!(app->fixed_font = stock(WIN_FONT_FIXED, false)))
        return 1;
    // In a multi-byte set the dialog font is the same record as the system font, not a copy. Code
    // that frees the stock fonts has to check for this.
    app->dialog_font = single_byte ? stock(WIN_FONT_ICON_TITLE, false) : app->system_font;
    if (!app->dialog_font)
        return 1;
    if (!(app->message_font = stock(WIN_FONT_MESSAGE, wide)))
        return 12;
    // Only the set of the face is wanted here, not a font. A platform without the face leaves 0
    // and is not a failure.
    int found = 0;
    app->system_face_set = win_font_enumerate("System", &found) ? uint8_t(found) : 0;
    return 0;
}

}  // namespace

namespace gui {

// The application's default font: the face, size and weight that the lookup gives a request
// of nothing when nothing is cached yet (Arial, 12 points, weight 5). The request names them:
// a request of nothing matches whichever font the cache made last, and the default would then
// change with what a program happened to draw first.
ui_font *default_font(ut_context *context)
{
    // Kept after the first success; a failed lookup leaves null and is tried again at the next
    // call. The record belongs to the application's list. The first call is a lookup like any
    // other, so it also uses up a waiting chosen font.
    ui_application *app = application(context);
    if (!app->default_font) {
        ui_font_request request{};
        request.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_WEIGHT;
        request.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        request.size = 1200;
        request.weight = 5;
        app->default_font = uifnlk(context, &request);
    }
    return app->default_font;
}

// Measures the character widths the first time they are wanted, since that takes one platform call
// for each character of the run. Code that reads max_char_width or ave_char_width must come
// through here; the other metrics are valid from the start.
const win_textmetric &font_metrics(ui_font *font)
{
    win_textmetric &m = font->metrics;
    if (font->widths_pending) {
        font->widths_pending = false;
        int64_t widest = 0, sum = 0;
        uint32_t n = 0;
        for (uint32_t c = m.first_char; c <= m.last_char; ++c, ++n) {
            int64_t a = win_font_advance(font->native, c);
            widest = std::max(widest, a);
            sum += a;
        }
        // Advances are in 16.16 fixed point. The widest is rounded up so that no character exceeds
        // it: 10.25 pixels become 11. If nothing has a positive width, the platform's own maximum
        // stays.
        if (widest > 0)
            m.max_char_width = int32_t((widest + 0xFFFF) >> 16);
        // The sum is rounded before it is divided: advances of 10, 5 and 6.5 pixels add up to
        // 21.5, rounded to 22, and 22 / 3 gives 7. An empty run has n at zero and must not reach
        // the division.
        if (n)
            m.ave_char_width = int32_t(((sum + 0x8000) >> 16) / n);
    }
    return m;
}

// Runs the making once and remembers its status, failures included: a failed attempt is not
// repeated until free_fonts clears the flag.
int make_stock_fonts(ut_context *context)
{
    ui_application *app = application(context);
    if (app->stock_fonts_made)
        return app->stock_fonts_status;
    app->stock_fonts_made = true;
    app->stock_fonts_status = made_stock_fonts(context);
    return app->stock_fonts_status;
}

// Frees every record, those of the cache and the stock fonts, so no font pointer handed out
// earlier may be used afterwards, twins included.
void free_fonts(ut_context *context)
{
    ui_application *app = application(context);
    while (app->fonts) {
        // The link has to be read before the record that holds it is freed.
        ui_font *next = app->fonts->next;
        free_record(context, app->fonts);
        app->fonts = next;
    }
    // The default font was one of the list's records and is already gone; only the pointer is
    // cleared.
    app->default_font = nullptr;
    // The dialog font may be the system font itself. It is compared while both pointers still
    // stand, so that a shared record is freed once, in the loop below.
    if (app->dialog_font && app->dialog_font != app->system_font)
        free_record(context, app->dialog_font);
    for (ui_font *stock : {app->system_font, app->fixed_font, app->message_font})
        if (stock)
            free_record(context, stock);
    app->system_font = app->fixed_font = app->dialog_font = app->message_font = nullptr;
    // Lets make_stock_fonts build the fonts again; it also overwrites the old status.
    app->stock_fonts_made = false;
}

}  // namespace gui

extern "C" {

// Zero asks for the application's set. An id without a set gives 0xFFFF, not zero, which is a set
// of its own.
int32_t uifnzWindowsCharset(ut_context *context, int32_t id)
{
    return windows_set_of(id ? id : application_set(context));
}

// Picks one id for a platform set. Where several ids share the set, the application's own id is
// kept if it is among those listed, so that its fonts compare equal to its requests; otherwise a
// fixed one stands for the set. With set 162 an application using 156 gets 156, and one using 1
// gets 370. Sets without a case give the application's id.
int32_t uifnzRuntimeCharset(ut_context *context, int32_t w)
{
    int32_t a = application_set(context);
    switch (w) {
    case 0: case 2: case 255: return 31;
    case 128: return 832;
    case 129: case 130: return 840;
    case 134: return 850;
    case 136: return 865;
    case 161: return (a == 37 || a == 174 || a == 380) ? a : 174;
    case 162: return (a == 156 || a == 177 || a == 370) ? a : 370;
    case 163: return 44;
    case 186: return 179;
    case 204: return (a == 157 || a == 171 || a == 173) ? a : 171;
    case 222: return 41;
    case 238: return (a == 32 || a == 113 || a == 150 || a == 170) ? a : 170;
    default: return a;
    }
}

// Tries in turn the font waiting from the chooser, the cache, and a newly realised font. The
// result belongs to the application and must not be freed by the caller; a later equal request may
// return the same record. Null means that there is no application or request, that an exact
// request cannot be met, or that the platform made no font.
ui_font *uifnlk(ut_context *context, const ui_font_request *request)
{
    ui_application *app = gui::application(context);
    if (!app || !request)
        return nullptr;
    ui_surface *surface = (request->mask & 0x1) ? request->surface : nullptr;
    int32_t resolution = resolution_of(surface);
    // A request that says nothing about them allows both a substitute face and synthesised styles.
    int32_t substitute = (request->mask & 0x100) ? request->substitute : 1;
    int32_t synthesize = (request->mask & 0x200) ? request->synthesize : 1;
    const char *face = (request->mask & 0x2) ? uizutStringText(context, &request->face) : nullptr;

    // the font chosen last is offered once, to this lookup, whether it applies or not
    win_logfont lf{};
    bool chosen = false;
    if (app->chosen_font && app->chosen_font->kind != 0) {
        chosen = adapt_chosen(context, *app->chosen_font, *request, resolution, &lf);
        // The choice is cleared before anything can return, so it cannot leak into a later lookup.
        // adapt_chosen has copied the logical font by now, so lf stays valid.
        uizutStringFreeInternal(context, &app->chosen_font->font.face);
        *app->chosen_font = gui::chosen_font{};
        if (chosen)
            synthesize = 1;
    }

    // the cache, by actual or requested description
    int32_t hint = -1;
    // A font answers if it is what was asked for or if it was once asked for in the same words: a
    // request for a missing face matches the requested description again although the realised
    // face differs. Without a character set in the request, the font must also have the
    // application's set.
    for (ui_font *f = app->fonts; f; f = f->next) {
        if (f->scale == synthesize &&
            (describes(context, f->actual, *request, nullptr) ||
             describes(context, f->requested, *request, nullptr)) &&
            ((request->mask & 0x400) || f->logfont.charset == windows_set_of(application_set(context))))
            return f;
        // Remembers that the face is already realised in the application's set although its other
        // attributes differ, which saves asking the platform about the face below.
        if (hint < 0 && face && core_text_compare_nocase(f->logfont.face, face) == 0 &&
            !(request->mask & 0x400) && f->logfont.charset == windows_set_of(application_set(context)))
            hint = f->logfont.charset;
    }

    // an exact request refuses what it cannot have
    if (substitute == 0 && !chosen) {
        if ((request->mask & 0x80) && request->unsupported_when_clear == 0)
            return nullptr;
        // Underline and strike-out count as synthesised. With substitute and synthesize both 0,
        // style 5 (italic and underline) is refused because of its underline, while style 1 goes
        // on.
        if (synthesize == 0 && (((request->mask & 0x40) && request->unsupported_when_set != 0) ||
                                ((request->mask & 0x8) && (request->style & (4 | 64)))))
            return nullptr;
    }

    const ls_handle *handle = app->language ? ls_handle_of_charset(application_set(context), app->language) : nullptr;
    bool plain_ascii = handle && ls_is_single_byte(handle, app->language) && ls_is_ascii_based(handle, app->language);
    // the logical font, unless the chosen one applied
    if (!chosen) {
        int32_t set = 0;
        const char *default_face = "Arial";  // the Liberation Sans of fontconfig's aliases
        // Arial serves only the application's own set, and only where that is a single-byte set
        // based on ASCII; otherwise the default face is System.
        bool own_set = !(request->mask & 0x400) || request->charset == 0 ||
                       request->charset == application_set(context);
        if (!(own_set && plain_ascii))
            default_face = "System";
        bool fixed = false;
        if (!face || !*face) {
            std::snprintf(lf.face, sizeof lf.face, "%s", default_face);
        } else {
            if (hint >= 0) {
                set = hint;
                fixed = set == 2 || set == 255;
            } else {
                int found = 0;
                // A face the platform does not list ends an exact request. Otherwise its name goes
                // on unchanged for the platform to replace, with the set taken from the symbol
                // faces where the name is known there.
                if (win_font_enumerate(face, &found)) {
                    set = found;
                } else if (substitute == 0) {
                    return nullptr;
                } else if (int32_t s = symbol_face_set(face); s >= 0) {
                    set = s;
                    fixed = true;
                }
            }
            std::snprintf(lf.face, sizeof lf.face, "%s", face);
        }
        // The requested set overrides the one found for the face, except for the symbol faces. A
        // set without a platform number ends an exact request and otherwise leaves the face's set
        // in place.
        if ((request->mask & 0x400) && !fixed) {
            int32_t w = windows_set_of(request->charset ? request->charset : application_set(context));
            if (w == UNKNOWN_SET) {
                if (substitute == 0)
                    return nullptr;
            } else {
                set = w;
            }
        }
        lf.charset = uint8_t(set);
        if (synthesize == 0)
            lf.quality = 2;
        // A size of -1 counts as no size and gives 12 points.
        int32_t size = (request->mask & 0x4) && request->size != -1 ? request->size : 1200;
        lf.height = logfont_height(resolution, size);
        // Weight codes are hundreds of the platform's weight, so 7 becomes 700. The default of 500
        // is code 5, the weight that default_font names.
        lf.weight = (request->mask & 0x10) ? request->weight * 100 : 500;
        if (request->mask & 0x8) {
            lf.italic = (request->style & 1) ? 1 : 0;
            lf.underline = synthesize == 1 && (request->style & 4) ? 1 : 0;
            lf.strike_out = synthesize == 1 && (request->style & 64) ? 1 : 0;
        }
    }

    // a text-only printer prints in its own face whatever was asked for
    if (!(app->rtl_flags & 0x1) && surface && surface->kind == 2 &&
        std::strncmp(uiprzDeviceName(surface), "Generic / Text Only", 19) == 0)
        std::snprintf(lf.face, sizeof lf.face, "%s", "Roman 10cpi");
    ui_font *font = realise(context, lf, surface, resolution, plain_ascii);
    if (!font)
        return nullptr;
    ui_font_request &a = font->actual;
    // The description repeats what the request said of these two, so that the same request finds
    // this font in the cache next time.
    a.unsupported_when_set = (request->mask & 0x40) ? request->unsupported_when_set : 0;
    a.unsupported_when_clear = (request->mask & 0x80) ? request->unsupported_when_clear : 1;
    // Tells a looked-up font from a stock font, whose scale is 0; the cache search compares it
    // with the synthesis asked for.
    font->scale = 1;
    // The copied request still points at the caller's face text. It is cleared before copy_face
    // makes the record's own copy, since free_record would otherwise free the caller's string.
    font->requested = *request;
    font->requested.face = ui_string{nullptr, 0, 0};
    if (request->mask & 0x2)
        copy_face(context, &font->requested.face, face ? face : "");
    // Zero is replaced by the id it stands for now; left as zero, describes() would read it anew
    // at each comparison and follow a later change of the application's set.
    if (!(request->mask & 0x400) || request->charset == 0) {
        font->requested.charset = application_set(context);
    }
    // This pointer belongs to the caller and may not outlive the call.
    font->requested.native = nullptr;
    // Added at the head, so the search meets the newest font first.
    font->next = app->fonts;
    app->fonts = font;
    return font;
}

// A font like the given one with some fields changed. The given font is not altered, and the
// result can be that same record. The face in the merged request is borrowed from the font or from
// the change; uifnlk copies what it keeps.
ui_font *uifnde(ut_context *context, ui_font *font, const ui_font_request *change)
{
    if (!font)
        return nullptr;
    ui_font_request r = font->actual;
    if (change) {
        uint32_t m = change->mask;
        if (m & 0x1) r.surface = change->surface;
        if (m & 0x2) r.face = change->face;
        if (m & 0x4) r.size = change->size;
        if (m & 0x8) r.style = change->style;
        if (m & 0x10) r.weight = change->weight;
        if (m & 0x20) r.width = change->width;
        if (m & 0x40) r.unsupported_when_set = change->unsupported_when_set;
        if (m & 0x80) r.unsupported_when_clear = change->unsupported_when_clear;
        if (m & 0x100) r.substitute = change->substitute;
        if (m & 0x200) r.synthesize = change->synthesize;
        if (m & 0x400) r.charset = change->charset;
    }
    return uifnlk(context, &r);
}

namespace {

// The font for another surface that uifnre found no twin for: looked up, and kept as the twin
// while no chosen font waits. Out of line, so that a twin found again takes no frame for it.
[[gnu::noinline]] ui_font *font_for_surface(ut_context *context, ui_font *font, ui_surface *surface, int32_t kind,
                                            bool offered)
{
    // a printer's font comes back to the screen as it was asked for: its actual description
    // holds what the printer's resolution and faces made of it
    bool to_screen = !surface || surface->kind == 1;
    bool from_printer = font->actual.surface && font->actual.surface->kind == 2;
    // For example, a 10-point request that a printer answered with another face and size goes back
    // to the screen as the original 10-point request, not as the printer's answer.
    ui_font_request r = from_printer && to_screen ? font->requested : font->actual;
    r.surface = surface;
    r.mask |= UIFNR_SUBSTITUTE | UIFNR_SURFACE;
    r.substitute = 1;
    ui_font *twin = uifnlk(context, &r);
    // The answer to a lookup that had a chosen font on offer may be that font, and is not kept as
    // the regular twin.
    if (twin && !offered) {
        font->twin = twin;
        font->twin_surface = surface;
        font->twin_kind = kind;
    }
    return twin;
}

}  // namespace

// Returns the font itself if it already fits the surface, then the remembered twin, then a
// looked-up font. Each font remembers one twin, so switching between two other surfaces costs a
// lookup at each change.
ui_font *uifnre(ut_context *context, ui_font *font, ui_surface *surface)
{
    if (!font)
        return nullptr;
    if (font->actual.surface == surface && font->resolution == resolution_of(surface))
        return font;
    // A drawing asks again for every text it draws; while no chosen font waits to be offered to
    // the next lookup, the lookup would find the same font again.
    ui_application *app = gui::application(context);
    // The kind is kept beside the pointer, so a twin is not reused when the same address now holds
    // a surface of another kind; -1 stands for no surface.
    const int32_t kind = surface ? int32_t(surface->kind) : -1;
    // Read before the lookup, which clears the waiting choice.
    const bool offered = app && app->chosen_font && app->chosen_font->kind != 0;
    if (font->twin && font->twin_surface == surface && font->twin_kind == kind && !offered)
        return font->twin;
    return font_for_surface(context, font, surface, kind, offered);
}

// Fills in the fields whose bits the caller set in r->mask and leaves the others as they are. The
// face is exported first, so a failure there returns before any other field is written. The caller
// gives the face back through uifnf.
int uifng(ut_context *context, ui_font *font, ui_font_request *r)
{
    if (!font || !r)
        return 1;
    uint32_t m = r->mask;
    if (m & 0x2) {
        r->face = ui_string{nullptr, 0, 0};
        if (int status = uizutStringExportText(context, &r->face,
                                                font->face_name[0] ? font->face_name
                                                                   : uizutStringText(context, &font->actual.face));
            status != 0)
            return status;
    }
    if (m & 0x400) r->charset = font->actual.charset;
    if (m & 0x40) r->unsupported_when_set = font->actual.unsupported_when_set;
    if (m & 0x80) r->unsupported_when_clear = font->actual.unsupported_when_clear;
    if (m & 0x4) r->size = font->actual.size;
    if (m & 0x8) r->style = font->actual.style;
    if (m & 0x1) r->surface = font->actual.surface;
    if (m & 0x10) r->weight = font->actual.weight;
    if (m & 0x20) r->width = font->actual.width ? 5 : 0;
    // The platform font is lent, not handed over: it stays the record's and goes when the record
    // is freed.
    if ((m & 0x800) && r->native && (r->native->flags & 1))
        r->native->handle = font->native;
    return 0;
}

int uifngm(ut_context *, ui_font *font, ui_font_metrics *out)
{
    if (!font || !out)
        return 0;
    // The caller's mask chooses the fields to write. The height leaves out the internal leading,
    // while the line spacing is the full height plus the external leading.
    uint32_t k = out->mask;
    // the character widths are measured only for an asking that wants them
    const win_textmetric &m = (k & 0x180) ? gui::font_metrics(font) : font->metrics;
    if (k & 0x1) out->ascent = int16_t(m.ascent);
    if (k & 0x2) out->descent = int16_t(m.descent);
    if (k & 0x4) out->height = int16_t(m.height - m.internal_leading);
    if (k & 0x8) out->extent_height = int16_t(font->extent_height);
    if (k & 0x10) out->internal_leading = int16_t(m.internal_leading);
    if (k & 0x20) out->external_leading = int16_t(m.external_leading);
    if (k & 0x40) out->line_spacing = int16_t(m.height + m.external_leading);
    if (k & 0x80) out->average_width = int16_t(m.ave_char_width);
    if (k & 0x100) out->maximum_width = int16_t(m.max_char_width);
    if (k & 0x200) out->reserved16 = 0;
    if (k & 0x400) out->reserved32 = 0;
    // The escapement is in tenths of a degree, so 900 gives 90.
    if (k & 0x800) out->rotation = font->logfont.escapement / 10;
    // As in the Windows text metrics, this low bit is set for a font of variable pitch, in spite
    // of its name there.
    if (k & 0x1000) out->proportional = m.pitch_and_family & 1;
    if (k & 0x2000) out->scale = font->scale;
    return 0;
}

int32_t uifngc(ut_context *, ui_font *font) { return font ? font->actual.charset : 0xFFFF; }

void uifnf(ut_context *context, ui_font_request *request)
{
    if (request && (request->mask & 0x2))
        uizutStringFreeClient(context, &request->face);
}

// Each output is optional. Unlike uifngm this always goes through font_metrics, so the first call
// on a font may measure its characters. Without a font the outputs keep their values.
void uifnzTextMetrics(ut_context *, ui_font *font, int16_t *height, int16_t *external_leading,
                      int16_t *maximum_width, int16_t *average_width)
{
    if (!font)
        return;
    const win_textmetric &m = gui::font_metrics(font);
    if (height) *height = int16_t(m.height - m.internal_leading);
    if (external_leading) *external_leading = int16_t(m.external_leading);
    if (maximum_width) *maximum_width = int16_t(m.max_char_width);
    if (average_width) *average_width = int16_t(m.ave_char_width);
}

// Returns the size in hundredths of a point, or 0 for failure. A size other than 0 is taken as
// given and no font is realised; 0 has it measured, and the logical font is then rewritten to
// match. The face in the request is a copy that the caller must release.
int32_t uifnzBuildLogFont(ui_application *app, ui_surface *surface, int32_t size, win_logfont *logfont,
                          ui_font_request *request)
{
    if (!app || !logfont || !request)
        return 0;
    ut_context *context = app->context;
    if (size == 0) {
        // measured on the device: the size of the realised font, and its normalised form
        int32_t resolution = resolution_of(surface);
        ui_font *font = realise(context, *logfont, surface, resolution, false);
        if (!font)
            return 0;
        // Size and logical font are taken out before the record is freed. It was never put into
        // the application's list, so it has to be freed here.
        size = font->actual.size;
        *logfont = font->logfont;
        free_record(context, font);
    }
    *request = ui_font_request{};
    request->mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH |
                    UIFNR_UNSUPPORTED_WHEN_SET | UIFNR_UNSUPPORTED_WHEN_CLEAR | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE |
                    UIFNR_CHARSET;
    if (copy_face(context, &request->face, logfont->face) != 0)
        return 0;
    request->surface = surface ? surface : app->screen;
    request->size = size;
    request->style = (logfont->italic ? 1 : 0) | (logfont->underline ? 4 : 0) | (logfont->strike_out ? 64 : 0);
    request->weight = weight_code(logfont->weight);
    request->width = 5;
    request->unsupported_when_clear = 1;
    request->substitute = 1;
    request->synthesize = 1;
    request->charset = uifnzRuntimeCharset(context, logfont->charset);
    return size;
}

const char *uifnzFontFile(ui_font *font) { return font ? win_font_file(font->native) : nullptr; }
int32_t uifnzPixelSize(ui_font *font) { return font ? win_font_pixel_size(font->native) : 0; }
int64_t uifnzAverageWidth(ui_font *font) { return font ? win_font_average_advance(font->native) : 0; }

// On anything but a printer this is the stock font, whatever charset says, and null if it could
// not be made. The printer path goes through uifnlk, so its fonts belong to the application's
// list.
ui_font *uisfgs(ut_context *context, ui_surface *surface, int32_t charset)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    gui::make_stock_fonts(context);
    if (!surface || surface->kind != 2)
        return app->system_font;
    // a printer: the system font on the printer, else a plain Roman, else any font
    ui_font_request change{};
    change.mask = UIFNR_SURFACE | UIFNR_CHARSET;
    change.surface = surface;
    change.charset = charset ? charset : application_set(context);
    if (ui_font *font = uifnde(context, app->system_font, &change))
        return font;
    ui_font_request roman{};
    roman.mask =
        UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE | UIFNR_CHARSET;
    roman.surface = surface;
    roman.face = ui_string{const_cast<char *>("Roman"), 5, 0};
    roman.size = 1200;
    // No substitute here: a printer without this face gives null, which leads on to the wider
    // request below.
    roman.substitute = 0;
    roman.synthesize = 1;
    roman.charset = 31;
    if (ui_font *font = uifnlk(context, &roman))
        return font;
    // With the face and style bits off, uifnlk ignores those fields and picks its own default
    // face; with substitutes allowed, the request is no longer refused for what it asks.
    roman.mask &= ~uint32_t(0x2 | 0x8);
    roman.substitute = 1;
    return uifnlk(context, &roman);
}

ui_font *uisfga(ut_context *context, ui_surface *surface, int32_t charset)
{
    return uisfgs(context, surface, charset);
}

ui_font *uisfgd(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    gui::make_stock_fonts(context);
    return app->dialog_font;
}

// Exports the face name of the fixed stock font, or an empty text if that font could not be made.
// The two numbers are not used.
int uisfmff(ut_context *context, int32_t, int32_t, ui_string *name)
{
    ui_application *app = gui::application(context);
    if (!app || !name)
        return 0;
    gui::make_stock_fonts(context);
    return uizutStringExportText(context, name, app->fixed_font ? app->fixed_font->face_name : "");
}

}  // extern "C"
