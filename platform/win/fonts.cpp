// Fonts of the window-system stand-in: logical fonts realised through fontconfig's matching
// (so "Arial" becomes Liberation Sans, as fc-match answers) and FreeType faces set to the
// em size in pixels. Advances are unhinted and cached per font, codes below 256 in a table.
//
// Reading fontconfig's configuration costs a short run more than its report. Its answers are
// kept between processes in the user's cache folder (kept_matches), a file for each program,
// stamped with every file and folder the configuration read or could read and every font and
// cache folder, and with what else a match depends on (fontconfig's version, the program's
// name, the locale, the variables fontconfig reads): a process whose stamps all hold
// takes the answers from there and reads no configuration until it asks something the file
// does not answer. The configuration may change while a process runs: what it writes back
// carries only answers made from the configuration its stamps describe (the kept paths are
// stamped again before the configuration is read and compared after; every stamp is taken
// again before writing), so a change is never hidden under newer stamps.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include <cairo-ft.h>
#include <dlfcn.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dc_internal.h"
#include "win_font.h"

struct win_font {
    FT_Face face = nullptr;
    cairo_font_face_t *cairo_face = nullptr;
    std::string family, file;
    // The font file's bytes (mapped for the process) and the face's place in it.
    const FT_Byte *bytes = nullptr;
    size_t size = 0;
    int index = 0;
    int pixels = 0;
    // The face's size as the font sets it (its scales, which unhinted advances are made with).
    FT_Size_Metrics own_size{};
    win_textmetric metrics{};
    // The average character width before the text metrics round it to whole pixels (16.16).
    int64_t average_advance = 0;
    int64_t low[256];
    std::unordered_map<uint32_t, int64_t> high;
    // The face's glyph index of each of the first 256 characters, asked of it once (-1: not
    // yet): every run drawn looks up each of its letters.
    int64_t low_glyphs[256];
    // Glyphs as a raster draws them, hinted to whole pixels both ways, by glyph index, in whole
    // pixels from the pen origin: the advance, the columns inked (the first and past the last),
    // and for each row from `top` (above the baseline) down, its first and last inked column
    // (the first past the last in a row without ink).
    struct hinted_glyph {
        int advance = 0, ink_left = 0, ink_right = 0, top = 0;
        std::vector<std::pair<int, int>> rows;
    };
    std::unordered_map<FT_UInt, hinted_glyph> hinted;
    // The face those glyphs are hinted on, made from the font's file when first needed: hinting
    // leaves no state on the face cairo and the shaper share.
    FT_Face hinting = nullptr;
    // Coverage of unturned runs drawn before, by their glyphs and pen positions: a window
    // repainting the same texts renders each once. Each image is the run's cell widened by
    // the overhang margin, its pen origin at (margin, ascent + margin).
    struct run_image {
        int width = 0, height = 0, stride = 0;
        // The rows and columns holding any coverage (all zero when none does).
        int ink_left = 0, ink_top = 0, ink_right = 0, ink_bottom = 0;
        std::vector<uint8_t> coverage;
    };
    std::unordered_map<std::string, run_image> drawn;
    // The shaper over the font file, made when the font first draws a run read right to left.
    hb_font_t *shaper = nullptr;
};

namespace {

// One FreeType library for the process; FreeType faces are used from one thread each.
// Reading fontconfig's configuration is most of a short run's start: a program may have it
// read on a thread of its own while it does other work (win_font_prepare), and the first
// font waits for it.
FT_Library g_library = nullptr;
std::once_flag g_set_up, g_library_made, g_finish_registered, g_kept_read;
std::atomic<bool> g_configured{false};
std::thread *g_preparing = nullptr;
std::mutex g_preparing_lock;

// What fontconfig matched for a face, weight and slant: the same for every font of the
// process, so each is matched once.
struct match_key {
    std::string face;
    int weight;
    bool italic;
    bool operator==(const match_key &o) const { return face == o.face && weight == o.weight && italic == o.italic; }
};
struct match_key_hash {
    size_t operator()(const match_key &k) const
    {
        return std::hash<std::string>()(k.face) ^ (size_t(k.weight) << 1) ^ size_t(k.italic);
    }
};
struct match_result {
    std::string file, family;
    int index;
    // Whether the answer came from the kept file.
    bool kept = false;
};
using match_table = std::unordered_map<match_key, match_result, match_key_hash>;
// The tables of the font set-up are never destroyed (here and below): the exit takes their
// memory back without walking every kept stamp and answer to free it.
match_table &g_matches = *new match_table;
// Whether a family of each name asked for is installed.
std::map<std::string, bool> &g_families = *new std::map<std::string, bool>;
std::mutex g_families_lock;
// Set when fontconfig answered a match the kept file lacked; the file is written at the end.
std::atomic<bool> g_matched_anew{false};

// The kept answers' file, its stamps, and what else the answers depend on.
namespace kept_matches {

constexpr const char *kHeader = "quendal font matches 1";

std::string folder()
{
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/')
        return std::string(cache) + "/quendal";
    const char *home = std::getenv("HOME");
    if (home && *home == '/')
        return std::string(home) + "/.cache/quendal";
    return "";
}

// The program's name as fontconfig takes it (a configuration may match on it). The program's
// file stays where it is for the process, so it is read once, and kept while the process ends:
// the exit handler names the kept answers' file with it.
const std::string &program_name()
{
    static const std::string *name = [] {
        char exe[4096];
        const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string path = length > 0 ? std::string(exe, size_t(length)) : "";
        return new std::string(path.substr(path.rfind('/') + 1));
    }();
    return *name;
}

// Each program keeps its own answers, so that programs run in turn do not undo each other's.
std::string file_name()
{
    const std::string place = folder(), program = program_name();
    return place.empty() || program.empty() ? "" : place + "/font-matches-" + program;
}

// fontconfig's version, the program's name, the locale it takes languages from and the
// variables it reads; empty when one holds a line end or tab.
std::string context()
{
    std::string text = "version=" + std::to_string(FcGetVersion());
    text += " program=" + program_name();
    const char *locale = setlocale(LC_CTYPE, nullptr);
    text += std::string(" locale=") + (locale ? locale : "");
    for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP", "FC_LANG", "LC_ALL",
                             "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        text += std::string(" ") + name + (value ? std::string("=") + value : std::string());
    }
    return text.find_first_of("\t\n") == std::string::npos ? text : "";
}

// A file or folder as the kept answers saw it: device, inode, size, type and modification
// time, or "-" when there is none.
// A start reads every stamp the kept file holds, so the six numbers are written without the
// formatted printing's parse of a pattern, into the caller's room (a start compares each with
// the kept file's and keeps none).
using stamp_room = char[160];
std::string_view stamp(const std::string &path, stamp_room &text)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "-";
    char *at = text, *const end = text + sizeof text;
    auto put = [&](auto value, int base) {
        at = std::to_chars(at, end, value, base).ptr;
        *at++ = '.';
    };
    put((unsigned long long)st.st_dev, 10);
    put((unsigned long long)st.st_ino, 10);
    put((long long)st.st_size, 10);
    put(unsigned(st.st_mode), 8);
    put((long long)st.st_mtim.tv_sec, 10);
    put(long(st.st_mtim.tv_nsec), 10);
    return std::string_view(text, size_t(at - text - 1));
}

std::string stamp(const std::string &path)
{
    stamp_room text;
    return std::string(stamp(path, text));
}

