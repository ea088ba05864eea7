// Product list files: the releases a distribution offers and the packages each is made of, read
// from an initialization file, edited through the yvdxl* operations and written back. Packages
// live once in the handle's pool, shared by every release that names them, with a use count.
//
// A save writes only when nobody changed the file since it was read or last written (else 1007
// with message 2689, so the caller keeps the edit and can force it), and writes back every key
// and section this interface does not know, MEDIA included.
#include "distribution_files.h"
#include "profile_text.h"

#include <memory>
#include <optional>

using namespace pendrax_model;

namespace {

// The one FORMAT_VERSION this code accepts and writes. yvdxll takes a file that has this value or
// none and returns null for another one, and written() puts it at the top of General.
constexpr char kFormat[] = "1.0.0.0.0";

// One package section in memory. key is the name it is looked up by and written under now, while
// section is the name it had in the file. The two differ once a setter changes the key, and a
// package added through yvdxlsp has an empty section until a save writes it.
struct Package {
    std::string section;  // the section it was read from, whose other keys a save keeps
    std::string key, name, version, description, os, os_version, long_name, part_number, media;
};

// The node owns its Package through a pointer, so a Package keeps its address when the pool vector
// grows or shifts. The raw pointers held by releases depend on that. A PoolNode pointer has no
// such promise and must not be kept across take or give_back.
struct PoolNode {
    uint16_t uses;
    std::unique_ptr<Package> package;
};

struct Release {
    std::string name;
    std::optional<std::string> install;
    std::string version, description, part_number;
    // Borrowed from the handle's pool and kept in file order. A package listed twice stands here
    // twice, each entry having gone through take.
    std::vector<Package *> packages;
};

// The keys that written() produces itself for a release. Passing them to other_lines leaves them
// out of the carried-over lines, so a key newly written by written() has to be added here too, or
// its old line would come back beside the new one.
const std::vector<std::string> kReleaseKeys = {"VERSION", "DESCRIPTION", "PART_NUMBER", "PACKAGES"};
// The same rule for packages. MEDIA has to be listed although written() skips it when empty: that
// way, clearing the media removes the line instead of bringing the old one back from the original
// text.
const std::vector<std::string> kPackageKeys = {"NAME", "VERSION", "DESCRIPTION", "OS", "OS_VERSION",
                                               "LONG_NAME", "PART_NUMBER", "MEDIA"};

}  // namespace

// The state between yvdxll and yvdxlr. Releases and pool hold the edited model, while original and
// claimed describe the file as last read or written. A save merges the two, so original and
// claimed must change together and only when the file itself has been read or written.
struct yvdxlhandle {
    std::string path;
    std::string format = kFormat;
    // Filled when the file is loaded and handed to save_profile by address at each save.
    FileTime time;
    uint16_t changed = 0;
    std::vector<Release> releases;
    std::vector<PoolNode> pool;
    ProfileText original{""};
    std::vector<std::string> claimed;  // sections the handle read, so not kept as others

    // Finds a pool node by the package's current key, so after a key change only the new key
    // matches. The pointer is good until the pool next grows or shrinks.
    PoolNode *node(const std::string &key)
    {
        for (PoolNode &candidate : pool)
            if (same_name(candidate.package->key, key))
                return &candidate;
        return nullptr;
    }
    // Returns the first match, which matters because a RELEASE list that repeats a name loads as
    // separate entries. The pointer is good until releases is next changed.
    Release *release(const std::string &name)
    {
        for (Release &candidate : releases)
            if (same_name(candidate.name, name))
                return &candidate;
        return nullptr;
    }
    // The pool's package of that key with one more use, or the new one added with one use.
    Package *take(std::unique_ptr<Package> package)
    {
        // A key already in the pool wins: the package passed in is destroyed with its fields, and
        // the caller gets the existing one. If two releases both name package A, the second take
        // raises its uses from 1 to 2 and drops the second copy.
        if (PoolNode *found = node(package->key)) {
            ++found->uses;
            return found->package.get();
        }
        pool.push_back({1, std::move(package)});
        return pool.back().package.get();
    }
    // Undoes one take. With uses at 2 the first call leaves 1 and the package stays; the second
    // reaches 0 and destroys it, so the caller must drop its pointer afterwards. A pointer that is
    // not in the pool changes nothing.
    void give_back(Package *package)
    {
        for (size_t i = 0; i < pool.size(); ++i)
            if (pool[i].package.get() == package) {
                if (--pool[i].uses == 0)
                    pool.erase(pool.begin() + long(i));
                return;
            }
    }
    std::string written() const;
};

namespace {

bool is_claimed(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &claimed : names)
        if (same_name(claimed, name))
            return true;
    return false;
}

