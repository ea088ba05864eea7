// The client software manager's store of configurations and clients in the host's INI files,
// the working copies that edits go to until they are committed, the rule that gives a client its
// role and executable home, and the exported interface administration tools call.
// Entry points: yvccnlin, yvccnlsd, yvccinl, yvccanl, yvccglpr, yvccglc, yvccgcpd, yvccglpd,
// yvccgac, yvccgcla, yvccac, and getAllConfigurations ... commitCCMChanges, isZCSMHost,
// isProductAvailable, getCurrentLangAbrev.
//
// A commit replaces both committed files or neither: both working copies are first copied beside
// their targets, and the second rename that fails puts the first file back.
#include "pendrax_internal.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Reserved configuration name that a client carries while it belongs to no real configuration.
// change_membership puts it in when the last real name goes and drops it when one is added, and
// the setters refuse to edit a configuration with this name.
constexpr const char *kNewClients = "New Clients";
// Reserved section of the groups file. Its ROLE and EXE_HOME are what resolve falls back on when a
// client's configurations disagree, so yvccgac leaves it out of the configuration names it
// returns.
constexpr const char *kConflict = "CONFLICT RESOLUTION";

// The store's message handle, one for the library.
yvnlhandle *g_messages = nullptr;

// A context for the keyed lists, which use the script's numbers.
struct ListContext {
    // Each list read or write makes its own context and the destructor releases it, so an early
    // return can't leave one behind. Copying is deleted because two copies would release the same
    // context twice.
    ListContext() : context(yvmmst()) {}
    ~ListContext() { yvmmds(context); }
    ListContext(const ListContext &) = delete;
    ListContext &operator=(const ListContext &) = delete;
    yvmmctx *context;
};

// Builds the store's paths with backslashes: home "C:\app" and "groups.INI" give
// "C:\app\zqninst\groups.INI". A null home counts as empty text. Calls into the C library need the
// result passed through local first.
std::string file_of(const char *home, const char *name) { return std::string(home ? home : "") + "\\zqninst\\" + name; }
std::string groups_file(const char *home) { return file_of(home, "groups.INI"); }
// The name with the extra t is the working copy. Setters write here and to clientst.INI, while
// most getters read the committed pair, so an edit shows in those getters only after commit.
std::string groups_work(const char *home) { return file_of(home, "groupst.INI"); }
std::string clients_file(const char *home) { return file_of(home, "clients.INI"); }
std::string clients_work(const char *home) { return file_of(home, "clientst.INI"); }

// Returns an empty string when the directory can't be found. Callers test for that and treat it as
// no clients waiting, not as an error.
std::string new_clients_file(const char *home)
{
    char directory[1024];
    if (yvsaghcd(home, directory) != 0)
        return "";
    return std::string(directory) + "\\newclnts.INI";
}

// The comparison used for names of clients, configurations and products throughout, so that
// contains, same_set and the reserved-name checks agree on what counts as equal.
bool same(const std::string &a, const std::string &b) { return yvtxsm(a.c_str(), b.c_str(), 1024) != 0; }

