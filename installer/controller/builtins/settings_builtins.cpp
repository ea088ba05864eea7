// The Windows settings built-ins: screen facts, the Windows directories, file versions, the
// sections and keys of initialization files, and the variable lines of the start-up batch file.
// Entries: windows_screen_width, windows_screen_height, windows_screen_colors, windows_directory,
// windows_system_directory, windows_file_version, windows_earlier_version, win32_compressed_path,
// windows_initialization_file_sections, windows_translate_section, windows_modify_section,
// windows_delete_icon, windows_create_icons, windows_delete_icons and the seven
// windows_autoexec_* built-ins.
#include "builtin_support.h"

#include <cstring>
#include <strings.h>

namespace {

using vantrel::Call;

VANTREL_ENTRY(windows_screen_width)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.number_value(yvumwwd(call.session()));
}

VANTREL_ENTRY(windows_screen_height)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    return call.number_value(yvumwht(call.session()));
}

VANTREL_ENTRY(windows_screen_colors)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    int32_t colors = yvumwnc(call.session());
    return call.number_value(colors > 0 ? uint32_t(colors) : 0);
}

yvvl directory(const Call &call, bool system, uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    char buffer[260];
    if (int32_t status = system ? yvsdwsd(buffer) : yvsdwdr(buffer))
        return call.fail(status, message);
    return call.string(buffer);
}

VANTREL_ENTRY(windows_directory)
{
    VANTREL_CALL;
    return directory(call, false, 2020);
}

VANTREL_ENTRY(windows_system_directory)
{
    VANTREL_CALL;
    return directory(call, true, 2021);
}

VANTREL_ENTRY(windows_file_version)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string file = vantrel::normalised_path(call, 0);
    char version[260];
    if (int32_t status = yvsdfv(file.c_str(), version))
        return call.fail(status, 2029, file);
    return call.string(version);
}

VANTREL_ENTRY(windows_earlier_version)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string file = vantrel::normalised_path(call, 0), version = call.text(1);
    int32_t older = 0;
    if (int32_t status = yvsdev(file.c_str(), version.c_str(), &older))
        return call.fail(status, 2027, file);
    return call.boolean(older != 0);
}

VANTREL_ENTRY(win32_compressed_path)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string root = call.text(0);
    int32_t compressed = 0;
    if (int32_t status = yvsdwcp(root.c_str(), &compressed))
        return call.fail(status, 2028, root);
    return call.boolean(compressed != 0);
}

// One program item removed, between the back end's begin and end of a series of operations.
VANTREL_ENTRY(windows_delete_icon)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string group = call.text(0).substr(0, 65535), item = call.text(1).substr(0, 65535),
                command = call.text(2).substr(0, 260);
    int32_t icon = 0;
    yvsd_read_form form{};
    form.icon = &icon;
    form.group = group.data();
    form.item = item.data();
    form.command = command.data();
    yvsdoc();
    yvsdra(nullptr, &form);
    yvsdcc();
    return nullptr;
}

// The program items of a group's installed files: a filter of the subgroup, then the relocate
// and shared-prefix flags, missing flags false.
VANTREL_ENTRY(windows_create_icons)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_GROUP))
        return call.raise("TYPE_MISMATCH", 2001);
    int32_t at = 1;
    void *filter = nullptr;
    if (call.is(1, YVVL_STRING))
        filter = yvvlgd(context, arguments[at++]);
    int32_t flags[2] = {0, 0};
    for (int32_t i = 0; at < count; ++at, ++i) {
        if (i > 1 || !call.is(at, YVVL_BOOLEAN))
            return call.raise("ARGUMENT_MISMATCH", 2005);
        flags[i] = call.truth(at) ? 1 : 0;
    }
    yvimgci(context, call.record(), space, yvvlgd(context, arguments[0]), filter, flags[0], flags[1]);
    return nullptr;
}

int32_t registry_lookup(const char *name, char *out, uint16_t size) { return yvsdtr7(name, out, size); }