// The stamps of what the configuration was read from, taken after it was read: its files and
// folders, the files its includes could name though they were missing, the font folders and
// the cache folders. That is what fontconfig itself looks at to tell its cache is current: a
// font added, replaced or removed changes its folder's time, and a font file rewritten in
// place is not seen by fontconfig's cache either.
std::vector<std::pair<std::string, std::string>> &g_stamps = *new std::vector<std::pair<std::string, std::string>>;
// The stamps the kept file holds (by path, whether or not they held when it was read) and the
// families it answered.
std::map<std::string, std::string> &g_kept_stamps = *new std::map<std::string, std::string>;
std::vector<std::string> &g_kept_families = *new std::vector<std::string>;
// Whether the kept file's stamps held when its answers were taken.
bool g_kept_held = false;
// Taken just before the configuration was read: the stamps of the paths the kept file names,
// and the clock the system stamps a file's changes with.
std::map<std::string, std::string> &g_before = *new std::map<std::string, std::string>;
struct timespec g_read_from {};
// Set once the configuration is read: whether the stamps after it show what it was read from,
// and whether the kept answers came from that same configuration.
bool g_stamps_hold = false, g_kept_current = false;

void take(FcStrList *list, std::vector<std::string> *paths)
{
    while (FcChar8 *path = list ? FcStrListNext(list) : nullptr)
        paths->push_back(reinterpret_cast<const char *>(path));
    if (list)
        FcStrListDone(list);
}

void stamp_configuration()
{
    std::vector<std::string> files, paths;
    take(FcConfigGetConfigFiles(nullptr), &files);
    paths = files;
    take(FcConfigGetConfigDirs(nullptr), &paths);
    take(FcConfigGetFontDirs(nullptr), &paths);
    take(FcConfigGetCacheDirs(nullptr), &paths);
    // An include that found nothing leaves no name behind: a file made there later would
    // change the configuration.
    const char *home = std::getenv("HOME"), *xdg = std::getenv("XDG_CONFIG_HOME");
    const char *fc_path = std::getenv("FONTCONFIG_PATH");
    const std::string config_home = xdg && *xdg ? xdg : home ? std::string(home) + "/.config" : "";
    for (const std::string &file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        for (size_t at = body.find("<include"); at != std::string::npos; at = body.find("<include", at + 1)) {
            const size_t open_end = body.find('>', at), close = body.find("</include>", at);
            if (open_end == std::string::npos || close == std::string::npos || close < open_end)
                break;
            const std::string attributes = body.substr(at + 8, open_end - at - 8);
            std::string name = body.substr(open_end + 1, close - open_end - 1);
            name.erase(0, name.find_first_not_of(" \t\r\n"));
            name.erase(name.find_last_not_of(" \t\r\n") + 1);
            if (name.empty())
                continue;
            if (attributes.find("prefix=\"xdg\"") != std::string::npos)
                paths.push_back(config_home + "/" + name);
            else if (name.rfind("~/", 0) == 0)
                paths.push_back(std::string(home ? home : "") + name.substr(1));
            else if (name[0] == '/')
                paths.push_back(name);
            else {
                paths.push_back(file.substr(0, file.rfind('/') + 1) + name);
                paths.push_back(std::string(fc_path && *fc_path ? fc_path : "/etc/fonts") + "/" + name);
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string &path : paths)
        g_stamps.emplace_back(path, stamp(path));
}

// Whether a path shows no change since the configuration began to be read: a change gives
// the inode a change time of at least the coarse clock's, which nobody can set back. A path
// missing now is taken as missing while it was read (the one change this cannot see is a
// file removed in the moment between fontconfig reading it and its stamp, on a run that
// found no kept file naming it).
bool untouched_since_reading(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return true;
    return st.st_ctim.tv_sec < g_read_from.tv_sec ||
           (st.st_ctim.tv_sec == g_read_from.tv_sec && st.st_ctim.tv_nsec < g_read_from.tv_nsec);
}

// Before the configuration is read: the paths the kept file names are stamped now, so that a
// change while fontconfig reads them shows.
void stamp_before_reading()
{
    for (const auto &[path, mark] : g_kept_stamps)
        g_before[path] = stamp(path);
    clock_gettime(CLOCK_REALTIME_COARSE, &g_read_from);
}

// After the configuration is read and stamped: its stamps describe what was read when each
// equals the stamp taken before, or the path shows no change since; the kept answers belong to
// it when their file held and held the same stamps.
void compare_after_reading()
{
    g_stamps_hold = true;
    g_kept_current = g_kept_held;
    for (const auto &[path, mark] : g_stamps) {
        const auto before = g_before.find(path);
        if (!(before != g_before.end() && before->second == mark) && !untouched_since_reading(path))
            g_stamps_hold = false;
        const auto kept = g_kept_stamps.find(path);
        if (kept == g_kept_stamps.end() || kept->second != mark)
            g_kept_current = false;
    }
}

// Takes the kept answers into g_matches when every stamp still holds; whether it did.
bool read()
{
    const std::string file = file_name(), wanted = context();
    if (file.empty() || wanted.empty())
        return false;
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only the user's own file, which nobody else may write, names the fonts the process opens.
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022) &&
        st.st_size < (1 << 20)) {
        text.resize(size_t(st.st_size));
        if (::read(fd, text.data(), text.size()) != ssize_t(text.size()))
            text.clear();
    }
    close(fd);
    // The file's lines and each line's fields are read in place, as views of its text.
    std::string_view rest = text;
    auto next_line = [&rest](std::string_view &line) {
        if (rest.empty())
            return false;
        const size_t end = rest.find('\n');
        line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return true;
    };
    auto number = [](std::string_view field) { return std::atoi(std::string(field).c_str()); };
    std::string_view line;
    if (!next_line(line) || line != kHeader || !next_line(line) || line != "context " + wanted)
        return false;
    match_table matches;
    std::map<std::string, bool> families;
    bool held = true;
    while (next_line(line)) {
        // Up to eight fields are told apart: a line of more is no line of the file.
        std::string_view fields[8];
        size_t count = 0;
        for (size_t start = 0; count < std::size(fields); ++count) {
            const size_t tab = line.find('\t', start);
            fields[count] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            if (tab == std::string_view::npos) {
                ++count;
                break;
            }
            start = tab + 1;
        }
        if (fields[0] == "stamp" && count == 3) {
            // Every path is kept, held or not: the configuration read later is compared with them.
            std::string path(fields[2]);
            stamp_room now;
            if (held && stamp(path, now) != fields[1])
                held = false;
            // The file holds its stamps in the order of their paths: each goes in at the end.
            g_kept_stamps.insert_or_assign(g_kept_stamps.end(), std::move(path), std::string(fields[1]));
        } else if (fields[0] == "match" && count == 7) {
            matches[{std::string(fields[1]), number(fields[2]), fields[3] == "1"}] = {
                std::string(fields[6]), std::string(fields[5]), number(fields[4]), true};
        } else if (fields[0] == "family" && count == 3) {
            families[std::string(fields[1])] = fields[2] == "1";
        } else {
            g_kept_stamps.clear();
            return false;
        }
    }
    if (!held)
        return false;
    for (const auto &[face, found] : families)
        g_kept_families.push_back(face);
    g_matches = std::move(matches);
    g_families = std::move(families);
    g_kept_held = true;
    return true;
}

