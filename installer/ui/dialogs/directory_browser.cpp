// The directory browser: the platform's folder dialog, opened in the initial directory only
// when that directory exists and can be read, answering as a file dialog would with the file
// name "Junk" after the chosen directory.

#include "bexolm_internal.h"

#include "win_dialogs.h"

#include <dirent.h>

namespace {

bool readable_directory(const std::string &path)
{
    if (path.empty())
        return false;
    std::string local = path;
    for (char &c : local)
        if (c == '\\')
            c = '/';
    DIR *directory = opendir(local.c_str());
    if (!directory)
        return false;
    closedir(directory);
    return true;
}

} // namespace

CDirectory::CDirectory(int32_t, const char *, const char *, uint32_t, const char *, win_window *parent,
                       const char *prompt, const char *title, const char *help, const char *initialDirectory,
                       int32_t noCancel, int32_t back)
    : parent_(parent), prompt_(bexolm::text_of(prompt)), help_(bexolm::text_of(help)), title_(bexolm::text_of(title)),
      no_cancel_(noCancel), back_(back)
{
    std::string initial = bexolm::text_of(initialDirectory);
    if (readable_directory(initial))
        initial_ = initial;
}

int CDirectory::DoModal()
{
    char chosen[260] = {};
    // The browser keeps the opening dialog's buttons: no Cancel when it had none, Back when it
    // had one (which, like Cancel, chooses nothing), and Help with its help.
    win_folder_request request{};
    request.title = title_.empty() ? nullptr : title_.c_str();
    request.initial_dir = initial_.empty() ? nullptr : initial_.c_str();
    request.path = chosen;
    request.size = sizeof chosen;
    request.user = this;
    request.no_cancel = no_cancel_;
    request.back = back_;
    if (!help_.empty())
        request.help = [](void *self) {
            auto *browser = static_cast<CDirectory *>(self);
            bexolm::ShowHelp(browser->parent_, browser->title_, browser->help_);
        };
    if (!win_browse_folder_request(&request))
        return WIN_IDCANCEL;
    std::string directory = chosen;
    while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
        directory.pop_back();
    file_ = directory + "\\Junk";
    offset_ = directory.size() + 1;
    return WIN_IDOK;
}

std::string DirectoryOf(const CDirectory &browser)
{
    size_t offset = browser.FileOffset();
    return offset > 0 ? browser.PathName().substr(0, offset - 1) : std::string();
}