std::vector<std::string> release_names(const yvdxlhandle *handle)
{
    std::vector<std::string> names;
    for (const Release &release : handle->releases)
        names.push_back(release.name);
    return names;
}

std::vector<std::string> package_keys(const std::vector<Package *> &packages)
{
    std::vector<std::string> keys;
    for (const Package *package : packages)
        keys.push_back(package->key);
    return keys;
}

}  // namespace

// Builds the whole file text from the model without changing the handle: General first, then
// releases, then pooled packages once each, then the sections nobody claimed. yvdxls can therefore
// discard the result if nothing gets written.
std::string yvdxlhandle::written() const
{
    std::string out = "[General]\nFORMAT_VERSION=" + format + "\nRELEASE=" + joined(release_names(this));
    // The General part is left without a closing line break. The break that starts the next
    // section header ends its last line, whereas release and package sections close their own last
    // line and so get a blank line before the next header.
    for (const std::string &line : original.other_lines("General", {"FORMAT_VERSION", "RELEASE"}))
        out += "\n" + line;
    std::vector<std::string> sections = {"General"};
    for (const Release &release : releases) {
        out += "\n[" + release.name + "]\nVERSION=" + release.version + "\nDESCRIPTION=" + release.description +
               "\nPART_NUMBER=" + release.part_number + "\nPACKAGES=" + joined(package_keys(release.packages)) + "\n";
        for (const std::string &line : original.other_lines(release.name, kReleaseKeys))
            out += line + "\n";
        sections.push_back(release.name);
    }
    for (const PoolNode &node : pool) {
        const Package &package = *node.package;
        out += "\n[" + package.key + "]\nNAME=" + package.name + "\nVERSION=" + package.version +
               "\nDESCRIPTION=" + package.description + "\nPART_NUMBER=" + package.part_number +
               "\nOS=" + package.os + "\nOS_VERSION=" + package.os_version + "\nLONG_NAME=" + package.long_name + "\n";
        if (!package.media.empty())
            out += "MEDIA=" + package.media + "\n";
        // Other keys are fetched under the section the package was read from, not its current key.
        // A package loaded as A and renamed B is written as [B] with the extra lines of [A].
        if (!package.section.empty())
            for (const std::string &line : original.other_lines(package.section, kPackageKeys))
                out += line + "\n";
        sections.push_back(package.key);
    }
    for (const ProfileSection &section : original.sections()) {
        // Two checks are needed. claimed covers what was read as a release or package, so a
        // deleted release or the old name of a renamed package does not return as an unknown
        // section. sections covers the names already written in this pass, so this loop adds no
        // second header for one of them.
        if (is_claimed(claimed, section.name) || is_claimed(sections, section.name))
            continue;
        out += "\n[" + section.name + "]\n";
        for (const std::string &line : section.lines)
            out += line + "\n";
        sections.push_back(section.name);
    }
    return out;
}

namespace {

// The fields a release getter or setter reaches.
std::string *release_field(Release *release, int field)
{
    switch (field) {
    case 0: return &release->version;
    case 1: return &release->description;
    default: return &release->part_number;
    }
}

// Works like release_field, for the package wrappers. The default reaches the key itself, so a set
// through it changes what node() matches from then on, while section keeps the old name for the
// next save.
std::string *package_field(Package *package, int field)
{
    switch (field) {
    case 0: return &package->name;
    case 1: return &package->version;
    case 2: return &package->description;
    case 3: return &package->os;
    case 4: return &package->os_version;
    case 5: return &package->long_name;
    case 6: return &package->media;
    default: return &package->key;
    }
}

int32_t get_release(yvdxlhandle *handle, const char *name, int field, char **text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2684);
        return 1020;
    }
    return hand_out(*release_field(release, field), text, message);
}

// A null text is stored as an empty string. The handle is marked changed only after the assignment
// has succeeded.
int32_t set_release(yvdxlhandle *handle, const char *name, int field, const char *text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2684);
        return 1020;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        *release_field(release, field) = text ? text : "";
        handle->changed = 1;
        return 0;
    });
}

int32_t get_package(yvdxlhandle *handle, const char *key, int field, char **text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    PoolNode *node = key ? handle->node(key) : nullptr;
    if (!node) {
        say(message, 2685);
        return 1029;
    }
    return hand_out(*package_field(node->package.get(), field), text, message);
}

int32_t set_package(yvdxlhandle *handle, const char *key, int field, const char *text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    PoolNode *node = key ? handle->node(key) : nullptr;
    if (!node) {
        say(message, 2685);
        return 1029;
    }
    // The node pointer found above stays usable in here because nothing between the lookup and the
    // assignment adds to or removes from the pool.
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        *package_field(node->package.get(), field) = text ? text : "";
        handle->changed = 1;
        return 0;
    });
}

}  // namespace

