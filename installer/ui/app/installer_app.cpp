// The installer application object and its two entries: the run (dialog context, language,
// sequencer, resources, wash screen, then the mode the controller decides: install, remove or
// the product dialog), the command protocol between the product dialog and the application,
// the shutdown, and the restore entry. The application profile (options, recent product lists)
// lives in the current user's registry key Software\QUENDAL\mervolt.
//
// Entry points: yvdllRunQuendalInstaller, yvRestoreInstaller; CInstallerApp::RunInstaller,
// RunProductCommand, Shutdown. Read beside it: language_setting.cpp, main_window.cpp,
// product_dialog.cpp.

#include "mervolt_internal.h"

#include "registry.h"
#include "win.h"
#include "win_dialog_manager.h"
#include "win_menu.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>


namespace profile {
namespace {

// One process-wide CInstallerApp carries a run from the library entry to the result code. The
// entry tries to make the main window, then RunInstaller creates the sequencer and either runs it
// directly or opens the product dialog, and Run pumps the messages. A command from that dialog
// goes back to the sequencer, and the dialog is rebuilt afterwards unless the result is 2. When a
// sequencer is ended, its result code is read first, then it is destroyed, then Shutdown saves the
// recent lists and posts the quit that stops Run. The profile functions keep each section under
// its own registry key.
std::string key_of(const char *section)
{
    return std::string("Software\\QUENDAL\\") + kApplication + "\\" + section;
}

} // namespace

// A missing value and one of another kind both give an empty string, the same as a stored empty
// one. RecentFileList::ReadList takes that as the end of its list.
std::string GetString(const char *section, const char *key)
{
    char value[1024];
    uint32_t kind = 0, size = sizeof value;
    if (sys_registry_query(SYS_HKEY_CURRENT_USER, key_of(section).c_str(), key, &kind, value, &size) != 0 ||
        kind != SYS_REG_SZ)
        return {};
    // The stored bytes may lack a terminator, so the scan is bounded by both the reported size and
    // the buffer.
    return std::string(value, strnlen(value, std::min<size_t>(size, sizeof value)));
}

void WriteString(const char *section, const char *key, const std::string &value)
{
    // The size counts the terminating NUL, so an empty string is stored as one byte.
    sys_registry_set(SYS_HKEY_CURRENT_USER, key_of(section).c_str(), key, SYS_REG_SZ, value.c_str(),
                     uint32_t(value.size() + 1));
}

int GetInt(const char *section, const char *key, int fallback)
{
    uint32_t value = 0, kind = 0, size = sizeof value;
    // Only a DWORD of exactly four bytes is accepted; a string, or a DWORD stored with two bytes,
    // gives the fallback instead of a partly filled word.
    if (sys_registry_query(SYS_HKEY_CURRENT_USER, key_of(section).c_str(), key, &kind, &value, &size) != 0 ||
        kind != SYS_REG_DWORD || size != sizeof value)
        return fallback;
    return int(value);
}

void WriteInt(const char *section, const char *key, int value)
{
    uint32_t word = uint32_t(value);
    sys_registry_set(SYS_HKEY_CURRENT_USER, key_of(section).c_str(), key, SYS_REG_DWORD, &word, sizeof word);
}

} // namespace profile

namespace {

constexpr const char kRecentSection[] = "Recent File List";

} // namespace

// Reading stops at the first empty slot, so no entry held is empty and a gap hides what follows
// it: with File1 and File3 set but File2 blank, only File1 is read.
void RecentFileList::ReadList()
{
    entries_.clear();
    for (size_t n = 1; n <= kSize; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%s%d", "File", int(n));
        std::string entry = profile::GetString(kRecentSection, key);
        if (entry.empty())
            break;
        entries_.push_back(entry);
    }
}

void RecentFileList::WriteList() const
{
    // Unused slots are written as empty strings, so a list that became shorter leaves no old entry
    // behind. With two entries File3 is blanked, and ReadList stops there.
    for (size_t n = 1; n <= kSize; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "%s%d", "File", int(n));
        profile::WriteString(kRecentSection, key, n <= entries_.size() ? entries_[n - 1] : std::string());
    }
}

