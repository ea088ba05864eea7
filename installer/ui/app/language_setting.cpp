// The language setting and the application's resource library: NLS_LANG from the machine
// registry, else derived from the system language through the language table and written back;
// the per-language resource file yvmrs<abbreviation> with the fallback to us, and the dialog
// library's resources for the same abbreviation.
//
// Entry points: CNLSLang::Lookup, CInstallerApp::ReadLanguageSetting,
// CInstallerApp::LoadResourceLibrary.

#include "mervolt_internal.h"

#include "registry.h"
#include "win.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

// Settles which language a run uses and loads the matching resources. The table built here maps a
// numeric language id to a language and a territory with its character set, and
// ReadLanguageSetting consults it only when the registry holds no setting. LoadResourceLibrary
// works separately from that setting: it takes a short abbreviation, from its caller or from the
// sequencer library, and swaps the registered resource file. The first row must stay AMERICAN, as
// Lookup falls back to it, and the first row with a given id wins.
CNLSLang::CNLSLang()
{
    // The language and territory names are the core services' own, so that each user gets a
    // language and territory they know.
    rows_ = {
        {1033, "AMERICAN", "AMERICA.WE8ISO8859P1"},
        {2057, "ENGLISH", "UNITED KINGDOM.WE8ISO8859P1"},
        {3081, "ENGLISH", "AUSTRALIA.WE8ISO8859P1"},
        {4105, "ENGLISH", "CANADA.WE8ISO8859P1"},
        {8193, "ARABIC", "OMAN.AR8MSWIN1256"},
        {7169, "ARABIC", "TUNISIA.AR8MSWIN1256"},
        {6145, "ARABIC", "MOROCCO.AR8MSWIN1256"},
        {9217, "ARABIC", "YEMEN.AR8MSWIN1256"},
        {16385, "ARABIC", "SYRIA.AR8MSWIN1256"},
        {17409, "ARABIC", "JORDAN.AR8MSWIN1256"},
        {18433, "ARABIC", "LEBANON.AR8MSWIN1256"},
        {19457, "ARABIC", "KUWAIT.AR8MSWIN1256"},
        {20481, "ARABIC", "UNITED ARAB EMIRATES.AR8MSWIN1256"},
        {21505, "ARABIC", "BAHRAIN.AR8MSWIN1256"},
        {22529, "ARABIC", "QATAR.AR8MSWIN1256"},
        {1025, "ARABIC", "SAUDI ARABIA.AR8MSWIN1256"},
        {2049, "ARABIC", "IRAQ.AR8MSWIN1256"},
        {3073, "ARABIC", "EGYPT.AR8MSWIN1256"},
        {4097, "ARABIC", "LIBYA.AR8MSWIN1256"},
        {5121, "ARABIC", "ALGERIA.AR8MSWIN1256"},
        {1026, "BULGARIAN", "BULGARIA.CL8MSWIN1251"},
        {1046, "BRAZILIAN PORTUGUESE", "BRAZIL.WE8ISO8859P1"},
        {1027, "CATALAN", "CATALONIA.WE8ISO8859P1"},
        {2052, "SIMPLIFIED CHINESE", "CHINA.ZHS16GBK"},
        {1028, "TRADITIONAL CHINESE", "TAIWAN.ZHT16BIG5"},
        {3076, "TRADITIONAL CHINESE", "HONG KONG.ZHT16BIG5"},
        {1050, "CROATIAN", "CROATIA.EE8MSWIN1250"},
        {1029, "CZECH", "CZECH REPUBLIC.EE8MSWIN1250"},
        {1030, "DANISH", "DENMARK.WE8ISO8859P1"},
        {1043, "DUTCH", "THE NETHERLANDS.WE8ISO8859P1"},
        {1061, "ESTONIAN", "ESTONIA.BLT8MSWIN1257"},
        {1035, "FINNISH", "FINLAND.WE8ISO8859P1"},
        {1036, "FRENCH", "FRANCE.WE8ISO8859P1"},
        {3084, "CANADIAN FRENCH", "CANADA.WE8ISO8859P1"},
        {1031, "GERMAN", "GERMANY.WE8ISO8859P1"},
        {2055, "GERMAN", "SWITZERLAND.WE8ISO8859P1"},
        {3079, "GERMAN", "AUSTRIA.WE8ISO8859P1"},
        {1032, "GREEK", "GREECE.EL8MSWIN1253"},
        {1037, "HEBREW", "ISRAEL.IW8MSWIN1255"},
        {1038, "HUNGARIAN", "HUNGARY.EE8MSWIN1250"},
        {1039, "ICELANDIC", "ICELAND.WE8ISO8859P1"},
        {1057, "INDONESIAN", "INDONESIA.WE8ISO8859P1"},
        {1040, "ITALIAN", "ITALY.WE8ISO8859P1"},
        {2064, "ITALIAN", "SWITZERLAND.WE8ISO8859P1"},
        {1041, "JAPANESE", "JAPAN.JA16SJIS"},
        {1042, "KOREAN", "KOREA.KO16KSC5601"},
        {1062, "LATVIAN", "LATVIA.BLT8MSWIN1257"},
        {1063, "LITHUANIAN", "LITHUANIA.BLT8MSWIN1257"},
        {1044, "NORWEGIAN", "NORWAY.WE8ISO8859P1"},
        {2068, "NORWEGIAN", "NORWAY.WE8ISO8859P1"},
        {1045, "POLISH", "POLAND.EE8MSWIN1250"},
        {2070, "PORTUGUESE", "PORTUGAL.WE8ISO8859P1"},
        {1051, "SLOVAK", "SLOVAKIA.EE8MSWIN1250"},
        {1048, "ROMANIAN", "ROMANIA.EE8MSWIN1250"},
        {1049, "RUSSIAN", "CIS.CL8MSWIN1251"},
        {1060, "SLOVENIAN", "SLOVENIA.WE8ISO8859P1"},
        {1034, "SPANISH", "SPAIN.WE8ISO8859P1"},
        {3082, "SPANISH", "SPAIN.WE8ISO8859P1"},
        {2058, "MEXICAN SPANISH", "MEXICO.WE8ISO8859P1"},
        {1053, "SWEDISH", "SWEDEN.WE8ISO8859P1"},
        {2077, "SWEDISH", "FINLAND.WE8ISO8859P1"},
        {1054, "THAI", "THAILAND.TH8TISASCII"},
        {1055, "TURKISH", "TURKEY.WE8ISO8859P9"},
        {1058, "UKRAINIAN", "UKRAINE.CL8MSWIN1251"},
        {1066, "VIETNAMESE", "VIETNAM.VN8VN3"},
    };
    // These ids rise in steps of 1024 from 4106 to 20490. The low ten bits of a language id are
    // the primary language, here 10 throughout (4106 = 4 * 1024 + 10), and the bits above choose
    // the regional variant.
    for (uint16_t id : {4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394, 17418,
                        18442, 19466, 20490})
        rows_.push_back({id, "LATIN AMERICAN SPANISH", "AMERICA.WE8ISO8859P1"});
    rows_.push_back({4108, "FRENCH", "SWITZERLAND.WE8ISO8859P1"});
}

