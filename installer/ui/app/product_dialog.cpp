// The product dialog: the available and the installed products as indented lists whose groups
// open and close, the summary of the selected products with their total size, and the buttons
// that install, remove, open another product list, set the options, view the log, make the
// program items again and leave. The dialog installs nothing itself: it builds the selection
// text and posts the product command to the main window.
//
// Entry points: CProductDialog (LineText, SummaryLine, ToggleLine, OnInstall, OnRemove,
// UpdateStatusLine, SaveOptions); COptionsDialog, CMessageTextDialog, CExitDialog. Read beside
// it: product_geometry.cpp (placement, resizing, header texts).

#include "mervolt_internal.h"

#include "drives.h"

#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kProductCommand = WIN_USER + 1;
constexpr const char kOptionsSection[] = "Options";
constexpr const char *kOptionKeys[5] = {"OPTINSTALL", "OPTDEINSTALL", "OPTADDMESG", "OPTLOGACTIONS", "OPTREMSTAGE"};
constexpr int kOptionDefaults[5] = {0, 1, 0, 0, 1};
constexpr int kOptionBoxes[5] = {1016, 1018, 1019, 1020, 1021};
enum { OPTINSTALL, OPTDEINSTALL, OPTADDMESG, OPTLOGACTIONS, OPTREMSTAGE };
constexpr size_t kMostSelected = 100, kSelectionBytes = 2047;

