// The catalogue of stored modules (GUQ2_MODULE): the modules a user may open, listed for
// the open dialogs, and the lookup of one module by name and type.
//
// Entry points: defmod_list_by_owner, defdb_free_module_list, defdb_lookup_module,
// defmod_list_find_name, defdb_find_own_module_id, defdb_store_lookup, defdb_close_cursors,
// defdb_catalogue_list_reports, defdb_free_name_list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "definition_store.h"
#include "esv.h"
#include "precomp.h"
#include "k25_messages.h"

namespace {

// The result has exactly as many bytes as s, because the buffer is sized before the conversion
// writes into it.
std::string upper(run_context *rc, const std::string &s)
{
    std::string out(s.size(), '\0');
    esv_bytes_upper(out.data(), s.data(), s.size(), rc->ca->langp, &rc->ca->global);
    return out;
}

// Owner names are kept in upper case unless they are quoted.
std::string owner_form(run_context *rc, const std::string &s)
{
    // For example scott becomes SCOTT, while "Scott" keeps its case and its quotes. An empty name
    // stays empty, which defdb_lookup_module relies on to mean that no owner was given.
    return !s.empty() && s[0] == '"' ? s : upper(rc, s);
}

// Maps the stored types 1, 2 and 4 to the consecutive slots 0, 1 and 2. Other types from 3 up keep
// their number, so type 5 sorts behind these three and fails the slot test in defdb_lookup_module.
int type_slot(uint32_t type)
{
    return type == 1 ? 0 : type == 2 ? 1 : type == 4 ? 2 : (int)type;
}

// The pointer leads into the row itself, so it must not be used once the row is freed. A null
// column reads as an empty text, so callers can compare without a check.
const char *text_field(const void *row, const char *column)
{
    const char *t = static_cast<const char *>(defrow_get_pointer(defdb_catalogue_descriptor(), row, column));
    return t ? t : "";
}

// defmod_list_by_owner returns an empty list both on failure and when nothing matches; the pending
// error set here is what tells the two apart.
void catalogue_failure(run_context *rc, ut_context *ctx, ros_store *st)
{
    defdb_report_store_error(rc, ctx, st, 1050, 0, msg_text(rc, K25_CHECK_THAT_DEFINITION_TABLES_ARE_INSTALLED));
    err_set_pending(rc, ERR_KIND_REPORT, 1050);
    rc->pending_flags |= ERR_PENDING_SHOWN;
}

}  // namespace

