// Outliners in resource files: the five entries the resource manager calls for the "outliner"
// view class when a layout holding one is written or read, and the resource form of the
// outliner's attributes, typed attributes under the view's child "attrs".
//
// Entry points: vuskrr, vuskrsv, vuskrsa, vuskrlv, vuskrla, vuskrfa.
// Lengths are written in the toolkit's own unit (code 0) with their axis, and read back in
// whatever unit they were stored, converted along the stored axis.
#include "outliner_internal.h"

#include "rem.h"
#include "rem_ui.h"

namespace {

// The rows the save-view entry writes: kind, root alignment, inverted, display level,
// highlight recursively, inspection size, both margin pairs, drag style, scroll increments.
constexpr uint32_t kSavedMask = 0x7ef;

rem_node *find_or_create(ut_context *context, rem_node *start, const char *path)
{
    // An existing node is reused, so saving to the same path again updates it in place. Null comes
    // back only if the node is neither found nor created.
    rem_node *n = remnfd(context, start, path);
    return n ? n : remnct(context, start, path);
}

bool write_length(ut_context *context, rem_node *attrs, const char *key, int16_t value, uint32_t axis)
{
    // The first word holds the unit in its low byte and the axis in the next: a vertical length of
    // 12 is stored as 0x100 and 12. The value is widened with its sign, so negative lengths
    // survive.
    const uint32_t words[2] = {axis << 8, uint32_t(int32_t(value))};
    return remnsl(context, attrs, key, words) != nullptr;
}

// A stored length in pixels along its stored axis.
bool read_length(ut_context *context, rem_node *attrs, const char *key, int16_t *value)
{
    uint32_t words[2] = {0, 0};
    if (remngl(context, attrs, key, words) != 0)
        return false;
    // The axis matters because the two directions are converted by different calls. If the
    // conversion fails, the stored number is taken as pixels and the read still succeeds; only an
    // absent entry gives false.
    const int32_t unit = int32_t(words[0] & 0xFF);
    const bool vertical = ((words[0] >> 8) & 0xFF) != 0;
    int16_t pixels = 0;
    const int32_t status = vertical ? remuktv(context, int32_t(words[1]), unit, &pixels)
                                    : remukth(context, int32_t(words[1]), unit, &pixels);
    *value = status == 0 ? pixels : int16_t(words[1]);
    return true;
}

}  // namespace

