// The custom dialog: a script's controls made at run time from its yvcu records inside the empty
// frame of template 161, laid out in pixels right of the frame's picture area, with the button
// row below them; behaviour rules between check boxes, radio buttons and their dependants;
// totals and alternates brought up to date on every click; pictures painted from bitmap files;
// browse buttons that fill their field from the file or folder dialog. On OK the final values go
// back into the records, which stay the caller's.

#include "bexolm_internal.h"

#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"
#include "win_palette.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPicture = 1048;
constexpr int kStringOK = 57346, kStringCancel = 57347, kStringHelp = 57348, kStringBack = 57349;
constexpr int kStringDirectory = 57616;
// Shared by the controls and buttons made here. WIN_STYLE_TABSTOP is part of it, so labels and the
// texts of computed groups carry that bit too.
constexpr uint32_t kBase = WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_STYLE_TABSTOP;
// The mark of a radio button that starts a group of buttons (a child's style bit).
constexpr uint32_t kGroupStyle = 0x00020000;
// A cascade deeper than there are controls can only be a rule that names itself again.
constexpr int kMaxDepth = 256;
// Groups whose references form a cycle of changing values never settle; this many passes end it.
constexpr int kMaxPasses = 64;

// Used as a gate before a kind indexes count_, next_ or windows_. A record outside this range is
// skipped in the counting, creating and retrieving walks alike, which keeps their indexes in step.
bool valid_kind(unsigned kind)
{
    return kind >= UI_LABEL && kind <= UI_ALTGROUP;
}

// Compares without regard to case and ignores what follows the prefix: "full" matches "Full
// install", but "Full install" does not match "full". An empty wanted string matches any item.
bool prefix_of(const std::string &item, const char *wanted)
{
    size_t n = std::strlen(wanted);
    if (item.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(wanted[i])))
            return false;
    return true;
}

// The buffer must hold 1025 bytes. At most 1024 are copied and the terminator follows them, so a
// text of 1030 bytes loses its last six and gets its zero at index 1024.
void put_text(char *buffer, const std::string &text)
{
    size_t n = std::min<size_t>(text.size(), 1024);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

} // namespace

const int CCustomDialog::m_nButtonWidth = 75;
const int CCustomDialog::m_nButtonHeight = 21;
const int CCustomDialog::m_nButtonSpace = 21;
const int CCustomDialog::m_nMaxComboHeight = 5;
const int CCustomDialog::m_nOffset = 10;
// Indexed by the size field of a label's font description; CreateStatic limits larger values to
// the last entry.
const int CCustomDialog::m_FontSize[6] = {6, 8, 12, 16, 24, 36};

CCustomDialog::CCustomDialog(win_window *parent) : Dialog(161, parent) {}

// The font, picture and palette tables may hold nulls, for labels in the default font or pictures
// that could not be read. The stock default palette is shared by the platform, so it is left out
// of the deletion.
CCustomDialog::~CCustomDialog()
{
    for (win_font *font : fonts_)
        if (font)
            win_font_destroy(font);
    for (win_dc *picture : pictures_)
        if (picture)
            win_dc_destroy(picture);
    for (win_palette *palette : palettes_)
        if (palette && palette != win_stock_default_palette())
            win_palette_delete(palette);
    for (CBitmapButton *button : browse_buttons_)
        delete button;
}

// Must run before DoModal, since OnInitDialog reads these fields. The list is kept as a pointer
// and written to in OnOK, so it has to outlive the dialog; the caption and help text are held as
// strings.
void CCustomDialog::Setup(yvcule *controls, const char *caption, const char *help, int32_t back, int32_t noCancel,
                          int32_t noPicture)
{
    list_ = controls;
    caption_ = bexolm::text_of(caption);
    help_ = bexolm::text_of(help);
    back_ = back;
    no_cancel_ = noCancel;
    no_picture_ = noPicture;
}

// Keeps three ranges of ids apart, so that OnCommand can tell by the id alone what was clicked.
// Check box 12 becomes 6012 and the browse button with index 3 becomes 5003, while an entry
// numbered 12 stays 12. The ranges OnCommand accepts end at 5100 and 6200.
int CCustomDialog::SetId(int number, int kind)
{
    if (kind == YVCU_BROWSE)
        return 5000 + number;
    if (kind == UI_CHECKBOX || kind == UI_RADIOBUTTON)
        return 6000 + number;
    return number;
}

// ---- Counting and creation -----------------------------------------------------------------

void CCustomDialog::CountControls(const yvcule *list)
{
    // The first of three walks over the same tree. CountControls, ParseControls and
    // RetrieveControls must visit records in the same order and by the same rules, because a
    // record has no stored index: its place in the walk is its index.
    for (const yvcule *element = list; element; element = element->next)
        if (element->control)
            CountControls(element->control);
}

void CCustomDialog::CountControls(const yvcu *record)
{
    if (!valid_kind(record->kind))
        return;
    // A record is counted under its own kind before its dependants or members are visited. A check
    // box with two dependent entries, one of them with a browse button, adds one check box, two
    // entries and one browse button.
    ++count_[record->kind];
    switch (record->kind) {
    case UI_ENTRY:
        if (record->u.entry.browse)
            ++count_[YVCU_BROWSE];
        break;
    case UI_PULLDOWN:
        if (record->u.pulldown.browse)
            ++count_[YVCU_BROWSE];
        break;
    case UI_CHECKBOX:
        for (const yvculr *rule = record->u.checkbox.rules; rule; rule = rule->next)
            CountControls(rule->dependants);
        break;
    case UI_RADIOBUTTON:
        for (const yvculr *rule = record->u.radio.rules; rule; rule = rule->next)
            CountControls(rule->dependants);
        break;
    case UI_RADIOGROUP:
        CountControls(record->u.radiogroup.members);
        break;
    default:
        break;
    }
}

// Makes no windows. It gives the tables their final sizes from count_, so that the creating
// functions can store by index and no table of controls moves while nested records are being
// parsed.
void CCustomDialog::CreateControls()
{
    for (int kind = 0; kind <= UI_ALTGROUP; ++kind)
        windows_[kind].assign(size_t(count_[kind]), nullptr);
    fonts_.assign(size_t(count_[UI_LABEL]), nullptr);
    children_[kCheckBoxes].assign(size_t(count_[UI_CHECKBOX]), {});
    children_[kRadioButtons].assign(size_t(count_[UI_RADIOBUTTON]), {});
    children_[kRadioGroups].assign(size_t(count_[UI_RADIOGROUP]), {});
    browse_.assign(size_t(count_[YVCU_BROWSE]), {});
    radio_groups_.assign(size_t(count_[UI_RADIOGROUP]), {});
    // -1 marks a radio button that has not been given a run yet; CreateRadioButton fills in the
    // real number.
    radio_run_.assign(size_t(count_[UI_RADIOBUTTON]), -1);
    pictures_.assign(size_t(count_[UI_BITMAP]), nullptr);
    palettes_.assign(size_t(count_[UI_BITMAP]), nullptr);
    picture_rects_.assign(size_t(count_[UI_BITMAP]), {});
    totals_.assign(size_t(count_[UI_TOTALGROUP]), {});
    alternates_.assign(size_t(count_[UI_ALTGROUP]), {});
}