extern "C" {

// Reads the whole file into a new handle, which the caller owns and ends with yvdxlr. On failure
// it returns null, and the unique_ptr frees the partly filled handle.
yvdxlhandle *yvdxll(const char *path, char **message)
{
    return guarded<yvdxlhandle *>(message, nullptr, [&]() -> yvdxlhandle * {
        auto handle = std::make_unique<yvdxlhandle>();
        handle->path = local_path(path);
        std::string text;
        // Only a file that is not there is made; one that is there but cannot be read keeps its bytes.
        if (!path || (!exists(handle->path) && !write_whole(handle->path, "")) || !read_whole(handle->path, &text) ||
            !file_time(handle->path, &handle->time)) {
            say(message, 2640);
            return nullptr;
        }
        handle->original = ProfileText(text);
        const ProfileText &file = handle->original;
        std::string format = file.value("General", "FORMAT_VERSION");
        // An empty value has to pass, since a file just created above holds no text and so no
        // FORMAT_VERSION.
        if (!format.empty() && format != kFormat)
            return nullptr;
        handle->claimed.push_back("General");
        for (const std::string &name : list_items(file.value("General", "RELEASE"))) {
            Release release;
            release.name = name;
            release.version = file.value(name, "VERSION");
            release.description = file.value(name, "DESCRIPTION");
            release.part_number = file.value(name, "PART_NUMBER");
            for (const std::string &key : list_items(file.value(name, "PACKAGES"))) {
                auto package = std::make_unique<Package>();
                package->section = key;
                package->key = key;
                package->name = file.value(key, "NAME");
                package->version = file.value(key, "VERSION");
                package->description = file.value(key, "DESCRIPTION");
                package->os = file.value(key, "OS");
                package->long_name = file.value(key, "LONG_NAME");
                package->part_number = file.value(key, "PART_NUMBER");
                package->os_version = file.value(key, "OS_VERSION");
                package->media = file.value(key, "MEDIA");
                // take may return a package read for an earlier release and drop this one. Nothing
                // is lost, as both were read from the same section of the same text.
                release.packages.push_back(handle->take(std::move(package)));
                handle->claimed.push_back(key);
            }
            handle->releases.push_back(std::move(release));
            handle->claimed.push_back(name);
        }
        // This is the unique_ptr's own release, which gives the handle up to the caller;
        // handle->release(name) elsewhere is the lookup of a product release.
        return handle.release();
    });
}

int32_t yvdxls(yvdxlhandle *handle, int32_t force, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        // The text is built only if there is an edit or the caller forces the save; otherwise
        // save_profile receives an empty string.
        const std::string text = handle->changed || force ? handle->written() : std::string();
        bool wrote = false;
        if (int32_t r = save_profile(handle->path, handle->changed, force, &handle->time, text, 2687, &wrote, message))
            return r;
        // Without a write the file still matches the old original and claimed, so both must stay
        // as they are for the next attempt.
        if (!wrote)
            return 0;
        // The file now holds what was written: each package's other keys stand under its key.
        handle->original = ProfileText(text);
        // claimed is rebuilt, not extended: names of deleted or renamed sections are no longer in
        // the new original and need no guarding. Moving each package's section to its key goes
        // with it. After A was saved as B, the extra lines stand under [B], and looking under A
        // would lose them at the following save.
        handle->claimed = release_names(handle);
        handle->claimed.push_back("General");
        for (PoolNode &node : handle->pool) {
            node.package->section = node.package->key;
            handle->claimed.push_back(node.package->key);
        }
        return 0;
    });
}

int32_t yvdxlr(yvdxlhandle *handle, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    // Deleting the handle destroys the pool and with it the packages; the releases only borrow
    // them.
    delete handle;
    return 0;
}

// The count is stored only after the array has been made, so on an error return it keeps the
// caller's value.
int32_t yvdxlgl(yvdxlhandle *handle, char ***names, int16_t *count, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        if (!handed_array(release_names(handle), names)) {
            say(message, 2641);
            return 1008;
        }
        *count = int16_t(handle->releases.size());
        return 0;
    });
}

int32_t yvdxli(yvdxlhandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    return guarded<int32_t>(message, 1, [&]() -> int32_t {
        std::string wanted = name ? name : "";
        if (handle->release(wanted)) {
            say(message, 2686);
            return 0;
        }
        Release release;
        release.name = wanted;
        handle->releases.push_back(std::move(release));
        handle->changed = 1;
        return 0;
    });
}