extern "C" {

int32_t vuskrsa(ut_context *context, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const vusk_attrs *>(record);
    rem_node *object = find_or_create(context, start, path);
    rem_node *attrs = object ? find_or_create(context, object, "attrs") : nullptr;
    if (!a || !attrs)
        return 1;
    // A row is written only if its mask bit is set, so an absent entry means "not given" to
    // vuskrla. The first failed write returns 1, and the rows already written stay in the node.
    // Pairs such as inspwd and inspht share one bit and are written together.
    const uint32_t m = a->mask;
    if ((m & 0x1) && !remnsu1(context, attrs, "direction", a->direction)) return 1;
    if ((m & 0x400000) && !remnsuw(context, attrs, "casefold", uint32_t(a->casefold))) return 1;
    if ((m & 0x2) && !remnsu1(context, attrs, "rootalign", a->rootalign)) return 1;
    if ((m & 0x4) && !remnsbo(context, attrs, "inverted", a->inverted)) return 1;
    // Stored as a signed byte: a level of 0xFF is written as -1, and the cast in vuskrla turns it
    // back into 0xFF.
    if ((m & 0x8) && !remnss1(context, attrs, "displaylevel", int8_t(a->displaylevel))) return 1;
    if ((m & 0x20) && !remnsbo(context, attrs, "hlrecurive", a->hlrecurive)) return 1;
    if ((m & 0x40) && (!write_length(context, attrs, "inspwd", a->inspwd, 0) ||
                       !write_length(context, attrs, "inspht", a->inspht, 1)))
        return 1;
    if ((m & 0x80) && (!write_length(context, attrs, "topleftx", a->topleftx, 0) ||
                       !write_length(context, attrs, "toplefty", a->toplefty, 1)))
        return 1;
    if ((m & 0x100) && (!write_length(context, attrs, "botxright", a->botxright, 0) ||
                        !write_length(context, attrs, "botyright", a->botyright, 1)))
        return 1;
    if ((m & 0x200) && !remnsu1(context, attrs, "xordrag", a->xordrag)) return 1;
    if ((m & 0x4000) && !remnsbo(context, attrs, "splitmode", a->splitmode)) return 1;
    if ((m & 0x8000) && !remnsbo(context, attrs, "ascend", a->ascend)) return 1;
    if ((m & 0x400) && (!remnsu2(context, attrs, "hsbincrement", uint16_t(a->hsbincrement)) ||
                        !remnsu2(context, attrs, "vsbincrement", uint16_t(a->vsbincrement))))
        return 1;
    if ((m & 0x10000) && !remnsbo(context, attrs, "context", a->context)) return 1;
    if ((m & 0x1000) && !write_length(context, attrs, "indent", a->indent, 0)) return 1;
    if ((m & 0x20000) && !remnsu2(context, attrs, "kbase", a->kbase)) return 1;
    if ((m & 0x40000) && !remnsu2(context, attrs, "mbase", a->mbase)) return 1;
    return 0;
}

int32_t vuskrsv(ut_context *context, ui_view *view, rem_node *start, const char *path)
{
    // The generic view attributes go first, and a failure there ends the save before the
    // outliner's own are read.
    if (int32_t status = remugsv(context, view, start, path))
        return status;
    vusk_attrs a{};
    // The mask tells vuskg which rows to fetch and then tells vuskrsa which to write. Whatever
    // vuskg put in the record is released with vuskf once it has been written.
    a.mask = kSavedMask;
    if (vuskg(context, view, &a) != 0)
        return 1;
    vuskrsa(context, nullptr, &a, start, path);
    vuskf(context, &a);
    return 0;
}

int32_t vuskrla(ut_context *context, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<vusk_attrs *>(record);
    // Loading only looks nodes up and creates none. A missing object or a missing "attrs" child
    // returns 1 with the record untouched.
    rem_node *object = remnfd(context, start, path);
    rem_node *attrs = object ? remnfd(context, object, "attrs") : nullptr;
    if (!a || !attrs)
        return 1;
    // The mask is rebuilt from what is found: each entry that reads well sets its field and its
    // bit, and an absent one leaves both alone. The result can therefore be passed to vuskc as the
    // set of given attributes.
    a->mask = 0;
    uint8_t byte = 0;
    int8_t signed_byte = 0;
    uint16_t word = 0, second = 0;
    int32_t flag = 0;
    int16_t first_length = 0, second_length = 0;
    if (remngu1(context, attrs, "direction", &byte) == 0) { a->direction = byte; a->mask |= 0x1; }
    if (remnguw(context, attrs, "casefold", &word) == 0) { a->casefold = word; a->mask |= 0x400000; }
    if (remngu1(context, attrs, "rootalign", &byte) == 0) { a->rootalign = byte; a->mask |= 0x2; }
    if (remngbo(context, attrs, "inverted", &flag) == 0) { a->inverted = flag; a->mask |= 0x4; }
    if (remngs1(context, attrs, "displaylevel", &signed_byte) == 0) {
        a->displaylevel = uint8_t(signed_byte);
        a->mask |= 0x8;
    }
    if (remngbo(context, attrs, "hlrecurive", &flag) == 0) { a->hlrecurive = flag; a->mask |= 0x20; }
    // Both lengths go into locals first, and the record changes only when both were read. An
    // object with "inspwd" but no "inspht" leaves the two fields and bit 0x40 alone, since one bit
    // stands for the pair.
    const auto pair = [&](const char *x, const char *y, int16_t *to_x, int16_t *to_y, uint32_t bit) {
        if (read_length(context, attrs, x, &first_length) && read_length(context, attrs, y, &second_length)) {
            *to_x = first_length;
            *to_y = second_length;
            a->mask |= bit;
        }
    };
    pair("inspwd", "inspht", &a->inspwd, &a->inspht, 0x40);
    pair("topleftx", "toplefty", &a->topleftx, &a->toplefty, 0x80);
    pair("botxright", "botyright", &a->botxright, &a->botyright, 0x100);
    if (remngu1(context, attrs, "xordrag", &byte) == 0) { a->xordrag = byte; a->mask |= 0x200; }
    if (remngbo(context, attrs, "splitmode", &flag) == 0) { a->splitmode = flag; a->mask |= 0x4000; }
    if (remngbo(context, attrs, "ascend", &flag) == 0) { a->ascend = flag; a->mask |= 0x8000; }
    // The same rule as for the length pairs: both increments or neither, but as plain numbers
    // without unit conversion.
    if (remngu2(context, attrs, "hsbincrement", &word) == 0 && remngu2(context, attrs, "vsbincrement", &second) == 0) {
        a->hsbincrement = int16_t(word);
        a->vsbincrement = int16_t(second);
        a->mask |= 0x400;
    }
    if (remngbo(context, attrs, "context", &flag) == 0) { a->context = flag; a->mask |= 0x10000; }
    if (read_length(context, attrs, "indent", &first_length)) { a->indent = first_length; a->mask |= 0x1000; }
    if (remngu2(context, attrs, "kbase", &word) == 0) { a->kbase = word; a->mask |= 0x20000; }
    if (remngu2(context, attrs, "mbase", &word) == 0) { a->mbase = word; a->mask |= 0x40000; }
    // the stored form has no last menu command: a loaded menu base carries none
    a->mlast = 0;
    return 0;
}

int32_t vuskrlv(ut_context *context, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    if (!view)
        return 1;
    *view = nullptr;
    // The palette comes from the parent's window; without a parent, null is passed as the window.
    ui_palette *palette = uiwngp(context, parent ? uivwgw(context, parent) : nullptr);
    rem_generic_attrs generic{};
    if (int32_t status = remugla(context, palette, &generic, start, path))
        return status;
    vusk_attrs a{};
    // From here on there is no early return, so the generic attributes and the outliner record are
    // released on every path, including a failed load.
    int32_t status = vuskrla(context, palette, &a, start, path);
    if (status == 0) {
        *view = vuskc(context, parent, &generic.view, &a);
        // The view is mapped only after it has been created with all its attributes, and only if
        // the stored form says it was mapped.
        if (*view && generic.mapped == 1)
            uivwmp(context, *view);
    }
    remugfr(context, &generic.view);
    vuskf(context, &a);
    // A load error is passed on as it is; a load that worked but produced no view returns 1.
    return status ? status : (*view ? 0 : 1);
}

void vuskrfa(ut_context *context, void *record)
{
    vuskf(context, static_cast<vusk_attrs *>(record));
}

int32_t vuskrr(ut_context *context)
{
    ui_view_class *view_class = vuskvc(context);
    if (!view_class)
        return 1;
    ui_class_attrs cls{};
    cls.mask = 0x1;
    // The entries are registered under the class's own name, read from the class and not spelled
    // out again here.
    if (uivcg(context, view_class, &cls) != 0)
        return 1;
    rem_class_registration r{};
    r.mask = 0x77;
    r.save_view = vuskrsv;
    r.save_attrs = vuskrsa;
    r.load_view = vuskrlv;
    r.load_attrs = vuskrla;
    // The record size must match vusk_attrs, because vuskrsa, vuskrla and vuskrfa cast the untyped
    // record to that type.
    r.size = int32_t(sizeof(vusk_attrs));
    r.free_attrs = vuskrfa;
    const int32_t status = remucss(context, &cls.name, &r);
    // The class attributes are released only after the registration call, which is given a pointer
    // to the name inside them.
    uivcf(context, &cls);
    return status;
}

}  // extern "C"