std::string list_text(win_window *list, int line)
{
    intptr_t length = win_send(list, WIN_LB_GETTEXTLEN, uintptr_t(line), 0);
    if (length < 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    win_send(list, WIN_LB_GETTEXT, uintptr_t(line), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

int list_count(win_window *list)
{
    return int(win_send(list, WIN_LB_GETCOUNT, 0, 0));
}

std::vector<int> selected_lines(win_window *list)
{
    int count = int(win_send(list, WIN_LB_GETSELCOUNT, 0, 0));
    std::vector<int> lines(size_t(std::max(count, 0)));
    if (count > 0)
        win_send(list, WIN_LB_GETSELITEMS, uintptr_t(count), reinterpret_cast<intptr_t>(lines.data()));
    std::sort(lines.begin(), lines.end());
    return lines;
}

void unmark(SelectionRecord *chain)
{
    for (SelectionRecord *record = chain; record; record = record->next_sibling) {
        if (ProductLineState *state = LineState(record))
            state->marked = 0;
        unmark(record->first_child);
    }
}

// The text as the summary finds it: a leading "+" or "-" and the indentation taken off.
std::string stripped(std::string text)
{
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text[0] = ' ';
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string local_path(const std::string &path)
{
    std::string local = path;
    for (char &c : local)
        if (c == '\\')
            c = '/';
    return local;
}

} // namespace

std::string FillPlaceholders(const std::string &format, const char *placeholder, const std::string &value)
{
    std::string out;
    size_t length = std::strlen(placeholder);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, length, placeholder) == 0) {
            out += value;
            i += length - 1;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string FormatString(int id, const std::string &argument)
{
    std::string format = yvui::LoadResourceString(id);
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '1') {
            out += argument;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

CProductDialog::CProductDialog(yvsqrecord *sequencer, SelectionRecord *available, SelectionRecord *installed,
                               int first, win_window *parent)
    : Dialog(129, parent), available_(available), installed_(installed), sequencer_(sequencer)
{
    face_colour_ = WIN_COLOUR_FACE;
    win_brush face{1, face_colour_, {}};
    face_brush_ = win_brush_create(&face);
    // The home as this machine names it: the installer's drive letters are its stand-ins.
    if (const char *home = yvsqugoh(sequencer)) {
        char local[1024];
        home_directory_ = sys_drive_resolve(home, local, sizeof local) >= 0 ? local : home;
    }
    if (const char *products = yvsqugpl(sequencer)) {
        char local[1024];
        products_directory_ = sys_drive_resolve(products, local, sizeof local) >= 0 ? local : products;
    }
    if (first)
        BuildLineStates(available_);
    BuildLineStates(installed_);
    for (int i = 0; i < 5; ++i)
        options_[i] = profile::GetInt(kOptionsSection, kOptionKeys[i], kOptionDefaults[i]);
    yvsqsls(sequencer_, options_[OPTLOGACTIONS], options_[OPTADDMESG]);
}

CProductDialog::~CProductDialog()
{
    DestroyWindow();
    if (face_brush_)
        win_brush_delete(face_brush_);
    if (bold_font_)
        win_font_destroy(bold_font_);
}

void CProductDialog::SaveOptions()
{
    for (int i = 0; i < 5; ++i)
        profile::WriteInt(kOptionsSection, kOptionKeys[i], options_[i]);
    FreeLineStates(installed_);
    if (face_brush_)
        win_brush_delete(face_brush_);
    face_brush_ = nullptr;
}

std::string CProductDialog::LineText(const SelectionRecord *record)
{
    const ProductLineState *state = LineState(record);
    std::string text;
    if (!state || !state->has_children)
        text = " ";
    else
        text = state->expanded && !state->marked ? "-" : "+";
    text.append(size_t(state ? state->depth : 0) * 7, ' ');
    return text + (record->label ? record->label : "") + "  " + (record->version ? record->version : "");
}

std::string CProductDialog::SummaryLine(const SelectionRecord *record)
{
    return std::string(record->label ? record->label : "") + ":    " + (record->description ? record->description : "");
}

// The free bytes of the file system that holds the home, or would hold it: a home not made
// yet lies on the volume of its nearest folder that is there.
uint64_t CProductDialog::FreeSpace(const std::string &home)
{
    std::string folder = home;
    struct statvfs volume;
    while (!folder.empty()) {
        if (statvfs(folder.c_str(), &volume) == 0)
            return uint64_t(volume.f_bavail) * volume.f_frsize;
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos)
            break;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        if (folder == "/" && statvfs("/", &volume) == 0)
            return uint64_t(volume.f_bavail) * volume.f_frsize;
    }
    return 0;
}

std::string CProductDialog::SizeText(const char *format, uint64_t size)
{
    char text[64];
    const unsigned long long n = size;
    if (n >= 1000001)
        std::snprintf(text, sizeof text, "%llu%sM", n / 1000000, format);
    else if (n <= 1000)
        std::snprintf(text, sizeof text, "%llu%s", n, format);
    else
        std::snprintf(text, sizeof text, "%llu%sK", n / 1000, format);
    return text;
}

void CProductDialog::FillProductList(SelectionRecord *chain, int list)
{
    win_window *box = GetDlgItem(list);
    for (SelectionRecord *record = chain; record; record = record->next_sibling) {
        intptr_t line = win_send(box, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(LineText(record).c_str()));
        ProductLineState *state = LineState(record);
        if (state && state->marked) {
            win_send(box, WIN_LB_SETSEL, 1, line);
            if (list == kAvailable)
                AddToSummary(list_text(box, int(line)), 1);
        }
        if (state && state->expanded && !state->marked)
            FillProductList(record->first_child, list);
    }
}

SelectionRecord *CProductDialog::LineToRecord(int line, SelectionRecord *chain) const
{
    int at = 0;
    std::function<SelectionRecord *(SelectionRecord *)> walk = [&](SelectionRecord *first) -> SelectionRecord * {
        for (SelectionRecord *record = first; record; record = record->next_sibling) {
            if (at++ == line)
                return record;
            ProductLineState *state = LineState(record);
            if (state && state->expanded)
                if (SelectionRecord *found = walk(record->first_child))
                    return found;
        }
        return nullptr;
    };
    return line < 0 ? nullptr : walk(chain);
}

int CProductDialog::VisibleDescendants(const SelectionRecord *record) const
{
    int count = 0;
    for (SelectionRecord *child = record->first_child; child; child = child->next_sibling) {
        ++count;
        ProductLineState *state = LineState(child);
        if (state && state->expanded)
            count += VisibleDescendants(child);
    }
    return count;
}

SelectionRecord *CProductDialog::FindRecord(const std::string &text, SelectionRecord *chain) const
{
    for (SelectionRecord *record = chain; record; record = record->next_sibling) {
        if (std::string(record->label ? record->label : "") + "  " + (record->version ? record->version : "") == text)
            return record;
        if (record->first_child)
            if (SelectionRecord *found = FindRecord(text, record->first_child))
                return found;
    }
    return nullptr;
}

void CProductDialog::AddToSummary(const std::string &text, int which)
{
    SelectionRecord *record = FindRecord(stripped(text), which ? available_ : installed_);
    if (!record)
        return;
    selected_size_ += record->size;
    win_window *summary = GetDlgItem(kSummary);
    std::string line = SummaryLine(record);
    win_send(summary, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(line.c_str()));
    if (win_dc *dc = win_get_dc(summary)) {
        auto *font = reinterpret_cast<win_font *>(win_send(summary, WIN_GETFONT, 0, 0));
        win_font *old = font ? win_dc_select_font(dc, font) : nullptr;
        int width = 0, height = 0;
        win_dc_text_extent_a(dc, line.data(), line.size(), &width, &height);
        if (font)
            win_dc_select_font(dc, old);
        win_release_dc(summary, dc);
        if (width > win_send(summary, WIN_LB_GETHORIZONTALEXTENT, 0, 0))
            win_send(summary, WIN_LB_SETHORIZONTALEXTENT, uintptr_t(width), 0);
    }
    std::string placeholder = yvui::LoadResourceString(61449);
    for (int i = 0; i < list_count(summary); ++i)
        if (list_text(summary, i) == placeholder) {
            win_send(summary, WIN_LB_DELETESTRING, uintptr_t(i), 0);
            break;
        }
    UpdateStatusLine();
}

void CProductDialog::RemoveFromSummary(const std::string &text, int which)
{
    SelectionRecord *record = FindRecord(stripped(text), which ? available_ : installed_);
    if (!record)
        return;
    ProductLineState *state = LineState(record);
    if (state && state->expanded)
        state->expanded = !state->expanded;
    win_window *summary = GetDlgItem(kSummary);
    std::string label = record->label ? record->label : "";
    for (int i = 0; i < list_count(summary); ++i) {
        std::string line = list_text(summary, i);
        if (line.size() >= label.size() && strncasecmp(line.c_str(), label.c_str(), label.size()) == 0) {
            win_send(summary, WIN_LB_DELETESTRING, uintptr_t(i), 0);
            selected_size_ -= std::min(selected_size_, record->size);
            break;
        }
    }
    UpdateStatusLine();
}

void CProductDialog::ReplaceLine(int list, int line, const std::string &text)
{
    win_window *box = GetDlgItem(list);
    win_send(box, WIN_LB_DELETESTRING, uintptr_t(line), 0);
    win_send(box, WIN_LB_INSERTSTRING, uintptr_t(line), reinterpret_cast<intptr_t>(text.c_str()));
}

void CProductDialog::ToggleLine(int list)
{
    win_window *box = GetDlgItem(list);
    int line = int(win_send(box, WIN_LB_GETCARETINDEX, 0, 0));
    SelectionRecord *record = LineToRecord(line, Tree(list));
    if (!record || !record->first_child)
        return;
    ProductLineState *state = LineState(record);
    int which = list == kAvailable ? 1 : 0;
    std::string text = list_text(box, line);
    if (state->expanded) {
        text[0] = '+';
        ReplaceLine(list, line, text);
        int descendants = VisibleDescendants(record);
        for (int i = 0; i < descendants; ++i) {
            RemoveFromSummary(list_text(box, line + 1), which);
            win_send(box, WIN_LB_DELETESTRING, uintptr_t(line + 1), 0);
        }
        state->expanded = !state->expanded;
        return;
    }
    win_send(box, WIN_LB_SETSEL, 0, line);
    text[0] = '-';
    ReplaceLine(list, line, text);
    RemoveFromSummary(text, which);
    int at = line + 1;
    for (SelectionRecord *child = record->first_child; child; child = child->next_sibling) {
        std::string child_text = std::string(child->first_child ? "+" : " ") +
                                 std::string(size_t(state->depth + 1) * 7, ' ') + (child->label ? child->label : "") +
                                 "  " + (child->version ? child->version : "");
        win_send(box, WIN_LB_INSERTSTRING, uintptr_t(at++), reinterpret_cast<intptr_t>(child_text.c_str()));
    }
    state->expanded = !state->expanded;
    if (list == kAvailable)
        win_send(box, WIN_LB_SETSEL, 1, line + 1);
    AddToSummary(std::string(record->label ? record->label : "") + "  " + (record->version ? record->version : ""),
                 which);
}

int CProductDialog::SelectLine(int list, int line, int which)
{
    SelectionRecord *record = LineToRecord(line, Tree(list));
    if (!record)
        return 0;
    win_window *box = GetDlgItem(list);
    ProductLineState *state = LineState(record);
    int deleted = 0;
    if (record->first_child && state && state->expanded) {
        std::string text = list_text(box, line);
        text[0] = '+';
        ReplaceLine(list, line, text);
        win_send(box, WIN_LB_SETSEL, 1, line);
        int descendants = VisibleDescendants(record);
        for (int i = 0; i < descendants; ++i) {
            RemoveFromSummary(list_text(box, line + 1), which);
            win_send(box, WIN_LB_DELETESTRING, uintptr_t(line + 1), 0);
            ++deleted;
        }
        state->expanded = !state->expanded;
    }
    AddToSummary(std::string(record->label ? record->label : "") + "  " + (record->version ? record->version : ""),
                 which);
    return deleted;
}

void CProductDialog::SelectLines(int list, int which)
{
    std::vector<int> lines = selected_lines(GetDlgItem(list));
    if (lines.size() == 1) {
        SelectLine(list, int(win_send(GetDlgItem(list), WIN_LB_GETCARETINDEX, 0, 0)), which);
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        int d = SelectLine(list, lines[i], which);
        if (d == 0)
            continue;
        for (size_t j = i + 1; j < lines.size(); ++j)
            lines[j] -= d;
        size_t keep = i + 1;
        while (keep < lines.size() && lines[keep] <= lines[i])
            lines.erase(lines.begin() + long(keep));
    }
}

void CProductDialog::OnSelectionChanged(int list)
{
    win_window *box = GetDlgItem(list);
    int n = int(win_send(box, WIN_LB_GETSELCOUNT, 0, 0));
    int other = list == kAvailable ? kInstalled : kAvailable;
    win_enable(GetDlgItem(list == kAvailable ? kInstall : kRemove), n > 0);
    unmark(Tree(other));
    win_send(GetDlgItem(other), WIN_LB_SETSEL, 0, -1);
    win_send(GetDlgItem(kSummary), WIN_LB_RESETCONTENT, 0, 0);
    selected_size_ = 0;
    UpdateStatusLine();
    win_enable(GetDlgItem(list == kAvailable ? kRemove : kInstall), 0);
    if (n > 0)
        SelectLines(list, list == kAvailable ? 1 : 0);
}

void CProductDialog::UpdateStatusLine()
{
    uint32_t s = selected_size_;
    std::string format = yvui::LoadResourceString(61448);
    char part1[256];
    if (s >= 1000001)
        std::snprintf(part1, sizeof part1, "%s   %uM   ", format.c_str(), s / 1000000);
    else if (s <= 1000)
        std::snprintf(part1, sizeof part1, "%s   %u   ", format.c_str(), s);
    else
        std::snprintf(part1, sizeof part1, "%s   %uK   ", format.c_str(), s / 1000);
    int lines = s == 0 ? 0 : list_count(GetDlgItem(kSummary));
    std::string part2 = FillPlaceholders(yvui::LoadResourceString(61460), "%d", std::to_string(lines));
    std::string part4 = yvui::LoadResourceString(61450) + SizeText("", FreeSpace(home_directory_));
    SetDlgItemText(kStatus, std::string(part1) + part2 + "\t\t\t" + part4);
}

void CProductDialog::TakeSelection(int list, bool mark)
{
    std::vector<int> lines = selected_lines(GetDlgItem(list));
    if (lines.size() > kMostSelected)
        lines.resize(kMostSelected);
    if (mark)
        unmark(available_);
    selection_.clear();
    names_.clear();
    for (int line : lines) {
        SelectionRecord *record = LineToRecord(line, Tree(list));
        if (!record)
            continue;
        std::string name = record->name ? record->name : "";
        // a selection longer than the command takes stops before the name that does not fit
        if (selection_.size() + (selection_.empty() ? 0 : 1) + name.size() > kSelectionBytes)
            break;
        selection_ += (selection_.empty() ? "" : ",") + name;
        names_ += (names_.empty() ? "" : ", ") + std::string(record->label ? record->label : "");
        if (mark)
            if (ProductLineState *state = LineState(record))
                state->marked = 1;
    }
}

void CProductDialog::OnInstall()
{
    TakeSelection(kAvailable, true);
    if (options_[OPTINSTALL]) {
        std::string question = yvui::LoadResourceString(61473) + names_;
        CConfirmationDialog confirm(question.c_str(), 0, "", "", 1, 0, window());
        if (confirm.DoModal() != WIN_IDYES)
            return;
    }
    SaveOptions();
    win_post(win_parent(window()) ? win_parent(window()) : yvui::MainWindow(), kProductCommand, 0, 1005);
}

void CProductDialog::OnRemove()
{
    TakeSelection(kInstalled, false);
    if (options_[OPTDEINSTALL]) {
        std::string question = yvui::LoadResourceString(61474) + names_;
        CConfirmationDialog confirm(question.c_str(), 0, "", "", 1, 0, window());
        if (confirm.DoModal() != WIN_IDYES)
            return;
    }
    SaveOptions();
    win_post(yvui::MainWindow(), kProductCommand, 0, 1006);
}

void CProductDialog::OnCancel()
{
    CExitDialog leave;
    if (leave.DoModal() == WIN_IDCANCEL)
        return;
    SaveOptions();
    win_post(yvui::MainWindow(), kProductCommand, 0, 2);
}

void CProductDialog::OnOK()
{
    win_window *focus = win_get_focus();
    if (focus == GetDlgItem(kAvailable))
        ToggleLine(kAvailable);
    else if (focus == GetDlgItem(kInstalled))
        ToggleLine(kInstalled);
}

void CProductDialog::OnOpenProductList()
{
    const char *os = yvsqgos();
    std::string filter = yvui::LoadResourceString(61470);
    std::string text = FillPlaceholders(filter, "%s", os && *os ? os : "*");
    // The filter's pairs are separated by "|" in the resources, by NULs for the dialog.
    std::string pairs = text;
    for (char &c : pairs)
        if (c == '|')
            c = '\0';
    pairs += std::string(2, '\0');
    std::string path;
    for (;;) {
        win_file_request request{};
        request.filter = pairs.c_str();
        request.filter_index = 1;
        if (!win_get_file_name(&request))
            return;
        path = request.file;
        if (exists(local_path(path)))
            break;
        win_message_box(window(), FormatString(61451, path).c_str(), "Quendal Installer", WIN_MB_ICONWARNING);
    }
    if (options_[OPTREMSTAGE])
        TheApp().recent.Add(path);
    FreeLineStates(available_);
    win_send(GetDlgItem(kAvailable), WIN_LB_RESETCONTENT, 0, 0);
    selected_size_ = 0;
    if (yvsqspl(sequencer_, path.c_str()) != 0) {
        available_ = nullptr;
    } else {
        available_ = static_cast<SelectionRecord *>(yvsqgap(sequencer_, nullptr));
        BuildLineStates(available_);
        FillProductList(available_, kAvailable);
        std::string windows = path;
        for (char &c : windows)
            if (c == '/')
                c = '\\';
        size_t slash = windows.rfind('\\');
        std::string folder = slash == std::string::npos ? windows : windows.substr(0, slash);
        char local[1024];
        products_directory_ = sys_drive_resolve(folder.c_str(), local, sizeof local) >= 0 ? local : folder;
    }
    UpdateHeaderTexts();
}

void CProductDialog::OnOptions()
{
    COptionsDialog options(options_, window());
    if (options.DoModal() == WIN_IDOK)
        yvsqsls(sequencer_, options_[OPTLOGACTIONS], options_[OPTADDMESG]);
}

void CProductDialog::OnRestoreItems()
{
    CConfirmationDialog confirm(yvui::LoadResourceString(61461).c_str(), 0, "", "", 1, 0, window());
    if (confirm.DoModal() != WIN_IDYES)
        return;
    if (yvsquri(sequencer_) != 0) {
        yvdlger(nullptr, yvui::LoadResourceString(61463).c_str());
    } else {
        CMessageTextDialog done(yvui::LoadResourceString(61462), window());
        done.DoModal();
    }
}

bool CProductDialog::OnCommand(int id, int notification)
{
    if (notification == WIN_LBN_DBLCLK && (id == kAvailable || id == kInstalled)) {
        ToggleLine(id);
        return true;
    }
    if (notification == WIN_LBN_SELCHANGE && (id == kAvailable || id == kInstalled)) {
        OnSelectionChanged(id);
        return true;
    }
    if (notification != WIN_BN_CLICKED)
        return false;
    switch (id) {
    case kHelp:
        DoHelpModal(nullptr, "", "", window());
        return true;
    case kRestore:
        OnRestoreItems();
        return true;
    case kOptions:
        OnOptions();
        return true;
    case kViewLog: {
        CLogViewDialog viewer(sequencer_, "", nullptr);
        viewer.DoModal();
        return true;
    }
    case kInstall:
        OnInstall();
        return true;
    case kRemove:
        OnRemove();
        return true;
    case kOpen:
        OnOpenProductList();
        return true;
    default:
        return false;
    }
}

bool CProductDialog::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WIN_CTLCOLOR:
        if (reinterpret_cast<win_window *>(lparam) == GetDlgItem(kSummary) && face_brush_) {
            win_dc_set_bk_colour(reinterpret_cast<win_dc *>(wparam), face_colour_);
            return false;
        }
        return false;
    case WIN_SIZE:
        OnSize();
        return false;
    case WIN_MOVE:
        OnMove(int16_t(lparam & 0xFFFF), int16_t((lparam >> 16) & 0xFFFF));
        return false;
    default:
        return false;
    }
}

COptionsDialog::COptionsDialog(int32_t *options, win_window *parent) : Dialog(130, parent), options_(options) {}

bool COptionsDialog::OnInitDialog()
{
    for (int i = 0; i < 5; ++i)
        win_send(GetDlgItem(kOptionBoxes[i]), WIN_BM_SETCHECK, options_[i] ? 1 : 0, 0);
    return true;
}

bool COptionsDialog::OnCommand(int id, int notification)
{
    if (notification != WIN_BN_CLICKED)
        return false;
    for (int box : kOptionBoxes)
        if (id == box) {
            win_window *item = GetDlgItem(box);
            win_send(item, WIN_BM_SETCHECK, win_send(item, WIN_BM_GETCHECK, 0, 0) ? 0 : 1, 0);
            return true;
        }
    if (id == 9) {
        DoHelpModal(nullptr, yvui::LoadResourceString(61464).c_str(), "", window());
        return true;
    }
    return false;
}

void COptionsDialog::OnOK()
{
    for (int i = 0; i < 5; ++i)
        options_[i] = win_send(GetDlgItem(kOptionBoxes[i]), WIN_BM_GETCHECK, 0, 0) ? 1 : 0;
    EndDialog(WIN_IDOK);
}

CMessageTextDialog::CMessageTextDialog(const std::string &text, win_window *parent) : Dialog(131, parent), text_(text)
{
}

bool CMessageTextDialog::OnInitDialog()
{
    SetDlgItemText(1001, text_);
    return true;
}

CExitDialog::CExitDialog() : Dialog(140, nullptr) {}

bool CExitDialog::OnInitDialog()
{
    SetDefID(WIN_IDCANCEL);
    GotoDlgCtrl(WIN_IDCANCEL);
    return false;
}
