// The product dialog on the screen: its minimum size, where a new dialog is placed (the last
// rectangle is kept for the whole process), how the controls follow a change of size, and the
// two header lines with the products and home directories shortened to their control's width.
//
// Entry points: CProductDialog::OnInitDialog, LayoutControls, UpdateHeaderTexts;
// ElidePathToWidth.

#include "mervolt_internal.h"

#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_font.h"

#include <cctype>
#include <cstring>

KeptRect &KeptDialogRect()
{
    static KeptRect kept;
    return kept;
}

std::string ElidePathToWidth(const std::string &input, int width, const std::function<int(const std::string &)> &measure)
{
    std::string text = input;
    // An installer path ignores case and is shown in lower case; a path of this machine keeps it.
    size_t first = text.find('\\');
    if (text.find('/') == std::string::npos)
        for (size_t i = first == std::string::npos ? 0 : first; i < text.size(); ++i)
            text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
    // A path of this machine parts at its slashes as an installer path at its backslashes.
    std::vector<size_t> p;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\\' || text[i] == '/')
            p.push_back(i);
    if (measure(text) <= width)
        return text;
    int n = int(p.size());
    if (n == 0)
        return "";
    int m = (n + 1) / 2;
    int left = m - 1, right = m;
    std::string candidate;
    // The left separator falls and the right one rises in turn; past either end no candidate
    // is formed and the last one stands.
    for (int rises = 0, step = 0; left >= 0 && right < n && rises <= m; ++step) {
        candidate = text.substr(0, p[size_t(left)] + 1) + "..." + text.substr(p[size_t(right)]);
        if (measure(candidate) <= width)
            return candidate;
        if (step % 2 == 0) {
            ++right;
            ++rises;
        } else {
            --left;
        }
    }
    return candidate;
}

std::string ElidePathToWidthOf(const std::string &text, win_window *control)
{
    int cx = 0, cy = 0, width = 0, height = 0;
    win_get_rect(control, &cx, &cy, &width, &height);
    win_dc *dc = win_get_dc(control);
    auto *font = reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0));
    win_font *old = dc && font ? win_dc_select_font(dc, font) : nullptr;
    std::string shown = ElidePathToWidth(text, width, [&](const std::string &candidate) {
        int w = 0, h = 0;
        if (dc)
            win_dc_text_extent_a(dc, candidate.data(), candidate.size(), &w, &h);
        return w;
    });
    if (dc) {
        if (font)
            win_dc_select_font(dc, old);
        win_release_dc(control, dc);
    }
    return shown;
}

