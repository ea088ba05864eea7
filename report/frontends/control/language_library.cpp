// The control's language library and help: a language id's code, the language's message file
// ("K25X" + code, here msg/K25X/<code>.msg) as the source of the control's strings, the help
// file of the language, the help folder registered with the type library, and help for the
// control and its pages through the platform's help engine.
//
// Entry points: LanguageCodeFromLangId, LoadLanguageLibrary, UseLanguageLibrary,
// ChooseControlHelpFile, ControlHelpPath, RegisterTypeLibWithHelpDir, RegisterLanguageTypeLibs,
// LangIdFromLanguageCode, ShowContextMenuHelp,
// ShowControlHelp, SetPageHelpInfo.
#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ivelmont.h"
#include "langsupport.h"
#include "property_pages.h"
#include "registry.h"
#include "win.h"
#include "win_dialogs.h"

struct language_library {
    std::unique_ptr<unsigned char[]> env_memory;
    ls_env *env = nullptr;
    ls_msgfile *file = nullptr;
    ~language_library()
    {
        if (file)
            ls_msg_close(file);
        if (env)
            ls_env_end(env);
    }
};

namespace {

// The module's state: the library its strings come from (none: the built-in table) and the
// help path of its application object.
struct module_resources {
    std::mutex lock;
    std::shared_ptr<language_library> library;
    std::string help_path = "K25XUS32.HLP";
};
module_resources &resources()
{
    static module_resources r;
    return r;
}

// The message file of a language from one message folder ("" for the platform's own).
std::unique_ptr<language_library> open_library(const std::string &dir, const std::string &code)
{
    auto lib = std::make_unique<language_library>();
    lib->env_memory.reset(new unsigned char[ls_env_size()]());
    auto *memory = reinterpret_cast<ls_env *>(lib->env_memory.get());
    if (ls_env_init(memory, "AMERICAN_AMERICA.AL24UTFFSS") != 0)
        return nullptr;
    lib->env = memory;
    std::string facility = code;
    for (char &c : facility)
        c = char(std::tolower(uint8_t(c)));
    int status = 0;
    size_t size = 0;
    lib->file = dir.empty() ? ls_msg_open("K25X", facility.c_str(), ls_env_default_handle(lib->env), lib->env, &status, &size)
                            : ls_msg_open_at(dir.c_str(), "K25X", facility.c_str(), ls_env_default_handle(lib->env),
                                             lib->env, &status, &size);
    if (!lib->file || ls_msg_load(lib->file) != 0)
        return nullptr;
    return lib;
}

}  // namespace

std::string LanguageCodeFromLangId(uint16_t language)
{
    const uint32_t primary = language & 0x3FF, sub = (language >> 10) & 0x3F;
    switch (primary) {
    case 1: return sub == 3 ? "EG" : sub == 20 ? "AR" : "";
    case 4: return sub == 1 ? "ZHT" : sub == 2 ? "ZHS" : "";
    case 9: return sub == 1 ? "US" : sub == 2 ? "GB" : "";
    case 10: return sub == 1 ? "E" : sub == 2 ? "ESM" : "";
    case 12: return sub == 1 ? "F" : sub == 3 ? "FRC" : "";
    case 22: return sub == 1 ? "PTB" : sub == 2 ? "PT" : "";
    }
    static const char *const any_sub[40] = {
        nullptr, nullptr, "BG",  "CA", nullptr, "CS", "DK",    "D",     "EL",    nullptr,   // 0-9
        nullptr, "SF",    nullptr, "IW", "HU",  "IS", "I",     "JA",    "KO",    "NL",      // 10-19
        "N",     "PL",    nullptr, nullptr, "RO", "RU", "HR",  "SK",    nullptr, "S",       // 20-29
        "TH",    "TR",    nullptr, nullptr, nullptr, nullptr, "SL", nullptr, nullptr, "LT", // 30-39
    };
    return primary < 40 && any_sub[primary] ? any_sub[primary] : "";
}

uint16_t LangIdFromLanguageCode(const std::string &code)
{
    if (code.empty())
        return 0;
    for (uint32_t sub = 1; sub < 64; ++sub)
        for (uint32_t primary = 1; primary < 0x400; ++primary) {
            const auto language = uint16_t((sub << 10) | primary);
            if (LanguageCodeFromLangId(language) == code)
                return language;
        }
    return 0;
}