// Writes the process's answers with the stamps of the configuration they came from, through
// a new file renamed over the old, so that a reader sees one whole file or the other. Nothing
// is written when the stamps cannot show what the answers came from: the configuration changed
// while it was read, or anything stamped changed since. Answers taken from the kept file are
// written again only when they came from the configuration this process read.
void write()
{
    const std::string place = folder(), file = file_name(), wanted = context();
    if (file.empty() || wanted.empty() || g_stamps.empty() || !g_stamps_hold)
        return;
    std::string text = std::string(kHeader) + "\ncontext " + wanted + "\n";
    std::string matches;
    for (const auto &[key, result] : g_matches) {
        if (result.kept && !g_kept_current)
            continue;
        const std::string line = "match\t" + key.face + "\t" + std::to_string(key.weight) + "\t" +
                                 (key.italic ? "1" : "0") + "\t" + std::to_string(result.index) + "\t" +
                                 result.family + "\t" + result.file;
        if (std::count(line.begin(), line.end(), '\t') != 6 || line.find('\n') != std::string::npos)
            return;
        matches += line + "\n";
    }
    for (const auto &[face, found] : g_families) {
        if (face.find_first_of("\t\n") != std::string::npos)
            return;
        if (!g_kept_current && std::find(g_kept_families.begin(), g_kept_families.end(), face) != g_kept_families.end())
            continue;
        matches += "family\t" + face + (found ? "\t1\n" : "\t0\n");
    }
    // The configuration's stamps are in the order of their paths, each path once.
    for (const auto &[path, mark] : g_stamps) {
        if (path.find_first_of("\t\n") != std::string::npos)
            return;
        // Changed since the answers were made: they are not written under the newer stamp.
        stamp_room now;
        if (stamp(path, now) != mark)
            return;
        text += "stamp\t" + mark + "\t" + path + "\n";
    }
    text += matches;
    const size_t slash = place.rfind('/');
    mkdir(place.substr(0, slash).c_str(), 0700);
    mkdir(place.c_str(), 0700);
    std::string temporary = place + "/.font-matches.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (close(fd) != 0 || !written || rename(temporary.c_str(), file.c_str()) != 0)
        unlink(temporary.c_str());
}

}  // namespace kept_matches

// Reads fontconfig's configuration, once for the process.
bool g_configuration_read = false;
bool read_kept();

void set_up()
{
    std::call_once(g_set_up, [] {
        // The kept file names what the configuration was read from before: those paths are
        // stamped before it is read again.
        read_kept();
        kept_matches::stamp_before_reading();
        g_configuration_read = FcInit();
        kept_matches::stamp_configuration();
        kept_matches::compare_after_reading();
        g_configured = true;
    });
}

// The kept answers, read once for the process; whether they hold.
bool read_kept()
{
    static bool held = false;
    std::call_once(g_kept_read, [] { held = kept_matches::read(); });
    return held;
}

// The fonts ranked for each face that printed pages take a missing character from
// (fallback_font), given back before fontconfig's caches are.
std::mutex g_fallback_lock;
std::map<std::string, FcFontSet *> g_fallback_sets;
std::map<std::tuple<std::string, int, bool>, win_font *> g_fallback_fonts;

// fontconfig's caches live until FcFini. The process waits for the set-up to end; only a build
// that checks for leaks gives the caches back too, since the system takes them back at exit
// anyway and tearing them down is a visible part of a short run's end.
void finish()
{
    {
        std::lock_guard<std::mutex> hold(g_fallback_lock);
        for (auto &set : g_fallback_sets)
            if (set.second)
                FcFontSetDestroy(set.second);
        g_fallback_sets.clear();
        for (auto &made : g_fallback_fonts)
            win_font_destroy(made.second);
        g_fallback_fonts.clear();
    }
    {
        std::lock_guard<std::mutex> hold(g_preparing_lock);
        if (g_preparing) {
            g_preparing->join();
            delete g_preparing;
            g_preparing = nullptr;
        }
    }
    if (g_matched_anew && g_configured)
        kept_matches::write();
#if defined(__SANITIZE_ADDRESS__)
    if (g_configured)
        FcFini();
#endif
}

void register_finish()
{
    std::call_once(g_finish_registered, [] { std::atexit(finish); });
}

FT_Library library()
{
    register_finish();
    std::call_once(g_library_made, [] { FT_Init_FreeType(&g_library); });
    return g_library;
}

// FreeType with fontconfig's configuration read, for what only fontconfig answers.
FT_Library configured_library()
{
    FT_Library made = library();
    set_up();
    return made;
}

std::mutex face_lock;

// A font file's bytes, mapped once for the process (under face_lock): a run makes several
// fonts of one face (sizes, the page and the screen), and each would otherwise open and map
// the file again. A file whose identity, size or time has changed is mapped anew; fonts made
// from the old bytes keep them.
struct mapped_font_file {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    const FT_Byte *bytes = nullptr;
};
std::map<std::string, mapped_font_file> g_font_files;

const mapped_font_file *font_file_bytes(const std::string &file)
{
    struct stat now;
    if (stat(file.c_str(), &now) != 0 || now.st_size <= 0)
        return nullptr;
    mapped_font_file &kept = g_font_files[file];
    if (kept.bytes && kept.device == now.st_dev && kept.inode == now.st_ino && kept.size == now.st_size &&
        kept.changed.tv_sec == now.st_mtim.tv_sec && kept.changed.tv_nsec == now.st_mtim.tv_nsec)
        return &kept;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &now) != 0 || now.st_size <= 0) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    void *bytes = mmap(nullptr, size_t(now.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (bytes == MAP_FAILED)
        return nullptr;
    kept = {now.st_dev, now.st_ino, now.st_size, now.st_mtim, static_cast<const FT_Byte *>(bytes)};
    return &kept;
}

// The font file fontconfig offers for the request; false when it offers none.
bool match_font(const char *face, int weight, bool italic, match_result *out)
{
    const match_key key{face, weight, italic};
    read_kept();
    if (auto found = g_matches.find(key); found != g_matches.end()) {
        *out = found->second;
        return true;
    }
    set_up();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8 *file = nullptr, *family = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    *out = {file ? reinterpret_cast<const char *>(file) : "", family ? reinterpret_cast<const char *>(family) : "",
            index, false};
    FcPatternDestroy(match);
    g_matches.emplace(key, *out);
    g_matched_anew = true;
    return true;
}

win_font *fallback_font(const win_font *font, uint32_t code);

bool drawn_character(uint32_t code)
{
    return code >= 0x20 && !(code >= 0x7F && code < 0xA0);
}

int64_t load_advance(win_font *font, uint32_t code)
{
    // Cairo draws with the same face and leaves it at the size it last drew with (a PDF
    // surface measures its glyphs at one pixel an em unit), so the font's size is set again
    // when the face holds another.
    const FT_Size_Metrics &now = font->face->size->metrics;
    const FT_Size_Metrics &own = font->own_size;
    if (now.x_ppem != own.x_ppem || now.y_ppem != own.y_ppem || now.x_scale != own.x_scale ||
        now.y_scale != own.y_scale) {
        FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(font->pixels));
        font->own_size = font->face->size->metrics;
    }
    FT_UInt glyph = FT_Get_Char_Index(font->face, code);
    // A letter the face lacks is drawn by a font that holds it, and takes that font's room
    // (control characters, which nothing draws, are not looked for).
    if (glyph == 0 && drawn_character(code))
        if (win_font *other = fallback_font(font, code); other && FT_Get_Char_Index(other->face, code))
            return load_advance(other, code);
    FT_Fixed advance = 0;
    if (FT_Get_Advance(font->face, glyph, FT_LOAD_NO_HINTING, &advance) != 0)
        return 0;
    return advance;
}

