// The default parameter form: for a report without a form of its own, a label boilerplate
// and an entry field for each parameter, stacked on the form's pages in rows 2730 units apart
// (8192 units an inch), in the "ymbdpf" font. The form lives only as long as the run's
// window; removing it detaches every object it made and empties the form's lists.
//
// Rows: a page holds rows from y = 1365 while y + 5460 (two rows) still fits below the page
// height times the page number; the next row then opens the next page 1365 below its top.
// The fit check walks the same rows first and raises the page count, so that the
// generation itself never runs past the last page.
#include <cstring>
#include <string>

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "paramform.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// These are indices into the 20-entry attribute array that generated_tag passes to
// defobj_find_display_tag, not values. Slots that are not set there stay zero.
enum { TAG_TEXTFORE = 1, TAG_LINEPAT = 3, TAG_LINEBACK = 5, TAG_FILLPAT = 6, TAG_FILLBACK = 8, TAG_JOIN = 19 };
// Message numbers for err_report_message. MSG_DOES_NOT_FIT is also handed back as a return value
// by the functions that add labels, fields and headers, where any nonzero result means failure.
enum { MSG_TOO_NARROW = 540, MSG_TOO_MANY_PAGES = 539, MSG_DOES_NOT_FIT = 3131 };
// The narrowest form that holds the label column and a field: 30105.6 units.
constexpr double kNarrowest = 30105.6;

// A null handle gives a null pointer, so callers can chain form_of into lock and test only the
// final pointer. Whoever gets a non-null pointer has to pair it with defmem_unlock on the same
// handle.
template <class T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

// Returns the handle rather than a locked pointer, so the module is already unlocked again when
// the caller locks the form. The result is null when the module can't be locked or has no
// parameter form.
defhandle *form_of(run_context *rc)
{
    auto *m = lock<defobj_module>(rc, rc->current_module);
    defhandle *form = m ? m->param_form : nullptr;
    if (m)
        defmem_unlock(rc, rc->current_module);
    return form;
}

// The source and id outputs are filled in even when the answer is false, but stay untouched if the
// handle can't be locked. A caller that relies on them must therefore preset them, as
// pform_add_field does with its id of 0.
bool is_parameter(run_context *rc, defhandle *h, uint16_t *source = nullptr, uint32_t *id = nullptr)
{
    auto *c = lock<defobj_column>(rc, h);
    if (!c)
        return false;
    const bool yes = c->h.kind == DEFK_COLUMN && (c->source == 2 || c->source == 3);
    if (source)
        *source = c->source;
    if (id)
        *id = c->h.item_id;
    defmem_unlock(rc, h);
    return yes;
}

// The next row's y by the page rule: a page keeps rows while two more still fit.
int32_t advance(int32_t y, int32_t *page, int32_t page_height, int32_t needed)
{
    // Rows use one y axis that runs on through all pages, so page n ends at n times the page
    // height. With a height of 10000, y goes 1365, 4095, 6825; then 6825 + 5460 = 12285 passes
    // 10000, so the next row is 11365 on page 2. The 64-bit arithmetic keeps the comparison itself
    // from overflowing.
    if (int64_t(*page) * page_height < int64_t(y) + needed) {
        y = *page * page_height + PFORM_TOP;
        ++*page;
        return y;
    }
    return y + PFORM_ROW;
}

// A missing list counts as success, so a form that lacks one of its lists doesn't make generation
// fail. False means only that the insertion itself failed.
bool list_add(run_context *rc, ca_list *list, defhandle *h)
{
    return !list || calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(h)) == 0;
}

// The object named after `text`, made valid and unique by the form's name list.
bool name_object(run_context *rc, defhandle *object, const std::string &text)
{
    ca_list *names = defobj_get_child_list(rc, rc->current_module, 5);
    if (!names)
        return false;
    defhandle *normal = defobj_rename_in_list(rc, names, defmem_strdup(rc, text.c_str()));
    defhandle *entry = normal ? deflist_new_entry(rc, nullptr, normal) : nullptr;
    // The normalised name is freed here only because no entry was made to hold it; once the entry
    // exists, the name belongs with it and must not be freed here.
    if (!entry) {
        defmem_free(rc, normal);
        return false;
    }
    deflist_insert_sorted(rc, names, entry);
    defobj_move_attachment(rc, entry, object);
    return true;
}