// Each returned row belongs to the caller, who gives them back through defdb_free_module_list.
std::vector<void *> defmod_list_by_owner(run_context *rc, ut_context *ctx, ros_store *st, uint32_t type_mask,
                                         int32_t own_only)
{
    const rosStrcD *bd = defdb_catalogue_descriptor();
    rosQPred preds[2];
    rosQDesc qd{0, 0, preds};
    char types[64];
    if (type_mask == 0) type_mask = 1;
    // Bit 1 asks for every type, so it adds no condition, and a mask of 0 is treated the same way.
    // Bits 2, 4 and 8 select the stored types 1, 2 and 4; a 0 fills the place of a type not asked
    // for. A mask of 6 gives "modtype in (1,2,0)".
    if (!(type_mask & 1) && (type_mask & 0x0E)) {
        std::snprintf(types, sizeof types, "modtype in (%s,%s,%s)", type_mask & 2 ? "1" : "0",
                      type_mask & 4 ? "2" : "0", type_mask & 8 ? "4" : "0");
        // The count goes up before the call because rosqds takes the predicate's position counted
        // from 1. With no type condition, the owner condition below becomes number 1 instead of 2.
        qd.qdnpreds++;
        rosqds(ctx, &qd, qd.qdnpreds, types, 0, nullptr, 0, 0);
    }
    std::string user;
    if (own_only) {
        char name[128] = "", password[128] = "", database[256] = "";
        util_split_userid(rc->connect_string ? rc->connect_string : "", name, password, database, sizeof name);
        std::memset(password, 0, sizeof password);
        user = owner_form(rc, name);
        if (qd.qdnpreds) qd.qdpredsP[0].qdboolop = 9;
        qd.qdnpreds++;
        rosqds(ctx, &qd, qd.qdnpreds, "OWNER", 1, user.c_str(), rosTYPE_TEXTP, 0);
    }
    std::vector<void *> rows;
    rosRArr *arr = nullptr;
    int32_t r = rosfet(ctx, st, bd->sdnameP, &arr, bd, &qd);
    if (r == -101 || r == 0) return rows;
    if (r != 1) {
        catalogue_failure(rc, ctx, st);
        // No row was handed out on this path, so the rows are released along with the array,
        // unlike the success path below.
        if (arr) rosmaf(ctx, st, arr, bd);
        return rows;
    }
    for (long i = 0; arr && i < arr->count; ++i) rows.push_back(arr->recP[i]);
    // The rows now belong to the list; only the array itself goes back to the store.
    if (arr) rosmfr(ctx, st, arr);
    // Splits at the first dot: HR.EMP gives HR and EMP, and a name without a dot gets an empty
    // owner part.
    auto parts = [](const std::string &name) {
        size_t dot = name.find('.');
        return dot == std::string::npos ? std::make_pair(std::string(), name)
                                        : std::make_pair(name.substr(0, dot), name.substr(dot + 1));
    };
    // Orders by type slot, then owner, then bare name. Rows equal in all three keep the order in
    // which they were fetched.
    std::stable_sort(rows.begin(), rows.end(), [&](void *a, void *b) {
        int ta = type_slot(defrow_get(bd, a, "MODTYPE")), tb = type_slot(defrow_get(bd, b, "MODTYPE"));
        if (ta != tb) return ta < tb;
        auto pa = parts(text_field(a, "MODNAME")), pb = parts(text_field(b, "MODNAME"));
        int c = defobj_compare_texts(rc, pa.first.c_str(), pb.first.c_str());
        if (c) return c < 0;
        return defobj_compare_texts(rc, pa.second.c_str(), pb.second.c_str()) < 0;
    });
    return rows;
}

void defdb_free_module_list(run_context *, ut_context *ctx, ros_store *st, std::vector<void *> &list)
{
    for (size_t i = list.size(); i-- > 0;) rosmof(ctx, st, list[i], defdb_catalogue_descriptor());
    list.clear();
}

// The key's fields are alternatives, not joint conditions, and null or zero fields are ignored.
// Rows are tried in list order: with name B and type 2, an earlier row A of type 2 wins over a
// later row B. The result points into the list and lives only as long as its rows.
const void *defmod_list_find_name(run_context *rc, const defmod_search_key &key, const std::vector<void *> &list)
{
    const rosStrcD *bd = defdb_catalogue_descriptor();
    for (const void *row : list) {
        if (key.name && defobj_compare_texts(rc, key.name, text_field(row, "MODNAME")) == 0) return row;
        if (key.type && key.type == defrow_get(bd, row, "MODTYPE")) return row;
        if (key.generic && key.generic == defrow_get(bd, row, "GENERIC")) return row;
        if (key.modid && key.modid == defrow_get(bd, row, "MODID")) return row;
    }
    return nullptr;
}

// Returns 0 when no module matches and also when the fetch fails. If several types share the name,
// the list's sort order decides, so type 1 comes before 2 and 2 before 4.
uint32_t defdb_find_own_module_id(run_context *rc, ut_context *ctx, ros_store *st, const char *name,
                                  uint32_t type_mask)
{
    std::vector<void *> list = defmod_list_by_owner(rc, ctx, st, type_mask, 1);
    defmod_search_key key{name, 0, 0, 0};
    const void *row = defmod_list_find_name(rc, key, list);
    // The id has to be read before the list is freed, since row points into it.
    uint32_t id = row ? defrow_get(defdb_catalogue_descriptor(), row, "MODID") : 0;
    defdb_free_module_list(rc, ctx, st, list);
    return id;
}