// Cuts a comma-separated list and drops empty items, so "a,,b," gives "a" and "b". The loop ends
// at the piece after the last comma, where find returns npos.
std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> out;
    if (list.empty())
        return out;
    for (size_t start = 0;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// The reverse of split. The comma is the separator in the text handed to the list routines, so it
// can't be part of an item's name.
std::string join(const std::vector<std::string> &items)
{
    std::string out;
    for (const std::string &item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

bool contains(const std::vector<std::string> &items, const std::string &item)
{
    for (const std::string &present : items)
        if (same(present, item))
            return true;
    return false;
}

// Order doesn't matter: "a,b" equals "b,a". Callers use this to skip a write, and the new
// timestamp that goes with it, when a list was merely rearranged.
bool same_set(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    if (a.size() != b.size())
        return false;
    for (const std::string &item : a)
        if (!contains(b, item))
            return false;
    return true;
}

// Copies text with its terminating null into a block from yvsdgm, which is released with yvsdfm.
// Strings handed out through the exported interface are made here, so a caller must not use free
// or delete on them. Null when no memory is left.
char *block_copy(const std::string &text)
{
    char *copy = static_cast<char *>(yvsdgm(uint32_t(text.size() + 1)));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Turns a list into the array and count that the exported calls return. Both outputs are cleared
// first, so an empty list succeeds with a null array and a failure leaves the pair empty.
int32_t to_array(const std::vector<std::string> &items, char ***array, uint16_t *count)
{
    *array = nullptr;
    *count = 0;
    if (items.empty())
        return 0;
    auto **made = static_cast<char **>(yvsdgm(uint32_t(sizeof(char *) * items.size())));
    if (!made)
        return 5;
    for (size_t i = 0; i < items.size(); ++i)
        if (!(made[i] = block_copy(items[i]))) {
            // Only the first i strings exist at this point, so i, not the full size, is the count
            // given for release.
            yvtxfsa(made, int32_t(i));
            return 5;
        }
    *array = made;
    *count = uint16_t(items.size());
    return 0;
}

// Null entries are skipped and a null array gives an empty list whatever the count says. The
// result can therefore be shorter than count.
std::vector<std::string> from_array(const char *const *array, uint16_t count)
{
    std::vector<std::string> out;
    for (uint16_t i = 0; i < count; ++i)
        if (array && array[i])
            out.push_back(array[i]);
    return out;
}

// Reads one value into a 1024-byte buffer. On failure value is emptied, so callers that ignore the
// status still see no stale text. A key that is present but empty returns 6, which lets callers
// handle it as having no value.
int32_t read_key(const std::string &file, const std::string &section, const char *key, std::string &value)
{
    char buffer[1024] = {};
    int32_t status = yvsdtr(key, file.c_str(), section.c_str(), buffer, sizeof buffer, 0);
    value = status == 0 ? buffer : "";
    if (status == 0 && value.empty())
        return 6;
    return status;
}

int32_t write_key(const std::string &file, const std::string &section, const char *key, const std::string &value)
{
    return yvsdmy(key, value.c_str(), file.c_str(), section.c_str(), 0);
}

// The list routine hands back one comma-separated text, which is split here and then freed. The
// items are replaced even when the status is not 0.
int32_t read_list(const std::string &file, const std::string &section, const char *count_key, const char *prefix,
                  std::vector<std::string> &items)
{
    ListContext list;
    char *text = nullptr;
    int32_t status = yvlsrd(list.context, file.c_str(), section.c_str(), &text, count_key, prefix);
    items = split(text ? text : "");
    yvsdfm(text);
    return status;
}

int32_t write_list(const std::string &file, const std::string &section, const char *count_key, const char *prefix,
                   const std::vector<std::string> &items)
{
    ListContext list;
    return yvlswv(list.context, file.c_str(), section.c_str(), join(items).c_str(), count_key, prefix);
}

// Copies the section names out of the library's array and then frees the array, so the caller owns
// plain strings. In the clients files a section is a client, in the groups files a configuration.
int32_t sections(const std::string &file, std::vector<std::string> &names)
{
    char **array = nullptr;
    uint16_t count = 0;
    int32_t status = yvsals(file.c_str(), &array, &count);
    names = from_array(array, count);
    yvtxfsa(array, count);
    return status;
}

// One section of a groups file. The name is the section's own name and is not stored as a key, so
// it must be set before the record is read or written.
struct Configuration {
    std::string name, role, exe_home, selection, os;
    std::vector<std::string> products;
};

// Fills the record from the section called record.name; an empty name returns 98 before any file
// is touched.
int32_t read_configuration(Configuration &record, const std::string &file)
{
    if (record.name.empty())
        return 98;
    const struct {
        const char *key;
        std::string *value;
    } keys[] = {{"ROLE", &record.role}, {"EXE_HOME", &record.exe_home}, {"SELECTION", &record.selection},
                {"OS", &record.os}};
    for (const auto &key : keys) {
        int32_t status = read_key(file, record.name, key.key, *key.value);
        // Status 6 means the key has no value, which is accepted as an empty field. Any other
        // failure stops the read with the record partly filled.
        if (status != 0 && status != 6)
            return status;
    }
    return read_list(file, record.name, "NUMPRODL", "PRODUCTL", record.products);
}

// Writes the four keys and then the product list, stopping at the first failure. Keys written
// before it stay in the file, which is why the setters aim this at the working copy and not at the
// committed one.
int32_t write_configuration(const Configuration &record, const std::string &file)
{
    if (record.name.empty())
        return 98;
    const struct {
        const char *key;
        const std::string *value;
    } keys[] = {{"ROLE", &record.role}, {"EXE_HOME", &record.exe_home}, {"SELECTION", &record.selection},
                {"OS", &record.os}};
    for (const auto &key : keys)
        if (int32_t status = write_key(file, record.name, key.key, *key.value))
            return status;
    return write_list(file, record.name, "NUMPRODL", "PRODUCTL", record.products);
}

// Products are compared as a set, the other fields as text. setConfiguration relies on this to
// leave files and client timestamps alone when nothing changed.
bool same_configuration(const Configuration &a, const Configuration &b)
{
    return same(a.name, b.name) && same_set(a.products, b.products) && same(a.role, b.role) &&
           same(a.exe_home, b.exe_home) && same(a.selection, b.selection) && same(a.os, b.os);
}

// Writes the local time as the client's TIMESTAMP, in the form 2001.02.03.04.05.06. That is 19
// characters and a null, which fits the 21-byte buffer.
int32_t stamp(const std::string &client, const std::string &file)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[21];
    std::strftime(text, sizeof text, "%Y.%m.%d.%H.%M.%S", &local);
    return write_key(file, client, "TIMESTAMP", text);
}

// Works out a client's value for one key from the configurations it belongs to. If they all hold
// the same non-empty value, that value is used; if they differ, or the first has none, the
// CONFLICT RESOLUTION section decides. With ROLE "A" in two configurations the result is "A"; with
// "A" and "B" it is that section's ROLE.
int32_t resolve(const char *home, const std::string &client, const char *key, std::string &value)
{
    value.clear();
    std::vector<std::string> configurations;
    if (int32_t status = read_list(clients_work(home), client, "NUMCONFL", "CONFL", configurations))
        return status;
    // A client with no configurations gets an empty value and success, and the conflict section is
    // not consulted.
    if (configurations.empty())
        return 0;
    std::string first, other;
    // The status is ignored on purpose of the test below: read_key leaves an empty text on
    // failure, so a missing key counts as an empty value and leads to the conflict section.
    read_key(groups_work(home), configurations[0], key, first);
    bool differs = false;
    for (size_t i = 1; i < configurations.size() && !differs; ++i) {
        read_key(groups_work(home), configurations[i], key, other);
        differs = !yvtxsm(other.c_str(), first.c_str(), 65535);
    }
    if (differs || first.empty())
        read_key(groups_work(home), kConflict, key, first);
    value = first;
    return 0;
}

// Restamps a client and rewrites the ROLE and EXE_HOME derived from its configurations. resolve
// reads both working copies from disk, so a changed membership list or configuration must already
// be written there before this is called.
int32_t refresh_client(const char *home, const std::string &client, const std::string &file)
{
    if (int32_t status = stamp(client, file))
        return status;
    for (const char *key : {"ROLE", "EXE_HOME"}) {
        std::string value;
        if (int32_t status = resolve(home, client, key, value))
            return status;
        if (int32_t status = write_key(file, client, key, value))
            return status;
    }
    return 0;
}

// Lists the committed clients first, then self-registered ones not among them, so a client in both
// files appears once. Failure to read the committed file ends the call, while an unreadable
// waiting file merely adds no names.
int32_t all_clients(const char *home, std::vector<std::string> &clients)
{
    if (int32_t status = sections(clients_file(home), clients))
        return status;
    std::string waiting = new_clients_file(home);
    std::vector<std::string> more;
    if (!waiting.empty() && sections(waiting, more) == 0)
        for (const std::string &client : more)
            if (!contains(clients, client))
                clients.push_back(client);
    return 0;
}

// Adds or removes one configuration in a client's list, then writes the list and refreshes the
// client, but only if the list changed. Removing "A" from a client holding just "A" leaves "New
// Clients"; adding "B" to that client then leaves just "B".
int32_t change_membership(const char *home, const std::string &configuration, const std::string &client, bool add,
                          const std::string &file)
{
    std::vector<std::string> list;
    if (int32_t status = read_list(file, client, "NUMCONFL", "CONFL", list))
        return status;
    bool changed = false;
    if (add) {
        std::vector<std::string> kept;
        for (const std::string &item : list)
            if (!same(item, kNewClients))
                kept.push_back(item);
        list.swap(kept);
        if (!contains(list, configuration)) {
            list.push_back(configuration);
            changed = true;
        }
    } else {
        std::vector<std::string> kept;
        for (const std::string &item : list)
            if (!same(item, configuration))
                kept.push_back(item);
        // Compared before the swap and before the reserved name is put in, so changed reflects
        // only whether the configuration was really in the list.
        changed = kept.size() != list.size();
        list.swap(kept);
        if (list.empty())
            list.push_back(kNewClients);
    }
    if (!changed)
        return 0;
    if (int32_t status = write_list(file, client, "NUMCONFL", "CONFL", list))
        return status;
    // Must follow write_list, because the role and executable home are worked out from the list
    // just stored.
    return refresh_client(home, client, file);
}

// The paths are built with backslashes, but fopen, rename and remove are given forward slashes.
// The library's own file routines take the path unconverted.
std::string local(const std::string &path)
{
    std::string out = path;
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Creates the file, or cuts an existing one to zero length. The result of fclose is checked too,
// since a write error may show up only there; either failure returns 21.
int32_t make_empty(const std::string &file)
{
    std::FILE *made = std::fopen(local(file).c_str(), "wb");
    if (!made)
        return 21;
    return std::fclose(made) == 0 ? 0 : 21;
}

// A copy with the optional arguments left at zero or null. take_new_clients makes its own call
// because it needs a different third argument.
int32_t plain_copy(const std::string &source, const std::string &target)
{
    return yvsdcp(source.c_str(), target.c_str(), 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Starts an editing session by copying both committed files over the working ones, so edits not
// yet committed are lost when this runs again.
int32_t make_working_copies(const char *home)
{
    const std::pair<std::string, std::string> pairs[] = {{groups_file(home), groups_work(home)},
                                                        {clients_file(home), clients_work(home)}};
    for (const auto &[committed, working] : pairs) {
        int32_t status = plain_copy(committed, working);
        // Status 22 is handled as no committed file yet. Both files are created empty, so that
        // later reads and the commit have something to open.
        if (status == 22) {
            if ((status = make_empty(committed)) || (status = make_empty(working)))
                return status;
        } else if (status) {
            return status;
        }
    }
    return 0;
}

// Puts both working copies in place of the committed files. All copying is done to ".new" files
// first, which leaves only renames for the stage where the committed files change. The working
// copies remain afterwards, so editing can go on from them.
int32_t commit(const char *home)
{
    const std::pair<std::string, std::string> pairs[] = {{groups_work(home), groups_file(home)},
                                                        {clients_work(home), clients_file(home)}};
    std::vector<std::string> staged;
    // Removes the staged files on failure. One that has already been renamed into place no longer
    // exists under its ".new" name, so the removal does not touch the committed file.
    auto discard = [&]() {
        for (const std::string &file : staged)
            std::remove(local(file).c_str());
    };
    for (const auto &[working, committed] : pairs) {
        std::string next = committed + ".new";
        int32_t status = plain_copy(working, next);
        // A missing working copy is committed as an empty file, and the working copy is created as
        // well. Failure to create it is reported as 21.
        if (status == 22)
            status = make_empty(working) ? 21 : make_empty(next);
        if (status) {
            discard();
            return status;
        }
        staged.push_back(next);
    }
    std::string first = local(pairs[0].second), kept = first + ".old";
    // The old groups file is kept as ".old" because the next rename takes over its name. had_first
    // is false when it couldn't be moved aside, as on a first commit, and then there is nothing to
    // put back.
    bool had_first = std::rename(first.c_str(), kept.c_str()) == 0;
    if (std::rename(local(staged[0]).c_str(), first.c_str()) != 0) {
        if (had_first)
            std::rename(kept.c_str(), first.c_str());
        discard();
        return 21;
    }
    // The groups file is already the new one here. If this rename fails, the old one is renamed
    // back over it, or the new one is removed when there was none before, so groups and clients
    // don't come from different commits.
    if (std::rename(local(staged[1]).c_str(), local(pairs[1].second).c_str()) != 0) {
        if (had_first)
            std::rename(kept.c_str(), first.c_str());
        else
            std::remove(first.c_str());
        discard();
        return 21;
    }
    // The old groups file is dropped only now that both renames have succeeded; until then it is
    // the only way back.
    if (had_first)
        std::remove(kept.c_str());
    return 0;
}

// Takes the self-registered clients into both clients files and empties the new-clients file.
int32_t take_new_clients(const char *home)
{
    std::string waiting = new_clients_file(home);
    if (waiting.empty())
        return 0;
    // Both files need the new clients: commit replaces clients.INI as a whole with the working
    // copy, so clients put only in the committed file would vanish at the next commit.
    for (const std::string &target : {clients_file(home), clients_work(home)}) {
        int32_t status = yvsdcp(waiting.c_str(), target.c_str(), 1, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // No waiting file means no client has registered, which counts as success.
        if (status == 22)
            return 0;
        if (status)
            return status;
    }
    // Emptied only after both copies succeeded, so a failure before this keeps the registrations
    // for the next call.
    return make_empty(waiting);
}

// Hands the caller a message text that it then owns. When the text can't be fetched, *message is
// not written, so callers should set it to null before the call.
void give_message(uint32_t number, char **message)
{
    if (!message)
        return;
    char *text = nullptr;
    if (yvnlgst(g_messages, number, &text) == 29 || !text) {
        yvsdfm(text);
        return;
    }
    *message = text;
}

// Passes the status through unchanged and adds the message only when it is not 0, so that an
// exported call can end in a single return.
int32_t failed(int32_t status, uint32_t number, char **message)
{
    if (status)
        give_message(number, message);
    return status;
}

// The check that the exported store operations make before touching files. On a machine that is
// not a host it supplies message 2621, and the callers return 12.
bool not_host(const char *home, const char *platform, char **message)
{
    if (yvsavsh(home, platform))
        return false;
    give_message(2621, message);
    return true;
}

// Shared body of the four client getters, which differ only in key and message number. It reads
// the committed clients file, so a role changed by a setter appears here only after commit.
int32_t client_key(const char *home, const char *platform, const char *client, char **value, char **message,
                   const char *key, uint32_t number)
{
    if (not_host(home, platform, message))
        return 12;
    *value = nullptr;
    char *text = nullptr;
    int32_t status = yvccglpr(client, &text, key, clients_file(home).c_str());
    if (status)
        return failed(status, number, message);
    *value = text;
    return 0;
}

}  // namespace

extern "C" {

// Makes the message handle on the first call and reuses it later. give_message draws on this
// handle, so this belongs before the calls that report messages.
int32_t yvccnlin(void)
{
    if (!g_messages)
        g_messages = yvnlsmk();
    return g_messages ? yvnlinw(g_messages) : 5;
}

// Clearing the pointer lets a later yvccnlin make a new handle instead of using the one shut down
// here.
void yvccnlsd(void)
{
    yvnlsh_Shutdown(g_messages);
    g_messages = nullptr;
}

// Returns 1 when the client has a non-empty TIMESTAMP in the waiting file, otherwise 0. Since
// read_key returns 6 for an empty value, a client whose registration was begun but not stamped
// does not count.
int32_t yvccinl(const char *home, const char *client)
{
    std::string waiting = new_clients_file(home), stamp_text;
    return !waiting.empty() && read_key(waiting, client ? client : "", "TIMESTAMP", stamp_text) == 0;
}

// Registers a client in the waiting file under "New Clients" with its system, version and default
// role and home. TIMESTAMP is cleared first and set last, so a registration that stops halfway is
// not left with a time that makes it look complete.
int32_t yvccanl(const char *, const char *client, const char *os, const char *os_version)
{
    char directory[1024];
    if (int32_t status = yvsagccd(directory))
        return status;
    std::string file = std::string(directory) + "\\newclnts.INI", section = client ? client : "";
    if (int32_t status = write_key(file, section, "TIMESTAMP", ""))
        return status;
    if (int32_t status = write_list(file, section, "NUMCONFL", "CONFL", {kNewClients}))
        return status;
    const std::pair<const char *, const char *> keys[] = {
        {"OS", os ? os : ""}, {"OSVER", os_version ? os_version : ""}, {"ROLE", "ADMINISTRATOR"}, {"EXE_HOME", "SHARED"}};
    for (const auto &[key, value] : keys)
        if (int32_t status = write_key(file, section, key, value))
            return status;
    return stamp(section, file);
}

// Fetches one value as a block the caller owns. The key CONFL is a list and comes back joined, for
// example "A,B"; other keys are read as they are.
int32_t yvccglpr(const char *section, char **out, const char *key, const char *file)
{
    *out = nullptr;
    std::string value;
    int32_t status;
    if (key && yvtxsm(key, "CONFL", 65535)) {
        std::vector<std::string> items;
        status = read_list(file, section ? section : "", "NUMCONFL", "CONFL", items);
        value = join(items);
        // An empty list reports 6, the same status read_key gives for an empty value, so callers
        // need no special case for CONFL.
        if (status == 0 && value.empty())
            status = 6;
    } else {
        status = read_key(file, section ? section : "", key, value);
    }
    if (status)
        return status;
    *out = block_copy(value);
    return *out ? 0 : 5;
}

int32_t yvccglc(const char *client, char ***names, uint16_t *count, const char *file)
{
    std::vector<std::string> items;
    int32_t status = read_list(file, client ? client : "", "NUMCONFL", "CONFL", items);
    // The outputs are set only once the read has succeeded. On a read failure they keep what the
    // caller put there, which is why getClientConfigurations clears them first.
    return status ? status : to_array(items, names, count);
}

int32_t yvccgcpd(const char *configuration, char ***names, uint16_t *count, const char *file)
{
    std::vector<std::string> items;
    int32_t status = read_list(file, configuration ? configuration : "", "NUMPRODL", "PRODUCTL", items);
    return status ? status : to_array(items, names, count);
}

// Collects the products of the client's configurations, each product once, in the order first met.
// With "p,q" in one configuration and "q,r" in the next the result is p, q, r. A non-empty filter
// limits this to configurations whose SELECTION matches it.
int32_t yvccglpd(const char *client, char ***names, uint16_t *count, const char *filter, const char *clients,
                 const char *configurations)
{
    *names = nullptr;
    *count = 0;
    std::vector<std::string> mine, result;
    if (int32_t status = read_list(clients, client ? client : "", "NUMCONFL", "CONFL", mine))
        return status;
    for (const std::string &configuration : mine) {
        std::vector<std::string> products;
        std::string selection;
        if (int32_t status = read_list(configurations, configuration, "NUMPRODL", "PRODUCTL", products))
            return status;
        if (int32_t status = read_key(configurations, configuration, "SELECTION", selection))
            return status;
        if (filter && *filter && !same(filter, selection))
            continue;
        for (const std::string &product : products)
            if (!contains(result, product))
                result.push_back(product);
    }
    return to_array(result, names, count);
}

// The two reserved sections are held back because they are not configurations an administrator
// created.
int32_t yvccgac(char ***names, uint16_t *count, const char *file)
{
    std::vector<std::string> all, kept;
    int32_t status = sections(file, all);
    if (status)
        return status;
    for (const std::string &name : all)
        if (!same(name, kNewClients) && !same(name, kConflict))
            kept.push_back(name);
    return to_array(kept, names, count);
}

// Gives the first three letters of the language in lower case, so "ENU" becomes "enu" and a
// shorter name is kept whole. The buffer must hold at least four bytes. All failures return 29
// with an empty buffer, but only status 1 and an empty language also supply a message.
int32_t yvccgcla(char *buffer, char **message)
{
    char language[64] = {};
    int32_t status = yvnlgl(language);
    buffer[0] = '\0';
    if (status == 1) {
        give_message(131, message);
        return 29;
    }
    if (status != 0)
        return 29;
    if (!language[0]) {
        give_message(132, message);
        return 29;
    }
    size_t i = 0;
    for (; i < 3 && language[i]; ++i)
        buffer[i] = char(language[i] >= 'A' && language[i] <= 'Z' ? language[i] - 'A' + 'a' : language[i]);
    buffer[i] = '\0';
    return 0;
}

// Any failure, whether of reading or of memory, is reported as 5.
int32_t yvccac(const char *home, char ***names, uint16_t *count)
{
    std::vector<std::string> clients;
    if (all_clients(home, clients) != 0)
        return 5;
    return to_array(clients, names, count) ? 5 : 0;
}

int32_t isZCSMHost(const char *home, const char *platform) { return yvsavsh(home, platform); }

// The answer is 1 or 0 in *result; the return value is 0 either way and says nothing about the
// product. Null entries, a null array or a null product count as no match.
int32_t isProductAvailable(char **products, uint16_t count, const char *product, int32_t *result)
{
    *result = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (products && products[i] && product && yvtxsm(products[i], product, 65535))
            *result = 1;
    return 0;
}

int32_t getCurrentLangAbrev(char *buffer, char **message) { return yvccgcla(buffer, message); }

int32_t getAllConfigurations(const char *home, const char *platform, char ***names, uint16_t *count, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    return failed(yvccgac(names, count, groups_file(home).c_str()), 2606, message);
}

// Reads a configuration from the committed groups file. The product array and the four texts are
// separate blocks that the caller must release. A key without a value comes back as an empty text,
// not as an error.
int32_t getConfiguration(const char *home, const char *platform, const char *configuration, char ***products,
                         uint16_t *product_count, char **role, char **exe_home, char **selection, char **os, void *,
                         char **message)
{
    if (not_host(home, platform, message))
        return 12;
    Configuration record;
    record.name = configuration ? configuration : "";
    if (int32_t status = read_configuration(record, groups_file(home)))
        return failed(status, 2603, message);
    if (int32_t status = to_array(record.products, products, product_count))
        return failed(status, 2603, message);
    *role = block_copy(record.role);
    *exe_home = block_copy(record.exe_home);
    *selection = block_copy(record.selection);
    *os = block_copy(record.os);
    return 0;
}

// Stores a configuration in the working groups file and brings its clients up to date. The
// reserved name is refused before the host check, so that answer is the same on any machine.
int32_t setConfiguration(const char *home, const char *platform, const char *configuration, char **products,
                         uint16_t product_count, const char *role, const char *exe_home, const char *selection,
                         const char *os, void *, char **message)
{
    if (configuration && same(configuration, kNewClients)) {
        give_message(2620, message);
        return 29;
    }
    if (not_host(home, platform, message))
        return 12;
    Configuration wanted{configuration ? configuration : "", role ? role : "", exe_home ? exe_home : "",
                         selection ? selection : "", os ? os : "", from_array(products, product_count)};
    Configuration current;
    current.name = wanted.name;
    if (int32_t status = read_configuration(current, groups_work(home)))
        return failed(status, 2603, message);
    // An unchanged configuration ends here, which keeps its clients from getting a new timestamp
    // for nothing.
    if (same_configuration(wanted, current))
        return 0;
    if (int32_t status = write_configuration(wanted, groups_work(home)))
        return failed(status, 2602, message);
    std::vector<std::string> clients;
    if (int32_t status = all_clients(home, clients))
        return status;
    // Clients store a derived copy of ROLE and EXE_HOME, so those listing this configuration must
    // be worked out again. This has to come after write_configuration, since resolve reads the
    // values back from the working groups file.
    for (const std::string &client : clients) {
        std::vector<std::string> list;
        read_list(clients_work(home), client, "NUMCONFL", "CONFL", list);
        if (contains(list, wanted.name))
            if (int32_t status = refresh_client(home, client, clients_work(home)))
                return status;
    }
    return 0;
}

// Deals with the configuration's own section first and then takes its name out of each client's
// list. A client left without a configuration falls back to "New Clients", and the others get
// their role and home from the configurations they still have.
int32_t removeConfiguration(const char *home, const char *platform, const char *configuration, char **message)
{
    if (configuration && same(configuration, kNewClients)) {
        give_message(2607, message);
        return 99;
    }
    if (not_host(home, platform, message))
        return 12;
    std::string name = configuration ? configuration : "";
    if (int32_t status = yvsdmy("", "", groups_work(home).c_str(), name.c_str(), 0))
        return failed(status, 2610, message);
    std::vector<std::string> clients;
    if (int32_t status = all_clients(home, clients))
        return failed(status, 2609, message);
    for (const std::string &client : clients)
        if (int32_t status = change_membership(home, name, client, false, clients_work(home)))
            return failed(status, 2609, message);
    return 0;
}

// Reuses getConfiguration for the reserved section. The products and system it also returns have
// no place in this interface, so they are freed here; they start out null because a refusal on a
// non-host machine returns before setting them.
int32_t getConflictResolution(const char *home, const char *platform, char **role, char **exe_home, char **selection,
                              char **message)
{
    char **products = nullptr;
    uint16_t count = 0;
    char *os = nullptr;
    int32_t status = getConfiguration(home, platform, kConflict, &products, &count, role, exe_home, selection, &os,
                                      nullptr, message);
    yvtxfsa(products, count);
    yvsdfm(os);
    return status;
}

// The section is stored like any configuration, with no products and an empty system, so
// setConfiguration's check for unchanged values applies here too.
int32_t setConflictResolution(const char *home, const char *platform, const char *role, const char *exe_home,
                              const char *selection, char **message)
{
    return setConfiguration(home, platform, kConflict, nullptr, 0, role, exe_home, selection, "", nullptr, message);
}

// Looks through committed and waiting clients alike, but takes membership from the committed
// clients file, so additions still in the working copy are not shown.
int32_t getConfigurationClients(const char *home, const char *platform, const char *configuration, char ***clients,
                                uint16_t *count, char **message)
{
    *clients = nullptr;
    *count = 0;
    if (not_host(home, platform, message))
        return 12;
    std::vector<std::string> all, members;
    if (int32_t status = all_clients(home, all))
        return status;
    for (const std::string &client : all) {
        std::vector<std::string> list;
        read_list(clients_file(home), client, "NUMCONFL", "CONFL", list);
        if (contains(list, configuration ? configuration : ""))
            members.push_back(client);
    }
    return to_array(members, clients, count);
}

// The array is the complete membership, not a list of additions: known clients in it are added and
// the other known clients are removed. With c1, c2 and c3 known and c2 and c9 given, c2 is added,
// c1 and c3 are removed and c9 is ignored.
int32_t setConfigurationClients(const char *home, const char *platform, const char *configuration, char **clients,
                                uint16_t count, char **message)
{
    if (configuration && same(configuration, kNewClients)) {
        give_message(2620, message);
        return 29;
    }
    if (not_host(home, platform, message))
        return 12;
    std::vector<std::string> wanted = from_array(clients, count), all;
    if (int32_t status = all_clients(home, all))
        return status;
    // Stops at the first failure; clients handled before it keep their change in the working copy,
    // where it has no effect on the committed file until commit.
    for (const std::string &client : all)
        if (int32_t status = change_membership(home, configuration ? configuration : "", client,
                                               contains(wanted, client), clients_work(home)))
            return status;
    return 0;
}

// Returns the clients that have registered since the waiting file was last emptied, and takes them
// into the store. A second call right after it therefore returns only clients that registered in
// between.
int32_t getRegisteredClients(const char *home, const char *platform, char ***clients, uint16_t *count, char **message)
{
    *clients = nullptr;
    *count = 0;
    if (not_host(home, platform, message))
        return 12;
    // The names must be read before take_new_clients runs, because that call empties the file they
    // come from.
    std::vector<std::string> waiting;
    std::string file = new_clients_file(home);
    if (!file.empty())
        if (int32_t status = sections(file, waiting))
            return failed(status, 2618, message);
    if (int32_t status = take_new_clients(home))
        return failed(status, 2617, message);
    return failed(to_array(waiting, clients, count), 2618, message);
}

int32_t getAllClients(const char *home, const char *platform, char ***clients, uint16_t *count, char **message)
{
    *clients = nullptr;
    *count = 0;
    if (not_host(home, platform, message))
        return 12;
    // Waiting clients are taken in first, so this getter also changes the store: both clients
    // files may grow and the waiting file is emptied.
    if (int32_t status = take_new_clients(home))
        return failed(status, 2617, message);
    return failed(yvccac(home, clients, count), 2619, message);
}

int32_t getClientConfigurations(const char *home, const char *platform, const char *client, char ***names,
                                uint16_t *count, char **message)
{
    *names = nullptr;
    *count = 0;
    if (not_host(home, platform, message))
        return 12;
    return failed(yvccglc(client, names, count, clients_file(home).c_str()), 2605, message);
}

// Replaces a client's whole list in the working copy. A count of 0 means the client leaves all its
// configurations and goes back to "New Clients".
int32_t setClientConfigurations(const char *home, const char *platform, const char *client, char **names,
                                uint16_t count, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    std::vector<std::string> wanted = count ? from_array(names, count) : std::vector<std::string>{kNewClients};
    std::string section = client ? client : "";
    std::vector<std::string> current;
    int32_t status = read_list(clients_work(home), section, "NUMCONFL", "CONFL", current);
    // One return serves two cases: a failed read supplies message 2604, while an unchanged list
    // has status 0 and returns success with no message and no new timestamp.
    if (status != 0 || same_set(wanted, current))
        return failed(status, 2604, message);
    // The list is written before the refresh, which works out role and home from what is on disk;
    // if the write fails, the refresh is skipped.
    if ((status = write_list(clients_work(home), section, "NUMCONFL", "CONFL", wanted)) ||
        (status = refresh_client(home, section, clients_work(home))))
        return failed(status, 2604, message);
    return 0;
}

// Edits the working copy only. Adding a configuration the client already has succeeds without
// rewriting its list.
int32_t addConfigurationToClient(const char *home, const char *platform, const char *configuration,
                                 const char *client, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    return failed(change_membership(home, configuration ? configuration : "", client ? client : "", true,
                                    clients_work(home)),
                  2611, message);
}

// Removing a configuration the client doesn't have succeeds and writes nothing.
int32_t removeConfigurationFromClient(const char *home, const char *platform, const char *configuration,
                                      const char *client, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    return failed(change_membership(home, configuration ? configuration : "", client ? client : "", false,
                                    clients_work(home)),
                  2608, message);
}

int32_t getClientOS(const char *home, const char *platform, const char *client, char **value, char **message)
{
    return client_key(home, platform, client, value, message, "OS", 2612);
}

int32_t getClientOSVersion(const char *home, const char *platform, const char *client, char **value, char **message)
{
    return client_key(home, platform, client, value, message, "OSVER", 2613);
}

int32_t getClientRole(const char *home, const char *platform, const char *client, char **value, char **message)
{
    return client_key(home, platform, client, value, message, "ROLE", 2614);
}

int32_t getClientExeHome(const char *home, const char *platform, const char *client, char **value, char **message)
{
    return client_key(home, platform, client, value, message, "EXE_HOME", 2615);
}

// To be called before the setters, which read and write the working copies made here. Calling it
// again discards edits that were not committed.
int32_t makeTempFiles(const char *home, const char *platform, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    return failed(make_working_copies(home), 2616, message);
}

// Makes the edits in the working copies visible to the getters that read the committed files. On
// failure the working copies still hold the edits, so the commit can be tried again.
int32_t commitCCMChanges(const char *home, const char *platform, char **message)
{
    if (not_host(home, platform, message))
        return 12;
    return failed(commit(home), 2616, message);
}

}  // extern "C"
