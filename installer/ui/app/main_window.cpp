// The installer's main window: a modeless dialog shown maximised over the part of the screen the
// task bar leaves free, which paints the wash screen there, carries the About item of its system
// menu, refuses to be closed, and hands the product dialog's commands to the application. Also the
// wash-screen search by language and site.
//
// Entry points: CInstallerDlg (AttachDialogContext, ShowWashScreenFile), CInstallerApp::
// ShowStartWashScreen, ShowLanguageWashScreen, TryWashScreen.

#include "mervolt_internal.h"

#include "drives.h"
#include "win.h"
#include "win_dc.h"
#include "win_menu.h"

#include <unistd.h>

#include <cstring>

namespace {

constexpr uint32_t kProductCommand = WIN_USER + 1;
// A multiple of 16, because OnMessage clears the low four bits of the system command before
// comparing: 16 & 0xFFF0 is still 16, while an id such as 18 would be reduced to 16 and never
// match itself.
constexpr uint32_t kAboutCommand = 16;
constexpr uint32_t kNonClientDoubleClick = 0x00A3;
constexpr int kAboutText = 101;

} // namespace

CInstallerDlg::CInstallerDlg() : Dialog(102, nullptr) {}

CInstallerDlg::~CInstallerDlg() = default;

// With no About text in the resources neither the separator nor the item is added, so the menu
// never ends in a bare separator.
bool CInstallerDlg::OnInitDialog()
{
    if (win_menu *menu = win_get_system_menu(window())) {
        std::string about = yvui::LoadResourceString(kAboutText);
        if (!about.empty()) {
            win_menu_insert(menu, -1, WIN_MF_SEPARATOR, 0, nullptr, "");
            win_menu_insert(menu, -1, 0, kAboutCommand, nullptr, about.c_str());
        }
        // Goes by position, and counts after the insertions above. Entries that can't be read are
        // passed over.
        for (int at = 0; at < win_menu_count(menu); ++at) {
            uint32_t flags = 0, id = 0;
            if (win_menu_entry(menu, at, &flags, &id, nullptr, nullptr) == 0 &&
                (id == WIN_SC_CLOSE || id == WIN_SC_RESTORE || id == WIN_SC_SIZE))
                win_menu_enable(menu, at, 0);
        }
    }
    win_show_as(window(), WIN_SW_SHOWMAXIMIZED);
    return true;
}

// A null context changes nothing, so one attached earlier stays in force. Until the first one
// arrives, OnMessage drops the product commands.
void CInstallerDlg::AttachDialogContext(void *context)
{
    if (!context)
        return;
    about_ = bexolm_about_block(context);
    context_ = context;
    // registers the block with the about box class, for every box made later
    CInstallAbout registration(about_, window());
}

bool CInstallerDlg::OnCommand(int, int)
{
    return false;
}

void CInstallerDlg::OnCancel()
{
    // Escape and the window manager's close leave the window as it is.
}

// Works out area_, the picture's left, top, right and bottom in screen coordinates, and cuts the
// maximised size to match. On a 1920 by 1080 screen with a task bar at 0, 1040, 1920, 1080, the
// area becomes 0, 0, 1920, 1040 and the maximum height 1040 plus the frame.
void CInstallerDlg::OnGetMinMaxInfo(win_minmax_info *info)
{
    int width = info->max_size[0], height = info->max_size[1];
    area_[0] = area_[1] = 0;
    int t[4];
    bool taskbar = win_taskbar_rect(&t[0], &t[1], &t[2], &t[3]) != 0;
    if (!taskbar) {
        area_[2] = width;
        area_[3] = height;
        area_set_ = true;
    } else {
        // A task bar whose top is 0 (on the left, at the top, or a vertical one on the right)
        // is placed by its own rectangle like any other.
        int frame_width = win_system_metric(WIN_METRIC_FRAME), frame_height = win_system_metric(WIN_METRIC_FRAME);
        // The longer side tells the orientation; a square task bar counts as horizontal.
        bool vertical = t[3] - t[1] > t[2] - t[0];
        if (vertical && t[0] > 0) {
            area_[2] = t[0];
            area_[3] = height;
            info->max_size[0] = t[0] - area_[0] + frame_width;
        } else if (vertical) {
            area_[0] = t[2];
            area_[2] = width;
            area_[3] = height;
            info->max_size[0] = width - t[2] + frame_width;
            info->max_position[0] = area_[0];
        } else if (t[1] > 0) {
            area_[3] = t[1];
            area_[2] = width;
            info->max_size[1] = t[1] - area_[1] + frame_height;
        } else {
            // Task bar along the top: the area starts at its lower edge, so the window must be
            // moved down as well as shortened.
            area_[1] = t[3];
            area_[3] = height;
            area_[2] = width;
            info->max_size[1] = height - t[3] + frame_height;
            info->max_position[1] = area_[1];
        }
        area_set_ = true;
        if (win_is_minimised(window()))
            info->max_size[1] = area_[3] + frame_height;
    }
    win_invalidate(window());
}