// Removes every release of that name and gives back the packages of each, so a package still used
// by another release survives.
int32_t yvdxld(yvdxlhandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    if (!name || !handle->release(name)) {
        say(message, 2684);
        return 1020;
    }
    // Walks from the back so that erasing an entry shifts only those already visited. With two
    // entries i is 1, then 0, and the test ends the loop before the unsigned index could be used
    // below zero.
    for (size_t i = handle->releases.size(); i-- > 0;)
        if (same_name(handle->releases[i].name, name)) {
            // The packages are given back before the release is erased, because its list is the
            // only record of which ones it used.
            for (Package *package : handle->releases[i].packages)
                handle->give_back(package);
            handle->releases.erase(handle->releases.begin() + long(i));
        }
    handle->changed = 1;
    return 0;
}

// The number in each wrapper selects the case in release_field, and a getter and its setter must
// pass the same one.
int32_t yvdxlgv(yvdxlhandle *h, const char *r, char **t, char **m) { return get_release(h, r, 0, t, m); }
int32_t yvdxlsv(yvdxlhandle *h, const char *r, const char *t, char **m) { return set_release(h, r, 0, t, m); }
int32_t yvdxlgd(yvdxlhandle *h, const char *r, char **t, char **m) { return get_release(h, r, 1, t, m); }
int32_t yvdxlsd(yvdxlhandle *h, const char *r, const char *t, char **m) { return set_release(h, r, 1, t, m); }
int32_t yvdxlgpn(yvdxlhandle *h, const char *r, char **t, char **m) { return get_release(h, r, 2, t, m); }
int32_t yvdxlspn(yvdxlhandle *h, const char *r, const char *t, char **m) { return set_release(h, r, 2, t, m); }

// A release whose install was never set gives 0 with a null text, distinct from one set to an
// empty string, which goes through handed_copy. A null from that copy is the out-of-memory answer
// 1008.
int32_t yvdxlgin(yvdxlhandle *handle, const char *name, char **text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2685);
        return 1020;
    }
    *text = nullptr;
    if (release->install && !(*text = handed_copy(*release->install))) {
        say(message, 2641);
        return 1008;
    }
    return 0;
}

int32_t yvdxlsin(yvdxlhandle *handle, const char *name, const char *text, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2685);
        return 1020;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        release->install = text ? text : "";
        handle->changed = 1;
        return 0;
    });
}

int32_t yvdxlgp(yvdxlhandle *handle, const char *name, char ***keys, int16_t *count, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2684);
        return 1020;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        if (!handed_array(package_keys(release->packages), keys)) {
            say(message, 2641);
            return 1008;
        }
        *count = int16_t(release->packages.size());
        return 0;
    });
}

// Replaces the release's package list with the given keys, in order. A null array or a count of
// zero or less gives an empty list.
int32_t yvdxlsp(yvdxlhandle *handle, const char *name, const char *const *keys, int16_t count, char **message)
{
    if (!handle) {
        say(message, 2679);
        return 1019;
    }
    Release *release = name ? handle->release(name) : nullptr;
    if (!release) {
        say(message, 2684);
        return 1020;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<Package *> packages;
        // The list is built aside and moved in at the end, so the release keeps its old list if
        // building fails. A key already pooled brings its existing fields; a new one starts with
        // its name equal to its key and the rest empty.
        for (int16_t i = 0; keys && i < count; ++i) {
            auto package = std::make_unique<Package>();
            package->key = package->name = keys[i] ? keys[i] : "";
            packages.push_back(handle->take(std::move(package)));
        }
        release->packages = std::move(packages);
        handle->changed = 1;
        return 0;
    });
}

// Field numbers as in package_field, 0 to 7, with the same number in each getter and setter pair.
int32_t yvdxlpgn(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 0, t, m); }
int32_t yvdxlpsn(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 0, t, m); }
int32_t yvdxlpgv(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 1, t, m); }
int32_t yvdxlpsv(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 1, t, m); }
int32_t yvdxlpgd(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 2, t, m); }
int32_t yvdxlpsd(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 2, t, m); }
int32_t yvdxlpgo(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 3, t, m); }
int32_t yvdxlpso(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 3, t, m); }
int32_t yvdxlpgov(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 4, t, m); }
int32_t yvdxlpsov(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 4, t, m); }
int32_t yvdxlpgln(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 5, t, m); }
int32_t yvdxlpsln(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 5, t, m); }
int32_t yvdxlpgm(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 6, t, m); }
int32_t yvdxlpsm(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 6, t, m); }
int32_t yvdxlpgl(yvdxlhandle *h, const char *k, char **t, char **m) { return get_package(h, k, 7, t, m); }
int32_t yvdxlpsl(yvdxlhandle *h, const char *k, const char *t, char **m) { return set_package(h, k, 7, t, m); }

}  // extern "C"
