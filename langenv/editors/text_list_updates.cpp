// Text list updates: a list box brought to the items its owner computed with the one
// insertion, deletion or replacement that makes them equal, so that the items around it keep
// their place, selection and scroll position; more than one change replaces every item.
//
// Entry points: deutldiff1, deutlupdate, deutlnselect, deutliselect.
#include <cstring>

#include "deue.h"
#include "ui_internal.h"

namespace {

// A negative length means the text ends at its NUL; a null text counts as empty whatever its
// length says.
int32_t length_of(const ui_string &s)
{
    if (!s.text)
        return 0;
    return s.length < 0 ? static_cast<int32_t>(std::strlen(s.text)) : s.length;
}

// Equal lengths of 0 skip memcmp, so null texts are not handed to it.
bool same(const ui_string &a, const ui_string &b)
{
    const int32_t n = length_of(a);
    return n == length_of(b) && (n == 0 || std::memcmp(a.text, b.text, size_t(n)) == 0);
}

}  // namespace

// Codes: 0 equal, 1 insert w[i] at row j, 2 replace row j by w[i], 3 delete row j, 4 more than one
// change. Wanted a b c against a c stops at b; the tails after one step each differ by an
// insertion, c equals c once b alone is skipped, so the result is 1 with i = 1 and j = 1.
uint32_t deutldiff1(ca_context *c, const ui_string *w, const ui_string *cur, int32_t n, int32_t count, int32_t i,
                    int32_t j, int32_t *code, int32_t *out_i, int32_t *out_j)
{
    const int32_t left_w = n - i, left_c = count - j;
    // One change alters the length by at most 1. The indexes stay unset for code 4, so callers
    // must not use them.
    if (left_w - left_c >= 2 || left_c - left_w >= 2) {
        *code = 4;
        return 0;
    }
    while (i < n && j < count && same(w[i], cur[j])) {
        ++i;
        ++j;
    }
    if (i >= n && j >= count) {
        *code = 0;
        return 0;
    }
    if (i >= n) {
        *code = count == j + 1 ? 3 : 4;
        *out_j = j;
        return 0;
    }
    if (j >= count) {
        *code = n == i + 1 ? 1 : 4;
        *out_i = i;
        *out_j = count;
        return 0;
    }
    // W[i] differs from C[j]: one replacement, one insertion or one deletion, or more.
    int32_t k = 0, a = 0, b = 0;
    // Preset because the nested call leaves indexes unset for some codes.
    deutldiff1(c, w, cur, n, count, i + 1, j + 1, &k, &a, &b);
    if (k == 0) {
        *code = 2;
        *out_i = i;
        *out_j = j;
        return 0;
    }
    if (k == 1) {
        deutldiff1(c, w, cur, n, count, i + 1, j, &k, &a, &b);
        if (k == 0) {
            *code = 1;
            *out_i = i;
            *out_j = j;
            return 0;
        }
    }
    if (k == 3) {
        deutldiff1(c, w, cur, n, count, i, j + 1, &k, &a, &b);
        if (k == 0) {
            *code = 3;
            *out_j = j;
            return 0;
        }
    }
    // The rest needs a change of its own besides the difference at i, which makes two.
    if (k == 2)
        k = 4;
    *code = k;
    *out_i = a;
    *out_j = b;
    return 0;
}

// Returns 0 for a failed read too; only the error stack tells the two apart.
int32_t deutlnselect(ca_context *c, ut_context *t, ui_view *list)
{
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (int status = uitlg(t, list, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return 0;
    }
    const int32_t n = a.selectioncnt;
    uitlf(t, &a);
    return n;
}

int32_t deutliselect(ca_context *c, ut_context *t, ui_view *list, int32_t index)
{
    ui_tlist_attrs a{};
    a.mask = 0x4;
    if (int status = uitlg(t, list, &a)) {
        deucxepush(c, DEUCX_ERR_TOOLKIT, status);
        return 0;
    }
    int32_t found = 0;
    for (int32_t k = 0; k < a.selectioncnt && !found; ++k)
        found = a.selections[k] == index;
    uitlf(t, &a);
    return found;
}

uint32_t deutlupdate(ca_context *c, ut_context *t, ui_view *list, const ui_string *wanted, int32_t count)
{
    ui_tlist_attrs now{};
    now.mask = 0x2;
    if (int status = uitlg(t, list, &now))
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    // A null array stands for an empty list, which is how a caller clears the rows.
    if (!wanted)
        count = 0;
    int32_t code = 0, i = 0, j = 0;
    deutldiff1(c, wanted, now.items, count, now.itemcnt, 0, 0, &code, &i, &j);
    int status = 0;
    switch (code) {
    case 1:
        status = uitlin(t, list, j, &wanted[i]);
        break;
    case 2: {
        // Asked before the deletion, which takes the row and its selection away. Here i equals j,
        // since both start at 0 and advance together.
        const int32_t selected = deutliselect(c, t, list, j);
        status = uitldl(t, list, j, 1);
        if (!status)
            status = uitlin(t, list, i, &wanted[i]);
        if (!status && selected)
            status = uitlse(t, list, i);
        break;
    }
    case 3:
        status = uitldl(t, list, j, 1);
        break;
    case 4: {
        ui_tlist_attrs all{};
        all.mask = 0x2;
        all.itemcnt = count;
        all.items = const_cast<ui_string *>(wanted);
        status = uitls(t, list, &all);
        break;
    }
    default:
        break;
    }
    // The owner hears of the list's state even when nothing changed.
    if (!status)
        status = uitlno(t, list);
    // The fetched items are released on success and failure alike, after their last use in the
    // comparison.
    uitlf(t, &now);
    if (status)
        return deucxepush(c, DEUCX_ERR_TOOLKIT, status);
    return 0;
}