// Joins the parts into one setting: 1031 gives GERMAN_GERMANY.WE8ISO8859P1. An id not in the
// table, such as 0, gives AMERICAN_AMERICA.WE8ISO8859P1, so the result is not empty for any id.
std::string CNLSLang::Lookup(uint16_t langid) const
{
    for (const Row &row : rows_)
        if (row.langid == langid)
            return std::string(row.language) + "_" + row.territory;
    return std::string(rows_.front().language) + "_" + rows_.front().territory;
}

// Must run before the sequencer is created, because RunInstaller passes language_setting to
// yvsqin.
void CInstallerApp::ReadLanguageSetting()
{
    static constexpr const char kKey[] = "SOFTWARE\\QUENDAL";
    char value[256];
    uint32_t kind = 0, size = sizeof value;
    if (sys_registry_query(SYS_HKEY_LOCAL_MACHINE, kKey, "NLS_LANG", &kind, value, &size) == SYS_REGISTRY_OK) {
        // The scan is bounded by the reported size and by the buffer, in case the stored value has
        // no terminator.
        std::string text(value, strnlen(value, std::min<size_t>(size, sizeof value)));
        for (char &c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        language_setting = text;
        return;
    }
    language_setting = CNLSLang().Lookup(win_system_langid());
    // Once stored, this value is found by the query above on the next run, and the system language
    // is no longer consulted. The result is not checked, since this run already has its setting.
    yvsqsrv("HKEY_LOCAL_MACHINE", kKey, "NLS_LANG", language_setting.c_str());
}

namespace {

// The folder of the application's resource files: the setting when given, else the folder
// that holds this library.
std::string resource_folder()
{
    if (const char *folder = std::getenv("QUENDAL_INSTALLER_RESOURCES"); folder && *folder)
        return folder;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&yvdllRunQuendalInstaller), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        // A library named without a folder gives ".", and /lib.so gives an empty string, which
        // still works because load_library adds the slash: the file is then sought in the root
        // folder.
        return slash == std::string::npos ? "." : path.substr(0, slash);
    }
    return ".";
}

