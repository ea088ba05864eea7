// The control's module: its language setting for the report client services, and its
// self-registration, which writes the control's classes into the machine's registry where
// the core stand-in's lookups and the launcher find them.
#include <cwchar>
#include <vector>

#include "registry.h"
#include "runs_internal.h"

namespace {

// The class, type-library and interface identifiers of this system, fixed once.
const char *const kControlClsid = "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B401}";
const char *const kTypeLibId = "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B400}";
const char *const kDispatchIid = "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B402}";
const char *const kEventsIid = "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B403}";
const char *const kProgId = "Tarvex.QuendalTarvexControl.1";

bool set_text(const std::string &key, const char *name, const std::string &value)
{
    return sys_registry_set(SYS_HKEY_CLASSES_ROOT, key.c_str(), name, SYS_REG_SZ, value.c_str(),
                            static_cast<uint32_t>(value.size() + 1)) == SYS_REGISTRY_OK;
}

std::string module_path()
{
    std::string folder;
    return GetProductFolder(1, folder) == 0 ? folder + "libivelmont.so" : std::string("libivelmont.so");
}

} // namespace

bool CRunnerCtrl::LanguageSettingText(uint32_t locale, std::string *text)
{
    wchar_t buffer[100] = {};
    const int32_t written = syullol_LocaletoNLSLANGW(locale == 0 ? 1033 : locale, buffer, 100);
    std::string answer;
    for (int32_t i = 0; i < written && buffer[i]; ++i)
        answer += static_cast<char>(buffer[i] & 0x7f);
    if (written <= 0 || answer.empty()) {
        *text = ".AL24UTFFSS";
        return false;
    }
    *text = answer.substr(0, answer.find('.')) + ".AL24UTFFSS";
    return true;
}

bool CRunnerCtrl::SelectControlLocale(uint32_t locale)
{
    std::string text;
    LanguageSettingText(locale, &text);
    std::shared_ptr<language_library> library = locale != 0 ? LoadLanguageLibrary(locale) : nullptr;
    uint32_t remembered = locale;
    if (library) {
        UseLanguageLibrary(std::move(library));
    } else {
        // no library for the language: the control's own texts and locale 1033
        UseLanguageLibrary(nullptr);
        remembered = 1033;
        if (!LanguageSettingText(1033, &text))
            return false;
    }
    ChooseControlHelpFile(remembered);
    language_text_ = text;
    DestroyRemoteClient(remote_);
    CreateRemoteClient(language_text_, remote_);
    return true;
}

uint32_t DllRegisterServer()
{
    const std::string lib = std::string("TypeLib\\") + kTypeLibId + "\\1.0";
    if (!set_text(lib, "", "Tarvex") || !set_text(lib + "\\0\\linux", "", module_path()) ||
        !set_text(lib + "\\HELPDIR", "", HelpFolderForTypeLib()))
        return 0x80040200;
    const std::string clsid = std::string("CLSID\\") + kControlClsid;
    std::string type_name;
    ctl_load_string(70, &type_name);
    const bool classes = set_text(clsid, "", type_name) && set_text(clsid + "\\InprocServer32", "", module_path()) &&
                         set_text(clsid + "\\ProgID", "", kProgId) && set_text(clsid + "\\Control", "", "") &&
                         set_text(clsid + "\\MiscStatus\\1", "", "132497") && set_text(clsid + "\\TypeLib", "", kTypeLibId) &&
                         set_text(clsid + "\\Version", "", "1.0") && set_text(kProgId, "", type_name) &&
                         set_text(std::string(kProgId) + "\\CLSID", "", kControlClsid) &&
                         set_text(std::string("Interface\\") + kDispatchIid, "", "_DRunner") &&
                         set_text(std::string("Interface\\") + kEventsIid, "", "_DRunnerEvents");
    if (!classes)
        return 0x80040201;
    RegisterLanguageTypeLibs(kTypeLibId);
    return 0;
}

uint32_t DllUnregisterServer()
{
    const std::string lib = std::string("TypeLib\\") + kTypeLibId;
    if (sys_registry_open_key(SYS_HKEY_CLASSES_ROOT, lib.c_str(), 0, nullptr, nullptr) != SYS_REGISTRY_OK)
        return 0x80040200;
    // the languages' libraries registered beside the control's own
    std::vector<std::string> languages;
    char name[64];
    for (uint32_t i = 0; sys_registry_enumerate(SYS_HKEY_CLASSES_ROOT, (lib + "\\1.0").c_str(), 1, i, name,
                                                sizeof name) == SYS_REGISTRY_OK;
         ++i)
        if (std::string(name) != "0" && std::string(name) != "HELPDIR")
            languages.push_back(name);
    for (const std::string &language : languages) {
        sys_registry_delete_key(SYS_HKEY_CLASSES_ROOT, (lib + "\\1.0\\" + language + "\\linux").c_str());
        sys_registry_delete_key(SYS_HKEY_CLASSES_ROOT, (lib + "\\1.0\\" + language).c_str());
    }
    for (const std::string &key : {lib + "\\1.0\\0\\linux", lib + "\\1.0\\0", lib + "\\1.0\\HELPDIR", lib + "\\1.0", lib})
        sys_registry_delete_key(SYS_HKEY_CLASSES_ROOT, key.c_str());
    const std::string clsid = std::string("CLSID\\") + kControlClsid;
    bool ok = true;
    for (const std::string &key :
         {clsid + "\\InprocServer32", clsid + "\\ProgID", clsid + "\\Control", clsid + "\\MiscStatus\\1",
          clsid + "\\MiscStatus", clsid + "\\TypeLib", clsid + "\\Version", clsid, std::string(kProgId) + "\\CLSID",
          std::string(kProgId), std::string("Interface\\") + kDispatchIid, std::string("Interface\\") + kEventsIid})
        ok = sys_registry_delete_key(SYS_HKEY_CLASSES_ROOT, key.c_str()) == SYS_REGISTRY_OK && ok;
    return ok ? 0 : 0x80040201;
}
