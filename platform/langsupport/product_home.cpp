// The product home of a program started with no settings: found from the program's own
// file, so that the build tree and an install prefix both work as they stand, and handed to
// the libraries that read their folders from the environment.
#include "langsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool is_folder(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An installed program lies in its home's bin folder, beside the home's msg folder; a program of
// the build tree finds share/quendal (with messages) in the nearest folder at or above its own.
std::string find_home_beside_program()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string folder(self, static_cast<size_t>(n));
    if (const size_t slash = folder.rfind('/');
        slash != std::string::npos && slash >= 4 && folder.compare(slash - 4, 4, "/bin") == 0) {
        const std::string installed = folder.substr(0, slash - 4);
        if (!installed.empty() && is_folder(installed + "/msg"))
            return installed;
    }
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
        folder.resize(slash);
        const std::string home = folder + "/share/quendal";
        if (is_folder(home + "/msg"))
            return home;
    }
    return {};
}

// The program's file stays where it is for the process, so its home is looked for once (and
// kept while the process ends: a message may still be read then).
const std::string &home_beside_program()
{
    static const std::string *home = new std::string(find_home_beside_program());
    return *home;
}

std::string product_home()
{
    if (const char *home = std::getenv("QUENDAL_HOME"); home && *home)
        return home;
    return home_beside_program();
}

size_t give(const std::string &text, char *buffer, size_t size)
{
    if (buffer && text.size() < size)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}

bool variable_set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

}  // namespace

extern "C" size_t ls_product_home(char *buffer, size_t size) { return give(product_home(), buffer, size); }

extern "C" size_t ls_settle_home(void)
{
    const std::string home = product_home();
    if (home.empty())
        return 0;
    setenv("QUENDAL_HOME", home.c_str(), 0);
    const std::string resources = home + "/resources";
    if (!variable_set("ZQNDERESDIR") && !variable_set("QDL_de15") && !variable_set("QDL_de"))
        setenv("QDL_de", resources.c_str(), 0);
    if (!variable_set("QDL_HFK2") && !variable_set("QDL_HF"))
        setenv("QDL_HFK2", resources.c_str(), 0);
    // The forms runtime's own resource file, with its default key map.
    if (!variable_set("QDL_MERR") && !variable_set("QDL_ME"))
        setenv("QDL_MERR", resources.c_str(), 0);
    // The media widgets' resource file (image, sound and video items) lies in the home itself.
    if (!variable_set("mm20") && !variable_set("mm"))
        setenv("mm20", home.c_str(), 0);
    // The language environment's help files: its cue cards lie in the home's cue folder.
    if (!variable_set("QDL_zj"))
        setenv("QDL_zj", home.c_str(), 0);
    // The report runner's own product files (printer definitions, the documentation reports)
    // lie in the home itself.
    if (!variable_set("QDL_ym"))
        setenv("QDL_ym", home.c_str(), 0);
    if (!variable_set("YM25"))
        setenv("YM25", home.c_str(), 0);
    // The installer's language data (languages, territories, character sets, sorts and the
    // calendars' extension files) lie in the home's nlb folder, which the build generates; the
    // installer names as QUENDAL_HOME the home it installs into, which may hold none yet, and
    // then reads the data of the home its own program lies in.
    // Each folder is looked at once: the home is mostly the one beside the program.
    std::string language_data = home + "/nlb";
    bool found = is_folder(language_data);
    if (!found && home_beside_program() + "/nlb" != language_data) {
        language_data = home_beside_program() + "/nlb";
        found = language_data != "/nlb" && is_folder(language_data);
    }
    if (found) {
        if (!variable_set("ZQN_NLS32"))
            setenv("ZQN_NLS32", language_data.c_str(), 0);
        if (!variable_set("KILVORAN"))
            setenv("KILVORAN", language_data.c_str(), 0);
    }
    return home.size();
}

extern "C" size_t ls_msg_file_path(const char *product, const char *facility, char *buffer, size_t size)
{
    char dir[PATH_MAX];
    const size_t length = ls_msg_dir(dir, sizeof dir);
    const std::string name = std::string(product ? product : "") + "/" + (facility ? facility : "") + ".msg";
    return give(length == 0 || length >= sizeof dir ? name : std::string(dir) + "/" + name, buffer, size);
}

extern "C" size_t ls_msg_dir(char *buffer, size_t size)
{
    if (const char *dir = std::getenv("QUENDAL_MSG_DIR"); dir && *dir)
        return give(dir, buffer, size);
    const std::string home = product_home();
    return give(home.empty() ? home : home + "/msg", buffer, size);
}