// The program items of a group's installed files removed: the filter, then one boolean sets the
// relocate flag and turns the shared-prefix flag on, a second one gives the shared prefix.
VANTREL_ENTRY(windows_delete_icons)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_GROUP))
        return call.raise("TYPE_MISMATCH", 2006);
    void *filter = nullptr;
    int32_t relocate = 0, shared = 0;
    if (count > 1) {
        if (call.is(1, YVVL_STRING))
            filter = yvvlgd(context, arguments[1]);
        else if (call.is(1, YVVL_BOOLEAN)) {
            relocate = call.truth(1);
            shared = 1;
        } else
            return call.raise("TYPE_MISMATCH", 2007);
    }
    if (count > 2) {
        if (!call.is(2, YVVL_BOOLEAN))
            return call.raise("TYPE_MISMATCH", 2008);
        if (filter) {
            relocate = call.truth(2);
            shared = 1;
        } else
            shared = call.truth(2);
    }
    if (count > 3) {
        if (!call.is(3, YVVL_BOOLEAN))
            return call.raise("TYPE_MISMATCH", 2009);
        if (!filter)
            return call.raise("TYPE_MISMATCH", 2010);
        shared = call.truth(3);
    }
    const char *wanted = filter ? yvsgrd(context, filter) : nullptr;
    yvinrecord *record = call.record();
    const char *home = record ? yvsgrd(context, yvingz(context, record)) : nullptr;
    const char *shared_home = record ? yvsgrd(context, yvingk(context, record)) : nullptr;
    void *group = yvvlgd(context, arguments[0]);
    const char *group_drive = yvsgrd(context, yvgpgb(context, group));
    const char *group_directory = yvsgrd(context, yvgpgo(context, group));
    yvsdoc();
    yvgprf(context, group);
    for (void *component = yvgpyd(context, group); component; component = yvgpyd(context, group)) {
        const char *own = yvsgrd(context, yvcmgg(context, component));
        if (wanted && own && *own && strcasecmp(own, wanted) != 0)
            continue;
        char s[4][260], d[4][260];
        if (yvsiup(context, space, yvcmgs(context, component), group_drive ? group_drive : "",
                   group_directory ? group_directory : "", s[0], s[1], s[2], s[3], nullptr) ||
            yvsiup(context, space, yvcmgd(context, component), "", "", d[0], d[1], d[2], d[3], registry_lookup) ||
            (!d[0][0] && !d[1][0]))
            break;
        void *system = yvcmgc(context, component);
        if (!system)
            continue;
        yvscread item{};
        yvscrd(context, system, &item);
        bool made = yvscin(context, space, &item, registry_lookup) == 0;
        if (made) {
            yvscro(context, &item, home ? home : "", shared_home ? shared_home : "", relocate, shared);
            int32_t icon = int32_t(item.icon);
            yvsd_read_form form{int32_t(item.start_disk), int32_t(item.total_disks), &icon, item.group, item.item,
                                item.command};
            yvsdra(nullptr, &form);
        }
        yvscui(context, system, &item);
        yvscrl(context, system);
        if (!made)
            break;
    }
    yvsdcc();
    return nullptr;
}

// The zero-ended texts of a buffer that ends with an empty one.
std::vector<std::string> texts_of(const char *buffer, size_t size)
{
    std::vector<std::string> texts;
    for (size_t at = 0; at < size && buffer[at];) {
        size_t length = strnlen(buffer + at, size - at);
        texts.emplace_back(buffer + at, length);
        at += length + 1;
    }
    return texts;
}

// A STRING of this call's namespace for the file actions, which take their texts as strings.
void *text_string(const Call &call, const std::string &text)
{
    yvvl made = call.string(text);
    return yvvltp(made) == YVVL_STRING ? yvvlgd(call.context, made) : nullptr;
}

VANTREL_ENTRY(windows_initialization_file_sections)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2011);
    std::string file = vantrel::normalised_path(call, 0);
    std::vector<char> buffer(4096);
    vantrel::Permissions allowed = vantrel::permissions(call);
    int32_t status = yvsiis(context, call.session(), yvvlgd(context, arguments[0]), buffer.data(),
                            uint16_t(buffer.size()), allowed.no_prompt, allowed.ignore, allowed.process);
    if (status)
        return call.fail(status, 2026, file);
    std::vector<std::string> names = texts_of(buffer.data(), buffer.size());
    // Each name goes to the front: the list holds them last section first.
    return call.strings(std::vector<std::string>(names.rbegin(), names.rend()));
}

