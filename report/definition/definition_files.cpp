// Text definition files: a module written as the record store's script text and read back
// by importing that text into a temporary record store, from which the ordinary loader
// reads the module.
//
// Entry points: defmod_write_text_file, defmod_read_text_file, deffile_run_store_script,
// deftext_cache_create / deftext_cache_destroy, deffile_kept_binary_store, defdb_load_kept.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "definition_store.h"
#include "sosd/sca_file.h"
#include "sosd/sca_leftovers.h"
#include "k25_messages.h"

namespace {

// Runs a script file into an open store: reader started, file opened, script run, file
// closed, reader ended, changes committed. The first status other than 1, or 1.
int32_t run_script(ut_context *ctx, ros_store *st, const char *script)
{
    // Reading needs no writer's tables of constant mappings (a fresh store has none).
    ros_script *sc = rosgin(ctx, st, -4, 2);
    if (!sc) return 0;
    int32_t r = rosgfop(ctx, sc, script, "r");
    if (r == 1) r = rosgpr(ctx, sc, -4, nullptr);
    int32_t closed = rosgfcl(ctx, sc);
    int32_t ended = rosgtm(ctx, sc);
    if (r == 1) r = closed;
    if (r == 1) r = ended;
    if (r == 1) r = roscmt(ctx, st);
    return r;
}

// The identity of a file as it is now: a file written again, replaced or renamed over
// differs in at least one of these.
struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const file_identity &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

bool identify(const char *path, file_identity *out)
{
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

}  // namespace

// A server runs for months and its users name many files: the files kept are bounded in number
// and in their definitions' bytes (each import's store holds about its file's size), the file
// least recently run going first. The file being run is kept whatever its size.
struct deftext_cache {
    static constexpr size_t kFiles = 32;
    static constexpr off_t kBytes = off_t{64} << 20;
    struct entry {
        int32_t store_kind = DEFDB_TEXT_FILE;
        file_identity identity;
        std::shared_ptr<deftemp_store> store;
        off_t bytes = 0;  // the file's size when it was imported or opened
        uint64_t used = 0;
    };
    std::map<std::string, entry> files;
    uint64_t runs = 0;

