// The registry store over SQLite: a table of keys and a table of values, names compared
// without regard to ASCII case as the registry compares them. The file is made 0600 and never
// followed through a symbolic link, since values may hold a machine's settings.
#include "registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The machine a thread's registry calls go to; empty for this one.
thread_local std::string selected_machine;

std::string machine_name()
{
    if (!selected_machine.empty())
        return selected_machine;
    if (const char *name = std::getenv("QUENDAL_MACHINE"); name && *name)
        return name;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !*host)
        return "localhost";
    return host;
}

std::string store_path()
{
    std::string folder;
    if (const char *dir = std::getenv("QUENDAL_REGISTRY_DIR"); dir && *dir) {
        folder = dir;
    } else {
        const char *home = std::getenv("HOME");
        folder = std::string(home && *home ? home : ".") + "/.quendal";
        mkdir(folder.c_str(), 0700);
        folder += "/registry";
    }
    mkdir(folder.c_str(), 0700);
    std::string name = machine_name();
    // A machine name is one path element.
    for (char &c : name)
        if (c == '/')
            c = '_';
    return folder + "/" + name + ".sqlite";
}

// Key paths are kept without leading, trailing or doubled backslashes.
std::string normal_path(const char *path)
{
    std::string out;
    for (const char *p = path ? path : ""; *p; ++p) {
        if (*p == '\\' && (out.empty() || out.back() == '\\'))
            continue;
        out += *p;
    }
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return out;
}