// The fixed look of a generated label (pattern 255 twice, then 1 and 32) or field (255, 1, 1,
// 1 and 32), with pen width 113.
defhandle *generated_tag(run_context *rc, bool field)
{
    uint16_t a[20] = {};
    if (field) {
        a[TAG_FILLPAT] = 255;
        a[TAG_LINEPAT] = 1;
        a[TAG_LINEBACK] = 1;
        a[TAG_FILLBACK] = 1;
    } else {
        a[TAG_LINEPAT] = 255;
        a[TAG_FILLPAT] = 255;
        a[TAG_FILLBACK] = 1;
    }
    a[TAG_JOIN] = 32;
    return defobj_find_display_tag(rc, rc->current_module, a, nullptr, nullptr, nullptr, 113, 0);
}

// The display tag of a text segment in the form font: its face, size, style, weight and set.
defhandle *font_tag(run_context *rc, pform_display *display)
{
    // Without a font or graphics context, or when the font query fails, the attributes stay zero
    // and a null face is passed, so a tag is still looked up.
    uint16_t a[20] = {};
    std::string face;
    if (display->font && display->graphics) {
        ut_context *tk = display->graphics->util.toolkit;
        ui_font_request got{};
        got.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_CHARSET;
        if (uifng(tk, display->font, &got) == 0) {
            // The face is copied into a std::string before uifnf is given the request, so the text
            // is still usable in the tag lookup after that call.
            face = uizutStringText(tk, &got.face);
            a[DEFTAG_FONTSIZE] = uint16_t(got.size);
            a[DEFTAG_FONTSTYLE] = uint16_t(got.style);
            a[DEFTAG_FONTWEIGHT] = uint16_t(got.weight);
            a[DEFTAG_CHARSET] = uint16_t(got.charset);
            uifnf(tk, &got);
        }
    }
    return defobj_find_display_tag(rc, rc->current_module, a, nullptr, nullptr, face.empty() ? nullptr : face.c_str(),
                                   0, 0);
}

int32_t toolkit_measure(pform_display *d, const char *text, int32_t *width, int32_t *height)
{
    *width = *height = 0;
    // With nothing to measure with, the size is reported as 0 by 0 and as success, so layout goes
    // on with empty extents instead of stopping.
    if (!d->graphics || !d->font)
        return 0;
    ui_extent e{};
    if (int r = uitxme(d->graphics->util.toolkit, text, int32_t(std::strlen(text)), d->font, 0, 1, -1, &e))
        return r;
    // Pixels become form units of 8192 to the inch, with 96 dots an inch assumed when the context
    // gives no positive resolution. At 96 dpi, a text 48 pixels wide becomes 48 * 8192 / 96 = 4096
    // units.
    const int32_t dpi_x = d->graphics->dpi_x > 0 ? d->graphics->dpi_x : 96;
    const int32_t dpi_y = d->graphics->dpi_y > 0 ? d->graphics->dpi_y : 96;
    *width = int32_t(int64_t(e.width) * 8192 / dpi_x);
    *height = int32_t(int64_t(e.height) * 8192 / dpi_y);
    return 0;
}

// The text a parameter is labelled with: a system parameter's message with label mode 1,
// else its own label, else its name in the language's case rules.
std::string label_of(run_context *rc, defhandle *parameter, int32_t label_mode)
{
    auto *c = lock<defobj_column>(rc, parameter);
    if (!c)
        return std::string();
    // Everything needed from the column is copied out first, because the pointer must not be used
    // after the unlock below.
    const uint32_t id = c->h.item_id;
    std::string label = c->dflt_lbl ? defmem_text(rc, c->dflt_lbl) : std::string();
    const std::string name = c->h.name ? defmem_text(rc, c->h.name) : std::string();
    defmem_unlock(rc, parameter);
    // The message numbers run downwards as the ids go up: id 89 gives 10260 and id 99 gives 10250.
    // This test comes before the parameter's own label, so in mode 1 the message wins even when a
    // label is set.
    if (label_mode == 1 && id >= 89 && id <= 99)
        return msg_text(rc, int32_t(10260 - (id - 89)));
    if (!label.empty())
        return label;
    // If no label can be made from the name, the bare name is used. The made string is copied into
    // the result before it is freed.
    char *made = fe_label_from_name(rc, name.c_str());
    label = made ? made : name;
    rmem_free(rc, made);
    return label;
}