int32_t defdb_store_lookup(run_context *rc, const char *name, uint32_t type_mask)
{
    auto *st = static_cast<ros_store *>(rc->store);
    return st && defdb_find_own_module_id(rc, static_cast<ut_context *>(rc->store_context), st, name, type_mask) != 0;
}

// The return value tells only whether the fetch worked: 1 with *found at 0 means no such module, 0
// means a store error. *modid is written only on a match. *own depends on the name and user alone,
// so it can be 1 when nothing is found. A null type_mask applies no type filter.
int32_t defdb_lookup_module(run_context *rc, ut_context *ctx, ros_store *st, std::string &user, std::string &name,
                            uint32_t *modid, int32_t *found, int32_t *own, uint32_t *type_mask)
{
    *found = 0;
    *own = 0;
    if (type_mask && (*type_mask == 0 || (*type_mask & 1))) *type_mask = 14;
    size_t dot = name.find('.');
    std::string owner = dot == std::string::npos ? "" : name.substr(0, dot);
    std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
    owner = owner_form(rc, owner);
    user = owner_form(rc, user);
    // An owner equal to the user is dropped. For user scott, "scott.emp" searches for EMP with
    // *own set, while "hr.emp" searches for HR.EMP.
    if (!owner.empty() && defobj_compare_texts(rc, owner.c_str(), user.c_str()) == 0) owner.clear();
    if (owner.empty()) *own = 1;
    std::string key = owner.empty() ? upper(rc, bare) : owner + "." + upper(rc, bare);
    name = owner.empty() ? bare : owner + "." + bare;

    const rosStrcD *bd = defdb_catalogue_descriptor();
    rosQPred preds[1];
    rosQDesc qd{1, 0, preds};
    rosqds(ctx, &qd, 1, "upper(modname)", 1, key.c_str(), rosTYPE_TEXTP, 0);
    rosRArr *arr = nullptr;
    int32_t r = rosfet(ctx, st, bd->sdnameP, &arr, bd, &qd);
    if (r == -101 || r == 0) return 1;
    if (r != 1) {
        defdb_report_store_error(rc, ctx, st, 1050, 0, msg_text(rc, K25_CHECK_THAT_DEFINITION_TABLES_ARE_INSTALLED));
        if (arr) rosmaf(ctx, st, arr, bd);
        return 0;
    }
    // The first row of each type, taken in the order report, query, library.
    const void *slots[3] = {};
    for (long i = 0; arr && i < arr->count; ++i) {
        int s = type_slot(defrow_get(bd, arr->recP[i], "MODTYPE"));
        // Keeping only the first row per slot makes the choice below depend on type order, not on
        // fetch order across types.
        if (s < 3 && !slots[s]) slots[s] = arr->recP[i];
    }
    for (const void *row : slots) {
        if (!row) continue;
        uint32_t type = defrow_get(bd, row, "MODTYPE");
        // The mask bit is twice the stored type. A mask of 12 therefore skips a report and takes a
        // query before a library.
        uint32_t bit = type == 1 ? 2 : type == 2 ? 4 : 8;
        if (type_mask && !(*type_mask & bit)) continue;
        *modid = defrow_get(bd, row, "MODID");
        *found = 1;
        // From here the caller's mask holds a stored type, no longer a set of bits: a library
        // comes back as 4, which as a mask would select queries.
        if (type_mask) *type_mask = type;
        // Replaces the typed spelling with the stored one; the text is copied before the array
        // that holds it is released below.
        name = text_field(row, "MODNAME");
        break;
    }
    if (arr) rosmaf(ctx, st, arr, bd);
    return 1;
}