// Returns null when the file cannot be loaded, so a caller never holds a ResourceFile whose load
// failed. Registering it as a source is left to the caller.
std::unique_ptr<yvui::ResourceFile> load_library(const std::string &name)
{
    auto file = std::make_unique<yvui::ResourceFile>();
    if (!file->load(resource_folder() + "/" + name, nullptr))
        return nullptr;
    return file;
}

} // namespace

// Returns 0 on success and -1 on failure. A null language means asking yvsqcla; a buffer passed in
// may be overwritten with "us", so it must be writable and hold at least three bytes.
int32_t CInstallerApp::LoadResourceLibrary(char *language)
{
    std::string abbreviation = "us";
    if (language) {
        abbreviation = language;
    } else {
        char *asked = nullptr;
        // If the question fails, the "us" set above stands. The answer is released in either case.
        if (yvsqcla(nullptr, &asked) == 0 && asked)
            abbreviation = asked;
        yvsdfm(asked);
    }
    bool reload = false;
    if (resource_library) {
        // The old library goes before the new one is known to load, so if both attempts fail no
        // library is registered and resource_library is null. Unregistering comes before the reset
        // because the list keeps a raw pointer.
        yvui::RemoveResourceSource(resource_library.get());
        resource_library.reset();
        resource_library_name.clear();
        reload = true;
    }
    // The abbreviation "d" gives the file name yvmrsd; if that does not load, yvmrsus is tried.
    std::string name = "yvmrs" + abbreviation;
    auto library = load_library(name);
    if (!library) {
        name = "yvmrsus";
        library = load_library(name);
        if (!library)
            return -1;
        // the caller and the dialog library go on with us
        abbreviation = "us";
        if (language)
            std::strcpy(language, "us");
    }
    resource_library = std::move(library);
    resource_library_name = name;
    yvui::AddResourceSource(resource_library.get());
    // The dialog library follows with the abbreviation really loaded. It reloads only if a library
    // was held on entry; after Shutdown has cleared it, the next run takes the plain load again. A
    // failure here returns -1 but leaves the new library registered until the next call or
    // Shutdown.
    int32_t loaded = reload ? ReloadBexolmRes(abbreviation.c_str()) : LoadBexolmRes(abbreviation.c_str());
    return loaded != 0 ? -1 : 0;
}
