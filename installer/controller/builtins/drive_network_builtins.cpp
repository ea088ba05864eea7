// The drive, network and start-up stub built-ins: the boot drive, the drives in use, file-system
// types and volume labels, network drive mappings and user and group names (the network client
// layer answers as a machine without a network client does), network names and connections,
// the computer's name, and launcher stubs written for a file group's components.
// Entries: dos_boot_drive, dos_mapped_drives, dos_file_system_type, dos_volume_to_drive,
// dos_set_drive_mapping, dos_get_drive_mapping, dos_next_available_drive, dos_network_username,
// dos_network_groups, dos_network_user_groups, dos_stubify, dos_unstubify, win32_nw_get_unc,
// win32_nw_add_connection, win32_get_computer_name.
#include "builtin_support.h"

#include <cstring>

namespace {

using vantrel::Call;

VANTREL_ENTRY(dos_boot_drive)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char letter[8] = {};
    if (int32_t status = yvsddbd(letter))
        return call.fail(status, 1870);
    return call.string(std::string(letter, 1));
}

VANTREL_ENTRY(dos_mapped_drives)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    uint32_t mask = 0;
    if (int32_t status = yvsddmd(&mask))
        return call.fail(status, 1871);
    std::vector<std::string> letters;
    for (int bit = 0; bit < 26; ++bit)
        if (mask & (1u << bit))
            letters.emplace_back(1, char('A' + bit));
    return call.strings(letters);
}

VANTREL_ENTRY(dos_file_system_type)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char root[260], kind[16] = {};
    yvtxcp(root, call.text(0).c_str(), sizeof root - 1);
    if (int32_t status = yvsddft(root, kind))
        return call.fail(status, 1875);
    return yvvlma(context, yvammk(context, call.record()->atoms, kind));
}

VANTREL_ENTRY(dos_volume_to_drive)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string label = call.text(0);
    char root[8] = {};
    if (int32_t status = yvsddgv(label.c_str(), root))
        return call.fail(status, 1876, label);
    return call.string(root);
}

// The network client library is attached for the call's network type and detached after it;
// neither step has work to do without a network client, and attaching succeeds.
VANTREL_ENTRY(dos_set_drive_mapping)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string drive = call.text(0), path = call.text(1);
    bool force = call.truth(2);
    bool removing = path.empty();
    int32_t status;
    if (removing)
        status = yvsddrm(drive.c_str());
    else {
        if (force)
            yvsddrm(drive.c_str());
        status = yvsddsm(drive.c_str(), path.c_str());
    }
    switch (status) {
    case 0: return nullptr;
    case 11: return call.raise("NW_ERROR", removing ? 1855 : 1856);
    case 26: return call.raise("DEVICE_NOT_READY", removing ? 1854 : 1855);
    case 29: return call.raise("OS_ERROR", removing ? 1857 : 1858);
    default: return call.fail(status, removing ? 1877 : 1878, drive);
    }
}

VANTREL_ENTRY(dos_get_drive_mapping)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string drive = call.text(0);
    char path[260] = {};
    switch (int32_t status = yvsddgm(drive.c_str(), path)) {
    case 0: return call.string(path);
    case 26: return call.raise("DEVICE_NOT_READY", 1859);
    case 29: return call.raise("OS_ERROR", 1860);
    default: return call.fail(status, 1879, drive);
    }
}

VANTREL_ENTRY(dos_next_available_drive)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    int32_t status = 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        char drive[2] = {letter, '\0'}, ignored[260] = {};
        status = yvsddgm(drive, ignored);
        if (status == 26)
            return call.string(drive);
    }
    switch (status) {
    case 0: return call.raise("DEVICE_NOT_READY", 1861);
    case 29: return call.raise("OS_ERROR", 1862);
    default: return call.fail(status, 1880);
    }
}

VANTREL_ENTRY(dos_network_username)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string server = call.text(0);
    char user[300] = {};
    switch (int32_t status = yvsddgu(server.c_str(), user)) {
    case 0: return call.string(user);
    case 11: return call.raise("NW_ERROR", 1863);
    case 29: return call.raise("OS_ERROR", 1864);
    default: return call.fail(status, 1881, server);
    }
}

// Both enumerations end with 26 after the last group; every group goes to the front.
yvvl groups(const Call &call, bool of_user, uint32_t message)
{
    if (yvvl stop = call.stopped())
        return stop;
    std::string server = call.text(0), user = call.text(1);
    std::vector<std::string> found;
    int32_t cursor = -1;
    for (;;) {
        char group[300] = {};
        int32_t status = of_user ? yvsddug(server.c_str(), user.c_str(), group, &cursor)
                                 : yvsddag(server.c_str(), group, &cursor);
        if (status == 26)
            return call.strings(found);
        if (status == 11)
            return call.raise("NW_ERROR", 1865);
        if (status == 29)
            return call.raise("OS_ERROR", 1866);
        if (status)
            return call.fail(status, message, server);
        if (*group || !of_user)
            found.insert(found.begin(), group);
    }
}