// A glyph as a raster draws it (cairo renders unsmoothed glyphs with the font's full hinting),
// measured once per font.
const win_font::hinted_glyph &hinted_glyph_of(win_font *font, FT_UInt index)
{
    if (auto found = font->hinted.find(index); found != font->hinted.end())
        return found->second;
    win_font::hinted_glyph glyph;
    if (!font->hinting) {
        std::lock_guard<std::mutex> hold(face_lock);
        const mapped_font_file *bytes = font_file_bytes(font->file);
        if (!bytes || FT_New_Memory_Face(library(), bytes->bytes, FT_Long(bytes->size), font->face->face_index,
                                         &font->hinting) != 0)
            return font->hinted.emplace(index, glyph).first->second;
        FT_Set_Pixel_Sizes(font->hinting, 0, FT_UInt(font->pixels));
    }
    FT_GlyphSlot slot = font->hinting->glyph;
    if (FT_Load_Glyph(font->hinting, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0) {
        glyph.advance = int((slot->advance.x + 32) >> 6);
        // the columns the unsmoothed rendering inks
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap &bitmap = slot->bitmap;
            glyph.top = slot->bitmap_top;
            for (int row = 0; row < int(bitmap.rows); ++row) {
                std::pair<int, int> inked{1, 0};
                for (int col = 0; col < int(bitmap.width); ++col)
                    if (bitmap.buffer[long(row) * bitmap.pitch + (col >> 3)] & (0x80 >> (col & 7))) {
                        if (inked.first > inked.second)
                            inked.first = slot->bitmap_left + col;
                        inked.second = slot->bitmap_left + col;
                    }
                if (inked.first <= inked.second) {
                    const bool first = glyph.ink_left == glyph.ink_right;
                    glyph.ink_left = first ? inked.first : std::min(glyph.ink_left, inked.first);
                    glyph.ink_right = first ? inked.second + 1 : std::max(glyph.ink_right, inked.second + 1);
                }
                glyph.rows.push_back(inked);
            }
        }
    }
    return font->hinted.emplace(index, glyph).first->second;
}

// The rows in which two glyphs whose pen origins stand `apart` pixels from each other touch: the
// left one's ink with no blank pixel before the right one's in the same row or the next above or
// below (ink in neighbouring rows touches across a corner).
int touching_rows(const win_font::hinted_glyph &left, const win_font::hinted_glyph &right, int apart)
{
    int touching = 0;
    for (size_t r = 0; r < left.rows.size(); ++r) {
        if (left.rows[r].first > left.rows[r].second)
            continue;
        bool touches = false;
        for (int near = -1; near <= 1 && !touches; ++near) {
            const int s = right.top - (left.top - int(r)) + near;
            touches = s >= 0 && s < int(right.rows.size()) &&
                      right.rows[size_t(s)].first <= right.rows[size_t(s)].second &&
                      apart + right.rows[size_t(s)].first - left.rows[r].second - 1 <= 0;
        }
        touching += touches;
    }
    return touching;
}

bool right_to_left(uint32_t code);

// An upright run's glyphs set at whole pixels for a raster. Hinted glyphs are wider or narrower
// than the unhinted advances a text is measured with, so each word (the letters between two
// spaces) starts at the pixel it is measured to start at and its letters follow at their hinted
// advances, the gaps between them widened or narrowed a pixel at a time until the word's pen
// ends where it is measured to end: narrowed only as far as its ink needs to end there, letters
// left touching only where every gap is down to one blank column, never overlapping (a word
// whose gaps have nothing left to give keeps the rest past its end). The measured width of the
// run is `pen`; `fonts` draw the glyphs.
void fit_words(const uint32_t *codes, std::vector<cairo_glyph_t> &glyphs, const std::vector<win_font *> &fonts,
               double pen)
{
    const size_t count = glyphs.size();
    // a line holding letters read right to left keeps its measured places: its pieces are laid
    // out, and carets set between its letters, by their measures in either order
    if (std::any_of(codes, codes + count, right_to_left))
        return;
    std::vector<const win_font::hinted_glyph *> hinted(count);
    for (size_t i = 0; i < count; ++i)
        hinted[i] = &hinted_glyph_of(fonts[i], FT_UInt(glyphs[i].index));
    const auto pixel = [](double x) { return int(std::floor(x + 0.5)); };
    const auto breaks = [&](size_t i) { return codes[i] <= 0x20; };
    for (size_t a = 0; a < count;) {
        if (breaks(a)) {
            glyphs[a].x = pixel(glyphs[a].x);
            ++a;
            continue;
        }
        size_t b = a + 1;
        while (b < count && !breaks(b))
            ++b;
        const int start = pixel(glyphs[a].x), end = pixel(b < count ? glyphs[b].x : pen);
        // gap k lies after glyph a + k; a mark of no advance stays on the letter before it
        const size_t gaps = b - a - 1;
        std::vector<int> moved(gaps, 0);
        std::vector<bool> open(gaps);
        int natural = start, last_ink = start;
        for (size_t i = a; i < b; ++i) {
            if (i + 1 < b)
                open[i - a] = hinted[i]->advance > 0 && hinted[i + 1]->advance > 0;
            if (hinted[i]->ink_left < hinted[i]->ink_right)
                last_ink = std::max(last_ink, natural + hinted[i]->ink_right);
            natural += hinted[i]->advance;
        }
        // the blank columns between the letters of gap k
        const auto blank = [&](size_t k) {
            return hinted[a + k]->advance + moved[k] + hinted[a + k + 1]->ink_left - hinted[a + k]->ink_right;
        };
        // Pixels to add to the gaps, or (below zero) to take from them. Taken first from the gap
        // with the most blank columns, none left with fewer than one; then from the gap whose
        // letters would touch in the fewest rows, their columns never overlapping. Given to the
        // gap with the fewest blank columns.
        int change = natural < end ? end - natural : std::min(0, end - last_ink);
        for (bool touch = false; change != 0;) {
            size_t pick = gaps;
            int pick_score = 0;
            for (size_t k = 0; k < gaps; ++k) {
                if (!open[k] || (change < 0 && blank(k) <= (touch ? 0 : 1)))
                    continue;
                const int score =
                    touch ? -touching_rows(*hinted[a + k], *hinted[a + k + 1], hinted[a + k]->advance + moved[k] - 1)
                          : blank(k);
                const bool better =
                    pick == gaps || (change < 0 ? score > pick_score || (score == pick_score && moved[k] > moved[pick])
                                                : score < pick_score || (score == pick_score && moved[k] < moved[pick]));
                if (better) {
                    pick = k;
                    pick_score = score;
                }
            }
            if (pick == gaps && change < 0 && !touch) {
                touch = true;
                continue;
            }
            if (pick == gaps)
                break;
            moved[pick] += change < 0 ? -1 : 1;
            change += change < 0 ? 1 : -1;
        }
        int at = start;
        for (size_t i = a; i < b; ++i) {
            glyphs[i].x = at;
            at += hinted[i]->advance + (i + 1 < b ? moved[i - a] : 0);
        }
        a = b;
    }
}

FT_UInt glyph_index(win_font *font, uint32_t code)
{
    if (code >= 256)
        return FT_Get_Char_Index(font->face, code);
    int64_t &known = font->low_glyphs[code];
    if (known < 0)
        known = FT_Get_Char_Index(font->face, code);
    return FT_UInt(known);
}

// The glyphs of a run with their pen positions along the baseline.
// Glyphs of a run with their pen positions; with a context, its break characters take their
// share of the context's justification, which they use up.
std::vector<cairo_glyph_t> glyphs_of(win_font *font, const uint32_t *codes, size_t count, double *width,
                                     win_dc *dc = nullptr)
{
    std::vector<cairo_glyph_t> glyphs(count);
    double pen = 0;
    for (size_t i = 0; i < count; ++i) {
        glyphs[i].index = glyph_index(font, codes[i]);
        glyphs[i].x = pen;
        glyphs[i].y = 0;
        pen += double(win_font_advance(font, codes[i])) / 65536.0;
        if (dc && codes[i] == ' ') {
            pen += dc->justify_share;
            if (dc->justify_remainder > 0) {
                pen += dc->justify_step;
                --dc->justify_remainder;
            }
        }
    }
    *width = pen;
    return glyphs;
}