std::string name_of(run_context *rc, defhandle *h)
{
    auto *o = lock<defobj_header>(rc, h);
    std::string name = o && o->name ? defmem_text(rc, o->name) : std::string();
    if (o)
        defmem_unlock(rc, h);
    return name;
}

// Takes an object out of the module and out of the form's three lists.
void forget(run_context *rc, defobj_param_form *form, defhandle *object)
{
    // Detaching from the module doesn't replace the list deletions that follow: the form's lists
    // hold the bare handle as a value, and each has to lose it separately.
    defobj_attach(rc, rc->current_module, object, 1);
    for (int list : {DEFFORM_BOILERPLATE, DEFFORM_FIELDS, DEFFORM_ALL})
        if (form->lists[list])
            calpfdelete(rc->ca, form->lists[list], reinterpret_cast<uintptr_t>(object));
}

}  // namespace

// The display only stores the pointers it is given, so graphics and font must outlive it.
// Measuring goes through the function pointer, which lets a caller put another measure in place
// after this call.
void pform_display_init(pform_display *display, vg_context *graphics, ui_font *font)
{
    display->graphics = graphics;
    display->font = font;
    display->measure = toolkit_measure;
}

ui_font *pform_default_form_font(run_context *rc, ut_context *)
{
    return shell_lookup_resource_font(rc, "ymbdpf", 0, nullptr);
}

// Returns 0 when the form can take the rows and 1 otherwise. It is more than a test, since it can
// raise the form's page_tot, and it has to run before any object is made.
int32_t pform_check_default_form_fits(run_context *rc, ca_list *parameters, ca_list *headers, int32_t)
{
    defhandle *form_h = form_of(rc);
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return 1;
    int32_t result = 0;
    if (form->form_wid < kNarrowest) {
        err_report_message(rc, MSG_TOO_NARROW, nullptr);
        result = 1;
    }
    // Parameter rows start below one row for each header: two headers give 1365 + 2 * 2730 = 6825.
    int32_t y = PFORM_TOP + PFORM_ROW * (headers ? calpnitems(rc->ca, headers) : 0);
    int32_t page = 1;
    const int32_t n = parameters ? calpnitems(rc->ca, parameters) : 0;
    for (int32_t i = 0; i < n && result == 0; ++i) {
        if (!is_parameter(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, parameters, i))))
            continue;
        // One row is tested here where advance is given two, yet the pages break at the same
        // place: this y is the row about to be placed, while advance still looks at the row before
        // it. With a height of 10000, y = 9555 needs 12285 and moves to 11365, just as advance
        // moves on from 6825.
        if (int64_t(page) * form->form_hgt < int64_t(y) + PFORM_ROW) {
            y = page * form->form_hgt + PFORM_TOP;
            ++page;
            // The page count is only ever raised, and the limit is tested only when a raise is
            // needed, so a form that already has enough pages passes unchanged.
            if (form->page_tot < page) {
                if (page >= PFORM_MAX_PAGES) {
                    err_set_message_arg_num(rc, 0, form->page_tot);
                    err_report_message(rc, MSG_TOO_MANY_PAGES, nullptr);
                    result = 1;
                    break;
                }
                form->page_tot = uint16_t(page);
            }
        }
        y += PFORM_ROW;
    }
    defmem_unlock(rc, form_h);
    return result;
}

