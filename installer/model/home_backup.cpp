// A machine's switch of its active home: every product registered in the home backed up (what
// it put outside the home taken away and kept) or restored, in dependency order, each in a fixed
// sequence of steps over its backup key and its map file.
// Entry points: yvbrhb, yvbrhr.
#include "model_internal.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr const char *kMachine = "HKEY_LOCAL_MACHINE";
constexpr const char *kMaker = "SOFTWARE\\QUENDAL";
constexpr const char *kHomes = "SOFTWARE\\QUENDAL\\QUENDAL_HOMES";
constexpr const char *kBackup = "SOFTWARE\\QUENDAL\\Backup";

std::string read_text(const std::string &key, const char *name, int32_t *status = nullptr)
{
    char buffer[1025] = {};
    int32_t got = yvsdtgsv(nullptr, kMachine, key.c_str(), name, buffer);
    if (status)
        *status = got;
    buffer[1024] = '\0';
    return got == 0 ? buffer : "";
}

bool same_home(const std::string &a, const std::string &b, size_t limit)
{
    return strncasecmp(a.c_str(), b.c_str(), limit) == 0;
}

// What kind of home it is: a client home (0) runs from the shared home for its client; its own
// shared home gives 1; any other result is a failure (29: no key records the home).
struct HomeKind {
    int32_t status = 29;
    std::string shared, client;
    bool client_home() const { return status == 0; }
};

HomeKind home_kind(const std::string &home)
{
    HomeKind kind;
    std::string key;
    if (same_home(read_text(kMaker, "QUENDAL_HOME"), home, 260) && !home.empty()) {
        key = kMaker;
    } else {
        char **names = nullptr;
        uint16_t count = 0;
        if (yvsdtekr(nullptr, kMachine, kHomes, &names, &count) == 0) {
            for (uint16_t i = 0; i < count && key.empty(); ++i) {
                std::string sub = std::string(kHomes) + "\\" + (names[i] ? names[i] : "");
                int32_t status = 0;
                std::string recorded = read_text(sub, "QUENDAL_HOME", &status);
                if (status == 0 && same_home(recorded, home, 260))
                    key = sub;
            }
            yvtxfsa(names, count);
        }
    }
    if (key.empty())
        return kind;
    int32_t status = 0;
    kind.shared = read_text(key, "SHARED_QUENDAL_HOME", &status);
    if (status != 0) {
        kind.status = status;
        return kind;
    }
    if (kind.shared.compare(0, 1024, home, 0, 1024) == 0) {
        kind.status = 1;
        return kind;
    }
    kind.client = read_text(key, "CLIENTNAME", &status);
    kind.status = status;
    return kind;
}

bool windows95()
{
    const char *os = yvsdgos();
    return os && std::strcmp(os, "win95") == 0;
}

struct Product {
    std::string name, file;
    std::vector<std::string> references;
};

void free_message(char *&message)
{
    yvdxfm(message);
    message = nullptr;
}

// The products registered in the home, each after every product it refers to comes later:
// 0 with the list (empty when no registration file can be opened), or the listing's status.
int32_t product_order(const std::string &home, const HomeKind &kind, std::vector<Product> &products)
{
    char *message = nullptr;
    yvdxrhandle *handle = kind.client_home() ? yvdxrl(kind.shared.c_str(), yvsdgos(), kind.client.c_str(), &message)
                                             : yvdxrl(home.c_str(), yvsdgos(), nullptr, &message);
    free_message(message);
    if (!handle)
        return 0;
    char **names = nullptr;
    uint16_t count = 0;
    int32_t status = yvdxrln(handle, &names, &count, &message);
    free_message(message);
    for (uint16_t i = 0; status == 0 && i < count; ++i) {
        Product product;
        product.name = names[i] ? names[i] : "";
        char **references = nullptr;
        uint16_t referenced = 0;
        if (yvdxrgr(handle, product.name.c_str(), &referenced, &references, &message) == 0) {
            for (uint16_t r = 0; r < referenced; ++r)
                product.references.push_back(references[r] ? references[r] : "");
            for (uint16_t r = 0; r < referenced; ++r)
                yvdxfm(references[r]);
            yvdxfm(references);
        }
        free_message(message);
        char *file = nullptr;
        if (yvdxrgf(handle, product.name.c_str(), &file, &message) == 0 && file)
            product.file = file;
        yvdxfm(file);
        free_message(message);
        products.push_back(product);
    }
    if (names) {
        for (uint16_t i = 0; i < count; ++i)
            yvdxfm(names[i]);
        yvdxfm(names);
    }
    // A product that refers to one after it changes places with it.
    for (size_t p = 0; p < products.size(); ++p)
        for (size_t q = p + 1; q < products.size(); ++q)
            for (const std::string &reference : products[p].references)
                if (same_home(reference, products[q].name, 1024)) {
                    std::swap(products[p], products[q]);
                    break;
                }
    yvdxrr(handle, &message);
    free_message(message);
    return status;
}