void set_font(cairo_t *cr, win_font *font, cairo_antialias_t antialias)
{
    if (!font->cairo_face)
        font->cairo_face = cairo_ft_font_face_create_for_ft_face(font->face, 0);
    cairo_set_font_face(cr, font->cairo_face);
    cairo_set_font_size(cr, font->pixels);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Runs drawn are kept up to this many per font, then forgotten together.
constexpr size_t kDrawnRuns = 256;

const win_font::run_image &run_image_of(win_font *font, const std::vector<cairo_glyph_t> &glyphs, int width,
                                        int height, int margin)
{
    std::string key(reinterpret_cast<const char *>(glyphs.data()), glyphs.size() * sizeof(cairo_glyph_t));
    auto found = font->drawn.find(key);
    if (found != font->drawn.end())
        return found->second;
    if (font->drawn.size() >= kDrawnRuns)
        font->drawn.clear();
    win_font::run_image image;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, margin, font->metrics.ascent + margin);
    set_font(cr, font, CAIRO_ANTIALIAS_NONE);
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    image.width = width;
    image.height = height;
    image.stride = cairo_image_surface_get_stride(surface);
    const uint8_t *data = cairo_image_surface_get_data(surface);
    image.coverage.assign(data, data + size_t(image.stride) * size_t(height));
    cairo_surface_destroy(surface);
    image.ink_left = width;
    image.ink_top = height;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            if (image.coverage[size_t(row) * size_t(image.stride) + size_t(col)]) {
                image.ink_left = std::min(image.ink_left, col);
                image.ink_right = std::max(image.ink_right, col + 1);
                image.ink_top = std::min(image.ink_top, row);
                image.ink_bottom = row + 1;
            }
    if (image.ink_right == 0)
        image.ink_left = image.ink_top = 0;
    return font->drawn.emplace(std::move(key), std::move(image)).first->second;
}

// An unturned run's inked part copied into the context's mask at its place, the run's cell
// at `cell`: the same pixels as drawing the glyphs there, for glyph positions round alike
// under a whole-pixel shift once they are not left of the surface. Answers the device
// rectangle copied, the only part of the cell the run's colour can reach.
win_region::rect copy_run_image(win_dc *dc, const win_font::run_image &image, const win_region::rect &cell)
{
    const win_region::rect ink{cell.left + image.ink_left, cell.top + image.ink_top, cell.left + image.ink_right,
                               cell.top + image.ink_bottom};
    cairo_surface_flush(win_internal::mask_of(dc));
    uint8_t *mask = cairo_image_surface_get_data(dc->mask);
    const size_t stride = size_t(cairo_image_surface_get_stride(dc->mask));
    const int left = std::max(ink.left, 0), right = std::min(ink.right, dc->width);
    for (int row = std::max(ink.top, 0); row < std::min(ink.bottom, dc->height) && left < right; ++row)
        std::memcpy(mask + size_t(row) * stride + size_t(left),
                    image.coverage.data() + size_t(row - cell.top) * size_t(image.stride) + size_t(left - cell.left),
                    size_t(right - left));
    cairo_surface_mark_dirty(dc->mask);
    return ink;
}

// Letters of the scripts written from right to left (Hebrew, Arabic and their neighbours).
bool right_to_left(uint32_t code)
{
    return (code >= 0x0590 && code <= 0x07FF) || (code >= 0xFB1D && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFF);
}

// A character the face lacks is drawn by the font that holds it, in its place on the line:
// each glyph's font, and whether any is another's.
bool drawing_fonts(win_font *font, const uint32_t *codes, std::vector<cairo_glyph_t> &glyphs,
                   std::vector<win_font *> &fonts)
{
    fonts.assign(glyphs.size(), font);
    bool substituted = false;
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].index == 0 && drawn_character(codes[i]))
            if (win_font *other = fallback_font(font, codes[i]))
                if (FT_UInt index = FT_Get_Char_Index(other->face, codes[i])) {
                    fonts[i] = other;
                    glyphs[i].index = index;
                    substituted = true;
                }
    return substituted;
}

// HarfBuzz's calls, taken from its library when a run read right to left is first shaped: a
// program that draws none never loads it, and one linked with its own FreeType (the release
// runner) meets no second one, as the shaper reads the font file with HarfBuzz's own OpenType
// functions. A machine without the library draws such runs unshaped.
#define WIN_SHAPER_CALLS(X)                                                                                            \
    X(hb_blob_create)                                                                                                  \
    X(hb_blob_destroy)                                                                                                 \
    X(hb_face_create)                                                                                                  \
    X(hb_face_destroy)                                                                                                 \
    X(hb_font_create)                                                                                                  \
    X(hb_font_destroy)                                                                                                 \
    X(hb_ot_font_set_funcs)                                                                                            \
    X(hb_font_set_scale)                                                                                               \
    X(hb_buffer_create)                                                                                                \
    X(hb_buffer_destroy)                                                                                               \
    X(hb_buffer_add)                                                                                                   \
    X(hb_buffer_set_content_type)                                                                                      \
    X(hb_buffer_guess_segment_properties)                                                                              \
    X(hb_buffer_set_direction)                                                                                         \
    X(hb_buffer_get_glyph_infos)                                                                                       \
    X(hb_buffer_get_glyph_positions)                                                                                   \
    X(hb_shape)

struct shaper_calls {
#define WIN_SHAPER_POINTER(name) decltype(&::name) name = nullptr;
    WIN_SHAPER_CALLS(WIN_SHAPER_POINTER)
#undef WIN_SHAPER_POINTER
};

shaper_calls g_hb;

// Loads the library once for the process; its names are seen only through this handle.
bool shaper_loaded()
{
    static const bool loaded = [] {
        void *library = dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
#define WIN_SHAPER_FIND(name)                                                                                          \
    if (!(g_hb.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name))))                                     \
        return false;
        WIN_SHAPER_CALLS(WIN_SHAPER_FIND)
#undef WIN_SHAPER_FIND
        return true;
    }();
    return loaded;
}