// Null means the boilerplate could not be created. A non-null result may still lack its name or
// text segment if a later step failed, which is why pform_add_label looks at the pending error
// flags and not just at the pointer.
defhandle *pform_make_label_boilerplate(run_context *rc, pform_display *display, const char *name, const char *label,
                                        int32_t x, int32_t y, int32_t width, int32_t height)
{
    defhandle *b = nullptr;
    defobj_create(rc, rc->current_module, DEFK_BOILERPLATE, &b);
    if (!b || !name_object(rc, b, std::string("PB_") + name))
        return b;
    defhandle *segment = nullptr;
    defobj_create(rc, rc->current_module, DEFK_TEXT_SEGMENT, &segment);
    if (!segment)
        return b;
    defhandle *seg_tag = font_tag(rc, display);
    if (auto *s = lock<defobj_text>(rc, segment)) {
        s->text = defmem_strdup(rc, label);
        s->seg_order = 0;
        s->h.display_tag = seg_tag;
        defmem_unlock(rc, segment);
    }
    defhandle *tag = generated_tag(rc, false);
    if (auto *o = lock<defobj_boilerplate>(rc, b)) {
        if (auto *s = lock<defobj_text>(rc, segment)) {
            // The segment takes over the item id of its boilerplate, so both must be locked at
            // this point.
            s->h.item_id = o->h.item_id;
            defmem_unlock(rc, segment);
        }
        // The box is larger than the measured text: 56 units to the left and above, 57 below and
        // 283 to the right. Text of 3000 by 900 at (2000, 1365) gets a box at (1944, 1309) of 3339
        // by 1013.
        o->h.x = x - 56;
        o->h.y = y - 56;
        o->h.wd = width + 339;
        o->h.ht = height + 113;
        o->h.format_flags |= DEF_IN_PARAM_FORM;
        o->h.display_tag = tag;
        o->type = 0;
        if (!o->segments)
            o->segments = calpcreate(rc->ca, 0, nullptr);
        list_add(rc, o->segments, segment);
        defmem_unlock(rc, b);
    }
    return b;
}

// Measures, checks and only then creates, so a label that is too large leaves no object behind.
// The width output is 0 unless the whole call succeeds.
int32_t pform_add_label(run_context *rc, pform_display *display, defhandle *parameter, const char *label, int32_t x,
                        int32_t y, ca_list *generated, int32_t *width)
{
    *width = 0;
    int32_t w = 0, h = 0;
    if (int32_t e = display->measure(display, label, &w, &h))
        return e;
    defhandle *form_h = form_of(rc);
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return 1;
    const bool fits = w <= form->form_wid && h <= form->form_hgt;
    defmem_unlock(rc, form_h);
    if (!fits) {
        err_report_message(rc, MSG_DOES_NOT_FIT, nullptr);
        return MSG_DOES_NOT_FIT;
    }
    defhandle *b = pform_make_label_boilerplate(rc, display, name_of(rc, parameter).c_str(), label, x, y, w, h);
    if (rc->pending_flags & ERR_PENDING_SET) {
        err_report_pending(rc);
        return 1;
    }
    form = lock<defobj_param_form>(rc, form_h);
    // The generated list serves the rollback in pform_generate_default_form, while the form's own
    // lists serve pform_remove_default_form. A label has to be in both to be found by either.
    const bool ok = list_add(rc, generated, b) && list_add(rc, form->lists[DEFFORM_BOILERPLATE], b) &&
                    list_add(rc, form->lists[DEFFORM_ALL], b);
    defmem_unlock(rc, form_h);
    if (!ok) {
        err_pending_from_common_area(rc);
        err_report_pending(rc);
        return 1;
    }
    *width = w;
    return 0;
}

