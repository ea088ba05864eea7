// The product file search: composes base name, language abbreviation, suffix and the
// kind's extension, and looks for the file along the product's search-path variable, then
// in the current directory, falling back to the name without language and to "US".
// Directory names may use "\" or "/"; the path handed back uses "/".
#include "kolvane.h"
#include "kolvane_search.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "langsupport.h"

// The state one search keeps between calls: slfindinit allocates it, the search's work pointer
// owns it, and slfinddispose releases it together with the language environment. A null work
// pointer marks a search that is not initialised.
struct sl_work_area {
    char name[23];          // the last composed file name
    std::string path;       // the last path tried
    int32_t status;         // of the last search
    ls_env *language;
};

namespace {

// Limits the whole composed name, with language, suffix and extension; the name buffer in
// sl_work_area is one larger for the closing NUL, so the two must change together.
constexpr size_t kMaxName = 22;

// Indexed by kind, 0 to 35, so an entry's position matters and find_file checks the range first.
// Kind 26 with base "uifont" gives "uifont.ali".
const char *const kExtensions[36] = {
    "", ".res", ".zqn", ".zqn", ".res", "", ".sql", ".qro", ".doz", ".ico", ".pld", ".ros",
    ".obd", ".msg", ".msb", ".arg", ".frm", ".inp", ".prn", ".rdf", ".rep", ".txt", ".res", ".rul",
    ".obs", ".obs", ".ali", ".tif", ".ccb", ".avi", ".wav", ".wav", ".avi", ".exe", ".sta", "",
};

// Goes between a path entry and the file name; the current directory is tried without it.
const char *subdirectory(int kind)
{
    if (kind == 28 || kind == 31 || kind == 32)
        return "cue/";
    if (kind == 33 || kind == 34)
        return "qtour/";
    return "";
}

bool file_exists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Returns 0 so that a caller can record a failure and leave in one statement. The result must not
// be null, while work may be.
int finish(sl_result *result, sl_work_area *work, int32_t status)
{
    result->status = status;
    if (work)
        work->status = status;
    return 0;
}

// The search path: the value of the product's variable, cut back to two characters of the
// product code when the longer name does not exist.
std::string search_path(const sl_search *search, int kind)
{
    // With an empty path the search still tries the current directory.
    if (!search->prefix || kind == 27 || kind == 35)
        return "";
    std::string code = search->product ? std::string(search->product).substr(0, 4) : "";
    const char *icon = kind == 9 ? "_ICON" : "";
    char value[257];
    std::string name = std::string(search->prefix) + code + icon;
    int length = core_config_get(nullptr, name.c_str(), name.size(), value, sizeof value);
    // With prefix "QDL_" and product "ZM23" the names asked for are "QDL_ZM23" and then "QDL_ZM".
    // A length of 0 does not lead to the second name.
    if (length == CORE_CONFIG_MISSING && code.size() > 2) {
        name = std::string(search->prefix) + code.substr(0, 2) + icon;
        length = core_config_get(nullptr, name.c_str(), name.size(), value, sizeof value);
    }
    if (length <= 0)
        return "";
    return std::string(value, size_t(length));
}

// Tries each entry of the path, then the current directory.
bool find_in_path(sl_work_area *work, const std::string &path, int kind, const std::string &file,
                  std::string &found)
{
    const ls_handle *handle = ls_env_default_handle(work->language);
    size_t i = 0;
    while (i < path.size()) {
        size_t start = i;
        uint32_t code = 0;
        size_t step = ls_decode_char(&code, path.data() + i, path.size() - i, handle, work->language);
        // Moving by at least one byte keeps the loop from standing still on a character that does
        // not decode.
        if (step == 0)
            step = 1;
        if (ls_is_blank(code, handle, work->language))
            break;   // an entry that begins with a blank ends the walk
        // The end follows i up to the first blank and then stays, which cuts off the rest of the
        // entry: "/a/b c;/d" is searched as "/a/b" and then "/d".
        size_t end = start;
        bool blank_seen = false;
        while (i < path.size()) {
            step = ls_decode_char(&code, path.data() + i, path.size() - i, handle, work->language);
            if (step == 0)
                step = 1;
            // A ';' separates entries just when it is a one-byte character, so the same byte
            // inside a longer character does not split a name.
            if (step == 1 && path[i] == ';')
                break;
            if (!blank_seen && ls_is_blank(code, handle, work->language))
                blank_seen = true;
            i += step;
            if (!blank_seen)
                end = i;
        }
        if (i < path.size())
            ++i;   // the ";"
        std::string directory = path.substr(start, end - start);
        if (directory.empty())
            continue;
        if (directory.back() != '/' && directory.back() != '\\')
            directory += '/';
        for (char &c : directory)
            if (c == '\\')
                c = '/';
        std::string candidate = directory + subdirectory(kind) + file;
        // Noted before the test, so after a failed search this holds the last path tried.
        work->path = candidate;
        if (file_exists(candidate)) {
            found = candidate;
            return true;
        }
    }
    std::string local = "./" + file;
    work->path = local;
    if (file_exists(local)) {
        found = local;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

// Returns 1 when the search is ready, else 0. The old content of the search is overwritten unread,
// so one that still has a work area must go through slfinddispose first.
int slfindinit(sl_result *result, sl_search *search)
{
    if (result)
        *result = sl_result{0, 0, 0};
    if (!search) {
        if (result)
            result->status = SL_BAD_ARGUMENT;
        return 0;
    }
    *search = sl_search{0, nullptr, nullptr, "w", nullptr, nullptr};
    auto *work = new (std::nothrow) sl_work_area{};
    if (!work) {
        if (result)
            result->status = SL_NO_MEMORY;
        return 0;
    }
    work->language = static_cast<ls_env *>(std::calloc(1, ls_env_size()));
    char setting[512];
    // The work area is not yet stored in the search, so after a failure here its work pointer
    // stays null and slfinddispose has nothing to release.
    if (!work->language || ls_default_setting(setting, sizeof setting) != 0 ||
        ls_env_init(work->language, setting) != 0) {
        std::free(work->language);
        delete work;
        if (result)
            result->status = SL_NO_MEMORY;
        return 0;
    }
    search->work = work;
    return 1;
}

int slfindninit(sl_result *result, sl_search *search)
{
    return slfindinit(result, search);
}

namespace {

// The search of slfindfile and slfindfilein along the given path text (null: the product's
// variable).
int find_file(sl_result *result, sl_search *search, int kind, const char *base, int language, int suffix,
              const char *directories, char *path, size_t size)
{
    if (!result)
        return 0;
    *result = sl_result{0, 0, 0};
    if (!search || !search->work)
        return finish(result, nullptr, SL_BAD_ARGUMENT);
    sl_work_area *work = search->work;
    // The range check protects the lookup in kExtensions.
    if (!base || !*base || kind < 0 || kind > 35)
        return finish(result, work, SL_BAD_ARGUMENT);

    std::string abbreviation;
    if (language) {
        char buffer[32];
        auto *handle = static_cast<const ls_handle *>(search->language);
        if (!handle)
            handle = ls_env_default_handle(work->language);
        if (ls_language_abbreviation(handle, buffer, sizeof buffer, work->language) > 0)
            abbreviation = buffer;
    }
    std::string suffix_text = suffix && search->suffix ? std::string(search->suffix).substr(0, 2) : "";
    std::string search_text = directories ? std::string(directories) : search_path(search, kind);

    // Kind 12 has two extensions: the names are first tried with ".hlp" and then again with
    // ".obd".
    int passes = kind == 12 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const char *extension = kind == 12 && pass == 0 ? ".hlp" : kExtensions[kind];
        std::string variants[3] = {abbreviation, "", "US"};
        int count = language ? 3 : 1;
        // For base "menu", kind 13 and abbreviation "D" the order is "menuD.msg", "menu.msg",
        // "menuUS.msg". Without a language the abbreviation is empty and one name is tried.
        for (int v = 0; v < count; ++v) {
            std::string file = std::string(base) + variants[v] + suffix_text + extension;
            // A name that is too long ends the whole search; the remaining variants are not tried.
            if (file.size() > kMaxName)
                return finish(result, work, SL_TOO_LONG);
            core_copy_text(work->name, sizeof work->name, file.c_str());
            std::string found;
            if (!find_in_path(work, search_text, kind, file, found)) {
                work->status = SL_FOUND_LATER;
                continue;
            }
            if (found.size() + 1 > size || !path)
                return finish(result, work, SL_TOO_LONG);
            std::memcpy(path, found.c_str(), found.size() + 1);
            // The result's status is 0 for a hit under any name; the work area tells a hit under
            // the first name (0) from a fallback (SL_FOUND_LATER), which slfindzLastStatus
            // reports.
            bool first_name = pass == 0 && v == 0;
            result->status = 0;
            work->status = first_name ? 0 : SL_FOUND_LATER;
            // The length counts the NUL, so success is never 0, the value that stands for failure.
            return int(found.size() + 1);
        }
    }
    return finish(result, work, SL_NOT_FOUND);
}

}  // namespace

int slfindfile(sl_result *result, sl_search *search, int kind, const char *base, int language,
               int suffix, char *path, size_t size)
{
    return find_file(result, search, kind, base, language, suffix, nullptr, path, size);
}

// A null directory list becomes an empty one, because find_file reads null as a request for the
// product's variable.
int slfindfilein(sl_result *result, sl_search *search, int kind, const char *base, int language,
                 int suffix, const char *directories, char *path, size_t size)
{
    return find_file(result, search, kind, base, language, suffix, directories ? directories : "", path, size);
}

void slfinddispose(sl_search *search)
{
    if (!search || !search->work)
        return;
    // The environment is ended before its memory goes. Clearing the pointer afterwards makes a
    // second call do nothing.
    ls_env_end(search->work->language);
    std::free(search->work->language);
    delete search->work;
    search->work = nullptr;
}

int32_t slfindzLastStatus(const sl_search *search)
{
    return search && search->work ? search->work->status : 0;
}

}  // extern "C"