// The font's shaper over its file's bytes at the font's em size, in 26.6 pixels (OpenType
// advances are unhinted, as every advance here is); null without HarfBuzz.
hb_font_t *shaper_of(win_font *font)
{
    if (!font->shaper && shaper_loaded()) {
        hb_blob_t *blob = g_hb.hb_blob_create(reinterpret_cast<const char *>(font->bytes), unsigned(font->size),
                                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t *face = g_hb.hb_face_create(blob, unsigned(font->index));
        g_hb.hb_blob_destroy(blob);
        font->shaper = g_hb.hb_font_create(face);
        g_hb.hb_face_destroy(face);
        g_hb.hb_ot_font_set_funcs(font->shaper);
        g_hb.hb_font_set_scale(font->shaper, font->pixels * 64, font->pixels * 64);
    }
    return font->shaper;
}

// The glyphs of a run read right to left as its font shapes it (letters joined, ligatures
// formed): `codes` in the order they stand on the line, from the left (or, `as_read`, in the
// order they are read), and the glyphs from the left with their pen positions from the run's
// start, unhinted as every advance is. Its width goes to `width`, and, where asked, each glyph's
// cluster (the run's character as read that starts it) and advance to `clusters`. No glyphs
// without a shaper.
std::vector<cairo_glyph_t> shaped_leftward(win_font *font, const uint32_t *codes, size_t count, bool as_read,
                                           double *width, std::vector<std::pair<unsigned, double>> *clusters = nullptr)
{
    hb_font_t *shaper = shaper_of(font);
    if (!shaper)
        return {};
    hb_buffer_t *buffer = g_hb.hb_buffer_create();
    // shaped in the order the run is read
    for (size_t i = 0; i < count; ++i)
        g_hb.hb_buffer_add(buffer, codes[as_read ? i : count - 1 - i], unsigned(i));
    g_hb.hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
    g_hb.hb_buffer_guess_segment_properties(buffer);
    g_hb.hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    g_hb.hb_shape(shaper, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t *info = g_hb.hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t *place = g_hb.hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<cairo_glyph_t> glyphs(n);
    double pen = 0;
    for (unsigned g = 0; g < n; ++g) {
        glyphs[g].index = info[g].codepoint;
        glyphs[g].x = pen + place[g].x_offset / 64.0;
        glyphs[g].y = -place[g].y_offset / 64.0;
        pen += place[g].x_advance / 64.0;
        if (clusters)
            clusters->push_back({info[g].cluster, place[g].x_advance / 64.0});
    }
    g_hb.hb_buffer_destroy(buffer);
    *width = pen;
    return glyphs;
}

// The runs read right to left of a line (`codes` in the order they stand on the screen,
// or `as_read` in the order they are read, each glyph in its font) replaced by their shaped
// glyphs where shaping changes them, the glyphs after each moved by the difference in width;
// the line's width goes to `pen`.
void shape_leftward_runs(const uint32_t *codes, std::vector<cairo_glyph_t> &glyphs, std::vector<win_font *> &fonts,
                         bool as_read, double *pen)
{
    if (std::none_of(codes, codes + glyphs.size(), right_to_left))
        return;
    std::vector<cairo_glyph_t> out;
    std::vector<win_font *> out_fonts;
    double shift = 0;
    for (size_t a = 0; a < glyphs.size();) {
        size_t b = a + 1;
        if (right_to_left(codes[a]))
            while (b < glyphs.size() && right_to_left(codes[b]) && fonts[b] == fonts[a])
                ++b;
        const double end = b < glyphs.size() ? glyphs[b].x : *pen;
        double width = 0;
        std::vector<cairo_glyph_t> shaped;
        if (b - a > 1)
            shaped = shaped_leftward(fonts[a], codes + a, b - a, as_read, &width);
        // the letters' own glyphs, from the left
        bool same = shaped.size() == b - a;
        for (size_t g = 0; same && g < shaped.size(); ++g)
            same = shaped[g].index == glyphs[as_read ? b - 1 - g : a + g].index;
        if (shaped.empty() || same) {
            for (size_t i = a; i < b; ++i) {
                out.push_back(glyphs[i]);
                out.back().x += shift;
                out_fonts.push_back(fonts[i]);
            }
        } else {
            // the run's left end: its first glyph's, or its last's where the run is mirrored
            const double left = std::min(glyphs[a].x, glyphs[b - 1].x), start = left + shift;
            for (cairo_glyph_t g : shaped) {
                g.x += start;
                out.push_back(g);
                out_fonts.push_back(fonts[a]);
            }
            shift += width - (end - left);
        }
        a = b;
    }
    *pen += shift;
    glyphs = std::move(out);
    fonts = std::move(out_fonts);
}

// The font that draws a character its face lacks, on the screen and on a printed page: the
// first of the fonts fontconfig ranks for the face that holds it, at the same size. Such fonts
// are made once and kept for the process, as the page's text operations point at them until
// the page is written.
win_font *fallback_font(const win_font *font, uint32_t code)
{
    std::map<std::tuple<std::string, int, bool>, win_font *> &made = g_fallback_fonts;
    std::mutex &lock = g_fallback_lock;
    std::string family;
    configured_library();
    {
        std::lock_guard<std::mutex> hold(lock);
        FcFontSet *&set = g_fallback_sets[font->family];
        if (!set) {
            FcPattern *pattern = FcPatternCreate();
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(font->family.c_str()));
            FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result;
            set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy(pattern);
        }
        for (int i = 0; set && i < set->nfont && family.empty(); ++i) {
            FcCharSet *chars = nullptr;
            FcChar8 *name = nullptr;
            FcBool scalable = FcFalse;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, code) &&
                FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable &&
                FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                family = reinterpret_cast<const char *>(name);
        }
    }
    if (family.empty() || family == font->family)
        return nullptr;
    const bool italic = font->face && (font->face->style_flags & FT_STYLE_FLAG_ITALIC);
    const bool bold = font->face && (font->face->style_flags & FT_STYLE_FLAG_BOLD);
    const auto key = std::make_tuple(family, font->pixels, bold);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (auto found = made.find(key); found != made.end())
            return found->second;
    }
    win_logfont request{};
    request.height = -font->pixels;
    request.weight = bold ? 700 : 400;
    request.italic = italic ? 1 : 0;
    std::snprintf(request.face, sizeof request.face, "%s", family.c_str());
    win_font *fallback = win_font_create(&request, 96);
    std::lock_guard<std::mutex> hold(lock);
    return made.emplace(key, fallback).first->second;
}

// A printed run's glyphs in pieces of one font each: a character the run's face lacks drawn
// by a font that holds it, right-to-left letters laid out in the order they are read in and
// shaped. The run's width.
double add_printed_text(win_dc *dc, win_font *font, int x, int y, int angle, const uint32_t *codes,
                        std::vector<cairo_glyph_t> glyphs, double pen)
{
    std::vector<win_font *> fonts(glyphs.size(), font);
    // A substituted glyph takes its own advance, so that its word stays one word on the page;
    // the glyphs after it move with it.
    double shift = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].x += shift;
        if (glyphs[i].index == 0 && codes[i] >= 0x20)
            if (win_font *other = fallback_font(font, codes[i]))
                if (FT_UInt index = FT_Get_Char_Index(other->face, codes[i])) {
                    fonts[i] = other;
                    glyphs[i].index = index;
                    shift += double(win_font_advance(other, codes[i]) - win_font_advance(font, codes[i])) / 65536.0;
                }
    }
    pen += shift;
    for (size_t a = 0; a < glyphs.size();) {
        if (!right_to_left(codes[a])) {
            ++a;
            continue;
        }
        size_t b = a;
        while (b < glyphs.size() && right_to_left(codes[b]))
            ++b;
        const double left = glyphs[a].x, right = b < glyphs.size() ? glyphs[b].x : pen;
        std::vector<double> ends(b - a);
        for (size_t i = a; i < b; ++i)
            ends[i - a] = i + 1 < glyphs.size() ? glyphs[i + 1].x : pen;
        for (size_t i = a; i < b; ++i)
            glyphs[i].x = left + (right - ends[i - a]);
        a = b;
    }
    shape_leftward_runs(codes, glyphs, fonts, true, &pen);
    for (size_t a = 0; a < glyphs.size();) {
        size_t b = a;
        while (b < glyphs.size() && fonts[b] == fonts[a])
            ++b;
        dc->page_text.push_back({fonts[a], x, y, angle, dc->text_colour,
                                 std::vector<cairo_glyph_t>(glyphs.begin() + long(a), glyphs.begin() + long(b))});
        a = b;
    }
    return pen;
}

}  // namespace

namespace win_internal {

void replay_text(win_dc *dc, cairo_t *cr, size_t from, size_t to)
{
    // Upright texts one after another in one font and colour are handed over as one run of
    // glyphs, each at its place on the page: the document's surface takes a run at a time, at a
    // cost for each run beside the cost of its glyphs.
    const auto &ops = dc->page_text;
    std::vector<cairo_glyph_t> run;
    for (size_t a = from; a < to;) {
        const win_dc::text_op &op = ops[a];
        size_t b = a + 1;
        run.clear();
        if (op.angle == 0) {
            for (b = a; b < to && ops[b].angle == 0 && ops[b].font == op.font && ops[b].colour == op.colour; ++b)
                for (const cairo_glyph_t &g : ops[b].glyphs)
                    run.push_back({g.index, g.x + ops[b].x, g.y + ops[b].y});
        } else {
            run = op.glyphs;
        }
        cairo_save(cr);
        if (op.angle != 0) {
            cairo_translate(cr, op.x, op.y);
            cairo_rotate(cr, -op.angle * M_PI / 1800.0);
        }
        set_font(cr, op.font, CAIRO_ANTIALIAS_DEFAULT);
        set_page_colour(cr, op.colour);
        cairo_show_glyphs(cr, run.data(), int(run.size()));
        cairo_restore(cr);
        a = b;
    }
}

}  // namespace win_internal