int32_t pform_add_field(run_context *rc, defhandle *parameter, int32_t x, int32_t y, ca_list *generated)
{
    defhandle *form_h = form_of(rc);
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return 1;
    // The right edge is checked before the field is created. Since x depends on the widest label,
    // long labels can push the fields off a form that passed the width check.
    const bool fits = int64_t(form->form_wid) >= int64_t(x) + PFORM_FIELD_WIDTH;
    defmem_unlock(rc, form_h);
    if (!fits) {
        err_report_message(rc, MSG_DOES_NOT_FIT, nullptr);
        return MSG_DOES_NOT_FIT;
    }
    uint32_t id = 0;
    is_parameter(rc, parameter, nullptr, &id);
    defhandle *f = nullptr;
    defobj_create(rc, rc->current_module, DEFK_FIELD, &f);
    // The PF_ prefix, against PB_ for labels, keeps a parameter's field and label apart in the
    // name list they share.
    if (!f || !name_object(rc, f, "PF_" + name_of(rc, parameter))) {
        err_report_pending(rc);
        return 1;
    }
    defhandle *tag = generated_tag(rc, true);
    if (auto *o = lock<defobj_field>(rc, f)) {
        o->h.format_flags |= DEF_IN_PARAM_FORM;
        o->h.display_tag = tag;
        o->h.x = x;
        o->h.y = y;
        o->h.wd = PFORM_FIELD_WIDTH;
        o->h.ht = PFORM_FIELD_HEIGHT;
        // The parameter's item id stored here is what ties the field to its parameter; the name is
        // only derived from it and may be altered to make it unique.
        defobj_stored_int_set(rc, &o->h, "SOURCE_ID", id);
        defmem_unlock(rc, f);
    }
    form = lock<defobj_param_form>(rc, form_h);
    const bool ok = list_add(rc, generated, f) && list_add(rc, form->lists[DEFFORM_FIELDS], f) &&
                    list_add(rc, form->lists[DEFFORM_ALL], f);
    defmem_unlock(rc, form_h);
    if (!ok) {
        err_pending_from_common_area(rc);
        err_report_pending(rc);
        return 1;
    }
    return 0;
}

// At most three headers are placed, each centred on the form's width, and y moves down a row for
// each. On success the caller finds in y the first parameter row, such as 9555 after three headers
// from 1365.
int32_t pform_add_header_texts(run_context *rc, pform_display *display, ca_list *headers, ca_list *generated,
                               int32_t *y)
{
    const int32_t n = headers ? std::min(calpnitems(rc->ca, headers), 3) : 0;
    defhandle *form_h = form_of(rc);
    for (int32_t i = 0; i < n; ++i) {
        const char *text = reinterpret_cast<const char *>(calpitem(rc->ca, headers, i));
        int32_t w = 0, h = 0;
        if (int32_t e = display->measure(display, text ? text : "", &w, &h))
            return e;
        auto *form = lock<defobj_param_form>(rc, form_h);
        if (!form)
            return 1;
        const int32_t width = form->form_wid, height = form->form_hgt;
        defmem_unlock(rc, form_h);
        if (w > width || *y + h > height) {
            err_report_message(rc, MSG_DOES_NOT_FIT, nullptr);
            return MSG_DOES_NOT_FIT;
        }
        // A header is named after the module's next number, as the layout's own boilerplate.
        uint32_t next = 0;
        if (auto *m = lock<defobj_module>(rc, rc->current_module)) {
            next = m->next_itemid;
            defmem_unlock(rc, rc->current_module);
        }
        defhandle *b = pform_make_label_boilerplate(rc, display, std::to_string(next).c_str(), text ? text : "",
                                                    (width - w) / 2, *y, w, h);
        form = lock<defobj_param_form>(rc, form_h);
        const bool ok = b && list_add(rc, generated, b) && list_add(rc, form->lists[DEFFORM_BOILERPLATE], b) &&
                        list_add(rc, form->lists[DEFFORM_ALL], b);
        defmem_unlock(rc, form_h);
        if (!ok) {
            err_report_pending(rc);
            return 1;
        }
        *y += PFORM_ROW;
    }
    return 0;
}

