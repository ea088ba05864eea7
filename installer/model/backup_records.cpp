// The per-product backup key a product's script fills while it installs: registry locations,
// services, group lists, the product home, map variables and the client-manager groups, all
// under HKEY_LOCAL_MACHINE\SOFTWARE\QUENDAL\Backup\<product>, so that a home switch can save and
// restore what the product put outside its home.
// Entry points: yvbrrk, yvbrrs, yvbrrmg, yvbrrmi, yvbrrxg, yvbrrlg, yvbrrog, yvbrrvl, yvbrrvv,
// yvbrrop, yvbrrok, yvbrmp, yvbrmn, yvbrmnn, and the services' backup and restore yvbrpbs and
// yvbrprs; yvbrpwd and yvbrpwu protect a service's password.
//
// A service's password is kept sealed with AES-256-GCM under a key of this machine: 32 random
// bytes in the file "backup.key" (mode 0600, never followed through a link) beside the
// registry store. The stored text is "GCM1:" and the hex of nonce, cipher text and tag.
#include "model_internal.h"

#include "registry.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char *kBackup = "SOFTWARE\\QUENDAL\\Backup";

// The name of the product the caller's scope is installing, "" without one.
std::string product_name(yvmmctx *context, yvnsspace *space)
{
    void *variable = space ? yvvrmk(context, space, "current_product") : nullptr;
    yvvl value = variable ? yvnslu(context, space, variable) : nullptr;
    const char *name = nullptr;
    if (yvvltp(value) == YVVL_PRODUCT)
        name = yvsgrd(context, yvpdgn(context, value));
    else if (yvvltp(value) == YVVL_STRING)
        name = yvsgrd(context, value);
    return name ? name : "";
}

// The product's backup key, made (with Backup above it) when missing; failures are left to the
// write that follows.
std::string product_key(yvinsession *session, yvnsspace *space)
{
    std::string key = std::string(kBackup) + "\\" + product_name(session->context, space);
    yvsdtck(kMachine, kBackup);
    yvsdtck(kMachine, key.c_str());
    return key;
}

std::string read_text(const std::string &key, const char *name)
{
    char buffer[1025] = {};
    if (yvsdtgsv(nullptr, kMachine, key.c_str(), name, buffer) != 0)
        return "";
    buffer[1024] = '\0';
    return buffer;
}