    // Makes room for one more file of `size` bytes beside those kept.
    void make_room(off_t size)
    {
        off_t bytes = size;
        for (const auto &[path, e] : files)
            bytes += e.bytes;
        while (!files.empty() && (files.size() >= kFiles || bytes > kBytes)) {
            auto oldest = files.begin();
            for (auto it = files.begin(); it != files.end(); ++it)
                if (it->second.used < oldest->second.used)
                    oldest = it;
            bytes -= oldest->second.bytes;
            // A store lent to a run that is still reading it stays open until that run lets it go.
            files.erase(oldest);
        }
    }
};

deftext_cache *deftext_cache_create()
{
    return new deftext_cache;
}

void deftext_cache_destroy(deftext_cache *cache)
{
    delete cache;
}

std::string deftemp_stem(const char *dir)
{
    const char *folder = dir && *dir ? dir : scabtmpdir();
    // A folder is swept once a process: the dead runs' leftovers are there at our start, and
    // reading a large temporary folder for every module read would cost more than the module.
    scab_leftover_settle(folder, SCAB_TAG_DEFINITION);
    char stem[64];
    scab_leftover_stem(SCAB_TAG_DEFINITION, stem, sizeof stem);
    return stem;
}

void deftemp_store::make(ut_context *c, const char *dir)
{
    ctx = c;
    // The store lives in this process's memory, under a name no other store of the process
    // has (this record's address); only a store too large for memory goes to an unnamed file
    // of the temporary directory, which must therefore be there and writable.
    std::string base = dir && *dir ? dir : scabtmpdir();
    struct stat sb;
    if (stat(base.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode) || access(base.c_str(), W_OK | X_OK) != 0) return;
    folder = base;
    char unique[32];
    std::snprintf(unique, sizeof unique, "%p", static_cast<void *>(this));
    path = folder + "/" + deftemp_stem(dir) + unique;
    options.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_SHADOW | rosOPT_FILEATTR;
    // The script keeps its keywords in the store's named-entry table.
    options.flags = rosBE_FILE | rosBE_NAMED;
    options.filename = path.c_str();
    options.fileattr = rosFATTR_TEMPORARY;
    // Nobody opens this store again once it is gone, so its commits need no shadow pages
    // and no journal to survive a crash.
    options.shadowing = 0;
    status = roscre(ctx, &options);
    if (status == 1) st = rosopn(ctx, &options);
    if (!st && status == 1) status = options.status ? options.status : 0;
}

deftemp_store::~deftemp_store()
{
    if (lent) return;
    // The kept rows are the store's allocations.
    rows.reset();
    if (st) roscls(ctx, st);
    if (!path.empty()) rordst(ctx, path.c_str());
}

int32_t deffile_run_store_script(run_context *rc, const char *script, const char *store_name, ros_store *open_store)
{
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    ros_store *st = open_store;
    ros_options o{};
    if (store_name) {
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE;
        // The script keeps its keywords in the store's named-entry table.
        o.flags = rosBE_FILE | rosBE_NAMED;
        o.filename = store_name;
        o.openmode = "w n";
        st = rosopn(ctx, &o);
    }
    int32_t r = st ? run_script(ctx, st, script) : (o.status != 1 && o.status ? o.status : o.detail);
    if (store_name && st) {
        int32_t closed = roscls(ctx, st);
        if (r == 1) r = closed;
    }
    if (r == 1) return 1;
    err_set_pending(rc, ERR_KIND_STORE, (uint32_t)r);
    return 0;
}

int32_t defmod_write_text_file(run_context *rc, ut_context *ctx, defhandle *module, const char *path,
                               const char *temp_dir, int32_t keep_module_ids)
{
    deftemp_store temp;
    temp.make(ctx, temp_dir);
    if (!temp.st) {
        defdb_report_store_error(rc, ctx, nullptr, 1051, temp.status, nullptr);
        return 0;
    }
    // The text goes to a temporary file next to the target and replaces it only when whole.
    std::string partial = std::string(path) + ".tmp";
    // The temporary store is new: it holds no constant mappings for the writer to load.
    ros_script *sc = rosgin(ctx, temp.st, -4, 2);
    if (!sc || rosgfoh(ctx, sc, partial.c_str(), "w", "") != 1) {
        if (sc) rosgtm(ctx, sc);
        defdb_report_store_error(rc, ctx, temp.st, 1051, 0, nullptr);
        return 0;
    }
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = temp.st;
    lc.store_kind = DEFDB_TEXT_FILE;
    lc.script = sc;
    // The temporary store is new: long values take its own ids.
    lc.fresh_long_ids = 1;
    lc.keep_module_ids = keep_module_ids;
    int32_t ok = defdb_save_module(rc, &lc, module);
    if (ok && roscmt(ctx, temp.st) != 1) ok = 0;
    if (rosgfcl(ctx, sc) != 1) ok = 0;
    if (rosgtm(ctx, sc) != 1) ok = 0;
    if (ok && std::rename(partial.c_str(), path) != 0) ok = 0;
    std::remove(partial.c_str());
    if (!ok && !(rc->pending_flags & ERR_PENDING_SET)) defdb_report_store_error(rc, ctx, temp.st, 1051, 0, nullptr);
    return ok;
}

defhandle *defmod_read_text_file(run_context *rc, ut_context *ctx, const char *path, const char *temp_dir,
                                 deftemp_store *keep)
{
    deftext_cache *cache = rc->text_definitions;
    // A run that keeps its imports looks at the file once: its identity says it is there.
    file_identity identity;
    const bool known = cache && identify(path, &identity);
    if (!known && access(path, F_OK) != 0) {
        err_set_message_arg(rc, 0, path, 1);
        err_report_message(rc, K25_DEFINITION_FILE_IS_MISSING_OR_CANNOT, nullptr);
        err_set_pending(rc, ERR_KIND_REPORT, 1057);
        // Said once, with the file's name: a caller that shows pending errors has nothing more.
        rc->pending_flags |= ERR_PENDING_SHOWN;
        return nullptr;
    }
    deftext_cache::entry *cached = nullptr;
    if (cache) {
        auto it = cache->files.find(path);
        if (known && it != cache->files.end() && it->second.store_kind == DEFDB_TEXT_FILE &&
            it->second.identity == identity && it->second.store->ctx == ctx) {
            cached = &it->second;
            cached->used = ++cache->runs;
        } else if (it != cache->files.end()) {
            cache->files.erase(it);
        }
        if (!known)
            cache = nullptr;
    }
    deftemp_store own;
    deftemp_store *temp = keep ? keep : &own;
    if (!cached) {
        auto made = std::make_shared<deftemp_store>();
        deftemp_store &fresh = cache ? *made : *temp;
        fresh.make(ctx, temp_dir);
        if (fresh.folder.empty()) {
            // The store's folder cannot be made: the temporary directory is the cause.
            path_report_temp_directory(rc, temp_dir && *temp_dir ? temp_dir : scabtmpdir(), nullptr);
            err_set_pending(rc, ERR_KIND_REPORT, 118);
            return nullptr;
        }
        if (!fresh.st) {
            err_set_pending(rc, ERR_KIND_STORE, (uint32_t)fresh.status);
            return nullptr;
        }
        if (run_script(ctx, fresh.st, path) != 1) {
            // The script reader's own line (file, line and what is wrong there) goes under
            // the store's message: it is what the user needs to mend the file.
            int32_t status = 1, detail = 0;
            char line[512] = "";
            roserr(ctx, fresh.st, &status, &detail, line, sizeof line);
            defdb_report_store_error(rc, ctx, fresh.st, 1059, 0, status == rosPARSEDET && *line ? line : nullptr);
            return nullptr;
        }
        // A file that changed while it was imported is kept under no identity, so the next run
        // imports it again.
        file_identity after;
        if (cache) {
            const off_t bytes = identity.size;
            if (!identify(path, &after) || !(after == identity)) identity = {};
            cache->make_room(bytes);
            cached = &(cache->files[path] = {DEFDB_TEXT_FILE, identity, std::move(made), bytes, ++cache->runs});
        }
    }
    if (cached) {
        temp->lent = cached->store;
        temp->ctx = ctx;
        temp->st = cached->store->st;
    }
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = temp->st;
    lc.store_kind = DEFDB_TEXT_FILE;
    lc.source = path;
    return defdb_load_kept(rc, &lc, cached ? cached->store.get() : nullptr);
}

std::shared_ptr<deftemp_store> deffile_kept_binary_store(run_context *rc, ut_context *ctx, const std::string &path,
                                                         const std::function<ros_store *()> &open)
{
    deftext_cache *cache = rc->text_definitions;
    file_identity identity;
    if (!cache || !identify(path.c_str(), &identity)) return nullptr;
    auto it = cache->files.find(path);
    if (it != cache->files.end()) {
        if (it->second.store_kind == DEFDB_BINARY_FILE && it->second.identity == identity &&
            it->second.store->ctx == ctx) {
            it->second.used = ++cache->runs;
            return it->second.store;
        }
        cache->files.erase(it);
    }
    ros_store *st = open();
    if (!st) return nullptr;
    auto made = std::make_shared<deftemp_store>();
    made->ctx = ctx;
    made->st = st;
    // A file that changed while it was opened is kept under no identity, so the next run
    // opens it again.
    file_identity after;
    const off_t bytes = identity.size;
    if (!identify(path.c_str(), &after) || !(after == identity)) identity = {};
    cache->make_room(bytes);
    cache->files[path] = {DEFDB_BINARY_FILE, identity, made, bytes, ++cache->runs};
    return made;
}

defhandle *defdb_load_kept(run_context *rc, defdb_load_context *lc, deftemp_store *kept)
{
    // A cache's store is not written once kept: the rows the first load decodes from it
    // serve the later loads, which copy them instead of decoding the store's records again.
    std::unique_ptr<defdb_kept_rows> keeping;
    if (kept && kept->rows) {
        lc->kept_rows = kept->rows.get();
    } else if (kept) {
        keeping = std::make_unique<defdb_kept_rows>(lc->ctx, kept->st);
        lc->keeping_rows = keeping.get();
    }
    defhandle *module = defdb_load_module(rc, lc, nullptr);
    if (module && keeping && !lc->error) kept->rows = std::move(keeping);
    return module;
}
