// The multi-line label in resource files: its attributes under the object node's "attrs".
//
// Entry points: ucmlrsv, ucmlrsa, ucmlrlv, ucmlrla, ucmlreg.
#include "quorvel_controls.h"
#include "rem_ui_internal.h"
#include "resource_text.h"

// Moves the label's attribute record to and from nine named keys of a node and registers the
// functions that do so. Saving a view runs ucmlrsv, which fetches the record with ucmlg and hands
// it to ucmlrsa; loading one starts at ucmlrlv, which is given ucmlrla, ucmlc and ucmlf. The mask
// ties both directions together: a clear bit writes no key, and a key that cannot be read leaves
// its bit clear.
int32_t uczRegisterClass(ut_context *ctx, ui_view_class *view_class, const rem_class_registration &registration)
{
    if (!view_class)
        return 1;
    ui_class_attrs cls{};
    cls.mask = 0x1;
    if (uivcg(ctx, view_class, &cls) != 0)
        return 1;
    // The name is held by cls, so it must be used before uivcf is called on the record.
    const int32_t status = remucss(ctx, &cls.name, &registration);
    uivcf(ctx, &cls);
    return status;
}

bool uczWriteText(ut_context *ctx, rem_node *attrs, const char *key, const ui_string &s)
{
    // A null text is written as an empty string of length 0.
    return remnss(ctx, attrs, key, s.text ? s.text : "", s.text ? s.length : 0, s.charset) != nullptr;
}

// A toolkit string of the node into new memory of its length and a zero byte.
bool uczReadText(ut_context *ctx, rem_node *attrs, const char *key, ui_string *out)
{
    int32_t length = 0;
    if (remngsl(ctx, attrs, key, &length) != 0)
        return false;
    // A text of 5 bytes takes 6, the last for the zero byte set below.
    out->text = static_cast<char *>(uiapcal(ctx, size_t(length) + 1));
    if (!out->text)
        return false;
    if (remnls(ctx, attrs, key, length, out) != 0) {
        uiapcfr(ctx, out->text);
        out->text = nullptr;
        return false;
    }
    out->text[out->length] = 0;
    return true;
}

extern "C" {

int32_t ucmlrsa(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    const auto *a = static_cast<const ucml_attrs *>(record);
    rem_node *attrs = rem_attrs_node(ctx, start, path);
    if (!attrs)
        return 1;
    const uint32_t m = a->mask;
    // The first key that cannot be written ends the call with 1; keys written before it stay in
    // the node.
    if ((m & 0x001) && !remnsuw(ctx, attrs, "alignment", uint32_t(a->alignment))) return 1;
    if ((m & 0x002) && !uczWriteText(ctx, attrs, "label", a->label)) return 1;
    if ((m & 0x040) && !uczWriteText(ctx, attrs, "delimiters", a->delimiters)) return 1;
    if ((m & 0x004) && !remnsuw(ctx, attrs, "cwidth", uint32_t(a->cwidth))) return 1;
    if ((m & 0x008) && !remnsuw(ctx, attrs, "cheight", uint32_t(a->cheight))) return 1;
    if ((m & 0x010) && !remnsbo(ctx, attrs, "compress", a->compress)) return 1;
    if ((m & 0x020) && !remnsuw(ctx, attrs, "wrap", uint32_t(a->wrap))) return 1;
    // The cast to uint16_t lets a negative space fit a word: -3 is stored as 65533, and the
    // int16_t cast in ucmlrla gives -3 again.
    if ((m & 0x080) && !remnsuw(ctx, attrs, "innerspace", uint32_t(uint16_t(a->innerspace)))) return 1;
    if ((m & 0x100) && !remnsbo(ctx, attrs, "forcewrap", a->forcewrap)) return 1;
    return 0;
}

int32_t ucmlrsv(ut_context *ctx, ui_view *view, rem_node *start, const char *path)
{
    if (int32_t r = remugsv(ctx, view, start, path))
        return r;
    ucml_attrs a{};
    a.mask = 0x1FF;
    if (ucmlg(ctx, view, &a) == 0)
        ucmlrsa(ctx, nullptr, &a, start, path);
    // Runs after a failed ucmlg as well, since that may have copied the label before it failed on
    // the delimiters.
    ucmlf(ctx, &a);
    return 0;
}

// Overwrites the record without freeing it, so it must own no strings on entry. A missing key is
// no error; only a missing node returns 1.
int32_t ucmlrla(ut_context *ctx, ui_palette *, void *record, rem_node *start, const char *path)
{
    auto *a = static_cast<ucml_attrs *>(record);
    rem_node *obj = remnfd(ctx, start, path);
    rem_node *attrs = obj ? remnfd(ctx, obj, "attrs") : nullptr;
    if (!attrs)
        return 1;
    *a = ucml_attrs{};
    uint16_t word = 0;
    if (remnguw(ctx, attrs, "alignment", &word) == 0) { a->alignment = word; a->mask |= 0x001; }
    if (uczReadText(ctx, attrs, "label", &a->label)) a->mask |= 0x002;
    if (uczReadText(ctx, attrs, "delimiters", &a->delimiters)) a->mask |= 0x040;
    if (remnguw(ctx, attrs, "cwidth", &word) == 0) { a->cwidth = word; a->mask |= 0x004; }
    if (remnguw(ctx, attrs, "cheight", &word) == 0) { a->cheight = word; a->mask |= 0x008; }
    if (remngbo(ctx, attrs, "compress", &a->compress) == 0) a->mask |= 0x010;
    // Saved as a word because wrap also takes the value 2; a node that holds a boolean is accepted
    // as second choice.
    if (remnguw(ctx, attrs, "wrap", &word) == 0) {
        a->wrap = word;
        a->mask |= 0x020;
    } else if (remngbo(ctx, attrs, "wrap", &a->wrap) == 0) {
        a->mask |= 0x020;
    }
    if (remnguw(ctx, attrs, "innerspace", &word) == 0) { a->innerspace = int16_t(word); a->mask |= 0x080; }
    if (remngbo(ctx, attrs, "forcewrap", &a->forcewrap) == 0) a->mask |= 0x100;
    return 0;
}

int32_t ucmlrlv(ut_context *ctx, ui_view **view, ui_view *parent, rem_node *start, const char *path)
{
    return uczLoadView<ucml_attrs>(ctx, view, parent, start, path, ucmlrla, ucmlc, ucmlf);
}

int32_t ucmlreg(ut_context *ctx)
{
    rem_class_registration reg{};
    reg.mask = 0x77;
    reg.save_view = ucmlrsv;
    reg.save_attrs = ucmlrsa;
    reg.load_view = ucmlrlv;
    reg.load_attrs = ucmlrla;
    reg.size = int32_t(sizeof(ucml_attrs));
    reg.free_attrs = ucmlf;
    return uczRegisterClass(ctx, ucmlvc(ctx), reg);
}

}  // extern "C"