bool same_text(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int32_t add_group(const std::string &key, const char *value_name, void *group, const char *subgroup,
                  yvmmctx *context)
{
    const char *group_name = group ? yvsgrd(context, yvgpgn(context, group)) : nullptr;
    std::string entry = group_name ? group_name : "";
    if (subgroup)
        entry += std::string(":") + subgroup;
    std::string list = read_text(key, value_name);
    bool member = false;
    for (size_t start = 0; start <= list.size() && !list.empty();) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (same_text(item, entry)) {
            member = true;
            break;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!member)
        list += (list.empty() ? "" : ",") + entry;
    return yvsdtssv(kMachine, key.c_str(), value_name, list.c_str());
}

// A name that reads as a decimal number, blanks around it allowed.
bool decimal(const char *name, unsigned long &number)
{
    const char *p = name;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    number = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        number = number * 10 + unsigned(*p - '0');
        if (number > 0xFFFFFFFFul)
            return false;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

std::string next_entry(const std::string &key)
{
    unsigned long largest = 0;
    for (int sub_keys = 0; sub_keys < 2; ++sub_keys) {
        char **names = nullptr;
        uint16_t count = 0;
        int32_t status = sub_keys ? yvsdtekr(nullptr, kMachine, key.c_str(), &names, &count)
                                  : yvsdtevr(nullptr, kMachine, key.c_str(), &names, &count);
        if (status != 0)
            continue;
        for (uint16_t i = 0; i < count; ++i) {
            unsigned long number = 0;
            if (names[i] && decimal(names[i], number) && number > largest)
                largest = number;
        }
        yvtxfsa(names, count);
    }
    return std::to_string(largest + 1);
}


void bind_text(yvmmctx *context, yvnsspace *space, const char *name, const char *text)
{
    void *variable = yvvrmk(context, space, name);
    void *value = yvsgmk(context, text);
    if (variable && value)
        yvnsbn(context, space, variable, value);
    else
        yvsgds(context, value);
}

yvnsspace *map_namespace(yvinsession *session, const char *product, yvnsspace *parent, const char *home)
{
    yvmmctx *context = session ? session->context : nullptr;
    if (!context || !product)
        return nullptr;
    yvnsspace *space = yvnsmk(context, parent, 57);
    if (!space)
        return nullptr;
    std::string key = std::string(kBackup) + "\\" + product + "\\Map Vars";
    yvsdtck(kMachine, key.c_str());
    char **names = nullptr;
    uint16_t count = 0;
    if (yvsdtevr(nullptr, kMachine, key.c_str(), &names, &count) == 0) {
        for (uint16_t i = 0; i < count; ++i)
            if (names[i])
                bind_text(context, space, names[i], read_text(key, names[i]).c_str());
        yvtxfsa(names, count);
    }
    if (home && *home) {
        bind_text(context, space, "QUENDAL_HOME", home);
        bind_text(context, space, "INSTALLER_HOME", (std::string(home) + "\\zqninst").c_str());
    }
    return space;
}

// ---- The machine's key for sealed passwords ----

std::string key_file()
{
    char store[4096];
    if (sys_registry_path(store, sizeof store) < 0)
        return "";
    std::string path = store;
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/backup.key";
}

bool machine_key(unsigned char key[32])
{
    std::string path = key_file();
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // The first seal makes the key; a second process making it at once loses the race and
        // reads the winner's.
        unsigned char fresh[32];
        if (RAND_bytes(fresh, sizeof fresh) != 1)
            return false;
        int made = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made >= 0) {
            bool written = write(made, fresh, sizeof fresh) == ssize_t(sizeof fresh);
            written = fsync(made) == 0 && written;
            close(made);
            if (!written) {
                unlink(path.c_str());
                return false;
            }
        }
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 &&
              read(fd, key, 32) == 32;
    close(fd);
    return ok;
}

const char kHex[] = "0123456789abcdef";

}  // namespace