void RecentFileList::Add(const std::string &path)
{
    // Paths are compared without regard to case, and the new spelling replaces the old: adding "b"
    // to A, B, C gives b, A, C. The oldest entry falls off once the list exceeds kSize.
    std::erase_if(entries_, [&](const std::string &entry) { return strcasecmp(entry.c_str(), path.c_str()) == 0; });
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > kSize)
        entries_.resize(kSize);
}

ProductLineState *LineState(const SelectionRecord *record)
{
    return record ? static_cast<ProductLineState *>(record->application) : nullptr;
}

// Walks siblings in a loop and children by recursion, giving each record a fresh state one level
// deeper than its parent's. The application pointer must be null or come from an earlier call
// here, because it is deleted as a ProductLineState.
void BuildLineStates(SelectionRecord *chain, int depth)
{
    for (SelectionRecord *record = chain; record; record = record->next_sibling) {
        delete LineState(record);
        auto *state = new ProductLineState;
        state->depth = depth;
        state->expanded = record->open ? 1 : 0;
        state->has_children = record->first_child ? 1 : 0;
        state->marked = int32_t(record->selected);
        record->application = state;
        BuildLineStates(record->first_child, depth + 1);
    }
}

void FreeLineStates(SelectionRecord *chain)
{
    for (SelectionRecord *record = chain; record; record = record->next_sibling) {
        FreeLineStates(record->first_child);
        delete LineState(record);
        // Clearing the pointer lets the same tree be freed again or rebuilt without deleting a
        // state twice.
        record->application = nullptr;
    }
}

// The object is built on the first call and lasts until the process exits, so its fields carry
// over from one run to the next in a library that stays loaded.
CInstallerApp &TheApp()
{
    static CInstallerApp app;
    return app;
}

CInstallerApp::CInstallerApp() = default;

CInstallerApp::~CInstallerApp()
{
    // The dialog context is released here and not in Shutdown, since RunInstaller creates it once
    // and reuses it in later runs.
    yvdlgdc(dialog_context);
}