void RegisterLanguageTypeLibs(const std::string &typelib_id)
{
    std::string folder;
    if (GetProductFolder(1, folder) != 0)
        return;
    const std::string dir = folder + "msg/K25X/";
    DIR *listing = opendir(dir.c_str());
    if (!listing)
        return;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(listing))
        names.push_back(entry->d_name);
    closedir(listing);
    for (const std::string &name : names) {
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".msg") != 0)
            continue;
        std::string code = name.substr(0, name.size() - 4);
        for (char &c : code)
            c = char(std::toupper(uint8_t(c)));
        const uint16_t language = LangIdFromLanguageCode(code);
        if (language == 0)
            continue;
        const std::unique_ptr<language_library> library = open_library(folder + "msg", code);
        size_t length = 0;
        const char *id = library ? ls_msg_text(library->file, 69, &length) : nullptr;
        if (!id || std::string(id, length) != typelib_id)
            continue;
        char lcid[8];
        std::snprintf(lcid, sizeof lcid, "%x", unsigned(language));
        const std::string key = "TypeLib\\" + typelib_id + "\\1.0\\" + lcid + "\\linux";
        const std::string path = dir + name;
        sys_registry_set(SYS_HKEY_CLASSES_ROOT, key.c_str(), "", SYS_REG_SZ, path.c_str(), uint32_t(path.size() + 1));
    }
}

std::shared_ptr<language_library> LoadLanguageLibrary(uint32_t locale)
{
    const std::string code = LanguageCodeFromLangId(uint16_t(locale & 0xFFFF));
    if (code.empty())
        return nullptr;
    if (auto lib = open_library("", code))
        return lib;
    // the product folders, the control's own first
    for (int kind : {1, 4, 2, 3}) {
        std::string folder;
        if (GetProductFolder(kind, folder) != 0)
            continue;
        if (auto lib = open_library(folder + "msg", code))
            return lib;
    }
    return nullptr;
}

void UseLanguageLibrary(std::shared_ptr<language_library> library)
{
    module_resources &r = resources();
    std::lock_guard<std::mutex> hold(r.lock);
    r.library = std::move(library);
}

bool ctl_library_string(int32_t id, std::string *text)
{
    module_resources &r = resources();
    std::shared_ptr<language_library> lib;
    {
        std::lock_guard<std::mutex> hold(r.lock);
        lib = r.library;
    }
    size_t length = 0;
    const char *found = lib && id >= 0 ? ls_msg_text(lib->file, uint32_t(id), &length) : nullptr;
    if (!found)
        return false;
    text->assign(found, length);
    return true;
}

bool ChooseControlHelpFile(uint32_t locale)
{
    const std::string code = LanguageCodeFromLangId(uint16_t(locale & 0xFFFF));
    if (code.empty())
        return false;
    std::string path = "K25X" + code + "32.HLP";
    if (FindProductFile(2, path) != 0) {
        path = "K25XUS32.HLP";
        if (FindProductFile(2, path) != 0)
            path = "K25XUS32.HLP";
    }
    module_resources &r = resources();
    std::lock_guard<std::mutex> hold(r.lock);
    r.help_path = path;
    return true;
}

std::string ControlHelpPath()
{
    module_resources &r = resources();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.help_path;
}

std::string HelpFolderForTypeLib()
{
    std::string folder;
    if (GetProductFolder(2, folder) != 0 || !FileIsReadable(folder + "K25XUS32.HLP"))
        return std::string();
    return folder;
}

namespace {

void help_failed(win_window *window)
{
    std::string text;
    ctl_load_string(61703, &text);
    win_message_box(window, text.c_str(), "", 0x10);
}

}  // namespace

void ShowContextMenuHelp(win_window *window, const help_id_pair *table)
{
    if (!win_help(window, ControlHelpPath().c_str(), 10, reinterpret_cast<uintptr_t>(table)))
        help_failed(window);
}

void ShowControlHelp(win_window *window, const help_id_pair *table, int32_t control_id, bool shift)
{
    const help_id_pair *pair = table;
    if (control_id != 0)
        for (const help_id_pair *p = table; p->id != 0 || p->context != 0; ++p)
            if (p->id == control_id) {
                pair = p;
                break;
            }
    // Shift asks for the topic in the full help window, else a pop-up
    const uint32_t command = shift ? 0x1 : 0x8;
    if (!win_help(window, ControlHelpPath().c_str(), command, uintptr_t(pair->context)))
        help_failed(window);
}

void SetPageHelpInfo(page_help_info *page, int32_t string_number, uint32_t context)
{
    std::string text;
    ctl_load_string(string_number, &text);
    page->help_string = text;
    const std::string path = ControlHelpPath();
    page->help_file = FileIsReadable(path) ? path : std::string();
    page->help_context = context;
}