VANTREL_ENTRY(windows_translate_section)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2011);
    if (count > 1 && !call.is(1, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2012);
    if (count > 2 && !call.is(2, YVVL_BOOLEAN))
        return call.raise("TYPE_MISMATCH", 2013);
    std::string section = call.text(0);
    bool has_file = count > 1;
    std::string file = has_file ? vantrel::normalised_path(call, 1) : "";
    void *file_string = has_file ? yvvlgd(context, arguments[1]) : nullptr;
    void *section_string = yvvlgd(context, arguments[0]);
    vantrel::Permissions allowed = vantrel::permissions(call);
    // The key list grows by doubling until the section fits the largest room a read can take.
    std::vector<char> keys(call.truth(2) ? 32767 : 1024);
    int32_t status;
    for (;;) {
        uint16_t size = uint16_t(keys.size());
        status = yvsitm(context, call.session(), text_string(call, ""), file_string, section_string, keys.data(),
                        &size, allowed.no_prompt, allowed.ignore, allowed.process);
        if (status != 4 || keys.size() >= 32767)
            break;
        keys.resize(std::min<size_t>(keys.size() * 2, 65535));
    }
    if (status == 6)
        return call.unbound(section);
    if (status)
        return call.fail(status, 2022, section + " from " + file);
    std::vector<yvvl> pairs;
    for (const std::string &key : texts_of(keys.data(), keys.size())) {
        char value[1024] = {};
        int32_t read = yvsitr(context, call.session(), text_string(call, key), file_string, section_string, value,
                              sizeof value, allowed.no_prompt, allowed.ignore, allowed.process, 0);
        if (read && key.empty())
            return call.fail(read, 2023, key + " from " + file);
        yvvl pair = call.strings({key, read ? " " : value});
        if (yvvltp(pair) != YVVL_LIST)
            return pair;
        pairs.insert(pairs.begin(), pair);
    }
    return call.list(pairs);
}

VANTREL_ENTRY(windows_modify_section)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    if (!call.is(0, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2014);
    if (!call.is(1, YVVL_LIST))
        return call.raise("TYPE_MISMATCH", 2015);
    if (count > 2 && !call.is(2, YVVL_STRING))
        return call.raise("TYPE_MISMATCH", 2016);
    std::string section = call.text(0);
    bool has_file = count > 2;
    std::string file = has_file ? vantrel::normalised_path(call, 2) : "";
    void *file_string = has_file ? yvvlgd(context, arguments[2]) : nullptr;
    void *section_string = yvvlgd(context, arguments[0]);
    if (has_file)
        vantrel::log_file(call, file, "-- original file --", "-- EOF original file --", true);
    vantrel::Permissions allowed = vantrel::permissions(call);
    void *entries = yvvlgd(context, arguments[1]);
    void *empty = text_string(call, "");
    if (yvlsmt(context, entries)) {
        int32_t status = yvsimy(context, call.session(), empty, empty, file_string, section_string, allowed.no_prompt,
                                allowed.ignore, allowed.process, 0);
        return call.fail(status, 2024, section + " in " + file);
    }
    // Every entry is checked before the file is touched, so a bad one changes nothing.
    for (void *cell = entries; !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        yvvl entry = yvlsca(context, cell);
        if (yvvltp(entry) != YVVL_LIST)
            return call.raise("TYPE_MISMATCH", 2017);
        void *pair = yvvlgd(context, entry);
        if (yvlsmt(context, pair) || yvvltp(yvlsca(context, pair)) != YVVL_STRING)
            return call.raise("TYPE_MISMATCH", 2018);
        void *rest = yvlscd(context, pair);
        if (yvlsmt(context, rest) || yvvltp(yvlsca(context, rest)) != YVVL_STRING)
            return call.raise("TYPE_MISMATCH", 2019);
    }
    for (void *cell = entries; !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
        void *pair = yvvlgd(context, yvlsca(context, cell));
        void *key = yvvlgd(context, yvlsca(context, pair));
        void *value = yvvlgd(context, yvlsca(context, yvlscd(context, pair)));
        const char *key_text = yvsgrd(context, key);
        if (std::strcmp(yvsgrd(context, value), " ") == 0)
            yvsimy(context, call.session(), key, empty, file_string, section_string, allowed.no_prompt,
                   allowed.ignore, allowed.process, 0);
        int32_t status = yvsimy(context, call.session(), key, value, file_string, section_string, allowed.no_prompt,
                                allowed.ignore, allowed.process, 0);
        if (status)
            return call.fail(status, 2025, std::string(key_text ? key_text : "") + " in " + file);
    }
    if (has_file)
        vantrel::log_file(call, file, "-- modified file --", "-- EOF modified file --", false);
    return nullptr;
}

// The start-up batch file built-ins do not ask whether the run was cancelled: each is one
// short edit of one file. An empty file argument means the default batch file.
struct Batch {
    std::string variable, second, file;
    char separator = ';';
    const char *path() const { return file.empty() ? nullptr : file.c_str(); }
};