// Works in two passes over the parameters: labels first, to learn the widest, then fields in one
// column to their right. On success the caller receives the list of generated objects; null means
// the fit check, the list creation or a later step failed.
ca_list *pform_generate_default_form(run_context *rc, pform_display *display, ca_list *parameters, ca_list *headers,
                                     int32_t label_mode, int32_t page_mode)
{
    if (pform_check_default_form_fits(rc, parameters, headers, page_mode) != 0)
        return nullptr;
    ca_list *generated = calpcreate(rc->ca, 0, nullptr);
    if (!generated) {
        err_pending_from_common_area(rc);
        err_report_pending(rc);
        return nullptr;
    }
    defhandle *form_h = form_of(rc);
    int32_t page_height = 0;
    if (auto *form = lock<defobj_param_form>(rc, form_h)) {
        page_height = form->form_hgt;
        defmem_unlock(rc, form_h);
    }
    int32_t y = PFORM_TOP;
    int32_t failure = pform_add_header_texts(rc, display, headers, generated, &y);
    const int32_t first_row = y;
    const int32_t n = parameters ? calpnitems(rc->ca, parameters) : 0;
    int32_t widest = 0, page = 1;
    for (int32_t i = 0; i < n && !failure; ++i) {
        auto *p = reinterpret_cast<defhandle *>(calpitem(rc->ca, parameters, i));
        if (!is_parameter(rc, p))
            continue;
        const std::string label = label_of(rc, p, label_mode);
        if (!label.empty()) {
            int32_t width = 0;
            failure = pform_add_label(rc, display, p, label.c_str(), PFORM_LABEL_X, y, generated, &width);
            widest = std::max(widest, width);
        }
        // A parameter with an empty label still uses up its row. The field pass advances for the
        // same parameters, so both passes must skip and step alike or fields would drift away from
        // their labels.
        y = advance(y, &page, page_height, 2 * PFORM_ROW);
    }
    // Fields start at 12288 unless the widest label exceeds 10239; then they start 4096 past its
    // width. A widest label of 8192 gives 12288, and one of 10240 gives 14336.
    const int32_t x = widest > 10239 ? widest + 4096 : 12288;
    // Row and page are set back to where the label pass began, so that the field pass repeats the
    // same sequence of positions.
    y = first_row;
    page = 1;
    for (int32_t i = 0; i < n && !failure; ++i) {
        auto *p = reinterpret_cast<defhandle *>(calpitem(rc->ca, parameters, i));
        if (!is_parameter(rc, p))
            continue;
        // The field sits 400 units above its row's y, so a row at 1365 has its field at 965.
        failure = pform_add_field(rc, p, x, y - 400, generated);
        y = advance(y, &page, page_height, 2 * PFORM_ROW);
    }
    if (failure) {
        // Nothing generated stays behind: every object leaves the module and the form's lists.
        if (auto *form = lock<defobj_param_form>(rc, form_h)) {
            // forget deletes from the form's lists and not from the generated list, so walking
            // that list by index stays valid. The list itself is destroyed only afterwards.
            for (int32_t i = 0; i < calpnitems(rc->ca, generated); ++i)
                forget(rc, form, reinterpret_cast<defhandle *>(calpitem(rc->ca, generated, i)));
            defmem_unlock(rc, form_h);
        }
        calpdestroy(rc->ca, generated);
        return nullptr;
    }
    return generated;
}

// Returns 0 when there is no form or everything was cleared, and 1 when a list could not be
// cleared. In that case the error is left pending for the caller rather than reported here.
int32_t pform_remove_default_form(run_context *rc)
{
    defhandle *form_h = form_of(rc);
    auto *form = lock<defobj_param_form>(rc, form_h);
    if (!form)
        return 0;
    int32_t result = 0;
    // The list of all objects is the one walked for detaching, so this must happen before the
    // lists are cleared; afterwards the form no longer knows its objects.
    if (ca_list *all = form->lists[DEFFORM_ALL]) {
        for (int32_t i = 0; i < calpnitems(rc->ca, all); ++i)
            defobj_attach(rc, rc->current_module, reinterpret_cast<defhandle *>(calpitem(rc->ca, all, i)), 1);
        for (int list : {DEFFORM_ALL, DEFFORM_BOILERPLATE, DEFFORM_FIELDS})
            if (form->lists[list] && calpclear(rc->ca, form->lists[list]) != 0) {
                err_pending_from_common_area(rc);
                result = 1;
                break;
            }
    }
    defmem_unlock(rc, form_h);
    return result;
}