extern "C" {

int32_t yvbrpwd(const char *password, char *sealed, uint32_t size)
{
    unsigned char key[32], nonce[12], tag[16];
    size_t length = std::strlen(password ? password : "");
    if (!sealed || size < 6 + 2 * (12 + length + 16) || !machine_key(key) || RAND_bytes(nonce, sizeof nonce) != 1)
        return YVSD_FAILED;
    std::vector<unsigned char> cipher(length + 16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int out = 0, last = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_EncryptUpdate(ctx, cipher.data(), &out, reinterpret_cast<const unsigned char *>(password ? password : ""),
                                int(length)) == 1 &&
              EVP_EncryptFinal_ex(ctx, cipher.data() + out, &last) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return YVSD_FAILED;
    std::string text = "GCM1:";
    auto hex = [&](const unsigned char *bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            text += kHex[bytes[i] >> 4];
            text += kHex[bytes[i] & 15];
        }
    };
    hex(nonce, sizeof nonce);
    hex(cipher.data(), size_t(out + last));
    hex(tag, sizeof tag);
    std::memcpy(sealed, text.c_str(), text.size() + 1);
    return YVSD_OK;
}

int32_t yvbrpwu(const char *sealed, char *password, uint32_t size)
{
    std::string text = sealed ? sealed : "";
    if (!password || size == 0 || text.compare(0, 5, "GCM1:") != 0 || (text.size() - 5) % 2 != 0 ||
        text.size() - 5 < 2 * (12 + 16))
        return YVSD_FAILED;
    std::vector<unsigned char> bytes;
    for (size_t i = 5; i < text.size(); i += 2) {
        const char *high = std::strchr(kHex, text[i]), *low = std::strchr(kHex, text[i + 1]);
        if (!high || !low || !*high || !*low)
            return YVSD_FAILED;
        bytes.push_back(static_cast<unsigned char>((high - kHex) << 4 | (low - kHex)));
    }
    size_t length = bytes.size() - 12 - 16;
    if (length + 1 > size)
        return YVSD_TOO_SMALL;
    unsigned char key[32];
    if (!machine_key(key))
        return YVSD_FAILED;
    std::vector<unsigned char> clear(length + 16);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int out = 0, last = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, bytes.data()) == 1 &&
              EVP_DecryptUpdate(ctx, clear.data(), &out, bytes.data() + 12, int(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, bytes.data() + 12 + length) == 1 &&
              EVP_DecryptFinal_ex(ctx, clear.data() + out, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return YVSD_FAILED;
    std::memcpy(password, clear.data(), length);
    password[length] = '\0';
    OPENSSL_cleanse(clear.data(), clear.size());
    return YVSD_OK;
}

int32_t yvbrrk(yvinsession *session, yvnsspace *space, const char *root, const char *key, const char *value,
               int32_t replicate)
{
    if (!session || !session->context)
        return 0;
    std::string backup = product_key(session, space) + "\\Registry Backup";
    yvsdtck(kMachine, backup.c_str());
    bool inside = root && yvtxsm(root, "$QUENDAL", 1024);
    std::string locations = backup + (inside ? "\\Quendal locations" : "\\Outside locations");
    yvsdtck(kMachine, locations.c_str());
    std::string entry = std::string(root ? root : "") + "," + (key ? key : "") + "," + (value ? value : "") + "," +
                        (value ? "1" : "0") + "," + (replicate ? "1" : "0");
    yvsdtssv(kMachine, locations.c_str(), next_entry(locations).c_str(), entry.c_str());
    return 0;
}

int32_t yvbrrs(yvinsession *session, yvnsspace *space, const char *executable, const char *service, int32_t full,
               uint32_t access, uint32_t service_type, uint32_t start_type, uint32_t error_control, uint32_t,
               const char *account, const char *password)
{
    if (!session || !session->context)
        return 0;
    std::string services = product_key(session, space) + "\\Services";
    yvsdtck(kMachine, services.c_str());
    std::string entry = services + "\\" + next_entry(services);
    yvsdtck(kMachine, entry.c_str());
    yvsdtssv(kMachine, entry.c_str(), "ExecutableName", executable ? executable : "");
    yvsdtssv(kMachine, entry.c_str(), "ServiceName", service ? service : "");
    const struct {
        const char *name;
        uint32_t value;
    } numbers[] = {{"FSpec", full ? 1u : 0u}, {"SAccess", access}, {"SType", service_type}, {"TType", start_type},
                   {"EControl", error_control}};
    for (const auto &number : numbers) {
        unsigned char bytes[4] = {uint8_t(number.value), uint8_t(number.value >> 8), uint8_t(number.value >> 16),
                                  uint8_t(number.value >> 24)};
        yvsdtsv(kMachine, entry.c_str(), number.name, bytes, 1, 4, 0);
    }
    yvsdtssv(kMachine, entry.c_str(), "StartName", account ? account : "");
    // An empty password stays empty; any other is sealed, and one that cannot be sealed is
    // not stored at all rather than stored in the clear.
    char sealed[1024] = "";
    if (password && *password && yvbrpwd(password, sealed, sizeof sealed) != 0)
        sealed[0] = '\0';
    yvsdtssv(kMachine, entry.c_str(), "PWD", sealed);
    return 0;
}

int32_t yvbrrmg(yvinsession *session, yvnsspace *space, void *group, const char *subgroup)
{
    return session ? add_group(product_key(session, space), "MQH Groups", group, subgroup, session->context) : 5;
}

int32_t yvbrrmi(yvinsession *session, yvnsspace *space, void *group, const char *subgroup)
{
    return session ? add_group(product_key(session, space), "MQH Icons", group, subgroup, session->context) : 5;
}

int32_t yvbrrxg(yvinsession *session, yvnsspace *space, void *group, const char *subgroup)
{
    return session ? add_group(product_key(session, space), "OCX Groups", group, subgroup, session->context) : 5;
}

int32_t yvbrrlg(yvinsession *session, yvnsspace *space, void *group, const char *subgroup)
{
    return session ? add_group(product_key(session, space), "OLE Groups", group, subgroup, session->context) : 5;
}

int32_t yvbrrog(yvinsession *session, yvnsspace *space, void *group, const char *subgroup, int32_t mode)
{
    if (!session)
        return 5;
    std::string key = product_key(session, space) + "\\ZCSM Groups";
    yvsdtck(kMachine, key.c_str());
    const char *name = mode == 0 ? "Run From Server" : mode == 1 ? "EXEs DLLs Download" : mode == 2 ? "Full Download"
                                                                                                    : "";
    return add_group(key, name, group, subgroup, session->context);
}

int32_t yvbrrvl(yvinsession *session, yvnsspace *space, const char *home)
{
    if (!session)
        return 5;
    return yvsdtssv(kMachine, product_key(session, space).c_str(), "Product Home", home ? home : "");
}

int32_t yvbrrvv(yvinsession *session, yvnsspace *space, const char *name, const char *value)
{
    if (!session || !name)
        return 5;
    std::string key = product_key(session, space) + "\\Map Vars";
    yvsdtck(kMachine, key.c_str());
    return yvsdtssv(kMachine, key.c_str(), name, value ? value : "");
}

int32_t yvbrrop(yvinsession *session, yvnsspace *space)
{
    if (!session)
        return 5;
    return yvsdtssv(kMachine, product_key(session, space).c_str(), "Shareable", "TRUE");
}

int32_t yvbrmp(const char *product)
{
    return yvsdtdkr(kMachine, (std::string(kBackup) + "\\" + (product ? product : "")).c_str());
}

int32_t yvbrrok(yvinsession *session, yvnsspace *space)
{
    if (!session || !session->context)
        return 5;
    return yvbrmp(product_name(session->context, space).c_str());
}

yvnsspace *yvbrmn(yvinsession *session, const char *product, const char *home)
{
    if (!session || !session->record)
        return nullptr;
    return map_namespace(session, product, yvingg(session->context, session->record), home);
}

yvnsspace *yvbrmnn(yvinsession *session, const char *product, yvnsspace *parent)
{
    return map_namespace(session, product, parent, nullptr);
}

}  // extern "C"

namespace {

uint32_t number_value(const std::string &key, const char *name)
{
    char buffer[1025] = {};
    int32_t kind = -1, expand = 0;
    uint16_t size = 0;
    if (yvsdtgvr(nullptr, kMachine, key.c_str(), name, buffer, &kind, &size, &expand) != 0 || kind != 1)
        return 0;
    return uint32_t(uint8_t(buffer[0])) | uint32_t(uint8_t(buffer[1])) << 8 | uint32_t(uint8_t(buffer[2])) << 16 |
           uint32_t(uint8_t(buffer[3])) << 24;
}

void write_number(const std::string &key, const char *name, uint32_t value)
{
    unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    yvsdtsv(kMachine, key.c_str(), name, bytes, 1, 4, 0);
}

std::vector<std::string> service_entries(const std::string &services)
{
    std::vector<std::string> entries;
    char **names = nullptr;
    uint16_t count = 0;
    if (yvsdtekr(nullptr, kMachine, services.c_str(), &names, &count) == 0) {
        for (uint16_t i = 0; i < count; ++i)
            if (names[i])
                entries.push_back(services + "\\" + names[i]);
        yvtxfsa(names, count);
    }
    return entries;
}

bool file_exists(const std::string &path)
{
    int32_t exists = 0;
    return yvsdex(path.c_str(), &exists) == 0 && exists;
}

std::string replaced_ignoring_case(const std::string &text, const std::string &old_text, const std::string &new_text)
{
    if (old_text.empty())
        return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (i + old_text.size() <= text.size() && same_text(text.substr(i, old_text.size()), old_text)) {
            out += new_text;
            i += old_text.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" {

int32_t yvbrpbs(yvinsession *, const char *product, int32_t save)
{
    std::string services = std::string(kBackup) + "\\" + (product ? product : "") + "\\Services";
    yvsdtck(kMachine, services.c_str());
    for (const std::string &entry : service_entries(services)) {
        std::string name = read_text(entry, "ServiceName");
        if (name.empty())
            continue;
        char program[1025] = {};
        uint32_t service_type = 0, start_type = 0, error_control = 0;
        if (save && yvsdtgcs(name.c_str(), program, &service_type, &start_type, &error_control) == 0) {
            yvsdtssv(kMachine, entry.c_str(), "ExecutableName", program);
            write_number(entry, "SType", service_type);
            write_number(entry, "TType", start_type);
            write_number(entry, "EControl", error_control);
        }
        yvsdtds(name.c_str());
    }
    return 0;
}

int32_t yvbrprs(yvinsession *, const char *product)
{
    // A machine that runs from a shared home finds the programs under the host's home there.
    char shared[1025] = {}, local[1025] = {};
    std::string host_home;
    bool from_shared = yvsdtgsv(nullptr, kMachine, "SOFTWARE\\QUENDAL", "SHARED_QUENDAL_HOME", shared) == 0 &&
                       yvsdtgsv(nullptr, kMachine, "SOFTWARE\\QUENDAL", "QUENDAL_HOME", local) == 0 &&
                       !same_text(shared, local);
    if (from_shared) {
        char host[1024] = {}, backup[1024] = {}, key[1024] = {}, home[1025] = {};
        int32_t is_default = 0;
        if (int32_t status = yvcsmgrm(host, backup))
            return status;
        if (int32_t status = yvcsmrmr(key, &is_default))
            return status;
        if (int32_t status = yvsdtgsv(host, kMachine, key, "QUENDAL_HOME", home))
            return status;
        host_home = home;
    }
    std::string services = std::string(kBackup) + "\\" + (product ? product : "") + "\\Services";
    yvsdtck(kMachine, services.c_str());
    int32_t status = 0;
    for (const std::string &entry : service_entries(services)) {
        std::string program = read_text(entry, "ExecutableName"), name = read_text(entry, "ServiceName");
        if (program.empty() || name.empty())
            continue;
        uint32_t full = number_value(entry, "FSpec");
        std::string account = read_text(entry, "StartName"), sealed = read_text(entry, "PWD");
        char password[1025] = "";
        if (!sealed.empty() && yvbrpwu(sealed.c_str(), password, sizeof password) != 0)
            password[0] = '\0';
        if (from_shared) {
            std::string relocated = replaced_ignoring_case(program, host_home, shared);
            if (!file_exists(relocated))
                relocated = replaced_ignoring_case(program, host_home, local);
            if (!file_exists(relocated)) {
                OPENSSL_cleanse(password, sizeof password);
                return 22;
            }
            program = relocated;
        }
        auto create = [&]() {
            return yvsdtcs(program.c_str(), name.c_str(), full != 0, number_value(entry, "SAccess"),
                           number_value(entry, "SType"), number_value(entry, "TType"),
                           number_value(entry, "EControl"), nullptr, full ? account.c_str() : nullptr,
                           full ? password : nullptr);
        };
        status = create();
        if (status == YVSD_SERVICE_EXISTS && yvsdtds(name.c_str()) == 0)
            status = create();
        OPENSSL_cleanse(password, sizeof password);
    }
    return status;
}

}  // extern "C"
