// Fuzz target: an operator's query criterion turned into the WHERE clause of a block's query.
// The first byte picks the item's datatype, whether it is case-insensitive and whether the
// text goes to the query-where prompt instead; the rest is the text. Whatever the text, a
// clause that is built must be one balanced condition (or order) without separator or comment,
// or none.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/test_host.h"
#include "ict.h"
#include "ifksql.h"
#include "ifkzqn.h"

namespace {

std::string prompt_answer;

int32_t answer_prompt(pifgc, ifbk *, std::string *text, void *)
{
    *text = prompt_answer;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready() || size < 1 || size > 512) return 0;
    pifgc c = f->engine;
    const int32_t types[] = {ICT_CHAR, ICT_NUMBER, ICT_DATETIME, ICT_DATE, ICT_JDATE, ICT_TIME, ICT_INT, ICT_ALPHA};
    iffi_item rowid{"ROWID", 0, nullptr}, item{"C", 0, nullptr};
    rowid.iffi_flg = IFFI_ROWID;
    rowid.iffi_fdn = 1;
    item.iffi_flg = IFFI_BASE_TABLE | ((data[0] & 0x8) ? IFFI_CASE_INSENSITIVE : 0);
    item.datatype = types[data[0] & 0x7];
    rowid.next = &item;
    item.next = &rowid;
    ifbk_runtime rt;
    rt.table = "T";
    rt.item_count = 2;
    ifbk block{"B", 0, 0, &rowid, nullptr};
    block.next = &block;
    block.runtime = &rt;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    rt.query_record.values.resize(2);
    iffr_value &cell = rt.query_record.values[0];
    cell.present = true;
    cell.iffr_flg = 0x1;
    if (data[0] & 0x10) {
        // The text answers the query-where prompt that a bind reference brings up.
        cell.text = ":C";
        prompt_answer = text;
        ifz_operator_answers = {nullptr, answer_prompt, nullptr};
    } else {
        cell.text = text;
    }
    if (cell.text.empty()) return 0;
    int32_t bind = 1;
    if (ifksql_begin_statement(c, 256, 256) == 0) {
        if (ifksql_step_query_where(c, &block, &rt.query_record, &bind) == 0) {
            const char *where = nullptr;
            ifksql_end_statement(c, &where);
            const std::string clause = where ? where : "";
            // A query without a condition (a bind reference answered with nothing) keeps only
            // the blank after its table, or that blank and the order the answer gave; a clause
            // that is there is a whole condition.
            const std::string ordered = "  order by ";
            const size_t head = clause.compare(0, 7, " WHERE ") == 0                   ? 7
                                : clause.compare(0, ordered.size(), ordered) == 0 ? ordered.size()
                                                                                   : 0;
            if (clause != " " && (!head || !ifksql_one_condition(c, clause.data() + head, clause.size() - head)))
                std::abort();
        }
        ifksql_pop_statement(c);
    }
    ifz_operator_answers = {nullptr, nullptr, nullptr};
    return 0;
}