// The entries of one of the product's group lists, "group:subgroup" each; none when the value
// cannot be read.
bool group_list(const std::string &product, const char *value, std::vector<std::pair<std::string, std::string>> &out)
{
    int32_t status = 0;
    std::string list = read_text(std::string(kBackup) + "\\" + product, value, &status);
    if (status != 0)
        return false;
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!entry.empty()) {
            size_t colon = entry.find(':');
            out.push_back(colon == std::string::npos ? std::make_pair(entry, std::string())
                                                     : std::make_pair(entry.substr(0, colon), entry.substr(colon + 1)));
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// One product's walk: its namespace of map variables and its open map file.
class ProductWalk {
public:
    ProductWalk(yvinsession *session, const std::string &home, const HomeKind &kind, const Product &product)
        : session_(session), home_(home), kind_(kind), product_(product),
          space_(yvbrmn(session, product.name.c_str(), home.c_str()))
    {
        std::string location = kind.client_home() ? kind.shared : home;
        // The installer's folder is spelled as the registration file's reader spells it.
        map_path_ = location + "\\zqninst\\" + product.file + ".map";
    }
    ~ProductWalk()
    {
        if (space_)
            yvnsds(
                session_->context, space_, [](yvmmctx *c, void *n) { yvsgds(c, n); },
                [](yvmmctx *c, void *v) { yvvlds(c, v); });
    }
    ProductWalk(const ProductWalk &) = delete;
    ProductWalk &operator=(const ProductWalk &) = delete;

    const std::string &name() const { return product_.name; }

    // The text with the product's map variables put in (at most 1024 characters).
    std::string instantiated(const char *text)
    {
        char out[1025] = {};
        if (!text || !space_ ||
            yvistt(session_->context, &space_, text, out, 1024, 0, nullptr, session_->m_suffix, session_->k_suffix) != 0)
            return "";
        return out;
    }

    // For each component of the listed groups whose group name is the subgroup: its destination
    // and source, instantiated. The steps never fail.
    template <class Action>
    void each_component(const char *list_value, Action action)
    {
        std::vector<std::pair<std::string, std::string>> entries;
        if (!group_list(product_.name, list_value, entries))
            return;
        char *message = nullptr;
        yvdxmhandle *map = yvdxml(map_path_.c_str(), &message, 176);
        free_message(message);
        if (!map)
            return;
        for (const auto &[group, subgroup] : entries) {
            uint16_t count = 0;
            if (yvdxmgn(map, group.c_str(), subgroup.c_str(), &count, &message) != 0)
                count = 0;
            free_message(message);
            for (uint16_t i = 0; i < count; ++i) {
                char *destination = nullptr, *source = nullptr;
                yvdxmgd(map, group.c_str(), subgroup.c_str(), i, &destination, &message);
                free_message(message);
                yvdxmgs(map, group.c_str(), subgroup.c_str(), i, &source, &message);
                free_message(message);
                std::string to = instantiated(destination), from = instantiated(source);
                yvdxfm(destination);
                yvdxfm(source);
                if (!to.empty())
                    action(to, from);
            }
        }
        yvdxmr(map, &message);
        free_message(message);
    }

    // The files kept per home: copied into <home>\Backup\<product>, or back from there.
    void file_step(bool backing_up)
    {
        each_component("MQH Groups", [&](const std::string &destination, const std::string &source) {
            std::string kept = home_ + "\\Backup\\" + product_.name + "\\" + source;
            std::string installed = destination;
            if (installed.back() == '\\' || installed.back() == '/') {
                size_t slash = kept.find_last_of("\\/");
                installed += kept.substr(slash == std::string::npos ? 0 : slash + 1);
            }
            const std::string &from = backing_up ? installed : kept, &to = backing_up ? kept : installed;
            make_folders(to);
            // A file that cannot be copied is left as it is.
            yvsdcp(from.c_str(), to.c_str(), 0, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    // The program items of the product's "MQH Icons" groups (all groups of the map when the
    // list cannot be read): removed, or made again.
    int32_t icon_step(bool creating)
    {
        char *message = nullptr;
        yvdxmhandle *map = yvdxml(map_path_.c_str(), &message, 176);
        free_message(message);
        if (!map)
            return 0;
        std::vector<std::pair<std::string, std::string>> entries;
        if (!group_list(product_.name, "MQH Icons", entries)) {
            char **names = nullptr;
            uint16_t count = 0;
            if (yvdxmgln(map, &names, &count, &message) == 0)
                for (uint16_t i = 0; i < count; ++i) {
                    entries.emplace_back(names[i] ? names[i] : "", "");
                    yvdxfm(names[i]);
                }
            yvdxfm(names);
            free_message(message);
        }
        for (const auto &[group, subgroup] : entries) {
            if (creating && group.empty())
                continue;
            uint16_t count = 0;
            if (yvdxmgn(map, group.c_str(), subgroup.c_str(), &count, &message) != 0)
                count = 0;
            free_message(message);
            for (uint16_t i = 0; i < count; ++i) {
                yvscread read{};
                if (yvdxmrd(map, group.c_str(), subgroup.c_str(), i, &read, &message) != 0) {
                    free_message(message);
                    continue;
                }
                free_message(message);
                std::string item_group = instantiated(read.group), item = instantiated(read.item),
                            command = instantiated(read.command);
                int32_t icon = int32_t(read.icon);
                yvsd_read_form form{int32_t(read.start_disk), int32_t(read.total_disks), &icon, item_group.data(),
                                    item.data(), command.data()};
                if (creating) {
                    char *destination = nullptr;
                    yvdxmgd(map, group.c_str(), subgroup.c_str(), i, &destination, &message);
                    free_message(message);
                    std::string target = instantiated(destination);
                    yvdxfm(destination);
                    yvsdia(target.c_str(), &form);
                } else {
                    yvsdra(nullptr, &form);
                }
                yvdxmrl(map, group.c_str(), subgroup.c_str(), i, &message);
                free_message(message);
            }
        }
        yvdxmr(map, &message);
        free_message(message);
        return 0;
    }

    int32_t backup()
    {
        if (int32_t status = yvbrpbr(nullptr, nullptr, product_.name.c_str()))
            return status;
        if (int32_t status = icon_step(false))
            return status;
        if (!windows95())
            yvbrpbs(session_, product_.name.c_str(), 1);
        each_component("OLE Groups", [](const std::string &path, const std::string &) { yvsdtul(path.c_str()); });
        each_component("OCX Groups", [](const std::string &path, const std::string &) { yvsdtrx(path.c_str(), 0); });
        file_step(true);
        return yvbrpdr(nullptr, product_.name.c_str());
    }

    int32_t restore()
    {
        file_step(false);
        each_component("OCX Groups", [](const std::string &path, const std::string &) { yvsdtrx(path.c_str(), 1); });
        each_component("OLE Groups", [](const std::string &path, const std::string &) { yvsdtrl(path.c_str()); });
        if (!windows95())
            if (int32_t status = yvbrprs(session_, product_.name.c_str()))
                return status;
        if (int32_t status = icon_step(true))
            return status;
        return yvbrprr(nullptr, product_.name.c_str());
    }

private:
    static void make_folders(const std::string &file)
    {
        size_t end = file.find_last_of("\\/");
        if (end == std::string::npos)
            return;
        std::string folder = file.substr(0, end);
        int32_t exists = 0;
        if (yvsdex(folder.c_str(), &exists) == 0 && exists)
            return;
        make_folders(folder);
        yvsdmd(folder.c_str());
    }

    yvinsession *session_;
    std::string home_;
    const HomeKind &kind_;
    const Product &product_;
    yvnsspace *space_;
    std::string map_path_;
};

int32_t walk(yvinsession *session, const char *home_text, bool backing_up)
{
    if (!session || !session->context || !session->record || !home_text)
        return 5;
    std::string home = home_text;
    HomeKind kind = home_kind(home);
    // The registration and map files are read while the distribution-file operations are on.
    yvdxin();
    std::vector<Product> products;
    int32_t status = product_order(home, kind, products);
    if (status == 0 && backing_up) {
        for (size_t i = products.size(); status == 0 && i-- > 0;) {
            ProductWalk product(session, home, kind, products[i]);
            status = product.backup();
        }
    } else if (status == 0) {
        for (size_t i = 0; status == 0 && i < products.size(); ++i) {
            ProductWalk product(session, home, kind, products[i]);
            status = product.restore();
        }
    }
    yvdxds();
    return status;
}

}  // namespace

extern "C" {

int32_t yvbrhb(yvinsession *session, const char *home)
{
    return walk(session, home, true);
}

int32_t yvbrhr(yvinsession *session, const char *home)
{
    return walk(session, home, false);
}

}  // extern "C"
