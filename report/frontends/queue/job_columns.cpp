// The job list's eleven columns: which the user shows, which the list mode leaves out, where
// each stands in the list control, and their choice and widths in the program's profile.
#include <string>

#include "queue_core.h"
#include "win_locale.h"

namespace {

// Keeps a list control's columns in step with two independent flags per column: shown, the user's
// choice, and suppressed, set by the list mode. A column stands in the control only when it is
// shown and not suppressed; its position is then the number of visible columns with lower keys,
// and otherwise -1. Changes of either flag go through enter and leave, which also renumber the
// columns behind. Cell texts and sorting translate positions back to keys, and Save writes the
// user's choices and the widths to the profile.
const int kWidthsNt[11] = {141, 63, 71, 147, 110, 120, 118, 121, 124, 121, 97};
const int kWidthsOther[11] = {141, 73, 89, 155, 134, 139, 137, 137, 133, 135, 107};

// Keys 4 and 6 to 10 each occur in one of the two lists of every mode, so the result does not
// depend on the mode before. Keys 0, 1, 2, 3 and 5 are left to the user.
struct mode_change {
    int suppress[4];
    int unsuppress[4];
};
// -1 ends a list
const mode_change kModes[3] = {
    {{7, 8, 9, 10}, {4, 6, -1, -1}},
    {{8, 9, 10, -1}, {4, 6, 7, -1}},
    {{4, 6, 7, -1}, {8, 9, 10, -1}},
};

}  // namespace

int DefaultColumnWidth(int key, bool nt_platform)
{
    return key >= 0 && key <= 10 ? (nt_platform ? kWidthsNt : kWidthsOther)[key] : 0;
}

CJobColumnSet::CJobColumnSet(job_list_control *control, const char *program, bool nt_platform)
    : control_(control), program_(program ? program : "")
{
    // All eleven entries are filled before the first Show, which needs their titles and widths.
    columns_.resize(11);
    for (int key = 0; key <= 10; ++key) {
        CJobColumn &c = columns_[size_t(key)];
        c.key = key;
        c.title = QueueText(uint32_t(10001 + key));
        const int fallback = DefaultColumnWidth(key, nt_platform);
        int width = win_profile_get_int(program_.c_str(), "View", (c.title + " Width").c_str(), fallback);
        // A stored width under 5 would leave a column hardly visible, so 3 for key 1 on NT becomes
        // 63.
        c.width = width < 5 ? fallback : width;
        c.compare = JobComparator(key);
    }
    Show(0);
    // A column without a profile entry counts as shown.
    for (int key = 1; key <= 10; ++key)
        if (win_profile_get_int(program_.c_str(), "View", columns_[size_t(key)].title.c_str(), 1) != 0)
            Show(key);
}

int CJobColumnSet::visible_before(int key) const
{
    int n = 0;
    for (int k = 0; k < key && k <= 10; ++k)
        n += IsVisible(k);
    return n;
}

// Into the control at its place in key order; the later visible columns move one along.
void CJobColumnSet::enter(int key)
{
    CJobColumn &c = columns_[size_t(key)];
    // With keys 0, 1 and 3 visible, key 2 enters at position 2 and key 3 moves from 2 to 3. Only
    // lower keys are counted, so it does not matter whether the caller has already set this
    // column's own flags.
    const int position = visible_before(key);
    if (!control_->insert_column(position, c.title, c.width, position > 0 ? position : 0))
        throw CKvxSrvException{0, 0};
    for (CJobColumn &later : columns_)
        if (later.key > key && later.position >= 0)
            ++later.position;
    c.position = position;
}

void CJobColumnSet::leave(int key)
{
    CJobColumn &c = columns_[size_t(key)];
    const int position = visible_before(key);
    // Read before the column is deleted, so that a width the user dragged is there again when the
    // column returns.
    c.width = control_->column_width(position);
    if (!control_->delete_column(position))
        throw CKvxSrvException{0, 0};
    c.position = -1;
    for (CJobColumn &later : columns_)
        if (later.key > key && later.position >= 0)
            --later.position;
}

