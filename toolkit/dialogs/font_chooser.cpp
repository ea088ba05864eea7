// Font selection records and the font chooser: each window, and the application, keeps the
// font the user picked last for it and the surface whose fonts are offered; the menus' font
// items open the window system's font chooser on one of these records. The chooser greys the
// controls of the font kinds that the menu has disabled or hidden, and the font chosen last is
// also kept in the application for the next font lookup.
//
// Entry points: uifnzNewFontRecord, uifnzFreeFontRecord, uiwngf, uifms, uifmg, uifmf,
// uifmzRunFontChooser, uifmzFontDlgHookProc, uifmzShutdown.
#include "gui_internal.h"
#include "win_dialogs.h"

#include <cstring>
#include <initializer_list>

// Keeps one font record per window and one for the application, and lets a program read or change
// them or the user pick a font for them. A record is made on first need with the system's
// icon-title font, then changed by uifms or by a confirmed run of the chooser. uifmzRunFontChooser
// and its hook share a single word: it carries the disabled kinds into the dialog and the answer
// back out. Changes are prepared in locals and moved into the record once nothing more can fail.
// Faces and lists held by a record are its own, while the surface is just pointed to.
struct ui_font_selection {
    ui_surface *surface;
    // Null exactly when count is 0; the functions that set one set the other with it.
    uint32_t *list;
    int32_t count;
    ui_font_request font;       // mask 0x7FF, its face the record's own
    win_logfont logfont;
    uint32_t flags;             // 0x1: the yes/no value
};

namespace {

constexpr char kUserData[] = "user data";

// Compares addresses without reading through record, so a pointer to a record that is already gone
// is refused rather than followed.
bool belongs(ui_application *app, const ui_font_selection *record)
{
    if (!record)
        return false;
    if (app->font_selection == record)
        return true;
    for (ui_window *window = app->windows; window; window = window->next)
        if (window->font_selection == record)
            return true;
    return false;
}

// A copy of the list in the toolkit's memory; an empty list is none. False when memory runs out.
bool copy_list(ut_context *context, const uint32_t *list, int32_t count, uint32_t **copy)
{
    *copy = nullptr;
    // Success with a null copy, so callers must take the count from the copy and not from their
    // argument: a null list with count 5 is stored as count 0.
    if (!list || count <= 0)
        return true;
    *copy = static_cast<uint32_t *>(gui::allocate(context, sizeof(uint32_t) * size_t(count)));
    if (!*copy)
        return false;
    std::memcpy(*copy, list, sizeof(uint32_t) * size_t(count));
    return true;
}

// The controls greyed for each font kind: bit 0x1 of a kind's byte when its item is not
// enabled, 0x2 when it is hidden; the face kind in the top byte, then size, style, and the
// fourth kind in the low byte.
uint32_t disable_mask(const uint32_t items[4])
{
    uint32_t mask = 0;
    for (int kind = 0; kind < 4; ++kind) {
        uint32_t flags = items[kind];
        if (!(flags & gui::FONT_ITEM_PRESENT))
            continue;
        // A present face item with 0x10 set and 0x2 clear gives bits 0x3, shifted by 24 to
        // 0x03000000; an enabled, visible item adds nothing.
        uint32_t bits = (flags & 0x2 ? 0 : 0x1) | (flags & 0x10 ? 0x2 : 0);
        mask |= bits << (8 * (3 - kind));
    }
    return mask;
}

void disable_items(win_window *dialog, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (win_window *item = win_dialog_item(dialog, id))
            win_enable(item, 0);
}

void clear_chosen(ut_context *context, gui::chosen_font *chosen)
{
    uizutStringFreeInternal(context, &chosen->font.face);
    *chosen = gui::chosen_font{};
}

}  // namespace