// Keeps the farthest right and bottom edges seen so far. SetControlButtons places the button row
// from them and OnInitDialog sizes the window with the result, so a control that is not passed
// here may end up outside the frame.
void CCustomDialog::Extend(const yvui::Rect &rect)
{
    content_right_ = std::max(content_right_, rect.x + rect.width);
    content_bottom_ = std::max(content_bottom_, rect.y + rect.height);
}

// Returns null if the window cannot be made. Callers store that null in windows_, and the later
// steps test for it. The dialog's font is sent unless dialog_font is false, as for a label that
// brings its own.
win_window *CCustomDialog::MakeControl(const char *class_name, const char *text, uint32_t style, const yvui::Rect &rect,
                                       int id, bool dialog_font)
{
    win_window *control = win_create(class_name, text, style, rect.x, rect.y, rect.width, rect.height, window());
    if (!control)
        return nullptr;
    win_set_dialog_item_id(control, id);
    if (dialog_font)
        if (win_font *font = win_dialog_font(window()))
            win_send(control, WIN_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    return control;
}

void CCustomDialog::ParseControls(const yvcule *list)
{
    for (const yvcule *element = list; element; element = element->next)
        if (element->control)
            ParseControls(element->control);
}

void CCustomDialog::ParseControls(yvcu *record)
{
    if (!valid_kind(record->kind))
        return;
    // Records give x relative to the area right of the picture, so left_offset_ must be set before
    // this walk. With an offset of 121, a record at x 5 is placed at 126.
    yvui::Rect rect{record->x + left_offset_, record->y, record->width, record->height};
    // The index is taken before the Create function runs, and so before any dependants or members
    // are parsed. A parent therefore has a lower index than nested records of its own kind, and
    // RetrieveControls depends on that order.
    int index = next_[record->kind]++;
    if (index >= count_[record->kind])
        return;   // a list that changed between the two passes
    Extend(rect);
    switch (record->kind) {
    case UI_LABEL: CreateStatic(record, index, rect); break;
    case UI_BITMAP: CreateBitmapControl(record, index, rect); break;
    case UI_ENTRY: CreateEdit(record, index, rect); break;
    case UI_CHECKBOX: CreateCheckBox(record, index, rect); break;
    case UI_RADIOBUTTON: CreateRadioButton(record, index, rect); break;
    case UI_RADIOGROUP: CreateRadioGroup(record, index, rect); break;
    case UI_PULLDOWN: CreateComboBox(record, index, rect); break;
    case UI_LISTBOX: CreateListBox(record, index, rect); break;
    case UI_TOTALGROUP: CreateTotalsList(record, index, rect); break;
    case UI_ALTGROUP: CreateAlternateList(record, index, rect); break;
    default: break;
    }
}

void CCustomDialog::CreateStatic(yvcu *record, int index, const yvui::Rect &rect)
{
    uint32_t style = kBase | (record->u.label.alignment == 2 ? 0x2u : 0u);
    const yvcufont *description = record->u.label.font;
    win_window *label = MakeControl("static", bexolm::text_of(record->u.label.text).c_str(), style, rect,
                                    record->number, description == nullptr);
    windows_[UI_LABEL][size_t(index)] = label;
    if (!label || !description)
        return;
    win_logfont logfont{};
    // The size is a position in m_FontSize, not a height: 2 gives 12, and 5 or anything above it
    // gives 36.
    logfont.height = m_FontSize[std::min<unsigned>(description->size, 5)];
    logfont.weight = description->bold ? 700 : 0;
    logfont.italic = uint8_t(description->italic & 0xFF);
    // The face is cut to what the platform's font record holds.
    size_t face = strnlen(description->face, sizeof description->face);
    face = std::min(face, sizeof logfont.face - 1);
    std::memcpy(logfont.face, description->face, face);
    logfont.face[face] = '\0';
    // A font that cannot be made leaves the label in the window's default font.
    if (win_font *font = win_font_create(&logfont, 96)) {
        fonts_[size_t(index)] = font;
        win_send(label, WIN_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    }
}

// A picture gets no window: its entry in windows_ stays null and OnPaint draws it from the three
// tables filled here. For the same reason SetBehaviorFeature passes over this kind, and rules do
// not show or hide pictures.
void CCustomDialog::CreateBitmapControl(yvcu *record, int index, const yvui::Rect &rect)
{
    picture_rects_[size_t(index)] = rect;
    // A picture that cannot be read is not painted; the dialog opens all the same.
    win_dc *bitmap = nullptr;
    win_palette *palette = nullptr;
    if (record->u.bitmap.file && GetBitmapPaletteFromFile(record->u.bitmap.file, &bitmap, &palette)) {
        pictures_[size_t(index)] = bitmap;
        palettes_[size_t(index)] = palette;
    }
}

// Builds a separate palette from the picture's colour table, with the entry flags cleared. The
// caller owns the result unless it is the stock default palette, which must not be deleted, so
// each place that deletes compares with it first.
win_palette *CCustomDialog::MakeDIBPalette(const CDib &dib)
{
    // No colour table: the stock default palette.
    win_palette *own = dib.Palette();
    int count = own ? win_palette_size(own) : 0;
    if (count <= 0)
        return win_stock_default_palette();
    std::vector<win_palette_entry> entries(static_cast<size_t>(count));
    win_palette_get_entries(own, 0, count, entries.data());
    for (win_palette_entry &entry : entries)
        entry.flags = 0;
    return win_palette_create(WIN_PALETTE_VERSION, entries.data(), count);
}

// Draws the picture once into a memory context that OnPaint can copy from later. The caller owns
// the context; null means it could not be made.
win_dc *CCustomDialog::DIBToBitmap(CDib &dib, win_palette *palette)
{
    win_dc *bitmap = win_dc_create(dib.Width(), dib.Height());
    if (!bitmap)
        return nullptr;
    win_palette *old = palette ? win_dc_select_palette(bitmap, palette, 0) : nullptr;
    if (palette)
        win_dc_realize_palette(bitmap);
    dib.Display(bitmap, 0, 0);
    // The palette is taken out of the context again, because its life is managed separately,
    // through palettes_. Without a previous palette to put back, the stock one takes its place.
    if (palette)
        win_dc_select_palette(bitmap, old ? old : win_stock_default_palette(), 0);
    return bitmap;
}

// Returns 1 with both outputs set, or 0 with both null, so a caller has nothing to release after a
// failure. On success the caller takes over the bitmap and, unless it is the stock one, the
// palette.
int32_t CCustomDialog::GetBitmapPaletteFromFile(const char *path, win_dc **bitmap, win_palette **palette)
{
    *bitmap = nullptr;
    *palette = nullptr;
    CDib dib;
    yvui::Rect size;
    dib.ProcessGenericFile(path, size, nullptr);
    // A block size of zero is how a file that could not be read shows itself here, since the load
    // call's result is not used.
    if (!dib.BlockSize())
        return 0;
    *palette = MakeDIBPalette(dib);
    *bitmap = DIBToBitmap(dib, *palette);
    if (!*bitmap) {
        if (*palette && *palette != win_stock_default_palette())
            win_palette_delete(*palette);
        *palette = nullptr;
        return 0;
    }
    return 1;
}

void CCustomDialog::PutBitmap(win_dc *dc, win_dc *bitmap, win_palette *palette, const yvui::Rect &rect)
{
    // The palette has to be selected and realized before the copy for the colours to be mapped
    // through it, and the previous one is put back so that the next picture starts from the
    // context's own state.
    win_palette *old = palette ? win_dc_select_palette(dc, palette, 0) : nullptr;
    if (palette)
        win_dc_realize_palette(dc);
    // Not stretched: the rectangle's size copied from the bitmap's top-left corner.
    win_dc_blt(dc, rect.x, rect.y, rect.width, rect.height, bitmap, 0, 0, 13);
    if (palette)
        win_dc_select_palette(dc, old ? old : win_stock_default_palette(), 0);
}

// A multi-line edit control breaks lines at a carriage return and line feed, while the records use
// a line feed alone: "a\nb" becomes "a\r\nb". RetrieveEdit takes the carriage returns out again. A
// null text gives an empty string.
std::string CCustomDialog::ExpandString(const char *text)
{
    std::string out;
    for (const char *c = text; c && *c; ++c) {
        if (*c == '\n')
            out += '\r';
        out += *c;
    }
    return out;
}

void CCustomDialog::CreateEdit(yvcu *record, int index, const yvui::Rect &rect)
{
    uint32_t style = kBase | WIN_STYLE_BORDER;
    if (record->u.entry.multiline)
        style |= WIN_ES_MULTILINE;
    if (record->u.entry.secure)
        style |= WIN_ES_PASSWORD;
    std::string text = record->u.entry.multiline ? ExpandString(record->u.entry.text) : record->u.entry.text;
    windows_[UI_ENTRY][size_t(index)] = MakeControl("edit", text.c_str(), style, rect, record->number);
    if (record->u.entry.browse)
        CreateBitmapButton(record->u.entry.file, UI_ENTRY, index, rect);
}

// Creates the dependants of every rule first, then adds one entry per dependant to the parent's
// row in children_. The entry holds what to do with the dependant in each state of the parent. Its
// index is left open until PostScanChildren, when every window exists.
void CCustomDialog::ReadRules(BehaviorType type, int index, const yvculr *rules)
{
    for (const yvculr *rule = rules; rule; rule = rule->next)
        ParseControls(rule->dependants);
    for (const yvculr *rule = rules; rule; rule = rule->next) {
        // Parsing a dependant that has rules of its own overwrites work_, so the codes are loaded
        // here, after the parsing and directly before they are copied.
        GetBehavior(rule);
        for (const yvcule *element = rule->dependants; element; element = element->next) {
            if (!element->control || !valid_kind(element->control->kind))
                continue;
            Children c;
            c.checked = work_[0];
            c.unchecked = work_[1];
            c.disabled = work_[2];
            c.hidden = work_[3];
            c.cascade = work_cascade_;
            c.kind = element->control->kind;
            c.id = SetId(element->control->number, element->control->kind);
            children_[type][size_t(index)].push_back(c);
        }
    }
}

// Replaces the width from the record by one measured from the text, so that a label is not cut
// off. A text 40 pixels wide gives a check box 50 pixels plus WIN_CHECK_SIZE, and a radio button
// 57 plus the same. Position and height stay as in the record.
void CCustomDialog::SetNewWidth(int index, int kind, yvui::Rect rect, const std::string &text)
{
    win_window *button = windows_[kind][size_t(index)];
    if (!button)
        return;
    int width = 0, height = 0;
    TextExtent(text, &width, &height);
    // The margin beyond the text, and room for this platform's box or circle, which the
    // text is drawn after.
    rect.width = width + (kind == UI_CHECKBOX ? 10 : 17) + WIN_CHECK_SIZE;
    win_move(button, rect.x, rect.y, rect.width, rect.height);
    // The new width can reach beyond the record's rectangle, which is all that ParseControls took
    // into account.
    Extend(rect);
}

void CCustomDialog::CreateCheckBox(yvcu *record, int index, const yvui::Rect &rect)
{
    std::string text = bexolm::text_of(record->u.checkbox.text);
    // The plain check box style does not change its own mark on a click; OnButton does that. The
    // id must come from SetId, because rules and computed groups look for the button under 6000
    // plus its number.
    win_window *box = MakeControl("button", text.c_str(), kBase | WIN_BS_CHECKBOX, rect, SetId(record->number, UI_CHECKBOX));
    windows_[UI_CHECKBOX][size_t(index)] = box;
    if (box)
        win_send(box, WIN_BM_SETCHECK, record->u.checkbox.checked ? 1 : 0, 0);
    SetNewWidth(index, UI_CHECKBOX, rect, text);
    ReadRules(kCheckBoxes, index, record->u.checkbox.rules);
}

void CCustomDialog::CreateRadioButton(yvcu *record, int index, const yvui::Rect &rect)
{
    std::string text = bexolm::text_of(record->u.radio.text);
    // ParseControls raises this counter before it calls CreateRadioGroup, so entry groups - 1 is
    // the group begun last, whose first member's number is compared here.
    int groups = next_[UI_RADIOGROUP];
    bool starts = groups > 0 && record->number == radio_groups_[size_t(groups - 1)].second;
    uint32_t style = kBase | WIN_BS_RADIOBUTTON | (starts ? kGroupStyle : 0u);
    win_window *button = MakeControl("button", text.c_str(), style, rect, SetId(record->number, UI_RADIOBUTTON));
    windows_[UI_RADIOBUTTON][size_t(index)] = button;
    // The platform's radio buttons are not automatic: a click keeps one of each run of buttons
    // (from a group's first member to the next) selected here.
    if (starts || run_count_ == 0)
        ++run_count_;
    // If the first members of two plain groups are buttons 4 and 7, buttons 4, 5 and 6 get run 0
    // and buttons 7 and 8 get run 1. OnButton clears marks within one run only. A button that
    // comes before any group opens run 0 itself.
    radio_run_[size_t(index)] = run_count_ - 1;
    if (button)
        win_send(button, WIN_BM_SETCHECK, record->u.radio.selected ? 1 : 0, 0);
    SetNewWidth(index, UI_RADIOBUTTON, rect, text);
    ReadRules(kRadioButtons, index, record->u.radio.rules);
}

void CCustomDialog::CreateRadioGroup(yvcu *record, int index, const yvui::Rect &)
{
    const yvcule *members = record->u.radiogroup.members;
    // Stored before the members are parsed below, because CreateRadioButton compares each button's
    // number with the second value to see where a run starts. The first value is what FindIndex
    // looks for, as a group has no window of its own. An empty group stores 0.
    radio_groups_[size_t(index)] = {record->number, members ? members->number : 0};
    for (const yvcule *member = members; member; member = member->next) {
        Children c;
        c.checked = work_[0];
        c.unchecked = work_[1];
        c.disabled = work_[2];
        c.hidden = work_[3];
        c.cascade = work_cascade_;
        // A member without a record of its own is entered as a radio button, so its id still falls
        // in the 6000 range.
        c.kind = member->control ? int32_t(member->control->kind) : int32_t(UI_RADIOBUTTON);
        c.id = SetId(member->number, c.kind);
        children_[kRadioGroups][size_t(index)].push_back(c);
    }
    ParseControls(members);
}

void CCustomDialog::CreateComboBox(yvcu *record, int index, const yvui::Rect &area)
{
    yvui::Rect rect = area;
    int width = 0, height = 0;
    TextExtent("X", &width, &height);
    // The height covers the list that drops down, not just the closed box, and replaces the
    // record's height: with text 13 pixels high it is 78. Only the record's own rectangle counts
    // towards the size of the frame.
    rect.height = 6 * height;
    uint32_t style = kBase | WIN_STYLE_BORDER | (record->u.pulldown.editable ? WIN_CBS_DROPDOWN : WIN_CBS_DROPDOWNLIST);
    win_window *box = MakeControl("combobox", "", style, rect, record->number);
    windows_[UI_PULLDOWN][size_t(index)] = box;
    if (box) {
        for (uint16_t i = 0; record->u.pulldown.items && i < record->u.pulldown.count; ++i)
            win_send(box, WIN_CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(bexolm::text_of(record->u.pulldown.items[i]).c_str()));
        // The record's text is selected in the list if an item matches it in full. Setting the
        // text afterwards also covers a value that is not among the items.
        intptr_t found = win_send(box, WIN_CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(record->u.pulldown.text));
        if (found != WIN_CB_ERR)
            win_send(box, WIN_CB_SETCURSEL, uintptr_t(found), 0);
        win_set_text(box, record->u.pulldown.text);
    }
    if (record->u.pulldown.browse)
        CreateBitmapButton(record->u.pulldown.file, UI_PULLDOWN, index, rect);
}

void CCustomDialog::CreateListBox(yvcu *record, int index, const yvui::Rect &rect)
{
    const bool multiple = record->u.listbox.multiple != 0;
    uint32_t style = kBase | WIN_STYLE_BORDER | (multiple ? uint32_t(WIN_LBS_EXTENDEDSEL) : 0u);
    win_window *list = MakeControl("listbox", "", style, rect, record->number);
    windows_[UI_LISTBOX][size_t(index)] = list;
    if (!list)
        return;
    std::vector<std::string> items;
    for (uint16_t i = 0; record->u.listbox.items && i < record->u.listbox.count; ++i) {
        items.push_back(bexolm::text_of(record->u.listbox.items[i]));
        win_send(list, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(items.back().c_str()));
    }
    // Gives the position of the first item that starts with the wanted text, or -1 for none or for
    // null. The position is used directly in the list box, so items must be in the order in which
    // the strings were added.
    auto find = [&](const char *wanted) -> int {
        for (size_t i = 0; wanted && i < items.size(); ++i)
            if (prefix_of(items[i], wanted))
                return int(i);
        return -1;
    };
    if (!record->u.listbox.selection || record->u.listbox.selected == 0)
        return;
    // A list with single selection takes just the first wanted text, even if the record names
    // more. One that matches no item leaves the list without a selection.
    if (!multiple) {
        int found = find(record->u.listbox.selection[0]);
        if (found >= 0)
            win_send(list, WIN_LB_SETCURSEL, uintptr_t(found), 0);
        return;
    }
    for (uint16_t i = 0; i < record->u.listbox.selected; ++i) {
        int found = find(record->u.listbox.selection[i]);
        if (found >= 0)
            win_send(list, WIN_LB_SETSEL, 1, found);
    }
}

// The text stays empty until a scan in UpdateGroups changes the value and writes it.
void CCustomDialog::CreateTotalsList(yvcu *record, int index, const yvui::Rect &rect)
{
    windows_[UI_TOTALGROUP][size_t(index)] = MakeControl("static", "", kBase | 0x2u, rect, record->number);
    Group &group = totals_[size_t(index)];
    group.number = record->number;
    group.label = bexolm::text_of(record->u.group.label);
    // The third field has two meanings: an amount when literal is set, otherwise the number of
    // another group whose value is looked up with GetValue. The 6000 turns the button's number
    // into the id that SetId gave it.
    for (const yvcute *entry = record->u.group.entries; entry; entry = entry->next)
        group.entries.push_back({6000 + entry->button, entry->literal, entry->literal ? entry->value : entry->group});
}

void CCustomDialog::CreateAlternateList(yvcu *record, int index, const yvui::Rect &rect)
{
    windows_[UI_ALTGROUP][size_t(index)] = MakeControl("static", "", kBase | 0x2u, rect, record->number);
    Group &group = alternates_[size_t(index)];
    group.number = record->number;
    group.label = bexolm::text_of(record->u.group.label);
    for (const yvcute *entry = record->u.group.entries; entry; entry = entry->next)
        group.entries.push_back({6000 + entry->button, entry->literal, entry->literal ? entry->value : entry->group});
}

// Places a button beside the entry or pulldown that owns it. An owner at x 100 with width 150 gets
// its button at 260. The record in browse_ ties the button to its owner, both for filling the
// field and for hiding or disabling the two together.
void CCustomDialog::CreateBitmapButton(int32_t fileFlag, unsigned ownerKind, int32_t ownerIndex,
                                       const yvui::Rect &ownerRect)
{
    // This index, not the owner's number, makes the id, so OnBitmapButton gets back to the entry
    // in browse_ by subtracting 5000.
    int index = next_[YVCU_BROWSE]++;
    if (index >= count_[YVCU_BROWSE])
        return;
    int32_t width = 0, height = 0;
    bool pictures = GetBitmapWidthHeight("FOPEN", &width, &height) == 1;
    yvui::Rect rect{ownerRect.x + ownerRect.width + m_nOffset, ownerRect.y, width, height};
    win_window *made = nullptr;
    if (pictures) {
        auto *button = new CBitmapButton;
        // Stored before Create is tried, so the destructor deletes the object even if its window
        // could not be made.
        browse_buttons_.push_back(button);
        if (button->Create("FOPEN", kBase, rect, window(), SetId(index, YVCU_BROWSE))) {
            button->LoadBitmaps("FOPENU", "FOPEND", "FOPENF", "FOPENX");
            made = button->window();
        }
    } else {
        // Without its pictures the button says what it does in a text.
        rect.width = m_nButtonHeight + 2;
        rect.height = m_nButtonHeight;
        made = MakeControl("button", "...", kBase, rect, SetId(index, YVCU_BROWSE));
    }
    windows_[YVCU_BROWSE][size_t(index)] = made;
    browse_[size_t(index)] = {fileFlag, int32_t(ownerKind), ownerIndex};
    Extend(rect);
}

// ---- The frame and its buttons -------------------------------------------------------------

int CCustomDialog::NumControlButtons() const
{
    // OK is there in any case, which is the leading 1. With help, back and cancel the count is 4;
    // with cancel alone it is 2.
    return 1 + (help_.empty() ? 0 : 1) + (back_ ? 1 : 0) + (no_cancel_ ? 0 : 1);
}

// Must run after the other controls are made, because the row goes below the lowest of them. It
// also completes content_right_ and content_bottom_, which OnInitDialog then uses as the window's
// size.
void CCustomDialog::SetControlButtons()
{
    const int step = m_nButtonWidth + m_nButtonSpace;
    int n = NumControlButtons();
    // A step is 75 + 21 = 96 pixels, and 21 more are left at the edge. Four buttons need at least
    // 4 * 96 + 21 = 405 pixels, so a dialog with narrow content is widened to fit its row.
    content_right_ = std::max({content_right_, content_right_ + 42, n * step + 21});
    // Read before the bottom edge is moved: the row starts 10 pixels below the content and is 21
    // high, so of the 73 pixels added, 42 remain beneath it.
    int top = content_bottom_ + m_nOffset;
    content_bottom_ += 73;
    int width = content_right_;
    auto button = [&](int left, int text, int id, bool def) {
        yvui::Rect rect{left, top, m_nButtonWidth, m_nButtonHeight};
        MakeControl("button", yvui::LoadResourceString(text).c_str(), kBase | (def ? uint32_t(WIN_BS_DEFPUSHBUTTON) : 0u), rect, id);
    };
    if (!help_.empty())
        button(21, kStringHelp, bexolm::kHelpButton, false);
    // OK, Back and Cancel are placed from the right edge, r being OK's place counted from there.
    // With a width of 405 and all four buttons, help is at 21, back at 117, OK at 213 and cancel
    // at 309. Without cancel, OK and back each move one step to the right.
    int r = no_cancel_ ? 1 : 2;
    if (back_)
        button(width - (r + 1) * step, kStringBack, bexolm::kBackEnd, false);
    button(width - r * step, kStringOK, WIN_IDOK, true);
    win_dialog_set_default(window(), WIN_IDOK);
    if (!no_cancel_)
        button(width - step, kStringCancel, WIN_IDCANCEL, false);
}

// The order matters. Counting sizes the tables, parsing fills them, and the rules can be linked
// and applied only once the windows exist. The button row needs the final extent of the controls,
// the window needs that of the row, and centring needs the window's size.
bool CCustomDialog::OnInitDialog()
{
    if (no_picture_)
        ShowItem(kPicture, false);
    // The width of the picture area plus a margin: a picture 100 pixels wide moves the controls
    // 121 to the right.
    left_offset_ = ItemRect(kPicture).width + 21;
    CountControls(list_);
    CreateControls();
    ParseControls(list_);
    PostScanChildren();
    ProcessAllRadioGroups();
    SetControlButtons();
    if (!caption_.empty())
        SetWindowText(caption_);
    MoveWindow({0, 0, content_right_, content_bottom_});
    UpdateGroups();
    CenterWindow(nullptr);
    win_invalidate(window());
    return true;
}

// ---- Behaviour rules -----------------------------------------------------------------------

void CCustomDialog::GetBehavior(const yvculr *rule)
{
    work_[0] = rule->checked;
    work_[1] = rule->unchecked;
    work_[2] = rule->disabled;
    work_[3] = rule->hidden;
    work_cascade_ = rule->cascade;
}

int CCustomDialog::FindIndex(int kind, int id) const
{
    // A group has no window to ask for an id, so its number is looked up in the table
    // CreateRadioGroup filled. Other kinds are found by the id of their window, which must already
    // carry the offset from SetId.
    if (kind == UI_RADIOGROUP) {
        for (size_t i = 0; i < radio_groups_.size(); ++i)
            if (radio_groups_[i].first == id)
                return int(i);
        return 0;
    }
    if (kind < 0 || kind > UI_ALTGROUP)
        return 0;
    for (size_t i = 0; i < windows_[kind].size(); ++i)
        if (windows_[kind][i] && win_dialog_item_id(windows_[kind][i]) == id)
            return int(i);
    return 0;
}

// Runs once after the whole tree is parsed. It turns the ids in children_ into table indexes, then
// applies the rules for the starting state, so that the dependants of an unticked box are already
// disabled or hidden, if the rule says so, when the dialog opens.
void CCustomDialog::PostScanChildren()
{
    for (auto &table : children_)
        for (auto &list : table)
            for (Children &c : list)
                c.index = FindIndex(c.kind, c.kind == UI_RADIOGROUP ? c.id : c.id);
    for (int i = 0; i < count_[UI_CHECKBOX]; ++i) {
        TestBehavior tb;
        // The final 1 leaves the parent's own visibility out of account, so codes for a hidden
        // parent are not applied at this stage, nor further down the cascade.
        GetTestBehavior(kCheckBoxes, i, &tb, 1);
        SetControlBehavior(kCheckBoxes, i, &tb, 1);
    }
    for (int i = 0; i < count_[UI_RADIOBUTTON]; ++i)
        SetRadioBehavior(i);
}

void CCustomDialog::ProcessAllRadioGroups()
{
    for (int g = 0; g < count_[UI_RADIOGROUP]; ++g) {
        ProcessRadioGroup(g);
        SetZOrder(g);
    }
}

// Applies the rules of every radio button in the group, not just of the selected one, because
// selecting a button clears the others and their dependants need the unchecked codes. If two
// members name the same dependant, the later member has the last word.
void CCustomDialog::ProcessRadioGroup(int group)
{
    TestBehavior tb;
    for (const Children &m : children_[kRadioGroups][size_t(group)]) {
        if (m.kind != UI_RADIOBUTTON)
            continue;
        GetTestBehavior(kRadioButtons, m.index, &tb, 1);
        SetControlBehavior(kRadioButtons, m.index, &tb, 1);
    }
}

// Finds the groups that list this button and processes each as a whole. The break leaves one
// group's member list; the search goes on in the next group. A button that no group lists has no
// rules applied here.
void CCustomDialog::SetRadioBehavior(int radioIndex)
{
    for (int g = 0; g < count_[UI_RADIOGROUP]; ++g)
        for (const Children &m : children_[kRadioGroups][size_t(g)])
            if (m.kind == UI_RADIOBUTTON && m.index == radioIndex) {
                ProcessRadioGroup(g);
                break;
            }
}

void CCustomDialog::SetZOrder(int group)
{
    for (const Children &m : children_[kRadioGroups][size_t(group)])
        if (m.kind == UI_RADIOBUTTON && size_t(m.index) < windows_[UI_RADIOBUTTON].size())
            if (win_window *button = windows_[UI_RADIOBUTTON][size_t(m.index)])
                win_set_z_order(button, 1);
}

// Reads a button's present state into flags that are not exclusive: a ticked, greyed box gives
// checked 1, unchecked 0, disabled 1. For a radio group or a missing button, tb is left as the
// caller passed it.
void CCustomDialog::GetTestBehavior(BehaviorType type, int index, TestBehavior *tb, int ignoreHidden)
{
    if (type == kRadioGroups)
        return;
    const auto &buttons = windows_[type == kCheckBoxes ? UI_CHECKBOX : UI_RADIOBUTTON];
    win_window *button = size_t(index) < buttons.size() ? buttons[size_t(index)] : nullptr;
    if (!button)
        return;
    tb->checked = int32_t(win_send(button, WIN_BM_GETCHECK, 0, 0));
    tb->unchecked = tb->checked == 0 ? 1 : 0;
    tb->disabled = win_is_enabled(button) ? 0 : 1;
    tb->hidden = ignoreHidden ? 0 : (win_is_visible(button) ? 0 : 1);
}

// Applies the parent's state in tb to each dependant and, where the rule cascades, goes on to the
// dependants of that one. If ticking A disables box B, B is disabled first, then read, and its
// disabled code goes to its own dependants.
void CCustomDialog::SetControlBehavior(BehaviorType type, int index, TestBehavior *tb, int ignoreHidden, int depth)
{
    if (depth > kMaxDepth || size_t(index) >= children_[type].size())
        return;
    // The cascade below overwrites *tb with a dependant's state. Each turn of the loop starts
    // again from this copy, so the next dependant is judged by its parent and not by its
    // neighbour.
    const TestBehavior saved = *tb;
    for (const Children &c : children_[type][size_t(index)]) {
        *tb = saved;
        if (c.kind != UI_RADIOGROUP)
            SetBehavior(&c, tb);
        if (!c.cascade)
            continue;
        if (c.kind == UI_CHECKBOX || c.kind == UI_RADIOBUTTON) {
            BehaviorType own = c.kind == UI_CHECKBOX ? kCheckBoxes : kRadioButtons;
            GetTestBehavior(own, c.index, tb, ignoreHidden);
            SetControlBehavior(own, c.index, tb, ignoreHidden, depth + 1);
        } else if (c.kind == UI_RADIOGROUP) {
            // A group has no state of its own to read, so its members are given the state that led
            // to it: the parent's codes act on the members through the group.
            SetControlBehavior(kRadioGroups, c.index, tb, ignoreHidden, depth + 1);
        }
    }
}

// Several flags can hold at once, and the codes are applied in this order, so the later one
// prevails. For a ticked but disabled parent, a checked code that enables the dependant is
// followed by a disabled code that can grey it again.
void CCustomDialog::SetBehavior(const Children *c, const TestBehavior *tb)
{
    if (tb->checked)
        SetBehaviorFeature(c->checked, c->index, unsigned(c->kind));
    if (tb->unchecked)
        SetBehaviorFeature(c->unchecked, c->index, unsigned(c->kind));
    if (tb->disabled)
        SetBehaviorFeature(c->disabled, c->index, unsigned(c->kind));
    if (tb->hidden)
        SetBehaviorFeature(c->hidden, c->index, unsigned(c->kind));
}

void CCustomDialog::SetBehaviorFeature(int16_t code, int index, unsigned kind)
{
    if (kind > UI_ALTGROUP || kind == UI_BITMAP || kind == UI_RADIOGROUP || size_t(index) >= windows_[kind].size())
        return;
    win_window *control = windows_[kind][size_t(index)];
    if (!control)
        return;
    switch (code) {
    case YVCU_ENABLED:
        // Enabling undoes both other codes, since it also shows the control. Disabling leaves a
        // control visible, and hiding leaves its enabled state alone.
        win_enable(control, 1);
        win_show(control, 1);
        break;
    case YVCU_DISABLED: win_enable(control, 0); break;
    case YVCU_HIDDEN: win_show(control, 0); break;
    default: return;
    }
    win_invalidate(control);
    // The browse button follows its field. The call comes back here with kind YVCU_BROWSE, which
    // fails this test, so it goes no deeper.
    if (kind == UI_ENTRY || kind == UI_PULLDOWN)
        SetBitmapButton(code, index, kind);
}

void CCustomDialog::SetBitmapButton(int16_t code, int index, unsigned kind)
{
    for (size_t i = 0; i < browse_.size(); ++i)
        if (browse_[i].kind == int32_t(kind) && browse_[i].index == index)
            SetBehaviorFeature(code, int(i), YVCU_BROWSE);
}

// ---- Computed groups -----------------------------------------------------------------------

int32_t CCustomDialog::GetValue(unsigned groupNumber) const
{
    for (const Group &group : totals_)
        if (unsigned(group.number) == groupNumber)
            return group.value;
    for (const Group &group : alternates_)
        if (unsigned(group.number) == groupNumber)
            return group.value;
    return 0;
}

namespace {

// A button that does not exist counts as not checked, so an entry naming one adds nothing to its
// group.
bool entry_checked(const yvui::Dialog &dialog, int id)
{
    win_window *button = dialog.GetDlgItem(id);
    return button && win_send(button, WIN_BM_GETCHECK, 0, 0) != 0;
}

// A total's or alternate's new value in its text: the value, then the group's label.
template <class Group>
void show_group_value(win_window *shown, const Group &group)
{
    if (!shown)
        return;
    // The length limit of snprintf cuts a long label to fit. A value of 12 with the label "MB"
    // shows as "12 MB".
    char text[1100];
    std::snprintf(text, sizeof text, "%d %s", group.value, group.label.c_str());
    win_set_text(shown, text);
    win_invalidate(shown);
}

} // namespace

// Recomputes each total from the checked buttons and returns 1 if any value changed. A total that
// refers to one earlier in the table sees its new value in the same pass; a reference to a later
// one sees the old value, which is why UpdateGroups repeats the scan.
int CCustomDialog::ScanTotal()
{
    int changed = 0;
    for (size_t i = 0; i < totals_.size(); ++i) {
        Group &group = totals_[i];
        int32_t old = group.value;
        // Added up in 64 bits and then limited to the range of the field: two checked entries of
        // 2,000,000,000 give 2,147,483,647 and not a negative number.
        int64_t sum = 0;
        for (const GroupEntry &entry : group.entries)
            if (entry_checked(*this, entry.id))
                sum += entry.literal ? entry.value : GetValue(unsigned(entry.value));
        group.value = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        if (group.value != old) {
            show_group_value(windows_[UI_TOTALGROUP][i], group);
            changed = 1;
        }
    }
    return changed;
}

int CCustomDialog::ScanAlternate()
{
    int changed = 0;
    for (size_t i = 0; i < alternates_.size(); ++i) {
        Group &group = alternates_[i];
        int32_t old = group.value;
        // Cleared first, so that a group with no checked button ends at 0, and compared with the
        // old value only at the end.
        group.value = 0;
        for (const GroupEntry &entry : group.entries)
            if (entry_checked(*this, entry.id)) {
                // The first checked entry in the record's order decides and the rest are not
                // looked at. With entries of 10 and 20 both checked, the value is 10.
                group.value = entry.literal ? entry.value : GetValue(unsigned(entry.value));
                break;
            }
        if (group.value != old) {
            show_group_value(windows_[UI_ALTGROUP][i], group);
            changed = 1;
        }
    }
    return changed;
}

// Repeats until nothing changes, with the totals settled before the alternates are scanned. For an
// alternate that refers to a total, pass 1 changes the total, pass 2 changes the alternate, and
// pass 3 finds no change and returns.
void CCustomDialog::UpdateGroups()
{
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        if (ScanTotal())
            continue;
        if (!ScanAlternate())
            return;
    }
}

// ---- Commands ------------------------------------------------------------------------------

bool CCustomDialog::OnCommand(int id, int notification)
{
    if (notification != WIN_BN_CLICKED)
        return false;
    if (id == bexolm::kBackEnd) {
        // Ends the dialog without going through OnOK, so the records keep the values they had when
        // it was opened.
        EndDialog(bexolm::kBackEnd);
        return true;
    }
    if (bexolm::HelpClicked(window(), id, notification, caption_, help_))
        return true;
    if (id >= 5000 && id <= 5100) {
        OnBitmapButton(unsigned(id));
        return true;
    }
    if (id >= 6000 && id <= 6200) {
        OnButton(unsigned(id));
        return true;
    }
    return false;
}

void CCustomDialog::OnButton(unsigned id)
{
    win_window *button = GetDlgItem(int(id));
    if (!button)
        return;
    // The low four bits of a button's style hold its type. The push buttons of the row and the
    // browse buttons fall through both branches.
    uint32_t kind = win_get_style(button) & 0xF;
    if (kind == WIN_BS_CHECKBOX) {
        win_send(button, WIN_BM_SETCHECK, win_send(button, WIN_BM_GETCHECK, 0, 0) ? 0 : 1, 0);
        // The new mark must be set before this, as the groups read the marks from the windows. The
        // rules follow with ignoreHidden 0, so here a hidden check box also applies its hidden
        // codes.
        UpdateGroups();
        int i = FindIndex(UI_CHECKBOX, int(id));
        TestBehavior tb;
        GetTestBehavior(kCheckBoxes, i, &tb, 0);
        SetControlBehavior(kCheckBoxes, i, &tb, 0);
    } else if (kind == WIN_BS_RADIOBUTTON) {
        int i = FindIndex(UI_RADIOBUTTON, int(id));
        // Sets the clicked button and clears the others of its run in one pass. In a run of
        // buttons 4, 5 and 6, a click on 5 leaves only 5 selected, while buttons of other runs are
        // not touched.
        for (size_t r = 0; r < windows_[UI_RADIOBUTTON].size(); ++r)
            if (windows_[UI_RADIOBUTTON][r] && radio_run_[r] == radio_run_[size_t(i)])
                win_send(windows_[UI_RADIOBUTTON][r], WIN_BM_SETCHECK, int(r) == i ? 1 : 0, 0);
        UpdateGroups();
        SetRadioBehavior(i);
    }
}

void CCustomDialog::OnBitmapButton(unsigned id)
{
    size_t index = id - 5000;
    if (index >= browse_.size())
        return;
    const Browse &browse = browse_[index];
    auto warn = [&] {
        win_message_box(window(), yvui::LoadResourceString(kStringDirectory).c_str(), "Quendal Installer",
                        WIN_MB_OK | WIN_MB_ICONWARNING);
    };
    // A file or folder dialog can change the working directory of the whole process, so it is
    // noted here and restored at the end. If it cannot be read, for instance because the path is
    // longer than the buffer, the warning is shown and no dialog is opened.
    char saved[260];
    if (!getcwd(saved, sizeof saved)) {
        warn();
        return;
    }
    // The owner can be null if its window was not made. The dialog is then opened with an empty
    // path and its result is dropped.
    const auto &owners = windows_[browse.kind == UI_PULLDOWN ? UI_PULLDOWN : UI_ENTRY];
    win_window *owner = size_t(browse.index) < owners.size() ? owners[size_t(browse.index)] : nullptr;
    std::string current = owner ? win_get_text(owner) : "";
    std::string chosen;
    bool ok = false;
    // The flag from the record chooses between a file dialog and a folder dialog. Both start from
    // what the field holds now.
    if (browse.file) {
        win_file_request request{};
        request.filter = "All Files (*.*)\0*.*\0";
        request.filter_index = 1;
        std::snprintf(request.file, sizeof request.file, "%s", current.c_str());
        ok = win_get_file_name(&request) == 1;
        chosen = request.file;
    } else {
        CDirectory browser(1, nullptr, nullptr, 2, nullptr, window(), nullptr, nullptr, nullptr, current.c_str(), 0, 0);
        ok = browser.DoModal() == WIN_IDOK;
        chosen = DirectoryOf(browser);
    }
    if (ok && owner) {
        // Limits the path to 259 characters before it goes into the field. If the dialog was
        // cancelled, the field keeps its text.
        if (chosen.size() > 259)
            chosen.resize(259);
        win_set_text(owner, chosen.c_str());
        win_invalidate(owner);
    }
    if (chdir(saved) != 0)
        warn();
}

// ---- Values back into the records -----------------------------------------------------------

void CCustomDialog::OnOK()
{
    // The retrieving walk numbers the records again from zero. Without the reset, next_ would
    // still stand at the counts reached during creation and the index test would turn away every
    // record.
    std::fill(std::begin(next_), std::end(next_), 0);
    RetrieveControls(list_);
    EndDialog(WIN_IDOK);
}

void CCustomDialog::RetrieveControls(const yvcule *list)
{
    for (const yvcule *element = list; element; element = element->next)
        if (element->control)
            RetrieveControls(element->control);
}

void CCustomDialog::RetrieveEdit(yvcu *record, int index)
{
    win_window *edit = windows_[UI_ENTRY][size_t(index)];
    if (!edit)
        return;
    std::string text = win_get_text(edit);
    // Undoes ExpandString: "a\r\nb" comes back as "a\nb". This is done before put_text, so the
    // carriage returns take up none of its 1024 bytes.
    if (record->u.entry.multiline) {
        // Lines come back joined by one line feed each.
        std::string joined;
        for (char c : text)
            if (c != '\r')
                joined += c;
        text = joined;
    }
    put_text(record->u.entry.text, text);
}

void CCustomDialog::RetrieveListBox(yvcu *record, int index)
{
    win_window *list = windows_[UI_LISTBOX][size_t(index)];
    if (!list)
        return;
    std::vector<int> chosen;
    int count = int(win_send(list, WIN_LB_GETCOUNT, 0, 0));
    if (record->u.listbox.multiple) {
        for (int i = 0; i < count; ++i)
            if (win_send(list, WIN_LB_GETSEL, uintptr_t(i), 0) > 0)
                chosen.push_back(i);
        record->u.listbox.selected = uint16_t(chosen.size());
    } else {
        int current = int(win_send(list, WIN_LB_GETCURSEL, 0, 0));
        if (current >= 0)
            chosen.push_back(current);
        record->u.listbox.selected = 1;
    }
    if (chosen.empty())
        return;
    // The array and its strings are newly allocated, and the allocated field tells the record's
    // owner so. They do not belong to the dialog and must remain valid after it is destroyed.
    auto **selection = static_cast<char **>(std::calloc(chosen.size(), sizeof(char *)));
    if (!selection)
        return;
    for (size_t i = 0; i < chosen.size(); ++i) {
        intptr_t length = win_send(list, WIN_LB_GETTEXTLEN, uintptr_t(chosen[i]), 0);
        // One byte more than the reported length, because the list box writes a terminator too. If
        // the length cannot be read, the text stays empty.
        std::string text(size_t(std::max<intptr_t>(length, 0)) + 1, '\0');
        if (length >= 0)
            win_send(list, WIN_LB_GETTEXT, uintptr_t(chosen[i]), reinterpret_cast<intptr_t>(text.data()));
        selection[i] = bexolm::copy_text(text.c_str());
    }
    record->u.listbox.selection = selection;
    record->u.listbox.allocated = 1;
}

// A box whose window was not made is stored as unchecked. Dependants are visited even when they
// are disabled or hidden: their values are wanted, and skipping them would shift the index of
// later records.
void CCustomDialog::RetrieveCheckBox(yvcu *record, int index)
{
    win_window *box = windows_[UI_CHECKBOX][size_t(index)];
    record->u.checkbox.checked = box && win_send(box, WIN_BM_GETCHECK, 0, 0) ? 1 : 0;
    for (const yvculr *rule = record->u.checkbox.rules; rule; rule = rule->next)
        RetrieveControls(rule->dependants);
}

void CCustomDialog::RetrieveRadioButton(yvcu *record, int index)
{
    win_window *button = windows_[UI_RADIOBUTTON][size_t(index)];
    record->u.radio.selected = button && win_send(button, WIN_BM_GETCHECK, 0, 0) ? 1 : 0;
    for (const yvculr *rule = record->u.radio.rules; rule; rule = rule->next)
        RetrieveControls(rule->dependants);
}

void CCustomDialog::RetrieveComboBox(yvcu *record, int index)
{
    if (win_window *box = windows_[UI_PULLDOWN][size_t(index)])
        put_text(record->u.pulldown.text, win_get_text(box));
}

void CCustomDialog::RetrieveTotalGroup(yvcu *record, int index)
{
    record->u.group.value = totals_[size_t(index)].value;
}

void CCustomDialog::RetrieveAlternateGroup(yvcu *record, int index)
{
    record->u.group.value = alternates_[size_t(index)].value;
}

void CCustomDialog::RetrieveControls(yvcu *record)
{
    if (!valid_kind(record->kind))
        return;
    // Labels and pictures have nothing to read back but still take an index here, just as in
    // ParseControls. The two walks must be changed together, or a value would be stored in the
    // wrong record.
    int index = next_[record->kind]++;
    if (index >= count_[record->kind])
        return;
    switch (record->kind) {
    case UI_ENTRY: RetrieveEdit(record, index); break;
    case UI_CHECKBOX: RetrieveCheckBox(record, index); break;
    case UI_RADIOBUTTON: RetrieveRadioButton(record, index); break;
    case UI_RADIOGROUP: RetrieveControls(record->u.radiogroup.members); break;
    case UI_PULLDOWN: RetrieveComboBox(record, index); break;
    case UI_LISTBOX: RetrieveListBox(record, index); break;
    case UI_TOTALGROUP: RetrieveTotalGroup(record, index); break;
    case UI_ALTGROUP: RetrieveAlternateGroup(record, index); break;
    default: break;
    }
}

// ---- Pictures ------------------------------------------------------------------------------

bool CCustomDialog::OnMessage(uint32_t message, uintptr_t, intptr_t)
{
    if (message != WIN_PAINT)
        return false;
    OnPaint();
    return true;
}

void CCustomDialog::OnPaint()
{
    win_paint paint{};
    win_dc *dc = win_begin_paint(window(), &paint);
    if (!dc)
        return;
    int x, y, width, height;
    win_get_rect(window(), &x, &y, &width, &height);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
    // Without a pen the platform leaves out the last row and column of a rectangle, so one pixel
    // is added each way to fill the whole window.
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    // Pictures are not stretched: each shows from its bitmap's top-left corner.
    for (size_t i = 0; i < pictures_.size(); ++i)
        if (pictures_[i])
            PutBitmap(dc, pictures_[i], palettes_[i], picture_rects_[i]);
    win_end_paint(window(), &paint);
    // The fill above covers the entire window, so the controls are told to draw themselves again
    // on top of it.
    for (win_window *child = win_first_child(window()); child; child = win_next_sibling(child))
        win_invalidate(child);
}

// ---- The flat entry ------------------------------------------------------------------------

extern "C" int32_t yvdlgct(void *, yvcule *controls, const char *caption, const char *help, int32_t back,
                           int32_t noCancel, int32_t noPicture)
{
    CCustomDialog dialog(yvui::MainWindow());
    dialog.Setup(controls, caption, help, back, noCancel, noPicture);
    int code = dialog.DoModal();
    switch (code) {
    case WIN_IDOK: return 0;
    case WIN_IDCANCEL: return 1;
    case bexolm::kBackEnd: return 2;
    default: return code;
    }
}