// Returns null in every case, so a caller can assign the result to its own pointer and drop the
// destroyed list in one step.
ca_list *defdb_close_cursors(run_context *rc, ca_list *cursors)
{
    if (!cursors)
        return nullptr;
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    auto *st = static_cast<ros_store *>(rc->store);
    for (int32_t i = calpnitems(rc->ca, cursors); i-- > 0;)
        rosmfr(ctx, st, reinterpret_cast<void *>(calpitem(rc->ca, cursors, i)));
    calpdestroy(rc->ca, cursors);
    return nullptr;
}

// Null with *count at 0 means either no match or a failure. A returned list owns its strings and
// is released with defdb_free_name_list.
ca_list *defdb_catalogue_list_reports(run_context *rc, const char *pattern, int32_t *count)
{
    *count = 0;
    upi_logon_area *lda = precomp_current_connection();
    if (!lda) return nullptr;
    int cursor = 0;
    if (upiopn(lda, &cursor, -1) != 0) return nullptr;
    // The pattern is a bound value, never part of the statement's text.
    static const char kWhere[] = " from guq_report where upper(REPORT_NAME) like upper(:PATTERN) and OWNER = user";
    const std::string like = pattern ? pattern : "";
    int32_t rows = 0, appid = 0;
    int16_t null_rows = 0, null_appid = 0, null_name = 0;
    char name[256];
    // Each step runs only while r is 0, so the first failure skips the rest and still reaches the
    // single upicls below.
    int r = upiosq(lda, cursor, (std::string("select count(*)") + kWhere).c_str(), -1);
    if (r == 0) r = upibrv(lda, cursor, ":PATTERN", -1, like.c_str(), (int)like.size() + 1, UPI_STRING);
    if (r == 0) r = upidfn(lda, cursor, 1, &rows, 4, UPI_INTEGER, &null_rows);
    if (r == 0) r = upiexe(lda, cursor);
    if (r == 0) r = upifch(lda, cursor);
    ca_list *list = nullptr;
    if (r == 0 && rows > 0) {
        list = calpcreate(rc->ca, 0, nullptr);
        r = list ? upiosq(lda, cursor, (std::string("select nvl(APPID, 0), nvl(REPORT_NAME, ' ')") + kWhere).c_str(), -1)
                 : -1;
        // The cursor now holds a new statement, so the pattern is bound again.
        if (r == 0) r = upibrv(lda, cursor, ":PATTERN", -1, like.c_str(), (int)like.size() + 1, UPI_STRING);
        if (r == 0) r = upidfn(lda, cursor, 1, &appid, 4, UPI_INTEGER, &null_appid);
        if (r == 0) r = upidfn(lda, cursor, 2, name, sizeof name, UPI_STRING, &null_name);
        if (r == 0) r = upiexe(lda, cursor);
        while (r == 0) {
            r = upifch(lda, cursor);
            // A row that comes with a warning is passed over.
            if (r != 0 || null_name > 0) continue;
            // Every fetch overwrites the name buffer, so the list needs a copy of its own.
            char *copy = rmem_strdup(rc, name);
            if (!copy || calpinsert(rc->ca, list, -2, reinterpret_cast<uintptr_t>(copy)) != 0) {
                // A copy that did not get into the list would be missed by the cleanup below, so
                // it is freed here.
                if (copy) rmem_free(rc, copy);
                r = -1;
            }
        }
        // 1403 is the normal end of the rows; any other nonzero result discards the partial list.
        if (r == 1403) r = 0;
    }
    upicls(lda, cursor);
    if (r != 0) {
        defdb_free_name_list(rc, list);
        return nullptr;
    }
    *count = rows;
    return list;
}

void defdb_free_name_list(run_context *rc, ca_list *names)
{
    if (!names) return;
    // The strings go first, because the list holds the only pointers to them.
    for (int32_t i = calpnitems(rc->ca, names) - 1; i >= 0; --i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, names, i)));
    calpdestroy(rc->ca, names);
}