extern "C" {

int uifnzNewFontRecord(ut_context *context, ui_surface *surface, int32_t yes_no, const uint32_t *list,
                       int32_t count, ui_font_selection **record)
{
    ui_application *app = gui::application(context);
    if (!app || !record)
        return 17;
    *record = nullptr;
    auto *made = static_cast<ui_font_selection *>(gui::allocate(context, sizeof(ui_font_selection)));
    if (!made)
        return 12;
    *made = ui_font_selection{};
    // The record was blanked just above because uifnzFreeFontRecord may run on it before the face
    // is filled in.
    made->surface = surface;
    made->flags = yes_no ? 0x1 : 0;
    if (!copy_list(context, list, count, &made->list)) {
        gui::release(context, made);
        return 12;
    }
    made->count = made->list ? count : 0;
    // The two calls report in opposite senses: win_system_font returns 0 on success,
    // uifnzBuildLogFont returns 0 on failure. The first must run first, as it fills the logfont
    // the second works from.
    if (win_system_font(WIN_FONT_ICON_TITLE, &made->logfont) != 0 ||
        uifnzBuildLogFont(app, surface, 0, &made->logfont, &made->font) == 0) {
        uifnzFreeFontRecord(context, made, 1);
        return 1;
    }
    *record = made;
    return 0;
}

void uifnzFreeFontRecord(ut_context *context, ui_font_selection *record, int32_t free_record)
{
    if (!record)
        return;
    uizutStringFreeInternal(context, &record->font.face);
    gui::release(context, record->list);
    // With free_record 0 the struct lives on, so the list and count are reset together and a later
    // free does not release the list twice.
    record->list = nullptr;
    record->count = 0;
    if (free_record)
        gui::release(context, record);
}

ui_font_selection *uiwngf(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return nullptr;
    // The status can be dropped: on failure the slot stays null, the caller gets null, and the
    // next call tries again.
    if (!window->font_selection)
        uifnzNewFontRecord(context, window->printer ? window->printer : app->current_surface, 0, nullptr, 0,
                           &window->font_selection);
    return window->font_selection;
}

// Works in two stages: the new face and list are built in locals, then swapped in by steps that
// cannot fail. The mask selects the parts, and those not named keep their values.
int uifms(ut_context *context, ui_font_selection *record, const ui_font_selection_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !attrs)
        return 17;
    if (!belongs(app, record))
        return 1;
    uint32_t mask = attrs->mask;
    // A call that sets surface and font together has its font checked against the new surface, not
    // the one still in the record.
    ui_surface *surface = (mask & 0x1) ? attrs->surface : record->surface;

    // Everything that can fail is made first, so that a refused call changes nothing.
    ui_font_request font{};
    win_logfont logfont{};
    if (mask & 0x2) {
        const ui_font_request *request = attrs->font;
        if (!request)
            return 17;
        // A request without the surface bit skips this check and goes to the match as it is.
        if ((request->mask & 0x1) && request->surface != surface)
            return 7;
        ui_font *match = uifnlk(context, request);
        if (!match)
            return 8;
        ui_font_request got{};
        got.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH |
                   UIFNR_UNSUPPORTED_WHEN_SET | UIFNR_UNSUPPORTED_WHEN_CLEAR | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE |
                   UIFNR_CHARSET;
        if (int status = uifng(context, match, &got); status != 0)
            return status;
        font = got;
        // The struct copy would otherwise share got's face. The face is emptied and duplicated,
        // and got goes to uifnf before the status is tested, so that this happens on failure too.
        font.face = ui_string{};
        int status = uizutStringDupInternal(context, &font.face, &got.face);
        uifnf(context, &got);
        if (status != 0)
            return 12;
        logfont = match->logfont;
    }
    uint32_t *list = nullptr;
    if ((mask & 0x8) && !copy_list(context, attrs->list, attrs->count, &list)) {
        uizutStringFreeInternal(context, &font.face);
        return 12;
    }

    // From here on nothing can fail. The old face and list are released, and the record takes over
    // the ones held in the locals.
    if (mask & 0x2) {
        uizutStringFreeInternal(context, &record->font.face);
        record->font = font;
        record->logfont = logfont;
    }
    if (mask & 0x8) {
        gui::release(context, record->list);
        record->list = list;
        record->count = list ? attrs->count : 0;
    }
    if (mask & 0x4)
        record->flags = attrs->yes_no ? record->flags | 0x1 : record->flags & ~uint32_t(0x1);
    if (mask & 0x1)
        record->surface = attrs->surface;
    return 0;
}