class Store {
public:
    Store()
    {
        std::string path = store_path();
        // Another machine's store is reached, never made: a machine that keeps none is not there.
        int create = selected_machine.empty() ? O_CREAT : 0;
        int fd = ::open(path.c_str(), O_RDWR | create | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat st;
        bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
        if (regular && (st.st_mode & 077))
            fchmod(fd, 0600);
        ::close(fd);
        if (!regular)
            return;
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        sqlite3_busy_timeout(db_, 5000);
        if (sqlite3_exec(db_,
                         "CREATE TABLE IF NOT EXISTS registry_keys (root INTEGER NOT NULL, path TEXT NOT NULL "
                         "COLLATE NOCASE, class TEXT, PRIMARY KEY (root, path));"
                         "CREATE TABLE IF NOT EXISTS registry_values (root INTEGER NOT NULL, path TEXT NOT NULL "
                         "COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, kind INTEGER NOT NULL, data BLOB, "
                         "PRIMARY KEY (root, path, name));",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Store() { sqlite3_close(db_); }
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;
    sqlite3 *db() const { return db_; }

    sqlite3_stmt *prepare(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }

    bool key_exists(int root, const std::string &path) const
    {
        if (path.empty())
            return true;   // the roots always exist
        sqlite3_stmt *stmt = prepare("SELECT 1 FROM registry_keys WHERE root = ?1 AND path = ?2");
        if (!stmt)
            return false;
        sqlite3_bind_int(stmt, 1, root);
        sqlite3_bind_text(stmt, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        bool found = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        return found;
    }

    // Makes the key and every key above it; returns whether the key itself was new.
    bool make_key(int root, const std::string &path, const char *class_text, bool *created) const
    {
        *created = false;
        sqlite3_stmt *stmt = prepare("INSERT OR IGNORE INTO registry_keys (root, path, class) VALUES (?1, ?2, ?3)");
        if (!stmt)
            return false;
        bool ok = true;
        for (size_t end = 0; ok && end != std::string::npos;) {
            end = path.find('\\', end + 1);
            std::string part = path.substr(0, end);
            sqlite3_reset(stmt);
            sqlite3_bind_int(stmt, 1, root);
            sqlite3_bind_text(stmt, 2, part.c_str(), -1, SQLITE_TRANSIENT);
            if (end == std::string::npos && class_text)
                sqlite3_bind_text(stmt, 3, class_text, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, 3);
            ok = sqlite3_step(stmt) == SQLITE_DONE;
            if (ok && end == std::string::npos)
                *created = sqlite3_changes(db_) > 0;
        }
        sqlite3_finalize(stmt);
        return ok;
    }

private:
    sqlite3 *db_ = nullptr;
};

bool valid_root(int root) { return root >= SYS_HKEY_CLASSES_ROOT && root <= SYS_HKEY_USERS; }

bool valid_kind(uint32_t kind)
{
    return kind == SYS_REG_SZ || kind == SYS_REG_EXPAND_SZ || kind == SYS_REG_BINARY || kind == SYS_REG_DWORD ||
           kind == SYS_REG_MULTI_SZ;
}

}  // namespace

extern "C" {

int sys_registry_path(char *path, size_t size)
{
    std::string p = store_path();
    if (!path || p.size() + 1 > size)
        return -1;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return int(p.size());
}

int sys_registry_open_key(int root, const char *path, int create, const char *class_text, int *created)
{
    if (created)
        *created = 0;
    if (!valid_root(root))
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    std::string key = normal_path(path);
    if (store.key_exists(root, key))
        return SYS_REGISTRY_OK;
    if (!create)
        return SYS_REGISTRY_NOT_FOUND;
    bool made = false;
    if (!store.make_key(root, key, class_text, &made))
        return SYS_REGISTRY_FAILED;
    if (created)
        *created = made ? 1 : 0;
    return SYS_REGISTRY_OK;
}

int sys_registry_query(int root, const char *path, const char *name, uint32_t *kind, void *data, uint32_t *size)
{
    if (!valid_root(root))
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    std::string key = normal_path(path);
    if (!store.key_exists(root, key))
        return SYS_REGISTRY_NOT_FOUND;
    sqlite3_stmt *stmt =
        store.prepare("SELECT kind, data FROM registry_values WHERE root = ?1 AND path = ?2 AND name = ?3");
    if (!stmt)
        return SYS_REGISTRY_FAILED;
    sqlite3_bind_int(stmt, 1, root);
    sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name ? name : "", -1, SQLITE_TRANSIENT);
    int result = SYS_REGISTRY_NOT_FOUND;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        uint32_t length = uint32_t(sqlite3_column_bytes(stmt, 1));
        const void *bytes = sqlite3_column_blob(stmt, 1);
        if (kind)
            *kind = uint32_t(sqlite3_column_int(stmt, 0));
        result = SYS_REGISTRY_OK;
        if (data && size && *size < length)
            result = SYS_REGISTRY_MORE_DATA;
        else if (data && length)
            std::memcpy(data, bytes, length);
        if (size)
            *size = length;
    }
    sqlite3_finalize(stmt);
    return result;
}

int sys_registry_set(int root, const char *path, const char *name, uint32_t kind, const void *data, uint32_t size)
{
    if (!valid_root(root) || !valid_kind(kind) || (size && !data) || (kind == SYS_REG_DWORD && size != 4))
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    std::string key = normal_path(path);
    bool made = false;
    if (!store.key_exists(root, key) && !store.make_key(root, key, nullptr, &made))
        return SYS_REGISTRY_FAILED;
    sqlite3_stmt *stmt = store.prepare(
        "INSERT INTO registry_values (root, path, name, kind, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (root, path, name) DO UPDATE SET kind = excluded.kind, data = excluded.data");
    if (!stmt)
        return SYS_REGISTRY_FAILED;
    sqlite3_bind_int(stmt, 1, root);
    sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name ? name : "", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 4, int(kind));
    sqlite3_bind_blob(stmt, 5, size ? data : "", int(size), SQLITE_TRANSIENT);
    int result = sqlite3_step(stmt) == SQLITE_DONE ? SYS_REGISTRY_OK : SYS_REGISTRY_FAILED;
    sqlite3_finalize(stmt);
    return result;
}

int sys_registry_delete_value(int root, const char *path, const char *name)
{
    if (!valid_root(root))
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    sqlite3_stmt *stmt = store.prepare("DELETE FROM registry_values WHERE root = ?1 AND path = ?2 AND name = ?3");
    if (!stmt)
        return SYS_REGISTRY_FAILED;
    std::string key = normal_path(path);
    sqlite3_bind_int(stmt, 1, root);
    sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, name ? name : "", -1, SQLITE_TRANSIENT);
    int result = SYS_REGISTRY_FAILED;
    if (sqlite3_step(stmt) == SQLITE_DONE)
        result = sqlite3_changes(store.db()) > 0 ? SYS_REGISTRY_OK : SYS_REGISTRY_NOT_FOUND;
    sqlite3_finalize(stmt);
    return result;
}

int sys_registry_delete_key(int root, const char *path)
{
    std::string key = normal_path(path);
    if (!valid_root(root) || key.empty())
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    if (!store.key_exists(root, key))
        return SYS_REGISTRY_NOT_FOUND;
    sqlite3_stmt *below = store.prepare(
        "SELECT 1 FROM registry_keys WHERE root = ?1 AND substr(path, 1, length(?2) + 1) = ?2 || '\\' "
        "COLLATE NOCASE");
    if (!below)
        return SYS_REGISTRY_FAILED;
    sqlite3_bind_int(below, 1, root);
    sqlite3_bind_text(below, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    bool has_sub_keys = sqlite3_step(below) == SQLITE_ROW;
    sqlite3_finalize(below);
    if (has_sub_keys)
        return SYS_REGISTRY_FAILED;
    for (const char *sql : {"DELETE FROM registry_values WHERE root = ?1 AND path = ?2",
                            "DELETE FROM registry_keys WHERE root = ?1 AND path = ?2"}) {
        sqlite3_stmt *stmt = store.prepare(sql);
        if (!stmt)
            return SYS_REGISTRY_FAILED;
        sqlite3_bind_int(stmt, 1, root);
        sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        bool done = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        if (!done)
            return SYS_REGISTRY_FAILED;
    }
    return SYS_REGISTRY_OK;
}

int sys_registry_select_machine(const char *machine)
{
    std::string name = machine ? machine : "";
    while (!name.empty() && name.front() == '\\')
        name.erase(0, 1);
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return SYS_REGISTRY_FAILED;
    selected_machine = name;
    return SYS_REGISTRY_OK;
}

int sys_registry_enumerate(int root, const char *path, int sub_keys, uint32_t index, char *name, size_t size)
{
    if (!valid_root(root) || !name || size == 0)
        return SYS_REGISTRY_FAILED;
    Store store;
    if (!store.db())
        return SYS_REGISTRY_FAILED;
    std::string key = normal_path(path);
    if (!store.key_exists(root, key))
        return SYS_REGISTRY_NOT_FOUND;
    // Sub-keys are the keys one level below; the order is the store's, stable between calls.
    sqlite3_stmt *stmt =
        sub_keys ? store.prepare("SELECT substr(path, length(?2) + ?3) FROM registry_keys WHERE root = ?1 AND "
                                 "(?2 = '' OR substr(path, 1, length(?2) + 1) = ?2 || '\\' COLLATE NOCASE) AND "
                                 "path <> '' AND instr(substr(path, length(?2) + ?3), '\\') = 0 "
                                 "ORDER BY path COLLATE NOCASE LIMIT 1 OFFSET ?4")
                 : store.prepare("SELECT name FROM registry_values WHERE root = ?1 AND path = ?2 "
                                 "ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?4");
    if (!stmt)
        return SYS_REGISTRY_FAILED;
    sqlite3_bind_int(stmt, 1, root);
    sqlite3_bind_text(stmt, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 3, key.empty() ? 1 : 2);
    sqlite3_bind_int64(stmt, 4, index);
    int result = SYS_REGISTRY_NO_MORE_ITEMS;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        size_t length = text ? std::strlen(text) : 0;
        if (length + 1 > size) {
            result = SYS_REGISTRY_MORE_DATA;
        } else {
            std::memcpy(name, text ? text : "", length + 1);
            result = SYS_REGISTRY_OK;
        }
    }
    sqlite3_finalize(stmt);
    return result;
}

}  // extern "C"