extern "C" {

void win_font_prepare(void)
{
    register_finish();
    if (read_kept())
        return;
    std::lock_guard<std::mutex> hold(g_preparing_lock);
    if (!g_preparing)
        g_preparing = new std::thread(set_up);
}

int win_font_configure(void)
{
    register_finish();
    set_up();
    return g_configuration_read ? 1 : 0;
}

win_font *win_font_create(const win_logfont *lf, int resolution)
{
    std::lock_guard<std::mutex> hold(face_lock);
    FT_Library lib = library();
    if (!lib || !lf)
        return nullptr;
    const char *face = lf->face[0] ? lf->face : "Arial";
    int weight = lf->weight ? lf->weight : 400;
    match_result matched;
    if (!match_font(face, weight, lf->italic != 0, &matched))
        return nullptr;
    auto *font = new win_font;
    font->file = matched.file;
    font->family = matched.family;
    const mapped_font_file *bytes = font->file.empty() ? nullptr : font_file_bytes(font->file);
    if (!bytes || FT_New_Memory_Face(lib, bytes->bytes, FT_Long(bytes->size), matched.index, &font->face) != 0) {
        delete font;
        return nullptr;
    }
    font->bytes = bytes->bytes;
    font->size = size_t(bytes->size);
    font->index = matched.index;
    FT_Face f = font->face;
    if (resolution <= 0)
        resolution = 96;
    int pixels;
    if (lf->height < 0)
        pixels = -lf->height;
    else if (lf->height > 0)
        pixels = int(std::lround(double(lf->height) * f->units_per_EM / (f->ascender - f->descender)));
    else
        pixels = (resolution * 12 + 36) / 72;
    if (pixels < 1)
        pixels = 1;
    font->pixels = pixels;
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels));
    font->own_size = f->size->metrics;
    win_textmetric &m = font->metrics;
    double scale = double(pixels) / f->units_per_EM;
    m.ascent = int32_t(std::ceil(f->ascender * scale));
    m.descent = int32_t(std::ceil(-f->descender * scale));
    m.height = m.ascent + m.descent;
    m.internal_leading = std::max(0, m.height - pixels);
    m.external_leading = std::max(0, int32_t(std::lround(f->height * scale)) - m.height);
    const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // A fixed-pitch face's average is its cell; a printer driver at its own resolution would
    // measure it to a fraction of a point, which the advances keep and the rounded metric loses
    // (a 12-point cell of 7.2 points is 7 at 72 pixels an inch).
    const double average = FT_IS_FIXED_WIDTH(f) ? f->max_advance_width * scale
                           : os2                ? os2->xAvgCharWidth * scale
                                                : pixels / 2;
    font->average_advance = std::llround(average * 65536.0);
    m.ave_char_width = int32_t(std::lround(average));
    m.max_char_width = int32_t(std::lround(f->max_advance_width * scale));
    m.weight = os2 ? os2->usWeightClass : weight;
    m.italic = lf->italic ? 1 : 0;
    m.underlined = lf->underline;
    m.struck_out = lf->strike_out;
    m.pitch_and_family = uint8_t((FT_IS_FIXED_WIDTH(f) ? 0 : 1) | (FT_IS_SCALABLE(f) ? 0x6 : 0));
    m.charset = lf->charset;
    m.first_char = 32;
    m.last_char = 255;
    for (int64_t &a : font->low)
        a = -1;
    for (int64_t &g : font->low_glyphs)
        g = -1;
    return font;
}

void win_font_destroy(win_font *font)
{
    if (!font)
        return;
    std::lock_guard<std::mutex> hold(face_lock);
    if (font->cairo_face)
        cairo_font_face_destroy(font->cairo_face);
    if (font->shaper)
        g_hb.hb_font_destroy(font->shaper);
    FT_Done_Face(font->face);
    if (font->hinting)
        FT_Done_Face(font->hinting);
    delete font;
}

void win_font_metrics(const win_font *font, win_textmetric *metrics) { *metrics = font->metrics; }
const char *win_font_face(const win_font *font) { return font->family.c_str(); }
const char *win_font_file(const win_font *font) { return font->file.c_str(); }
int win_font_pixel_size(const win_font *font) { return font->pixels; }
int64_t win_font_average_advance(const win_font *font) { return font->average_advance; }

namespace {

// Out of the measuring loop's way: a character's first measure in a font, or one beyond the
// font's first 256, asks the face; every later one of those 256 is a read of the table.
[[gnu::noinline]] int64_t first_or_high_advance(win_font *font, uint32_t code)
{
    if (code < 256)
        return font->low[code] = load_advance(font, code);
    auto found = font->high.find(code);
    if (found != font->high.end())
        return found->second;
    int64_t advance = load_advance(font, code);
    font->high.emplace(code, advance);
    return advance;
}

// The rest of a text from a character the table may not hold yet.
[[gnu::noinline]] int64_t byte_advances_measuring(win_font *font, const unsigned char *bytes, size_t count)
{
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t slot = font->low[bytes[i]];
        sum += slot >= 0 ? slot : first_or_high_advance(font, bytes[i]);
    }
    return sum;
}

} // namespace

int64_t win_font_advance(win_font *font, uint32_t code)
{
    if (code < 256) {
        const int64_t slot = font->low[code];
        if (slot >= 0)
            return slot;
    }
    return first_or_high_advance(font, code);
}

int64_t win_font_byte_advances(win_font *font, const unsigned char *bytes, size_t count)
{
    // Two characters a step while both are in the table, with nothing called from the loop, so
    // that a short text costs no saving of registers; the first one not yet measured ends it.
    int64_t sum = 0;
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const int64_t a = font->low[bytes[i]], b = font->low[bytes[i + 1]];
        if ((a | b) < 0)
            break;
        sum += a + b;
    }
    if (i + 1 == count && font->low[bytes[i]] >= 0)
        return sum + font->low[bytes[i]];
    return i == count ? sum : sum + byte_advances_measuring(font, bytes + i, count - i);
}

int64_t win_font_clusters(win_font *font, const uint32_t *codes, size_t count, uint32_t *cluster, int64_t *advance)
{
    double pen = 0;
    std::vector<cairo_glyph_t> glyphs = glyphs_of(font, codes, count, &pen);
    std::vector<win_font *> fonts;
    drawing_fonts(font, codes, glyphs, fonts);
    double total = 0;
    // runs of letters read right to left in one drawing font are shaped as win_dc_text_out
    // shapes them; a run shaped into its letters' own glyphs keeps their advances, as it is drawn
    for (size_t a = 0; a < count;) {
        size_t b = a + 1;
        if (right_to_left(codes[a]))
            while (b < count && right_to_left(codes[b]) && fonts[b] == fonts[a])
                ++b;
        std::vector<std::pair<unsigned, double>> shaped;
        double width = 0;
        if (b - a > 1) {
            std::vector<cairo_glyph_t> drawn = shaped_leftward(fonts[a], codes + a, b - a, true, &width, &shaped);
            bool same = drawn.size() == b - a;
            for (size_t g = 0; same && g < drawn.size(); ++g)
                same = drawn[g].index == glyphs[b - 1 - g].index;
            if (same)
                shaped.clear();
        }
        for (size_t i = a; i < b; ++i) {
            cluster[i] = uint32_t(i);
            advance[i] = shaped.empty() ? win_font_advance(font, codes[i]) : 0;
        }
        // a character whose glyphs another one's cluster holds stands with that one
        for (const auto &[first, width_of] : shaped)
            advance[a + first] += std::llround(width_of * 65536.0);
        for (size_t i = a + 1; !shaped.empty() && i < b; ++i)
            if (std::none_of(shaped.begin(), shaped.end(), [&](const auto &g) { return a + g.first == i; }))
                cluster[i] = cluster[i - 1];
        for (size_t i = a; i < b; ++i)
            total += double(advance[i]);
        a = b;
    }
    return int64_t(std::llround(total));
}