// Hands out copies, and writes to attrs only after every allocation has worked, so a failed call
// leaves the caller's fields as they were.
int uifmg(ut_context *context, ui_font_selection *record, ui_font_selection_attrs *attrs)
{
    if (!record || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    ui_font_request *font = nullptr;
    if (mask & 0x2) {
        font = static_cast<ui_font_request *>(uiapcal(context, sizeof(ui_font_request)));
        if (!font)
            return 13;
        *font = record->font;
        // Drops the pointer to the record's own face, which the struct copy brought along, before
        // a separate copy is exported for the caller.
        font->face = ui_string{};
        if (int status = uizutStringExport(context, &font->face, &record->font.face); status != 0) {
            uiapcfr(context, font);
            return status;
        }
    }
    uint32_t *list = nullptr;
    if ((mask & 0x8) && record->count > 0) {
        list = static_cast<uint32_t *>(uiapcal(context, sizeof(uint32_t) * size_t(record->count)));
        if (!list) {
            if (font) {
                uizutStringFreeClient(context, &font->face);
                uiapcfr(context, font);
            }
            return 13;
        }
        std::memcpy(list, record->list, sizeof(uint32_t) * size_t(record->count));
    }
    if (mask & 0x1)
        attrs->surface = record->surface;
    if (mask & 0x2)
        attrs->font = font;
    if (mask & 0x4)
        attrs->yes_no = (record->flags & 0x1) ? 1 : 0;
    if (mask & 0x8) {
        attrs->list = list;
        attrs->count = list ? record->count : 0;
    }
    return 0;
}

// Undoes uifmg by the same mask, so the mask must not change between the two calls. The pointers
// are nulled, which makes a second call harmless.
void uifmf(ut_context *context, ui_font_selection_attrs *attrs)
{
    if (!attrs)
        return;
    if ((attrs->mask & 0x2) && attrs->font) {
        if (attrs->font->mask & 0x2)
            uizutStringFreeClient(context, &attrs->font->face);
        uiapcfr(context, attrs->font);
        attrs->font = nullptr;
    }
    if ((attrs->mask & 0x8) && attrs->list) {
        uiapcfr(context, attrs->list);
        attrs->list = nullptr;
    }
}

intptr_t uifmzFontDlgHookProc(win_window *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_INITDIALOG) {
        // At initialisation lparam points to the chooser's request, whose custom_data holds the
        // address of the mask word in uifmzRunFontChooser. That word outlives the dialog because
        // the chooser runs modally.
        const auto *request = reinterpret_cast<const win_choose_font_request *>(lparam);
        auto *mask = reinterpret_cast<uint32_t *>(request->custom_data);
        for (int id : {WIN_FONT_COLOUR_LABEL, WIN_FONT_COLOUR_LIST})
            if (win_window *item = win_dialog_item(dialog, id))
                win_show(item, 0);
        if ((*mask >> 24) & 0x3)
            disable_items(dialog, {WIN_FONT_FACE_LABEL, WIN_FONT_FACE_LIST});
        if ((*mask >> 16) & 0x3)
            disable_items(dialog, {WIN_FONT_SIZE_LABEL, WIN_FONT_SIZE_LIST});
        if ((*mask >> 8) & 0x3)
            disable_items(dialog, {WIN_FONT_STYLE_LABEL, WIN_FONT_STYLE_LIST, WIN_FONT_STRIKEOUT_BOX,
                                   WIN_FONT_UNDERLINE_BOX, WIN_FONT_EFFECTS_GROUP});
        // From here on the mask word is the answer: nothing chosen until OK is pressed.
        *mask = 0;
        // Later messages do not carry the request, so the word's address is kept on the dialog for
        // the button commands.
        win_set_prop(dialog, kUserData, mask);
    } else if (message == WIN_COMMAND && (wparam >> 16) == 0 && ((wparam & 0xFFFF) == 1 || (wparam & 0xFFFF) == 2)) {
        // Command 1 is OK and 2 is Cancel.
        if (auto *answer = static_cast<uint32_t *>(win_get_prop(dialog, kUserData)))
            *answer = (wparam & 0xFFFF) == 1 ? 1 : 0;
    }
    return 0;
}