bool CInstallerApp::InitInstance()
{
    // Each run of a loaded library starts as a fresh load would: its main window is gone after
    // the run before.
    if (main_window)
        return true;
    recent.ReadList();
    // The resource list holds a raw pointer, so the old file must be taken off it before the
    // assignment below destroys that file.
    if (own_resources_)
        yvui::RemoveResourceSource(own_resources_.get());
    // The main window's template is in the application's own resources beside the library.
    own_resources_ = std::make_unique<yvui::ResourceFile>();
    std::string folder = ".";
    // The environment setting wins. Otherwise dladdr on this library's own entry function names
    // the file it was loaded from, and the folder is that path up to its last slash: /opt/q/lib.so
    // gives /opt/q.
    if (const char *setting = std::getenv("QUENDAL_INSTALLER_RESOURCES"); setting && *setting)
        folder = setting;
    else if (Dl_info info{}; dladdr(reinterpret_cast<void *>(&yvdllRunQuendalInstaller), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    }
    if (own_resources_->load(folder + "/mervolt.rs", nullptr))
        yvui::AddResourceSource(own_resources_.get());
    main_window = new CInstallerDlg;
    if (!main_window->Create()) {
        // A null main_window marks the failure. The entry does not look at the result, so the run
        // goes on without a main window, and later uses test the pointer.
        delete main_window;
        main_window = nullptr;
        return false;
    }
    yvui::SetMainWindow(main_window->window());
    return true;
}

void CInstallerApp::FillAboutBlock()
{
    yvuiabdlg *about = bexolm_about_block(dialog_context);
    if (!about)
        return;
    char *company = nullptr;
    if (yvsqgcn(nullptr, &company) == 0 && company)
        std::snprintf(about->company, sizeof about->company, "%s", company);
    // The name handed out by yvsqgcn is released here on both outcomes; company is still null if
    // nothing was handed out.
    yvsdfm(company);
    std::string location = program_path;
    for (char &c : location)
        if (c == '/')
            c = '\\';
    // Only the folder is kept, written with backslashes: /opt/q/setup becomes \opt\q, and a name
    // without a separator leaves the location empty.
    size_t slash = location.rfind('\\');
    std::snprintf(about->location, sizeof about->location, "%s",
                  slash == std::string::npos ? "" : location.substr(0, slash).c_str());
    const char *system = yvsqgos();
    if (system && *system)
        std::snprintf(about->platform, sizeof about->platform, "%s",
                      strcasecmp(system, "nt") == 0 ? "NT" : strcasecmp(system, "win95") == 0 ? "95" : "32");
}

// Passed to yvsqsi as its language callback. Returning null reports that the resources could not
// be loaded; otherwise the context comes back unchanged.
void *CInstallerApp::OnLanguageChange(void *context, const char *abbreviation)
{
    // The copy must be writable, because LoadResourceLibrary overwrites it with "us" when it falls
    // back, and the wash screen then shows the language really loaded.
    char language[8];
    std::snprintf(language, sizeof language, "%s", abbreviation ? abbreviation : "us");
    if (TheApp().LoadResourceLibrary(language) != 0)
        return nullptr;
    TheApp().ShowLanguageWashScreen(language);
    return context;
}

void CInstallerApp::LoadRecentProductList()
{
    // The entries are tried from the newest on until the sequencer accepts one. Those that fail
    // stay in the list.
    for (const std::string &entry : recent.entries())
        if (yvsqspl(sequencer, entry.c_str()) == 0)
            return;
}

// Success is reported only through product_dialog, which is null after a failure, and both callers
// then call EndWithoutDialog. The installed tree is fetched anew each time, while the available
// tree is the member the caller has set.
void CInstallerApp::OpenProductDialog(int first)
{
    auto *installed = static_cast<SelectionRecord *>(yvsqgip(sequencer, nullptr));
    product_dialog = new CProductDialog(sequencer, available, installed, first,
                                        main_window ? main_window->window() : nullptr);
    if (!product_dialog->Create()) {
        // Only the installed tree's line states are freed here; those of the available tree are
        // left to EndWithoutDialog.
        FreeLineStates(installed);
        delete product_dialog;
        product_dialog = nullptr;
        return;
    }
    if (main_window && win_is_minimised(main_window->window()))
        win_show(product_dialog->window(), 0);
}

namespace {

void enable_minimize(CInstallerDlg *main_window, bool enable)
{
    if (!main_window || !main_window->window())
        return;
    win_menu *menu = win_get_system_menu(main_window->window());
    // win_menu_enable takes a position, not a command id, so the menu is searched for the entry
    // whose id is WIN_SC_MINIMIZE.
    for (int at = 0; menu && at < win_menu_count(menu); ++at) {
        uint32_t flags = 0, id = 0;
        if (win_menu_entry(menu, at, &flags, &id, nullptr, nullptr) == 0 && id == WIN_SC_MINIMIZE)
            win_menu_enable(menu, at, enable);
    }
}

} // namespace

// Hides the dialog, runs one sequencer operation on its selection and then replaces the dialog, so
// that it shows the trees as they are after the operation. The caller's dialog object is deleted
// here and must not be used after the call.
void CInstallerApp::RunProductCommand(intptr_t command)
{
    if (!product_dialog)
        return;
    win_show(product_dialog->window(), 0);
    busy = 1;
    enable_minimize(main_window, false);
    // Starting from 2 makes any command other than 1005 and 1006 end the run; Run passes 2 for
    // that purpose. Any other result, an error included, opens the dialog again.
    int32_t r = 2;
    std::string selection = product_dialog->SelectionText();
    char *unused = nullptr;
    if (command == 1005)
        r = yvsqip(sequencer, selection.c_str(), 2, &unused);
    else if (command == 1006)
        r = yvsqdp(sequencer, selection.c_str(), 2, &unused);
    yvsdfm(unused);
    // The tree is taken back from the dialog before the dialog is deleted, since both the clean-up
    // and the next dialog need it.
    available = product_dialog->AvailableTree();
    busy = 0;
    CProductDialog *closing = product_dialog;
    product_dialog = nullptr;
    if (r == 2) {
        // The line states hang on records obtained from the sequencer, so they are freed before
        // yvsqds ends it.
        FreeLineStates(available);
        delete closing;
        yvsqpxt(sequencer, &result_code);
        yvsqds(sequencer);
        sequencer = nullptr;
        available = nullptr;
        Shutdown();
        return;
    }
    delete closing;
    OpenProductDialog(0);
    enable_minimize(main_window, true);
    if (!product_dialog)
        EndWithoutDialog();
}

void CInstallerApp::EndWithoutDialog()
{
    // A product dialog that cannot be made leaves nobody to choose: the run ends as Exit ends it.
    FreeLineStates(available);
    available = nullptr;
    yvsqpxt(sequencer, &result_code);
    yvsqds(sequencer);
    sequencer = nullptr;
    Shutdown();
}

// The callers deal with the sequencer themselves; this function leaves it and the dialog context
// alone.
void CInstallerApp::Shutdown()
{
    // The recent product lists reach the profile before the resources go, so that the next run
    // offers the list opened last.
    recent.WriteList();
    if (main_window) {
        delete main_window;
        main_window = nullptr;
        yvui::SetMainWindow(nullptr);
    }
    FreeBexolmRes();
    if (resource_library) {
        // The source is unregistered before the reset, so that the list does not keep a pointer to
        // a destroyed file.
        yvui::RemoveResourceSource(resource_library.get());
        resource_library.reset();
        resource_library_name.clear();
    }
    // The quit makes win_wait return false in Run. In modes 0 and 1 it is already posted when Run
    // starts, so the loop ends without any dialog.
    win_post_quit(0);
}

int32_t CInstallerApp::ExitInstance()
{
    return result_code;
}

void CInstallerApp::Run()
{
    for (;;) {
        win_msg msg{};
        if (!win_on_display() && !win_peek(&msg, 0, 0, 0)) {
            // Headless the scripted steps stand in for the person at the product dialog; once
            // none is left nobody is there to answer, and the run ends as Exit ends it.
            if (product_dialog && win_dialog_play_step(product_dialog->window()))
                continue;
            if (product_dialog) {
                product_dialog->SaveOptions();
                // The command deletes the dialog and posts the quit, which the next turn of the
                // loop picks up.
                RunProductCommand(2);
                continue;
            }
        }
        if (!win_wait(&msg))
            break;
        // The dialog sees each message first, and one it has handled is not dispatched again.
        if (product_dialog && product_dialog->window() && win_is_dialog_message(product_dialog->window(), &msg))
            continue;
        win_dispatch(&msg);
    }
}

// Returns result_code, which the library entry reads again through ExitInstance. A failure before
// the mode is known returns at once; the other paths go through Run.
int32_t CInstallerApp::RunInstaller(int32_t argc, char **argv, char **errorText)
{
    program_path = argc > 0 && argv[0] ? argv[0] : "";
    result_code = 0;
    if (!dialog_context)
        dialog_context = yvdlggc(this);
    ReadLanguageSetting();
    char language[256];
    std::snprintf(language, sizeof language, "%s", language_setting.c_str());
    char *error = nullptr;
    // The first error text is kept: a later one is released but does not replace it. The caller
    // gets its own strdup copy, and clearing error prevents a second release.
    auto take_error = [&]() {
        if (error && errorText && !*errorText)
            *errorText = strdup(error);
        yvsdfm(error);
        error = nullptr;
    };
    auto failure_end = [&]() {
        result_code = -1;
        Shutdown();
        return result_code;
    };
    if (yvsqin(dialog_context, program_path.c_str(), language, &sequencer, &error) != 0) {
        take_error();
        sequencer = nullptr;
        return failure_end();
    }
    if (LoadResourceLibrary(nullptr) != 0) {
        win_message_box(main_window ? main_window->window() : nullptr, "Sorry, cannot load resources", "",
                        WIN_MB_OK);
        return failure_end();
    }
    ShowStartWashScreen();
    FillAboutBlock();
    if (main_window)
        main_window->AttachDialogContext(dialog_context);
    // The value -1 matches no case, so a mode that yvsqsi leaves unset reaches the default branch.
    int32_t mode = -1;
    char *list = nullptr;
    auto end_run = [&]() {
        yvsqpxt(sequencer, &result_code);
        yvsqds(sequencer);
        sequencer = nullptr;
        Shutdown();
    };
    // A run that failed is never reported as a success: its result code is -1 unless the
    // sequencer gave another, and its error text is the sequencer's message.
    auto failed_run = [&]() {
        take_error();
        // The message is copied here because end_run destroys the sequencer that holds it. It is
        // used only if yvsqsi or the operation gave no text of its own.
        if (errorText && !*errorText && sequencer->error_message) {
            std::string said = sequencer->error_message;
            if (sequencer->error_detail && *sequencer->error_detail)
                said += std::string(" ") + sequencer->error_detail;
            *errorText = strdup(said.c_str());
        }
        end_run();
        if (result_code == 0)
            result_code = -1;
    };
    if (yvsqsi(sequencer, argc, argv, &CInstallerApp::OnLanguageChange, &mode, &list, &error) != 0) {
        yvsdfm(list);
        failed_run();
        return result_code;
    }
    FillAboutBlock();
    if (main_window)
        main_window->AttachDialogContext(dialog_context);
    switch (mode) {
    case 0:
        if (yvsqip(sequencer, list ? list : "", 0, &error) != 0) {
            failed_run();
        } else {
            take_error();
            end_run();
        }
        break;
    case 1:
        if (yvsqdp(sequencer, list ? list : "", 1, &error) != 0) {
            failed_run();
        } else {
            take_error();
            end_run();
        }
        break;
    case 2: {
        // The recent lists are a fallback, tried only when the sequencer has no product list yet;
        // this has to come before the available tree is fetched.
        const char *products = yvsqugpl(sequencer);
        if (!products || !*products)
            LoadRecentProductList();
        available = static_cast<SelectionRecord *>(yvsqgap(sequencer, nullptr));
        OpenProductDialog(1);
        if (!product_dialog)
            EndWithoutDialog();
        break;
    }
    default:
        yvdlger(dialog_context, "Unknown error");
        end_run();
        break;
    }
    yvsdfm(list);
    Run();
    return result_code;
}

extern "C" {

int32_t yvdllRunQuendalInstaller(int32_t argc, char **argv, char **errorText)
{
    // Cleared first, because RunInstaller stores an error only while this pointer is still null.
    if (errorText)
        *errorText = nullptr;
    CInstallerApp &app = TheApp();
    app.InitInstance();
    app.RunInstaller(argc, argv, errorText);
    return app.ExitInstance();
}

int32_t yvRestoreInstaller(void)
{
    CInstallerApp &app = TheApp();
    if (!app.main_window || !app.main_window->window())
        return 0;
    win_window *main = app.main_window->window();
    // The active window is noted before the main window is raised, so that it can be put back on
    // top. If it has gone or is the main window itself, the main window is activated instead. The
    // result is 1 only if that window is active at the end.
    win_window *popup = win_get_active();
    win_set_z_order(main, 0);
    if (win_is_minimised(main))
        win_show_as(main, WIN_SW_RESTORE);
    if (popup && popup != main && win_is_window(popup))
        win_set_z_order(popup, 0);
    else
        popup = main;
    win_activate(popup == main ? main : popup);
    return win_get_active() == popup ? 1 : 0;
}

} // extern "C"