void CJobColumnSet::Show(int key)
{
    if (key < 0 || key > 10 || columns_[size_t(key)].shown)
        return;
    CJobColumn &c = columns_[size_t(key)];
    // For a suppressed column only the choice is recorded; unsuppress puts it into the control
    // later.
    if (!c.suppressed)
        enter(key);
    c.shown = true;
}

void CJobColumnSet::Hide(int key)
{
    // the first column names the job: it always stays
    if (key <= 0 || key > 10 || !columns_[size_t(key)].shown)
        return;
    CJobColumn &c = columns_[size_t(key)];
    if (!c.suppressed)
        leave(key);
    c.shown = false;
}

void CJobColumnSet::suppress(int key)
{
    CJobColumn &c = columns_[size_t(key)];
    if (c.suppressed)
        return;
    // The shown flag stays set, which is how unsuppress knows to bring the column back.
    if (c.shown)
        leave(key);
    c.suppressed = true;
}

void CJobColumnSet::unsuppress(int key)
{
    CJobColumn &c = columns_[size_t(key)];
    if (!c.suppressed)
        return;
    c.suppressed = false;
    if (c.shown)
        enter(key);
}

void CJobColumnSet::ApplyListMode(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    for (int key : kModes[mode].suppress)
        if (key > 0)
            suppress(key);
    for (int key : kModes[mode].unsuppress)
        if (key > 0)
            unsuppress(key);
}

bool CJobColumnSet::IsVisible(int key) const
{
    return key >= 0 && key <= 10 && columns_[size_t(key)].shown && !columns_[size_t(key)].suppressed;
}

bool CJobColumnSet::IsShown(int key) const
{
    return key >= 0 && key <= 10 && columns_[size_t(key)].shown;
}

int CJobColumnSet::VisibleCount() const
{
    // Key 11 lies past the last column, so all of them are counted.
    return visible_before(11);
}

int CJobColumnSet::KeyAtPosition(int position) const
{
    // Absent columns hold position -1, so without the test for a negative position a search for -1
    // would find one of them.
    for (const CJobColumn &c : columns_)
        if (c.position == position && position >= 0)
            return c.key;
    return -1;
}

void CJobColumnSet::InsertRow(CQueueJob *row)
{
    const int index = control_->item_count();
    control_->insert_item(index, row);
    for (const CJobColumn &c : columns_)
        if (c.position > 0)
            control_->set_sub_item_callback(index, c.position);
}

const char *CJobColumnSet::CellText(const CQueueJob *row, int sub_item) const
{
    const int key = KeyAtPosition(sub_item);
    return row && key >= 0 ? row->ColumnText(key) : nullptr;
}

void CJobColumnSet::Sort(int index, bool index_is_key)
{
    const int key = index_is_key ? index : KeyAtPosition(index);
    if (key < 0 || key > 10)
        return;
    // A new column starts with order 0, and choosing the same one again alternates: 0, 1, 0.
    const int order = key == sort_column_ && sort_order_ == 0 ? 1 : 0;
    if (key == sort_column_ && order == sort_order_)
        return;
    sort_column_ = key;
    sort_order_ = order;
    control_->sort_items(columns_[size_t(key)].compare, order);
}

void CJobColumnSet::ResetSort()
{
    // No key is -1 and no sort uses order 2, so the next Sort starts with order 0 whichever column
    // it names. The rows stay where they are.
    sort_column_ = -1;
    sort_order_ = 2;
}

void CJobColumnSet::Save() const
{
    for (const CJobColumn &c : columns_) {
        win_profile_write_int(program_.c_str(), "View", c.title.c_str(), c.shown ? 1 : 0);
        // The control knows the current width of a visible column; for an absent one the width
        // kept by leave or read at the start is used.
        const int width = IsVisible(c.key) ? control_->column_width(c.position) : c.width;
        win_profile_write_int(program_.c_str(), "View", (c.title + " Width").c_str(), width);
    }
}
