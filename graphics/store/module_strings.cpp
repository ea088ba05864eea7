// A drawing module's strings: the texts of its runs, which flattening the tree put into the
// context's string table, kept as rows of the store's string table under the module's owner and
// id and read back into the context's table before the tree is built.
//
//   vgitse  saves the context's string table (the module's earlier strings removed first)
//   vgitle  loads a group's strings, from the table of the runtime's language when it has them
//   vgitde  removes a group's strings (all groups for -1)
#include <cstring>
#include <string>

#include "hfk_objects.h"
#include "langsupport.h"
#include "vgit.h"

static_assert(sizeof(vg_string_row) == 40 && offsetof(vg_string_row, group) == 12 &&
                  offsetof(vg_string_row, number) == 16 && offsetof(vg_string_row, long_id) == 20 &&
                  offsetof(vg_string_row, text) == 24 && offsetof(vg_string_row, length) == 32 &&
                  offsetof(vg_string_row, charset) == 34,
              "a string row is read and written through the store's string-record descriptors");

namespace {

const uint32_t failed = (uint32_t)VGIT_STORE_FAILED;
enum { AND = 9, LAST = 0, UNGROUPED_FORMAT = 0x2004000 };

ut_context *tk(vg_context *ctx) { return ctx->util.toolkit; }

// A database deletes by the values of the rows it is given, found by column name: the string
// table's own record has no owner or module columns, so the rows to remove are named by a key
// of their own.
struct string_key {
    const uint8_t *owner;
    int32_t modid;
    uint32_t group;
};
const rosFldD string_key_fields[] = {
    {"OWNER", offsetof(string_key, owner), rosTYPE_VARCHARP, 0, 0, 0, 0},
    {"MODID", offsetof(string_key, modid), rosTYPE_SB4, 0, 0, 0, 0},
    {"groupid", offsetof(string_key, group), rosTYPE_UB4, 0, 0, 0, 0},
};
const rosStrcD string_key_descriptor = {"ROSSTRINGS", 3, sizeof(string_key), const_cast<rosFldD *>(string_key_fields)};

// Modules written by version 20006 keep their strings in the older table.
const char *base_table(const vgit_location *location)
{
    return location->stored_graphics_version == 20006 ? "TOSSTRINGS" : "ROSSTRINGS";
}

bool group_condition(vg_context *ctx, rosQDesc *query, const int32_t *group, uint32_t type);

// The owner and module conditions, then the group's unless it is -1; the query has room for
// three predicates and the values must outlive it.
bool group_query(vg_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                 const int32_t *modid, const int32_t *group, uint32_t type)
{
    const bool grouped = *group != -1;
    if (vgitsom(tk(ctx), location, query, owner, modid, grouped) != 0)
        return false;
    return group_condition(ctx, query, group, type);
}

// The delete's conditions: owner and module through the string table's own form, then the group.
bool delete_query(vg_context *ctx, const vgit_location *location, rosQDesc *query, const uint8_t *owner,
                  int32_t modid, uint8_t (&work)[2][100], const int32_t *group)
{
    if (vgitsol(tk(ctx), location, query, owner, modid, work[0], work[1], *group != -1) != 0)
        return false;
    return group_condition(ctx, query, group, rosTYPE_UB4);
}

bool group_condition(vg_context *ctx, rosQDesc *query, const int32_t *group, uint32_t type)
{
    if (*group == -1)
        return true;
    const int at = ++query->qdnpreds;
    return rosqds(tk(ctx), query, at, "groupid", 1, group, type, LAST) == 1;
}

}  // namespace