Batch batch(const Call &call, int32_t file_at)
{
    Batch made;
    made.variable = call.text(0);
    made.second = call.text(1);
    made.file = vantrel::normalised_path(call, file_at);
    std::string separator = call.text(file_at + 1);
    if (!separator.empty())
        made.separator = separator[0];
    return made;
}

VANTREL_ENTRY(windows_autoexec_get_value)
{
    VANTREL_CALL;
    Batch b = batch(call, 1);
    char value[1024];
    if (int32_t status = yvsdagv(b.variable.c_str(), value, b.path()))
        return call.fail(status, 2030, b.variable);
    return call.string(value);
}

VANTREL_ENTRY(windows_autoexec_set_value)
{
    VANTREL_CALL;
    Batch b = batch(call, 2);
    return call.fail(yvsdasv(b.variable.c_str(), b.second.c_str(), b.path()), 2031, b.variable);
}

VANTREL_ENTRY(windows_autoexec_remove_variable)
{
    VANTREL_CALL;
    Batch b = batch(call, 1);
    return call.fail(yvsdamv(b.variable.c_str(), b.path()), 2032, b.variable);
}

VANTREL_ENTRY(windows_autoexec_contains_fragment)
{
    VANTREL_CALL;
    Batch b = batch(call, 2);
    return call.boolean(yvsdacf(b.variable.c_str(), b.second.c_str(), b.separator, b.path()) == 1);
}

VANTREL_ENTRY(windows_autoexec_add_fragment)
{
    VANTREL_CALL;
    Batch b = batch(call, 2);
    return call.fail(yvsdaaf(b.variable.c_str(), b.second.c_str(), b.separator, b.path()), 2033, b.variable);
}

VANTREL_ENTRY(windows_autoexec_remove_fragment)
{
    VANTREL_CALL;
    Batch b = batch(call, 2);
    return call.fail(yvsdarf(b.variable.c_str(), b.second.c_str(), b.separator, b.path()), 2034, b.variable);
}

VANTREL_ENTRY(windows_autoexec_containing_variables)
{
    VANTREL_CALL;
    Batch b = batch(call, 2);
    char **names = nullptr;
    uint16_t found = 0;
    if (int32_t status = yvsdacv(b.variable.c_str(), b.second.c_str(), b.separator, &names, &found, b.path()))
        return call.fail(status, 2035, b.second);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < found; ++i)
        texts.emplace_back(names[i] ? names[i] : "");
    yvtxfsa(names, found);
    return call.strings(texts);
}

}  // namespace

namespace vantrel {

void add_settings_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "windows_screen_width", windows_screen_width, {});
    add(context, table, "windows_screen_height", windows_screen_height, {});
    add(context, table, "windows_screen_colors", windows_screen_colors, {});
    add(context, table, "windows_file_version", windows_file_version, {t.string});
    add(context, table, "windows_earlier_version", windows_earlier_version, {t.string, t.string});
    add(context, table, "windows_directory", windows_directory, {});
    add(context, table, "windows_system_directory", windows_system_directory, {});
    add(context, table, "windows_translate_section", windows_translate_section, {t.string, t.optional, t.string});
    add(context, table, "windows_modify_section", windows_modify_section, {t.string, t.list, t.optional, t.string});
    add(context, table, "windows_initialization_file_sections", windows_initialization_file_sections, {t.string});
    add(context, table, "windows_autoexec_get_value", windows_autoexec_get_value, {t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_set_value", windows_autoexec_set_value,
        {t.string, t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_remove_variable", windows_autoexec_remove_variable,
        {t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_contains_fragment", windows_autoexec_contains_fragment,
        {t.string, t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_add_fragment", windows_autoexec_add_fragment,
        {t.string, t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_remove_fragment", windows_autoexec_remove_fragment,
        {t.string, t.string, t.optional, t.string});
    add(context, table, "windows_autoexec_containing_variables", windows_autoexec_containing_variables,
        {t.string, t.string, t.optional, t.string});
    add(context, table, "win32_compressed_path", win32_compressed_path, {t.string});
    add(context, table, "windows_delete_icon", windows_delete_icon, {t.string, t.string, t.string});
    add(context, table, "windows_create_icons", windows_create_icons, {t.group, t.optional, t.any});
    add(context, table, "windows_delete_icons", windows_delete_icons, {t.group, t.optional, t.any});
}

}  // namespace vantrel
