// Search paths of a run: five lists built at start-up from configuration variables (product
// home, printers, temporary directory, general files, report definitions), variable
// expansion, the lookup of a name along a list with an ordered set of extensions, and the
// temporary directory with its check that a file can be made there.
//
// Paths are read with either separator and written with "/"; lists are separated by ";".
// A list piece that is exactly "DB" names the definition store of the run's connection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_element.h"
#include "datacache/ca_vm.h"
#include "core.h"
#include "db.h"
#include "esv.h"
#include "run_context.h"
#include "sosd/sca_file.h"
#include "sosd/sca_fview.h"
#include "k25_messages.h"

namespace {

// Size of the work buffers for variable values, expanded text and temporary names. A search path
// is cut to one byte less before it is expanded.
constexpr size_t kWork = 4088;

// Strips blanks at both ends and keeps those inside. Text of blanks alone must return early,
// because substr would throw on a start of npos.
std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Formats a message in a frame of its own and emits it at once, instead of leaving it pending. The
// flag set here also makes path_borrow_search_paths build a separate set of lists for a child run.
void show_now(run_context *rc, int32_t number, const char *argument)
{
    rc->config_message_shown = 1;
    errfr_frame f{};
    f.index = -1;
    errfr_set_code(rc, &f, number);
    if (argument)
        errfr_set_arg_text(rc, &f, 0, argument);
    char text[1024];
    int32_t size = sizeof text;
    errfr_format(rc, &f, 1, text, &size);
    errfr_clear(rc, &f);
    err_emit_message(rc, text);
}

// Reads a configuration variable: true with its value, false when unset or too long
// (message 252 for a value that does not fit).
bool read_variable(run_context *rc, const char *name, std::string *value)
{
    // Left uncleared: only the bytes the lookup writes are read.
    char buffer[kWork];
    int n = core_config_get(nullptr, name, std::strlen(name), buffer, kWork);
    if (n == CORE_CONFIG_TOO_SHORT) {
        show_now(rc, 252, name);
        return false;
    }
    if (n < 0)
        return false;
    // The value is taken by its returned length, since the rest of the buffer was never
    // initialised.
    value->assign(buffer, static_cast<size_t>(n));
    return true;
}

// On failure out is left as it was, so the caller decides what to use instead.
bool expand(const std::string &text, std::string *out)
{
    char buffer[kWork];
    int length = 0;
    if (upifnx(nullptr, text.c_str(), static_cast<int>(text.size()), buffer, static_cast<int>(kWork), &length) != 0)
        return false;
    out->assign(buffer, static_cast<size_t>(length));
    return true;
}

// When expansion fails, the text is split as written, variables included. The optional expanded
// copy belongs to the caller, who releases it with rmem_free.
ca_list *expand_and_split(run_context *rc, const std::string &text, char **expanded)
{
    std::string wide;
    if (!expand(text, &wide))
        wide = text;
    if (expanded)
        *expanded = rmem_strdup(rc, wide.c_str());
    return path_split_list(rc, wide.c_str());
}

bool has_directory(const std::string &name)
{
    return name.find('/') != std::string::npos || name.find('\\') != std::string::npos;
}

// The last dot counts only if it follows the last separator: dir.v2/sales has no extension,
// dir/sales.rdf has one.
bool has_extension(const std::string &name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string with_slashes(std::string name)
{
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// State of one lookup, passed down through the helpers. An empty hit means nothing was found, and
// from_database separates a definition store hit from a file.
struct search {
    run_context *rc;
    uint32_t flags;
    std::vector<const char *> extensions;
    std::string hit;
    bool from_database = false;
};

// A candidate that already has an extension is tested as it stands, so sales.rdf is not retried as
// sales.rdf.rep. Otherwise the extensions are tried in order, an empty one standing for the bare
// name, and the first existing file wins.
bool try_extensions(search &s, const std::string &candidate)
{
    ca_context *ca = s.rc->ca;
    if (has_extension(candidate)) {
        if (scabfexist(ca, candidate.c_str())) {
            s.hit = candidate;
            return true;
        }
        return false;
    }
    for (const char *ext : s.extensions) {
        std::string name = *ext ? candidate + "." + ext : candidate;
        if (scabfexist(ca, name.c_str())) {
            s.hit = name;
            return true;
        }
    }
    return false;
}

bool find_in_database(run_context *rc, uint32_t flags, std::string name)
{
    if (!rc->store_lookup)
        return false;
    // Translates the path flags into the mask of the store_lookup callback. The three report forms
    // share one bit, so PATH_RDF with PATH_SQL gives 2 + 4 = 6.
    uint32_t mask = 0;
    if (flags & PATH_BARE)
        mask |= 1;
    if (flags & (PATH_RDF | PATH_REX | PATH_REP))
        mask |= 2;
    if (flags & PATH_SQL)
        mask |= 4;
    if (flags & PATH_DOZ)
        mask |= 8;
    char user[512];
    util_split_userid(rc->connect_string, user, nullptr, nullptr, sizeof user);
    std::string owner = user;
    // An owner that begins with a double quote keeps its case; any other is raised to upper case
    // by the rules of the run's language.
    if (!owner.empty() && owner[0] != '"') {
        std::vector<char> upper(owner.size() + 1);
        esv_bytes_upper(upper.data(), owner.data(), owner.size(), rc->ca->langp, &rc->ca->global);
        owner.assign(upper.data(), owner.size());
    }
    // Drops the connected user's own prefix: for user ANN, ann.sales is looked up as sales, while
    // bob.sales keeps its prefix. The length test comes first so that the dot is read inside the
    // name.
    if (!owner.empty() && name.size() > owner.size() && name[owner.size()] == '.' &&
        esv_bytes_compare_nocase(name.data(), owner.data(), owner.size(), rc->ca->langp, &rc->ca->global) == 0)
        name = trimmed(name.substr(owner.size() + 1));
    return rc->store_lookup(rc, name.c_str(), mask) != 0;
}

// Tries the name by itself first, then the list entries in order, so an earlier directory wins
// over a later one whatever the extension. Entries whose kind the flags do not ask for are
// skipped.
bool search_list(search &s, ca_list *list, const std::string &name)
{
    run_context *rc = s.rc;
    if (s.flags & PATH_FILES) {
        if (try_extensions(s, name))
            return true;
        // Finds a file without an extension even when PATH_BARE was not requested, since
        // try_extensions then tests only names with an extension added.
        if (scabfexist(rc->ca, name.c_str())) {
            s.hit = name;
            return true;
        }
    }
    // An error raised by the file tests ends the search here; path_find_file then turns it into
    // the run's pending error.
    if (caxercode(rc->ca) != 0 || !list)
        return false;
    for (int32_t i = 0; i < calpnitems(rc->ca, list); ++i) {
        auto *e = reinterpret_cast<ca_element *>(calpitem(rc->ca, list, i));
        if (e->kind == CAELD_DIRECTORY && (s.flags & PATH_FILES)) {
            // A name with its own directory is not joined to the list's directories. It is tried
            // as given and the search ends at this entry, so only database entries placed before
            // it are consulted.
            if (has_directory(name)) {
                return try_extensions(s, name);
            }
            std::string dir = with_slashes(e->text ? e->text : "");
            if (!dir.empty() && dir.back() != '/')
                dir += '/';
            if (try_extensions(s, dir + name))
                return true;
        } else if (e->kind == CAELD_DATABASE && (s.flags & PATH_DB)) {
            if (find_in_database(rc, s.flags, name)) {
                s.hit = name;
                s.from_database = true;
                return true;
            }
        }
    }
    return false;
}

// On entry size is the room including the terminator, on return the length without it: abcdef with
// a size of 4 gives abc and 3. A size of zero is turned away first, because subtracting one from
// it would wrap.
void put_output(const std::string &text, char *output, uint32_t *size)
{
    if (!output || !size || *size == 0)
        return;
    size_t n = text.size() < *size - 1 ? text.size() : *size - 1;
    std::memcpy(output, text.data(), n);
    output[n] = '\0';
    *size = static_cast<uint32_t>(n);
}

} // namespace

// Empty pieces are skipped, so a;;DB;b yields directory a, the database and directory b. Empty or
// null text gives an empty list; a null return means failure, with the error already pending on
// the run.
ca_list *path_split_list(run_context *rc, const char *text)
{
    ca_context *ca = rc->ca;
    ca_list *list = calpcreate(ca, 0, nullptr);
    bool failed = !list || caxercode(ca) != 0;
    std::string all = text ? text : "";
    size_t start = 0;
    while (!failed && start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string piece = all.substr(start, end - start);
        // After the last piece start lies one past the length, which ends the loop.
        start = end + 1;
        if (piece.empty())
            continue;
        cael_attributes a{};
        if (piece == "DB") {
            a.mask = CAEL_ATTR_KIND | CAEL_ATTR_VALUE;
            a.kind = CAELD_DATABASE;
            // The connection is recorded as it is when the list is built; a later change of
            // rc->database does not reach this element.
            a.value = reinterpret_cast<uintptr_t>(rc->database);
        } else {
            a.mask = CAEL_ATTR_KIND | CAEL_ATTR_TEXT;
            a.kind = CAELD_DIRECTORY;
            a.text = piece.data();
        }
        ca_element *element = caelcreate(ca, &a);
        if (!element || calpinsert(ca, list, -2, reinterpret_cast<uintptr_t>(element)) != 0) {
            // An element that was not inserted is not reached by destroying the list, so it is
            // released separately.
            if (element)
                caeldestroy(ca, element);
            failed = true;
        }
    }
    if (failed) {
        // Makes sure there is a code to hand over. The error must move to the run before the
        // common area is cleared below, or it would be lost.
        if (caxercode(ca) == 0)
            caxer0push(ca, CAXNM_ERR_ALLOC);
        err_pending_from_common_area(rc);
        if (list)
            caelldestroy(ca, list);
        caxerclear(ca);
        return nullptr;
    }
    return list;
}

void path_free_list(run_context *rc, ca_list *list)
{
    if (list)
        caelldestroy(rc->ca, list);
}

// Joins the first variable, the second and the extra text in that order, so earlier sources are
// searched first: /a, /b and /c become /a;/b;/c. The fallback is used only when these leave
// nothing.
ca_list *path_build_search_list(run_context *rc, const char *first, const char *second, const char *extra,
                                const char *fallback, char **expanded)
{
    std::string text;
    std::string value;
    if (first && read_variable(rc, first, &value)) {
        text = trimmed(value);
        // The separator is added even if the second variable turns out to be unset. The empty
        // piece this can leave is dropped by path_split_list.
        text += ";";
    }
    if (second && read_variable(rc, second, &value))
        text += value;
    text = trimmed(text);
    if (extra && *extra) {
        if (!text.empty())
            text += ";";
        text += extra;
    }
    // A null fallback means the product home, while an empty one deliberately leaves the list
    // empty.
    if (text.empty())
        text = fallback ? fallback : "%YM25%";
    text = trimmed(text);
    if (text.size() > kWork - 1) {
        text.resize(kWork - 1);
        show_now(rc, 253, nullptr);
    }
    return expand_and_split(rc, text, expanded);
}

// A variable that is set replaces the fallback entirely. If it is unset and there is no fallback,
// the result is an empty list rather than null.
ca_list *path_build_list_from_variable(run_context *rc, const char *variable, const char *fallback)
{
    std::string value;
    if (!read_variable(rc, variable, &value)) {
        if (!fallback)
            return expand_and_split(rc, "", nullptr);
        value = fallback;
    }
    return expand_and_split(rc, trimmed(value), nullptr);
}

namespace {
// The arguments of path_build_search_list for one list: two variable names, text added after them,
// and the text used when all of those are empty.
struct path_row {
    const char *first, *second, *extra, *fallback;
};
// The position in this table is the row number used for rc->search_paths and path_expanded_text,
// so reordering it changes which list a caller gets. The temporary directory's row has an empty
// fallback, so it does not fall back to the product home.
const path_row kRows[PATH_ROWS] = {
    {nullptr, nullptr, nullptr, "%YM25%"},
    {"TARVEX25_PATH", "QUENDAL_PATH", "%YM25%/printers", nullptr},
    {"TARVEX25_TMP", nullptr, nullptr, ""},
    {"TARVEX25_PATH", "QUENDAL_PATH", nullptr, nullptr},
    {"TARVEX25_PATH", "QUENDAL_PATH", nullptr, nullptr},
};
} // namespace

uint32_t path_init_search_paths(run_context *rc)
{
    // Lists from an earlier call are released, or let go if borrowed, before the pointer is
    // overwritten.
    path_free_search_paths(rc);
    rc->search_paths = static_cast<ca_list **>(rmem_alloc(rc, sizeof(ca_list *) * PATH_ROWS));
    if (!rc->search_paths)
        return CAXNM_ERR_ALLOC;
    for (int row = 0; row < PATH_ROWS; ++row) {
        char *expanded = nullptr;
        const path_row &r = kRows[row];
        rc->search_paths[row] = path_build_search_list(rc, r.first, r.second, r.extra, r.fallback, &expanded);
        // The expanded text is not kept with the lists; path_expanded_text builds it again on
        // request.
        rmem_free(rc, expanded);
        if (!rc->search_paths[row])
            return rc->pending_code ? rc->pending_code : CAXNM_ERR_ALLOC;
    }
    return 0;
}

// Shares the parent's array instead of copying it, so the parent must keep its lists while this
// run uses them. If the parent has shown a configuration message, this run reads the variables
// itself.
uint32_t path_borrow_search_paths(run_context *rc, const run_context *parent)
{
    if (!parent->search_paths || parent->config_message_shown)
        return path_init_search_paths(rc);
    path_free_search_paths(rc);
    rc->search_paths = parent->search_paths;
    rc->search_paths_borrowed = 1;
    return 0;
}

void path_free_search_paths(run_context *rc)
{
    // Borrowed lists belong to the parent, so only the pointer is dropped. It is then null, and
    // the function returns below without freeing anything; a repeated call does the same.
    if (rc->search_paths_borrowed) {
        rc->search_paths = nullptr;
        rc->search_paths_borrowed = 0;
    }
    if (!rc->search_paths)
        return;
    for (int row = 0; row < PATH_ROWS; ++row)
        path_free_list(rc, rc->search_paths[row]);
    rmem_free(rc, rc->search_paths);
    rc->search_paths = nullptr;
}

uint32_t path_expanded_text(run_context *rc, int32_t row, char **expanded)
{
    *expanded = nullptr;
    // A row outside the table is not an error: the text stays null and the result is 0.
    if (row < 0 || row >= PATH_ROWS)
        return 0;
    const path_row &r = kRows[row];
    // Builds the row afresh only for its text and discards the list. The variables are read again,
    // so the text follows their present values and not those at start-up.
    ca_list *list = path_build_search_list(rc, r.first, r.second, r.extra, r.fallback, expanded);
    path_free_list(rc, list);
    return 0;
}

// Returns 1 for a file, 2 for a hit in the definition store and 0 for nothing found, in which case
// output is an empty string.
int32_t path_find_file(run_context *rc, ca_list *list, const char *name, uint32_t flags, char *output,
                       uint32_t *size)
{
    std::string wanted = name ? name : "";
    // The prefix DB: restricts the lookup to the store, without trying files or the list, and the
    // module name is written back without it. It is matched in capitals only, and without PATH_DB
    // it is ordinary text of the name.
    if ((flags & PATH_DB) && wanted.compare(0, 3, "DB:") == 0) {
        std::string module = trimmed(wanted.substr(3));
        if (find_in_database(rc, flags, module)) {
            put_output(module, output, size);
            return 2;
        }
        put_output("", output, size);
        return 0;
    }
    // The order of this table sets the preference, not the values of the bits: with PATH_REP and
    // PATH_RDF both given, a directory holding both files yields the rep. The bare name comes
    // last.
    static const struct {
        uint32_t bit;
        const char *ext;
    } order[] = {
        {PATH_REP, "rep"}, {PATH_RDF, "rdf"}, {PATH_REX, "rex"}, {PATH_DOZ, "doz"}, {PATH_SQL, "sql"},
        {PATH_PRT, "prt"}, {PATH_OGD, "ogd"}, {PATH_CGM, "cgm"}, {PATH_ODF, "odf"}, {PATH_OIF, "oif"},
        {PATH_TIF, "tif"}, {PATH_JFI, "jfi"}, {PATH_BMP, "bmp"}, {PATH_PIC, "pic"}, {PATH_PCX, "pcx"},
        {PATH_SCR, "scr"}, {PATH_BARE, ""},
    };
    search s{rc, flags, {}, {}};
    for (const auto &o : order)
        if (flags & o.bit)
            s.extensions.push_back(o.ext);
    search_list(s, list, wanted);
    // An error in the common area outranks any hit: it is moved to the run and the name is
    // reported as not found.
    if (caxercode(rc->ca) != 0) {
        err_pending_from_common_area(rc);
        put_output("", output, size);
        return 0;
    }
    put_output(s.hit, output, size);
    if (s.hit.empty())
        return 0;
    return s.from_database ? 2 : 1;
}

int32_t path_can_create_file(run_context *, const char *file_name)
{
    if (!file_name || !*file_name)
        return 0;
    // An existing file is only asked whether it could be written; it is never truncated
    // or removed by the check.
    if (access(file_name, F_OK) == 0)
        return access(file_name, W_OK) == 0;
    // O_EXCL makes the call fail if the file has appeared since the test above, so the unlink
    // below removes only a file created here.
    int fd = open(file_name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return 0;
    close(fd);
    unlink(file_name);
    return 1;
}

void path_report_temp_directory(run_context *rc, const char *directory, const char *reason_text)
{
    const std::string folder = directory && *directory ? directory : ".";
    // The reason is the system's text (here or from the file layer's entry), converted into
    // the run's set as the message is.
    if (reason_text && *reason_text) {
        err_set_message_arg(rc, 0, folder.c_str(), 1);
        err_set_message_arg(rc, 1, msg_platform_text(rc, reason_text).c_str(), 1);
        err_report_message(rc, K25_NO_FILE_CAN_BE_CREATED_IN, nullptr);
        return;
    }
    // The reason is asked of the directory again here, since the caller's own check may lie
    // behind other calls that changed errno.
    int reason = 0;
    struct stat sb;
    // The checks run from general to specific, so the message gives the first cause: missing, not
    // a directory, no permission, and last a real attempt to create a file, which also catches a
    // full or read-only disk.
    if (stat(folder.c_str(), &sb) != 0)
        reason = errno;
    else if (!S_ISDIR(sb.st_mode))
        reason = ENOTDIR;
    else if (access(folder.c_str(), W_OK | X_OK) != 0)
        reason = errno;
    else {
        // mkstemp replaces the six X characters in place, so it needs the string's own writable
        // storage; the unlink below then uses the finished name.
        std::string probe = folder + "/.quendal-probe-XXXXXX";
        const int fd = mkstemp(probe.data());
        if (fd < 0) {
            reason = errno;
        } else {
            close(fd);
            unlink(probe.c_str());
            // Everything works by now although the caller's check failed, so a general
            // input/output error stands as the reason.
            reason = EIO;
        }
    }
    err_set_message_arg(rc, 0, folder.c_str(), 1);
    err_set_message_arg(rc, 1, msg_platform_text(rc, std::strerror(reason)).c_str(), 1);
    err_report_message(rc, K25_NO_FILE_CAN_BE_CREATED_IN, nullptr);
}

namespace {

// The temporary directory's name in output; probed with a file of a unique name unless the
// run's check probed that same directory already.
uint32_t temp_directory(run_context *rc, const char *variable, const char *file_name, char *output,
                        bool reuse_check)
{
    ca_context *ca = rc->ca;
    std::string directory;
    if (!read_variable(rc, variable ? variable : "TARVEX25_TMP", &directory))
        expand("", &directory);
    directory = trimmed(directory);
    // Without the product's own setting a temporary file goes where the system's do, never
    // into the current folder, which may be read-only or another user's.
    if (directory.empty()) {
        const char *system = std::getenv("TMPDIR");
        directory = system && *system ? system : "/tmp";
    }
    uint32_t length = kWork;
    if (scabadir(ca, file_name ? file_name : "", directory.c_str(), output, &length) != 0)
        return caxercode(ca);
    // The comparison uses the resolved name from scabadir, so a different spelling of the setting
    // still matches if it resolves to the same text. Any other directory is probed below.
    if (reuse_check && rc->checked_temp_directory && std::strcmp(rc->checked_temp_directory, output) == 0)
        return caxercode(ca);
    ca_page_pool pool{};
    std::string prefix = directory.empty() ? "" : with_slashes(directory);
    // The prefix must end in a separator, or the unique name would run on from the directory's
    // last part.
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    char *unique = scafzname(ca, &pool, prefix.c_str());
    bool ok = unique && path_can_create_file(rc, unique);
    if (unique)
        ca->free(ca, unique);
    if (!ok) {
        path_report_temp_directory(rc, directory.c_str(), nullptr);
        return caxidencode("caxer", 0);
    }
    return caxercode(ca);
}

} // namespace

// Probes the directory on each call, even if it was checked before. The output buffer must hold
// kWork bytes, because that is the room passed on to scabadir.
uint32_t path_temp_file_name(run_context *rc, const char *variable, const char *file_name, char *output)
{
    return temp_directory(rc, variable, file_name, output, false);
}

// Remembers the resolved directory only when the probe succeeded, which lets
// tmp_create_virtual_file skip its own. After a failure the remembered name is null, so the next
// use probes again.
uint32_t tmp_check_directory(run_context *rc)
{
    std::vector<char> buffer(kWork);
    const uint32_t r = path_temp_file_name(rc, "TARVEX25_TMP", "", buffer.data());
    rmem_free(rc, rc->checked_temp_directory);
    rc->checked_temp_directory = r == 0 ? rmem_strdup(rc, buffer.data()) : nullptr;
    return r;
}

// Counts buffers of 1024 bytes in pages of 65535, plus one: 63 buffers give 64512 / 65535 + 1 = 1,
// and 64 give 65536 / 65535 + 1 = 2. Zero or a negative count gives 1.
uint32_t tmp_pages_for_buffers(int32_t buffers)
{
    const uint32_t pages = uint32_t(buffers > 0 ? buffers : 0) * 1024u / 65535u + 1;
    // The cap keeps the count within the single byte that tmp_create_virtual_file stores it in.
    return pages > 255 ? 255 : pages;
}

ca_virtual_memory *tmp_create_virtual_file(run_context *rc, uint32_t page_size, uint32_t pages_in_memory)
{
    std::vector<char> directory(kWork);
    // Null is returned when the directory cannot be used; a failed probe has by then already
    // reported its message.
    if (temp_directory(rc, "TARVEX25_TMP", "", directory.data(), true) != 0)
        return nullptr;
    cav_attributes a{};
    a.mask = CAV_ATTR_HANDLES | CAV_ATTR_TMPDIR | CAV_ATTR_ARENA_SIZE | CAV_ATTR_ARENA_COUNT | CAV_ATTR_PAGING |
             CAV_ATTR_LIMIT | CAV_ATTR_SCRAMBLE | CAV_ATTR_POOL | CAV_ATTR_CLIENT;
    a.handles_per_block = 1024;
    a.tmpdir = directory.data();
    a.client = rc->temp_file_word;
    a.arena_size = page_size;
    a.arena_count = (uint8_t)pages_in_memory;
    a.limit = (uint32_t)-1;
    a.paging = 1;
    return cavcreate(rc->ca, &a);
}