extern "C" {

uint32_t vgitde(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid, int32_t group)
{
    if (!location->string_table)
        return failed;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    uint8_t work[2][100];
    if (!delete_query(ctx, location, &query, owner, modid, work, &group))
        return failed;
    if (location->kind != VGIT_DATABASE_STORE) {
        // A store file deletes the records it is given, key by key: the group's own rows, none
        // (-101) for a module without texts.
        rosRArr *rows = nullptr;
        const int32_t found =
            rosfet(tk(ctx), location->store, base_table(location), &rows, location->string_table, &query);
        int32_t deleted = found;
        if (found == 1 && rows)
            deleted = rosdel(tk(ctx), location->store, base_table(location), rows, location->string_table, &query);
        if (rows)
            vgitfe(tk(ctx), location->store, rows, location->string_table);
        return deleted == 1 || deleted == -101 ? 0 : failed;
    }
    string_key key{owner, modid, uint32_t(group)};
    struct {
        long count;
        void *rec[1];
    } list{1, {&key}};
    const int32_t deleted = rosdel(tk(ctx), location->store, base_table(location), reinterpret_cast<rosRArr *>(&list),
                                   &string_key_descriptor, &query);
    return deleted == 1 ? 0 : failed;
}

uint32_t vgitse(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid, int32_t group,
                int delete_first)
{
    vg_status status = 0;
    const bool script = vgit_scripting(location);
    if (delete_first && location->kind == VGIT_DATABASE_STORE && !script)
        vgehfk(&status, vgitde(ctx, location, owner, modid, -1));
    vg_string_table &table = ctx->strings;
    if (table.count == 0 || vg_is_fatal(status))
        return status;
    if (!location->string_table) {
        vgtxde(ctx);
        return failed;
    }
    for (uint32_t i = 0; i < table.count; ++i) {
        vg_string_row &row = *table.rows[i];
        row.reserved[0] = row.reserved[1] = 0;
        row.reserved[2] = uint32_t(modid);
        row.group = uint32_t(group);
        row.long_id = 0;
    }
    rosQPred preds[2];
    rosQDesc query{0, 0, preds};
    int32_t stored = vgitsom(tk(ctx), location, &query, owner, &modid, 0) == 0 ? 1 : 0;
    if (stored == 1 && script) {
        for (uint32_t i = 0; i < table.count && stored == 1; ++i)
            stored = rosgdf(tk(ctx), static_cast<ros_script *>(location->script_output), table.rows[i],
                            location->string_table, "ROSSTRINGS");
    } else if (stored == 1) {
        // The table's rows are the store's record list: a count word, then the row addresses.
        std::string list(sizeof(long) + sizeof(void *) * table.count, '\0');
        auto *records = reinterpret_cast<rosRArr *>(list.data());
        records->count = long(table.count);
        std::memcpy(records->recP, table.rows, sizeof(void *) * table.count);
        stored = rosinf(tk(ctx), location->store, "ROSSTRINGS", records, location->string_table, &query);
    }
    vgtxde(ctx);
    if (stored != 1)
        vgehfk(&status, failed);
    return status;
}

uint32_t vgitle(vg_context *ctx, const vgit_location *location, const uint8_t *owner, int32_t modid, int32_t group)
{
    ros_options format{};
    format.mask = rosOPT_USER2;
    if (rosgta(tk(ctx), location->store, &format) != 1 || !location->string_table)
        return failed;
    const bool grouped = format.user2 != UNGROUPED_FORMAT;
    rosQPred preds[3];
    rosQDesc query{0, 0, preds};
    const int32_t wanted = grouped ? group : -1;
    if (!group_query(ctx, location, &query, owner, &modid, &wanted, rosTYPE_SB4))
        return failed;
    // By string id: the column after the conditions in a database row, which begins with the
    // conditions' columns; in a file row, which has none but the group, the one after it.
    const int conditions = query.qdnpreds;
    rosqos(tk(ctx), &query, location->kind == VGIT_DATABASE_STORE ? conditions - 1 : conditions + 1);
    rosRArr *rows = nullptr;
    int32_t found = -101;
    if (location->stored_graphics_version == 20006) {
        found = rosfet(tk(ctx), location->store, "TOSSTRINGS", &rows, location->string_table, &query);
    } else {
        // The runtime's language first: a module translated into it keeps its texts in a table of
        // that language's own.
        char language[5] = "";
        if (ctx->util.language)
            ls_item_text(ctx->util.language, 61, language, sizeof language, ctx->util.language_env);
        if (language[0]) {
            const std::string translated = std::string("ROSSTRINGS_") + language;
            found = rosfet(tk(ctx), location->store, translated.c_str(), &rows, location->string_table, &query);
            if (found != 1 && rows) {
                vgitfe(tk(ctx), location->store, rows, location->string_table);
                rows = nullptr;
            }
        }
        if (found != 1)
            found = rosfet(tk(ctx), location->store, "ROSSTRINGS", &rows, location->string_table, &query);
    }
    if (found == -101)
        return 0;
    if (found != 1 || !rows) {
        if (rows)
            vgitfe(tk(ctx), location->store, rows, location->string_table);
        return failed;
    }
    vgtxde(ctx);
    vg_status status = 0;
    for (long i = 0; i < rows->count && !vg_is_fatal(status); ++i) {
        const auto &row = *static_cast<const vg_string_row *>(rows->recP[i]);
        uint32_t number = row.number;
        // The ungrouped format keeps the group in the upper half of the string id.
        if (!grouped) {
            if (int32_t(number >> 16) != group)
                continue;
            number &= 0xFFFF;
        }
        int32_t index = 0;
        vgehfk(&status, vgtxgh(ctx, row.text, row.length, row.charset, &index));
        if (!vg_is_fatal(status)) {
            ctx->strings.rows[index]->number = number;
            ctx->strings.rows[index]->group = uint32_t(group);
        }
    }
    vgitfe(tk(ctx), location->store, rows, location->string_table);
    return status;
}

}  // extern "C"
