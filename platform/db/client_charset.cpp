// The client's character set and the conversions of texts to and from the databases' UTF-8,
// through the language-support runtime (iconv behind it). Each thread converts in a language
// environment of its own, made again when the process names another set.
#include "client_charset.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "db.h"
#include "langsupport.h"

namespace upi {

std::atomic<int> g_client_charset{0};

namespace {

constexpr int kUtf8Ids[] = {870, 871};

std::mutex g_setting_mutex;
std::string g_setting;                 // the setting the set was named by
std::atomic<unsigned> g_generation{0}; // raised whenever the set changes

struct ThreadConverter {
    unsigned generation = ~0u;
    std::unique_ptr<unsigned char[]> memory;
    ls_env *env = nullptr;
    const ls_handle *client = nullptr;
    const ls_handle *database = nullptr;
    bool ascii_based = false;
    int to_database_ratio = 0, to_client_ratio = 0;

    ~ThreadConverter() { end(); }
    void end() {
        if (env != nullptr) ls_env_end(env);
        env = nullptr;
        client = database = nullptr;
    }
    // Ready for the process's current set: false when it cannot convert (texts then pass).
    bool ready() {
        const unsigned now = g_generation.load(std::memory_order_acquire);
        if (now == generation) return client != nullptr;
        generation = now;
        end();
        std::string setting;
        {
            std::lock_guard<std::mutex> lock(g_setting_mutex);
            setting = g_setting;
        }
        if (setting.empty()) return false;
        if (!memory) memory.reset(new unsigned char[ls_env_size()]);
        env = reinterpret_cast<ls_env *>(memory.get());
        if (ls_env_init(env, setting.c_str()) != 0) {
            env = nullptr;
            return false;
        }
        client = ls_env_default_handle(env);
        database = ls_handle_of_charset(871, env);
        if (client == nullptr || database == nullptr) {
            end();
            return false;
        }
        ascii_based = ls_is_ascii_based(client, env) != 0;
        to_database_ratio = ls_conversion_ratio(database, client, env);
        to_client_ratio = ls_conversion_ratio(client, database, env);
        if (to_database_ratio <= 0 || to_client_ratio <= 0) {
            end();
            return false;
        }
        return true;
    }
};

ThreadConverter &thread_converter() {
    thread_local ThreadConverter converter;
    return converter;
}

// Eight bytes at a time: nearly every text a program binds or fetches is ASCII.
bool plain_ascii(const char *p, size_t n) {
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        if ((word & 0x8080808080808080ull) != 0) return false;
    }
    for (; k < n; ++k)
        if (static_cast<unsigned char>(p[k]) >= 0x80) return false;
    return true;
}

bool convert(const char *p, size_t n, std::string &out, bool to_database) {
    if (!client_converts() || n == 0) return false;
    ThreadConverter &t = thread_converter();
    if (!t.ready()) return false;
    if (t.ascii_based && plain_ascii(p, n)) return false;
    const ls_handle *to = to_database ? t.database : t.client;
    const ls_handle *from = to_database ? t.client : t.database;
    const size_t room = n * static_cast<size_t>(to_database ? t.to_database_ratio : t.to_client_ratio) + 4;
    out.resize(room);
    const size_t written = ls_convert(&out[0], to, room, p, from, n, t.env);
    if (written == 0) {
        // Only a failure of the runtime itself comes here (no converter between the two sets):
        // no byte of the other set may reach the database, so every character is one "?".
        out.assign(n, '?');
        return true;
    }
    out.resize(written);
    return true;
}

}  // namespace

bool text_to_database(const char *p, size_t n, std::string &out) { return convert(p, n, out, true); }
bool text_to_client(const char *p, size_t n, std::string &out) { return convert(p, n, out, false); }

}  // namespace upi

extern "C" int upi_client_charset(const char *setting) {
    using namespace upi;
    int id = 0;
    std::string kept;
    if (setting != nullptr && *setting != '\0') {
        std::unique_ptr<unsigned char[]> memory(new unsigned char[ls_env_size()]);
        auto *env = reinterpret_cast<ls_env *>(memory.get());
        if (ls_env_init(env, setting) != 0) return 1;
        id = ls_charset_id(ls_env_default_handle(env));
        ls_env_end(env);
        if (id < 0) return 1;
        for (int utf8 : kUtf8Ids)
            if (id == utf8) id = 0;
        if (id != 0) kept = setting;
    }
    std::lock_guard<std::mutex> lock(g_setting_mutex);
    g_setting = kept;
    g_client_charset.store(id, std::memory_order_relaxed);
    g_generation.fetch_add(1, std::memory_order_release);
    return 0;
}