VANTREL_ENTRY(dos_network_groups)
{
    VANTREL_CALL;
    return groups(call, false, 1882);
}

VANTREL_ENTRY(dos_network_user_groups)
{
    VANTREL_CALL;
    return groups(call, true, 1883);
}

VANTREL_ENTRY(dos_stubify)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string variable = call.text(0);
    bool filtered = call.is(2, YVVL_STRING);
    std::string filter = call.text(2);
    void *group = yvvlgd(context, arguments[1]);
    if (yvpsgt(context, parser) == 3)
        yvgprf(context, group);
    else
        yvgprr(context, group);
    for (void *component; (component = yvgpyd(context, group));) {
        const char *subgroup = yvsgrd(context, yvcmgg(context, component));
        if (filtered && subgroup && *subgroup && !yvtxsm(subgroup, filter.c_str(), 65535))
            continue;
        void *source = yvcmgs(context, component);
        const char *source_text = source ? yvsgrd(context, source) : nullptr;
        if (!source_text || !*source_text)
            continue;
        char drive[260], directory[260], name[260], extension[260];
        if (int32_t status = yvsiup(context, space, yvcmgd(context, component), "", "", drive, directory, name,
                                    extension, nullptr))
            return call.fail(status, 1874, source_text);
        if (!*name) {
            char copy[260], d[260], dir[260];
            yvtxcp(copy, source_text, sizeof copy - 1);
            yvsdpt(copy);
            yvsdup(copy, d, dir, name, extension);
        }
        yvnsspace *global = yvingg(context, call.record());
        yvvl stub = yvnslu(context, global, yvvrmk(context, global, "dos_stub_name"));
        if (yvvltp(stub) != YVVL_STRING)
            return call.fail(23, 1874, source_text);
        const char *launcher = yvsgrd(context, yvvlgd(context, stub));
        if (int32_t status = yvsddsb(launcher, name, extension, variable.c_str()))
            return call.fail(status, 1874, source_text);
        if (yvvl again = call.stopped())
            return again;
    }
    return nullptr;
}

VANTREL_ENTRY(dos_unstubify)
{
    VANTREL_CALL;
    return call.stopped();
}

VANTREL_ENTRY(win32_nw_get_unc)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string path = call.text(0);
    char *remote = nullptr;
    if (int32_t status = yvsdtngu(path.c_str(), &remote)) {
        yvsdfm(remote);
        return call.fail(status, 1994, path);
    }
    yvvl result = call.string(remote ? remote : "");
    yvsdfm(remote);
    return result;
}

VANTREL_ENTRY(win32_nw_add_connection)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    std::string server = call.text(0), share = call.text(1), drive = call.text(2);
    char root[8] = {};
    if (!drive.empty())
        root[0] = drive[0];
    if (int32_t status = yvsdtnac(server.c_str(), share.c_str(), root))
        return call.fail(status, 1995, server);
    return call.string(root);
}

VANTREL_ENTRY(win32_get_computer_name)
{
    VANTREL_CALL;
    if (yvvl stop = call.stopped())
        return stop;
    char name[1024] = {};
    uint32_t size = sizeof name;
    if (yvsdtgcn(name, &size))
        return call.fail(29, 1960);
    return call.string(name);
}

}  // namespace

namespace vantrel {

void add_drive_network_builtins(yvmmctx *context, yvnsspace *table, const Types &t)
{
    add(context, table, "dos_boot_drive", dos_boot_drive, {});
    add(context, table, "dos_mapped_drives", dos_mapped_drives, {});
    add(context, table, "dos_file_system_type", dos_file_system_type, {t.string});
    add(context, table, "dos_volume_to_drive", dos_volume_to_drive, {t.string});
    add(context, table, "dos_set_drive_mapping", dos_set_drive_mapping, {t.string, t.string, t.optional, t.any});
    add(context, table, "dos_get_drive_mapping", dos_get_drive_mapping, {t.string, t.optional, t.atom});
    add(context, table, "dos_next_available_drive", dos_next_available_drive, {t.optional, t.atom});
    add(context, table, "dos_network_username", dos_network_username, {t.string, t.optional, t.atom});
    add(context, table, "dos_network_groups", dos_network_groups, {t.string, t.optional, t.atom});
    add(context, table, "dos_network_user_groups", dos_network_user_groups, {t.string, t.string, t.optional, t.atom});
    add(context, table, "dos_stubify", dos_stubify, {t.string, t.group, t.optional, t.string});
    add(context, table, "dos_unstubify", dos_unstubify, {t.string, t.group, t.optional, t.string});
    add(context, table, "win32_nw_get_unc", win32_nw_get_unc, {t.string});
    add(context, table, "win32_nw_add_connection", win32_nw_add_connection, {t.string, t.string, t.optional, t.string});
    add(context, table, "win32_get_computer_name", win32_get_computer_name, {});
}

}  // namespace vantrel