void CInstallerDlg::OnPaint()
{
    win_paint paint{};
    win_dc *dc = win_begin_paint(window(), &paint);
    if (!dc)
        return;
    // The paint must still be ended on this early way out, since it was begun above.
    if (win_is_minimised(window())) {
        win_end_paint(window(), &paint);
        return;
    }
    int left = area_[0], top = area_[1], right = area_[2], bottom = area_[3];
    // area_ is in screen coordinates but the paint context draws in client ones, so both corners
    // are converted. The rectangle below then takes a width and height, not a second corner.
    win_screen_to_client(window(), &left, &top);
    win_screen_to_client(window(), &right, &bottom);
    if (!picture_file_.empty()) {
        yvui::Rect rect{left, top, right - left, bottom - top};
        picture_.DisplayWashScreen(dc, right - left, bottom - top, rect);
    }
    win_end_paint(window(), &paint);
}

bool CInstallerDlg::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WIN_SYSCOMMAND:
        if ((wparam & 0xFFF0) == kAboutCommand) {
            CInstallAbout about(about_, window());
            about.DoModal();
            return true;
        }
        return false;
    case WIN_PAINT:
        OnPaint();
        return true;
    // Reported as handled with nothing done, which is how the window refuses to close.
    case WIN_CLOSE:
    case kNonClientDoubleClick:
    case WIN_SHOWWINDOW:
        return true;
    // A nonzero wparam means the application is being activated. The product dialog is then shown
    // again, unless a run is busy or the dialog has no window yet.
    case WIN_ACTIVATEAPP:
        if (wparam) {
            CInstallerApp &app = TheApp();
            if (!app.busy && app.product_dialog && app.product_dialog->window())
                win_show(app.product_dialog->window(), 1);
            win_invalidate(window());
        }
        return false;
    case WIN_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<win_minmax_info *>(lparam));
        return true;
    case kProductCommand:
        if (context_)
            TheApp().RunProductCommand(lparam);
        return true;
    default:
        return false;
    }
}

void CInstallerDlg::ShowWashScreenFile(const std::string &path)
{
    // OnPaint draws only once this name is set, and ShowStartWashScreen compares it to learn
    // whether a search found a picture.
    picture_file_ = path;
    yvui::Rect copy{area_[0], area_[1], area_[2] - area_[0], area_[3] - area_[1]};
    win_dc *dc = win_get_dc(window());
    picture_.ProcessGenericFile(path.c_str(), copy, dc);
    if (dc)
        win_release_dc(window(), dc);
    win_invalidate(window());
}

// Drops the last two parts of the path: "/opt/setup/bin/run" gives "\opt\setup\zqninst". A path
// with fewer than two separators gives "", which TryWashScreen rejects.
std::string WashFolderOfProgram(const std::string &program_path)
{
    std::string path = program_path;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    size_t last = path.rfind('\\');
    // A separator at position 0 has to stop here, as last - 1 below would wrap round to a search
    // of the whole string.
    if (last == std::string::npos || last == 0)
        return "";
    size_t second = path.rfind('\\', last - 1);
    if (second == std::string::npos)
        return "";
    return path.substr(0, second) + "\\zqninst";
}

namespace {

std::string native(std::string path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace

// Returns 0 once a picture is handed to the window, else 22. Folder ".", base "wsh" and language
// "us" try "./wshus.wmf", then "./wshus.bmp".
int CInstallerApp::TryWashScreen(const std::string &directory, const char *base, const char *language)
{
    if (directory.empty() || !main_window)
        return 22;
    std::string name = native(directory + "\\" + base + language);
    char local[4096];
    // A negative result keeps the plain name with forward slashes.
    if (sys_drive_resolve(name.c_str(), local, sizeof local) >= 0)
        name = local;
    for (const char *extension : {".wmf", ".bmp"}) {
        if (access((name + extension).c_str(), R_OK) == 0) {
            main_window->ShowWashScreenFile(name + extension);
            return 0;
        }
    }
    return 22;
}

// Both base names are tried in one folder before the next folder, and the first hit ends the
// search. With no home directory d2 stays empty and its turn is skipped.
void CInstallerApp::ShowLanguageWashScreen(const char *abbreviation)
{
    const char *home = sequencer ? yvsqugoh(sequencer) : nullptr;
    // The home is a path of the installer: its drive is one of the drive map.
    std::string d2;
    if (home && *home)
        d2 = std::string(home) + "\\zqninst";
    const std::string folders[] = {".", d2, WashFolderOfProgram(program_path)};
    for (const std::string &folder : folders)
        for (const char *base : {"usrws", "wsh"})
            if (TryWashScreen(folder, base, abbreviation) == 0)
                return;
}

void CInstallerApp::ShowStartWashScreen()
{
    std::string language = "us";
    char *asked = nullptr;
    // The text is copied into language before asked goes to yvsdfm, and asked isn't read
    // afterwards. If the call fails, "us" stands.
    if (yvsqcla(nullptr, &asked) == 0 && asked)
        language = asked;
    yvsdfm(asked);
    // Taken before the search: an unchanged name afterwards counts as nothing found and leads to
    // the "us" pictures. The comparison ignores case, so "US" isn't searched twice.
    std::string shown = main_window ? main_window->PictureFile() : "";
    ShowLanguageWashScreen(language.c_str());
    if (main_window && main_window->PictureFile() == shown && strcasecmp(language.c_str(), "us") != 0)
        ShowLanguageWashScreen("us");
}