int uifmzRunFontChooser(ut_context *context, int32_t application, int32_t *answer)
{
    ui_application *app = gui::application(context);
    if (answer)
        *answer = 0;
    if (!app)
        return 17;
    ui_window *window = application ? nullptr : app->active;
    // Without an active window there is no record to work on; this counts as nothing chosen, not
    // as an error.
    if (!application && !window)
        return 0;
    ui_font_selection **slot = application ? &app->font_selection : &window->font_selection;
    ui_surface *surface = !application && window->printer ? window->printer : app->current_surface;
    // The surface matters just for a new record; an existing one keeps its own, which is also what
    // the code below reads.
    if (!*slot)
        if (int status = uifnzNewFontRecord(context, surface, application ? 1 : 0, nullptr, 0, slot);
            status != 0)
            return status;
    ui_font_selection *record = *slot;
    uint32_t mask = disable_mask(application ? app->font_items : window->font_items);

    // The dialog edits this copy, so a cancelled run leaves the record untouched.
    win_logfont logfont = record->logfont;
    win_choose_font_request request{};
    request.size = 60;
    request.owner = app->active ? app->active->system : nullptr;
    request.logfont = &logfont;
    request.flags = WIN_CF_SCREENFONTS | WIN_CF_ENABLEHOOK | WIN_CF_INITTOLOGFONTSTRUCT | WIN_CF_EFFECTS;
    if (record->surface && record->surface->kind == 2) {
        request.flags |= WIN_CF_BOTH;
        request.printer = record->surface->dc;
    }
    request.custom_data = reinterpret_cast<intptr_t>(&mask);
    request.hook = uifmzFontDlgHookProc;

    uitbzHideTip(context, nullptr);   // no tool tip stays up over a system dialog
    uint32_t before = app->state & gui::AP_UPDATING;
    app->state |= gui::AP_UPDATING;
    // The hook's word is the answer; a chooser that never reached the hook leaves the disable
    // mask there, which must not read as a choice.
    int shown = win_choose_font(&request);
    // Puts back only this one bit: it stays set if it was set before the dialog, and changes made
    // to other state bits meanwhile survive.
    app->state = (app->state & ~uint32_t(gui::AP_UPDATING)) | before;
    if (!shown || mask != 1)
        return 0;

    if (!app->chosen_font) {
        app->chosen_font = static_cast<gui::chosen_font *>(gui::allocate(context, sizeof(gui::chosen_font)));
        if (!app->chosen_font)
            return 12;
        *app->chosen_font = gui::chosen_font{};
    }
    // Emptied before the steps that can fail, so after a return of 12 the application has no
    // chosen font rather than an outdated one, while the record keeps its previous font.
    clear_chosen(context, app->chosen_font);
    ui_font_request font{};
    // The chooser reports tenths of a point and the builder is given hundredths: 12 points arrive
    // as 120 and are passed as 1200.
    if (uifnzBuildLogFont(app, record->surface, request.point_size * 10, &logfont, &font) == 0)
        return 12;
    ui_font_request kept = font;
    // The record and the application's chosen font are freed separately, so each needs a face of
    // its own.
    kept.face = ui_string{};
    if (uizutStringDupInternal(context, &kept.face, &font.face) != 0) {
        uizutStringFreeInternal(context, &font.face);
        return 12;
    }
    uizutStringFreeInternal(context, &record->font.face);
    record->font = font;
    record->logfont = logfont;
    app->chosen_font->font = kept;
    app->chosen_font->logfont = logfont;
    app->chosen_font->kind = (request.font_type & WIN_PRINTER_FONTTYPE) ? 2 : 1;
    if (answer)
        *answer = 1;
    return 0;
}

void uifmzShutdown(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return;
    // Covers the application's record alone, not those of windows; a null record is accepted.
    // Clearing both pointers lets a repeated call do nothing.
    uifnzFreeFontRecord(context, app->font_selection, 1);
    app->font_selection = nullptr;
    if (app->chosen_font) {
        clear_chosen(context, app->chosen_font);
        gui::release(context, app->chosen_font);
        app->chosen_font = nullptr;
    }
}

}  // extern "C"
