// Fuzz target: a block's DEFAULT_WHERE analysed into positional names and shown back by name.
// Whatever the text, an analysis that succeeds has one positional name outside quoted
// literals for each reference it found, and the text shown by name fits the buffer it is given.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/test_host.h"
#include "ict.h"
#include "ifbkf.h"
#include "ifkupd_records.h"
#include "ifkzqn.h"

namespace {

// The positional names (":" and digits) outside quoted literals.
int32_t positional_names(const std::string &text)
{
    int32_t n = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') quoted = !quoted;
        if (!quoted && text[i] == ':' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            (i == 0 || text[i - 1] != ':'))
            ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready() || size > 512) return 0;
    pifgc c = f->engine;
    iffi_item key{"MK", 0, nullptr}, rowid{"ROWID", 0, nullptr}, value{"A", 0, nullptr};
    key.next = &key;
    key.datatype = ICT_NUMBER;
    rowid.iffi_flg = IFFI_ROWID;
    rowid.iffi_fdn = 1;
    value.iffi_flg = IFFI_BASE_TABLE;
    rowid.next = &value;
    value.next = &rowid;
    ifbk_runtime master_rt, rt;
    rt.table = "T";
    rt.item_count = 2;
    ifbk master{"M", 0, 0, &key, nullptr}, block{"B", 0, 0, &rowid, nullptr};
    master.runtime = &master_rt;
    block.runtime = &rt;
    master.next = &block;
    block.next = &master;
    iffm form{};
    form.blocks = &master;
    iffm *before = c->ifgc_cfm;
    c->ifgc_cfm = &form;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') == std::string::npos && ifkupd_set_block_where(c, &block, text.c_str()) == 0 && !text.empty()) {
        if (positional_names(rt.analysed_where) != rt.where_reference_count) std::abort();
        char named[96];
        size_t length = 0;
        ifbkf_where_text_named(c, &block, named, &length, sizeof named);
        if (length >= sizeof named || named[length] != '\0') std::abort();
    }
    ifkupd_set_block_where(c, &block, nullptr);
    c->ifgc_cfm = before;
    return 0;
}