int32_t win_font_extent(win_font *font, const uint32_t *codes, size_t count)
{
    // a text in the order it is read: a run read right to left takes the room its shaped glyphs
    // take on the screen
    if (std::any_of(codes, codes + count, right_to_left)) {
        double pen = 0;
        std::vector<cairo_glyph_t> glyphs = glyphs_of(font, codes, count, &pen);
        std::vector<win_font *> fonts;
        drawing_fonts(font, codes, glyphs, fonts);
        shape_leftward_runs(codes, glyphs, fonts, true, &pen);
        return int32_t(std::lround(pen));
    }
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += win_font_advance(font, codes[i]);
    return int32_t((sum + 0x8000) >> 16);
}

win_font *win_dc_select_font(win_dc *dc, win_font *font)
{
    if (!dc)
        return nullptr;
    win_font *before = dc->font;
    dc->font = font;
    return before;
}

uint32_t win_dc_set_text_align(win_dc *dc, uint32_t align)
{
    if (!dc)
        return 0;
    uint32_t before = dc->text_align;
    dc->text_align = align;
    return before;
}

uint32_t win_dc_text_align(const win_dc *dc) { return dc ? dc->text_align : 0; }

int win_dc_text_extent_a(win_dc *dc, const char *text, size_t count, int *width, int *height)
{
    if (!dc || !dc->font)
        return 1;
    std::vector<uint32_t> codes(count);
    for (size_t i = 0; i < count; ++i)
        codes[i] = uint8_t(text[i]);
    win_textmetric metrics{};
    win_font_metrics(dc->font, &metrics);
    *width = win_font_extent(dc->font, codes.data(), count);
    *height = metrics.height;
    return 0;
}

int win_dc_text_extent_w(win_dc *dc, const uint16_t *text, size_t count, int *width, int *height)
{
    if (!dc || !dc->font)
        return 1;
    std::vector<uint32_t> codes;
    codes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
        codes.push_back(unit);
    }
    win_textmetric metrics{};
    win_font_metrics(dc->font, &metrics);
    *width = win_font_extent(dc->font, codes.data(), codes.size());
    *height = metrics.height;
    return 0;
}

int win_font_enumerate(const char *face, int *charset)
{
    if (!face || !*face)
        return 0;
    read_kept();
    int found = 0;
    {
        std::lock_guard<std::mutex> hold(g_families_lock);
        if (auto known = g_families.find(face); known != g_families.end())
            found = known->second;
        else
            found = -1;
    }
    if (found < 0) {
        configured_library();
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face));
        FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet *set = FcFontList(nullptr, pattern, objects);
        found = set && set->nfont > 0;
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        std::lock_guard<std::mutex> hold(g_families_lock);
        g_families[face] = found != 0;
        g_matched_anew = true;
    }
    if (found && charset)
        *charset = 0;
    return found;
}

int win_font_list(const char *face, int (*callback)(const win_font_desc *font, void *user), void *user)
{
    configured_library();
    FcPattern *pattern = FcPatternCreate();
    if (face && *face)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SCALABLE, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    struct entry {
        std::string face;
        int weight, italic, scalable;
    };
    std::vector<entry> fonts;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *family = nullptr;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcBool scalable = FcTrue;
        FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family);
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        if (family)
            fonts.push_back({reinterpret_cast<const char *>(family), int(std::lround(FcWeightToOpenType(weight))),
                             slant != FC_SLANT_ROMAN, scalable ? 1 : 0});
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(fonts.begin(), fonts.end(), [](const entry &a, const entry &b) {
        return std::tie(a.face, a.weight, a.italic) < std::tie(b.face, b.weight, b.italic);
    });
    int count = 0;
    for (const entry &f : fonts) {
        win_font_desc d{f.face.c_str(), f.weight, f.italic, f.scalable};
        ++count;
        if (!callback(&d, user))
            break;
    }
    return count;
}

int win_dc_text_out(win_dc *dc, win_font *font, int x, int y, const uint32_t *codes, size_t count,
                    int angle)
{
    if (!dc || !font || count == 0)
        return 0;
    win_internal::record_text(dc, font, x, y, codes, count);
    win_internal::unrecorded quiet(dc);
    double pen = 0;
    std::vector<cairo_glyph_t> glyphs = glyphs_of(font, codes, count, &pen, dc);
    if (dc->document) {
        return int(std::lround(add_printed_text(dc, font, x + dc->origin_x, y + dc->origin_y, angle, codes,
                                                std::move(glyphs), pen)));
    }
    std::vector<win_font *> fonts;
    const bool substituted = drawing_fonts(font, codes, glyphs, fonts);
    if (angle % 3600 == 0)
        fit_words(codes, glyphs, fonts, pen);
    shape_leftward_runs(codes, glyphs, fonts, false, &pen);
    double radians = -angle * M_PI / 1800.0;
    // Unturned text lies within its cell row, widened on each side by a cell's height and
    // its widest character for overhanging glyphs.
    const win_textmetric &m = font->metrics;
    const int margin = std::max(m.max_char_width, m.height);
    const win_region::rect cell{x + dc->origin_x - margin, y + dc->origin_y - m.ascent - margin,
                                x + dc->origin_x + int(std::lround(pen)) + margin,
                                y + dc->origin_y - m.ascent + m.height + margin};
    const win_region::rect *within = angle == 0 ? &cell : nullptr;
    if (dc->bk_mode == WIN_OPAQUE) {
        cairo_t *cr = win_internal::begin_mask(dc, within);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, radians);
        cairo_rectangle(cr, 0, -font->metrics.ascent, std::lround(pen), font->metrics.height);
        cairo_fill(cr);
        cairo_destroy(cr);
        uint32_t text = dc->text_colour;
        dc->text_colour = dc->bk_colour;
        win_internal::apply_mask(dc, win_internal::TEXT, within);
        dc->text_colour = text;
    }
    const bool shiftable = angle == 0 && x + dc->origin_x >= 0 && !substituted &&
                           std::all_of(glyphs.begin(), glyphs.end(), [](const cairo_glyph_t &g) { return g.x >= 0; });
    win_region::rect ink = cell;
    if (shiftable) {
        ink = copy_run_image(dc, run_image_of(font, glyphs, cell.right - cell.left, cell.bottom - cell.top, margin),
                             cell);
        within = &ink;
    } else {
        cairo_t *cr = win_internal::begin_mask(dc, within);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, radians);
        for (size_t a = 0; a < glyphs.size();) {
            size_t b = a;
            while (b < glyphs.size() && fonts[b] == fonts[a])
                ++b;
            set_font(cr, fonts[a], CAIRO_ANTIALIAS_NONE);
            cairo_show_glyphs(cr, glyphs.data() + a, int(b - a));
            a = b;
        }
        cairo_destroy(cr);
    }
    win_internal::apply_mask(dc, win_internal::TEXT, within);
    return int(std::lround(pen));
}

int win_system_font(int which, win_logfont *logfont)
{
    if (!logfont || which < WIN_FONT_ICON_TITLE || which > WIN_FONT_MENU)
        return 1;
    *logfont = win_logfont{};
    // 8 points at 96 pixels an inch for the settings' fonts; the fixed font a 10-point cell face
    logfont->height = which == WIN_FONT_FIXED ? -13 : -11;
    logfont->weight = 400;
    std::snprintf(logfont->face, sizeof logfont->face, "%s", which == WIN_FONT_FIXED ? "Courier New" : "Arial");
    return 0;
}

void win_dc_set_text_justification(win_dc *dc, int extra, int breaks)
{
    if (!dc)
        return;
    if (breaks <= 0) {
        dc->justify_share = dc->justify_remainder = dc->justify_step = 0;
        return;
    }
    dc->justify_share = extra / breaks;
    dc->justify_remainder = std::abs(extra % breaks);
    dc->justify_step = extra < 0 ? -1 : 1;
}

}  // extern "C"