namespace {

yvui::Rect screen_rect(win_window *window)
{
    yvui::Rect r;
    win_get_rect(window, &r.x, &r.y, &r.width, &r.height);
    if (win_window *parent = win_parent(window))
        win_client_to_screen(parent, &r.x, &r.y);
    return r;
}

KeptRect kept_of(const yvui::Rect &r)
{
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

bool CProductDialog::OnInitDialog()
{
    yvui::Rect buttons = ItemRect(kRestore), summary = ItemRect(kSummary);
    min_height_ = 6 * summary.height;
    min_width_ = 6 * buttons.width;
    PlaceDialog();
    FillProductList(available_, kAvailable);
    FillProductList(installed_, kInstalled);
    if (win_font *font = win_dialog_font(window())) {
        win_logfont logfont{};
        logfont.height = -win_font_pixel_size(font);
        logfont.weight = 700;
        std::strncpy(logfont.face, win_font_face(font), sizeof logfont.face - 1);
        bold_font_ = win_font_create(&logfont, 96);
        for (int id : {kAvailableCaption, kInstalledCaption})
            if (bold_font_)
                win_send(GetDlgItem(id), WIN_SETFONT, reinterpret_cast<uintptr_t>(bold_font_), 1);
    }
    UpdateHeaderTexts();
    KeptDialogRect() = kept_of(WindowRect());
    laid_out_ = true;
    for (int id : {kAvailable, kInstalled})
        win_send(GetDlgItem(id), WIN_LB_SETHORIZONTALEXTENT, uintptr_t(min_width_), 0);
    CenterWindow(win_parent(window()) ? win_parent(window()) : yvui::MainWindow());
    return true;
}

void CProductDialog::PlaceDialog()
{
    win_window *main = yvui::MainWindow();
    yvui::Rect m{0, 0, win_system_metric(WIN_METRIC_SCREEN_WIDTH), win_system_metric(WIN_METRIC_SCREEN_HEIGHT)};
    if (main)
        m = screen_rect(main);
    yvui::Rect r = WindowRect();
    KeptRect &kept = KeptDialogRect();
    // The tight box round the template's controls.
    yvui::Rect cancel = ItemRect(WIN_IDCANCEL), help = ItemRect(kHelp);
    KeptRect tight{r.x, r.y, r.x + cancel.x + cancel.width + help.height, r.y + help.y + help.height + help.height};
    if (r.height > m.height || r.width > m.width) {
        if (kept.empty()) {
            kept = tight;
            r.width = std::max(m.width * 75 / 100, min_width_);
            r.height = std::max(m.height * 75 / 100, min_height_);
            laid_out_ = true;
            MoveWindow(r);
        } else {
            KeptRect k = kept;
            kept = tight;
            laid_out_ = true;
            MoveWindow({k.left, k.top, k.right - k.left, k.bottom - k.top});
        }
    } else if (!kept.empty()) {
        KeptRect k = kept;
        kept = kept_of(r);
        laid_out_ = true;
        MoveWindow({k.left, k.top, k.right - k.left, k.bottom - k.top});
    }
}

void CProductDialog::OnSize()
{
    if (!laid_out_ || !GetDlgItem(kProducts))
        return;
    yvui::Rect w = WindowRect();
    if (w.width < min_width_ || w.height < min_height_) {
        w.width = std::max(w.width, min_width_);
        w.height = std::max(w.height, min_height_);
        MoveWindow(w);
        return;
    }
    KeptRect &kept = KeptDialogRect();
    LayoutControls(w.width - (kept.right - kept.left), w.height - (kept.bottom - kept.top));
    kept = {kept.left, kept.top, kept.left + w.width, kept.top + w.height};
    UpdateHeaderTexts();
    win_invalidate(window());
}

void CProductDialog::OnMove(int x, int y)
{
    KeptRect &kept = KeptDialogRect();
    int width = kept.right - kept.left, height = kept.bottom - kept.top;
    kept = {x, y, x + width, y + height};
}

void CProductDialog::LayoutControls(int dx, int dy)
{
    if (dx == 0)
        dx = 2;
    int c = dx / 2;
    auto grow = [&](int id, int a, int b) {
        if (!GetDlgItem(id))
            return;
        yvui::Rect r = ItemRect(id);
        r.width += a;
        r.height += b;
        MoveItem(id, r);
    };
    auto move = [&](int id, int a, int b) {
        if (!GetDlgItem(id))
            return;
        yvui::Rect r = ItemRect(id);
        r.x += a;
        r.y += b;
        MoveItem(id, r);
    };
    grow(kProducts, c, 0);
    grow(kHome, c, 0);
    move(kHome, c, 0);
    grow(kAvailable, c, dy);
    move(kInstall, c, dy / 2);
    move(kRemove, c, dy / 2);
    grow(kInstalled, c, dy);
    move(kInstalled, c, 0);
    for (int id : {int(kSummary), int(kStatus), int(kAvailableCaption), int(kInstalledCaption)})
        grow(id, dx, 0);
    for (int id : {int(kSummary), int(kStatus), int(kAvailableCaption), int(kInstalledCaption)})
        move(id, 0, dy);
    if (ItemRect(kAvailable).height < 2 * min_height_ / 7) {
        yvui::Rect install = ItemRect(kInstall);
        install.y += 2 * install.height;
        MoveItem(kRemove, install);
    }
    move(kHelp, 0, dy);
    for (int id : {int(kViewLog), int(kOptions), int(kRestore)})
        move(id, c, dy);
    move(WIN_IDCANCEL, dx, dy);
}

void CProductDialog::UpdateHeaderTexts()
{
    if (bold_font_)
        for (int id : {kHome, kProducts})
            win_send(GetDlgItem(id), WIN_SETFONT, reinterpret_cast<uintptr_t>(bold_font_), 1);
    std::string a = yvui::LoadResourceString(61446) + products_directory_;
    if (available_)
        SetDlgItemText(kProducts, ElidePathToWidthOf(a, GetDlgItem(kProducts)));
    else
        SetDlgItemText(kProducts, yvui::LoadResourceString(61475));
    std::string b = yvui::LoadResourceString(61447) + home_directory_;
    SetDlgItemText(kHome, ElidePathToWidthOf(b, GetDlgItem(kHome)));
    UpdateStatusLine();
    if (selected_size_ == 0) {
        win_window *summary = GetDlgItem(kSummary);
        win_send(summary, WIN_LB_RESETCONTENT, 0, 0);
        win_send(summary, WIN_LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(yvui::LoadResourceString(61449).c_str()));
        win_enable(GetDlgItem(kInstall), 0);
    } else {
        win_enable(GetDlgItem(kInstall), 1);
    }
    win_enable(GetDlgItem(kRemove), 0);
}
