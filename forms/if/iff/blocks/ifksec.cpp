// Column security: a block's base-table items that the connected user may not update are
// marked so, from the data dictionary's object, synonym and privilege views, unless the
// block's ON-COLUMN-SECURITY trigger does the work itself.
//
// Entry point: ifksec_column_security (ENFORCE_COLUMN_SECURITY, and blocks that ask for it
// when the form starts).
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

constexpr int32_t kOnColumnSecurity = 45;

// The dictionary statements as the precompiled code gives them; the INTO list names where
// the select list goes and is not part of the text the database parses.
constexpr const char *kObject =
    "select OBJECT_TYPE into :b0  from ALL_OBJECTS where ((OWNER=:b1 and OBJECT_NAME=:b2) and OBJECT_TYPE in "
    "('TABLE','VIEW','SYNONYM'))";
constexpr const char *kPublicSynonym =
    "select OWNER ,OBJECT_TYPE into :b0,:b1  from ALL_OBJECTS where (OBJECT_NAME=:b2 and OBJECT_TYPE='SYNONYM')";
constexpr const char *kSynonymTarget =
    "select OBJ.OBJECT_TYPE ,OBJ.OBJECT_NAME ,OBJ.OWNER into :b0,:b1,:b2  from ALL_SYNONYMS SYN ,ALL_OBJECTS OBJ "
    "where ((((SYN.SYNONYM_NAME=:b1 and SYN.OWNER=:b2) and SYN.TABLE_NAME=OBJ.OBJECT_NAME) and "
    "SYN.TABLE_OWNER=OBJ.OWNER) and OBJ.OBJECT_TYPE in ('TABLE','VIEW','SYNONYM'))";
constexpr const char *kTablePrivilege =
    "select UPDATE_PRIV into :b0  from TABLE_PRIVILEGES where ((TABLE_NAME=:b1 and OWNER=:b2) and "
    "UPDATE_PRIV<>'N') order by UPDATE_PRIV ";
constexpr const char *kColumnPrivilege =
    "select null   from COLUMN_PRIVILEGES where (((TABLE_NAME=:b0 and OWNER=:b1) and COLUMN_NAME=:b2) and "
    "(UPDATE_PRIV='Y' or UPDATE_PRIV='G'))";

// The text without its INTO list, and the placeholders the INTO list takes, in order.
std::string without_into(const char *text, std::vector<std::string> *outputs)
{
    std::string s = text;
    const size_t into = s.find(" into ");
    if (into == std::string::npos) return s;
    const size_t from = s.find(" from ", into);
    std::string list = s.substr(into + 6, from - into - 6);
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(at, comma - at);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        outputs->push_back(name);
        at = comma + 1;
    }
    return s.substr(0, into) + s.substr(from);
}

// One dictionary question on the form's connection: the first row's values for the select
// list, its inputs bound by name as values. 0 with a row, 1403 without one, else the error.
struct dictionary {
    upi_logon_area *lda;
    int cursor = -1;
    explicit dictionary(upi_logon_area *l) : lda(l) {}
    ~dictionary()
    {
        if (cursor >= 0) upicls(lda, cursor);
    }
    int32_t ask(const char *text, const std::vector<std::pair<const char *, std::string>> &inputs,
                std::vector<std::string> *row)
    {
        if (cursor < 0 && upiopn(lda, &cursor, -1) != 0) return cursor = -1, lda->return_code ? lda->return_code : 1;
        std::vector<std::string> outputs;
        const std::string statement = without_into(text, &outputs);
        if (int32_t e = upiosq(lda, cursor, statement.c_str(), int(statement.size()))) return e;
        for (const auto &input : inputs) {
            if (int32_t e = upibrv(lda, cursor, input.first, int(std::strlen(input.first)), input.second.data(),
                                   int(input.second.size()), UPI_VARCHAR2))
                return e;
        }
        const size_t columns = outputs.empty() ? 1 : outputs.size();
        std::vector<std::vector<char>> buffers(columns, std::vector<char>(129));
        std::vector<int16_t> indicators(columns);
        for (size_t i = 0; i < columns; ++i)
            if (int32_t e = upidfn(lda, cursor, int(i + 1), buffers[i].data(), int(buffers[i].size()), UPI_STRING,
                                   &indicators[i]))
                return e;
        if (int32_t e = upiexe(lda, cursor)) return e;
        if (int32_t e = upifch(lda, cursor)) return e;
        if (row) {
            row->clear();
            for (size_t i = 0; i < columns; ++i) row->push_back(indicators[i] == -1 ? "" : buffers[i].data());
        }
        return 0;
    }
};

std::string upper(std::string s)
{
    for (char &ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

void reset_statements(pifgc c, ifbk_runtime &rt)
{
    for (ifkzqn_node &cursor : rt.cursors) ifkzqn_cursor_reset(c, &cursor, 0, 1);
}

}  // namespace

int32_t ifksec_column_security(pifgc c, ifbk *block, int32_t keep_statements)
{
    if (!block || !block->runtime) return 0;
    ifbk_runtime &rt = *block->runtime;
    ifxc *run = c->current_run;
    if (run) {
        ifbk *was = run->block;
        run->block = block;
        const int32_t fired = ifbk_fire(c, block, kOnColumnSecurity);
        run->block = was;
        if (fired != -1) return fired;
    }
    if (!ifkzqn_connected(c) || !rt.table) return 1;
    const std::string user = upper(c->common->user_name ? c->common->user_name : "");
    std::string owner = user, table = rt.table;
    if (const size_t point = table.find('.'); point != std::string::npos) {
        owner = upper(table.substr(0, point));
        table = table.substr(point + 1);
    }
    table = upper(table);

    dictionary d(c->common->connection);
    std::vector<std::string> row;
    std::string type;
    int32_t e = d.ask(kObject, {{":b1", owner}, {":b2", table}}, &row);
    if (e == 0) {
        type = row[0];
    } else if (e == 1403) {
        e = d.ask(kPublicSynonym, {{":b2", table}}, &row);
        if (e == 0) owner = row[0], type = row[1];
    }
    for (int guard = 0; e == 0 && type == "SYNONYM" && guard < 32; ++guard) {
        e = d.ask(kSynonymTarget, {{":b1", table}, {":b2", owner}}, &row);
        if (e == 0) type = row[0], table = row[1], owner = row[2];
    }
    if (e != 0 && e != 1403) {
        // A database without the dictionary views restricts nothing.
        ifkzqn_note_database_error(c);
        return 1;
    }
    const bool found = e == 0;
    if (found && owner == user) return 0;
    bool per_column = false;
    if (found) {
        e = d.ask(kTablePrivilege, {{":b1", table}, {":b2", owner}}, &row);
        if (e == 0 && (row[0] == "A" || row[0] == "G")) return 0;
        if (e != 0 && e != 1403) return ifkzqn_note_database_error(c), 1;
        per_column = e == 0;
    }
    iffi_item *first = block->items;
    for (iffi_item *item = first; item; item = item->next == first ? nullptr : item->next) {
        if (!(item->iffi_flg & IFFI_BASE_TABLE)) continue;
        bool updatable = false;
        if (per_column) {
            const std::string column = upper(iffi_column_name(item));
            e = d.ask(kColumnPrivilege, {{":b0", table}, {":b1", owner}, {":b2", column}}, nullptr);
            updatable = e == 0;
        }
        if (!updatable) item->iffi_flg = (item->iffi_flg | IFFI_NO_UPDATE) & ~(IFFI_UPDATEABLE | IFFI_UPDATE_NULL);
    }
    if (!keep_statements) reset_statements(c, rt);
    return 0;
}
