// The module file dialog: every file choice of the report programs (open, save as,
// convert, run-only generation, import) prepares the toolkit's file dialog for the kinds of
// module files wanted, runs it until the caller accepts a name or the user cancels, and asks
// before an existing file is overwritten. Its filter list is made of message texts, each one
// "description!pattern!" entry.
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "dialog_items.h"
#include "esv.h"
#include "kolvane.h"
#include "sosd/sca_file.h"

namespace {

ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

bool is_open_dialog(int32_t type)
{
    return type == 10310 || type == 10320 || type == 10330 || type == 10331 || type == 10337 || type == 10338;
}

bool same_extension(run_context *rc, const char *a, const char *b)
{
    const size_t n = std::strlen(a);
    return n == std::strlen(b) && esv_bytes_compare_nocase(a, b, n, rc->ca->langp, &rc->ca->global) == 0;
}

// The filter texts of a dialog, in the order the dialog lists them.
std::vector<int32_t> filter_messages(run_context *rc, int32_t type, uint32_t kinds, const char *extension)
{
    if (rc->program_type == 2) {
        std::vector<int32_t> list;
        const bool rep = same_extension(rc, extension, "rep"), rdf = same_extension(rc, extension, "rdf");
        if (rep) list.push_back(25305);
        if (rdf) list.push_back(25303);
        if (!rep) list.push_back(25305);
        if (!rdf) list.push_back(25303);
        list.push_back(25300);
        return list;
    }
    auto first_of = [&](std::initializer_list<std::pair<uint32_t, std::vector<int32_t>>> rows,
                        std::vector<int32_t> otherwise) {
        for (const auto &row : rows)
            if (kinds & row.first) return row.second;
        return otherwise;
    };
    switch (type) {
    case 10310:
        if (kinds & (0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x80))
            return first_of({{0x200, {25311, 25312, 25313, 25314}},
                             {0x400, {25315}},
                             {0x800, {25316}},
                             {0x1000, {25317, 25300}},
                             {0x2000, {25318, 25300}},
                             {0x80, {25302, 25300}}},
                            {});
        return filter_messages(rc, 10311, kinds, extension);
    case 10311: {
        if (kinds & 0x1) return {25300, 25303, 25301, 25306};
        static const struct { const char *extension; uint32_t flag; int32_t message; } kEntries[] = {
            {"rdf", 0x2, 25303}, {"sql", 0x4, 25301}, {"doz", 0x8, 25306}, {"ogd", 0x40, 25307}};
        std::vector<int32_t> list;
        for (const auto &e : kEntries)
            if ((kinds & e.flag) && same_extension(rc, extension, e.extension)) list.push_back(e.message);
        for (const auto &e : kEntries)
            if ((kinds & e.flag) && !same_extension(rc, extension, e.extension)) list.push_back(e.message);
        list.push_back(25300);
        return list;
    }
    case 10320:
    case 10321:
        return (kinds & 0x4) ? std::vector<int32_t>{25301, 25300} : std::vector<int32_t>{25300, 25301};
    case 10330:
        return first_of({{0x20, {25304, 25300}}, {0x2, {25303, 25300}}, {0x8, {25306, 25300}}, {0x100, {25309, 25300}}},
                        {25300});
    case 10331:
        return first_of({{0x20, {25304, 25300}},
                         {0x2, {25303, 25300}},
                         {0x10, {25305, 25300}},
                         {0x8, {25306, 25300}},
                         {0x100, {25309, 25300}}},
                        {25300});
    case 10337: return {25304, 25300};
    case 10338: return (kinds & 0x20) ? std::vector<int32_t>{25304} : std::vector<int32_t>{25303};
    default: return {25300};
    }
}

// What each kind flag shows, by extension and by type and creator code (null: every file).
struct kind_rule {
    uint32_t flag;
    const char *extension;
    const char *type, *creator;
};
const kind_rule kRules[] = {
    {0x1, nullptr, nullptr, nullptr},     {0x2, "rdf", "qRDF", "qYMD"},      {0x4, "sql", "TEXT", nullptr},
    {0x8, "doz", nullptr, nullptr},       {0x10, "rep", "qREP", "qYMR"},     {0x20, "rex", "TEXT", nullptr},
    {0x40, "ogd", nullptr, nullptr},      {0x80, nullptr, "TEXT", nullptr},  {0x100, "pld", nullptr, nullptr},
    {0x200, nullptr, nullptr, nullptr},   {0x400, nullptr, nullptr, nullptr}, {0x800, nullptr, nullptr, nullptr},
    {0x1000, "cgm", nullptr, nullptr},    {0x2000, "odf", nullptr, nullptr},
};

bool has_code(const char *code) { return code && *code; }

bool same_code(const char *a, const char *b) { return a && b && std::strncmp(a, b, 4) == 0; }

// The toolkit's filter callback over the filter record and the chosen per-file filter.
struct filter_binding {
    dlg_filter_record record;
    int32_t (*filter)(const dlg_filter_record *, const char *, const char *, const char *);
};

int toolkit_filter(uintptr_t client, const ui_string *, const ui_string *name, const ui_string *, const ui_string *,
                   const ui_string *)
{
    auto *binding = reinterpret_cast<const filter_binding *>(client);
    std::string text = name && name->text ? std::string(name->text, name->length < 0 ? std::strlen(name->text) : size_t(name->length)) : "";
    return binding->filter(&binding->record, text.c_str(), nullptr, nullptr);
}

bool file_exists(run_context *rc, const char *name)
{
    int32_t before = caxernerrors(rc->ca);
    bool exists = scabfexist(rc->ca, name) != 0;
    if (caxernerrors(rc->ca) > before && caxercode(rc->ca) == SCAB_ERR_MISSING) caxerpop(rc->ca);
    return exists;
}

std::string text_of(const ui_string &s)
{
    return s.text ? std::string(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length)) : std::string();
}

}  // namespace

int32_t dlg_file_filter_by_extension(const dlg_filter_record *filter, const char *name, const char *, const char *)
{
    std::vector<char> d(std::strlen(name) + 1), b(d.size()), e(d.size());
    upifns(name, d.data(), b.data(), e.data());
    for (const kind_rule &r : kRules)
        if ((filter->kinds & r.flag) && (!r.extension || same_extension(filter->rc, e.data(), r.extension))) return 1;
    return 0;
}

int32_t dlg_file_filter(const dlg_filter_record *filter, const char *name, const char *type, const char *creator)
{
    if (!has_code(type) && !has_code(creator) && name && *name)
        return dlg_file_filter_by_extension(filter, name, type, creator);
    for (const kind_rule &r : kRules)
        if ((filter->kinds & r.flag) && (!r.type || same_code(type, r.type)) && (!r.creator || same_code(creator, r.creator)))
            return 1;
    return 0;
}

int32_t dlg_file_dialog(run_context *rc, ui_file_dialog *dialog, int32_t dialog_type, uint32_t kinds,
                        dlg_accept_fn accept, void *data, const char *initial)
{
    ut_context *tk = toolkit(rc);
    std::string title = msg_text(rc, dialog_type);
    ui_file_dialog_attrs set{};
    set.mask = UIFDA_TITLE | UIFDA_TYPE | UIFDA_FILTER | UIFDA_FILETYPE;
    set.title = ui_string{title.data(), -1, 0};
    set.type = is_open_dialog(dialog_type) ? 1 : 2;

    filter_binding binding{{rc, kinds}, nullptr};
    const int platform = uiapqp();
    if (platform != 3) {
        binding.filter = platform == 2 ? dlg_file_filter : dlg_file_filter_by_extension;
        set.filter = toolkit_filter;
        set.filter_data = reinterpret_cast<uintptr_t>(&binding);
    }

    const std::string name = initial ? initial : "";
    std::vector<char> d(name.size() + 1), b(name.size() + 1), e(name.size() + 1);
    upifns(name.c_str(), d.data(), b.data(), e.data());
    std::string start = b.data();
    if (*e.data()) start += std::string(".") + e.data();
    std::string directory = d.data();
    if (!directory.empty()) {
        set.mask |= UIFDA_DIRECTORY;
        set.directory = ui_string{directory.data(), -1, 0};
        if (!*b.data()) start.clear();
    }
    // The toolkit takes no empty start name: without one the dialog starts on no pattern.
    if (!start.empty()) {
        set.mask |= UIFDA_FILE_NAME;
        set.file_name = ui_string{start.data(), -1, 0};
    }

    std::string filters;
    for (int32_t number : filter_messages(rc, dialog_type, kinds, e.data())) filters += msg_text(rc, number);
    set.filetype = ui_string{filters.data(), -1, 0};
    int32_t result = 0;
    if (uifds(tk, dialog, &set) == 0) {
        const bool save = !is_open_dialog(dialog_type);
        for (;;) {
            int32_t cancelled = 1;
            if (uifdru(tk, dialog, &cancelled) != 0 || cancelled) break;
            ui_file_dialog_attrs got{};
            got.mask = dialog_type == 10338 ? 0x40 : 0x20;
            if (uifdg(tk, dialog, &got) != 0) break;
            std::string chosen = text_of(dialog_type == 10338 ? got.directory : got.path);
            std::vector<char> trimmed(chosen.begin(), chosen.end());
            trimmed.push_back('\0');
            bool go_on = true;
            if (!fe_require_text(rc, trimmed.data(), 507)) {
                go_on = false;
            } else if (save && !uifdqc(tk) && file_exists(rc, trimmed.data())) {
                const char *argument = trimmed.data();
                go_on = fe_alert(rc, 2, 20109, nullptr, 20100, 20101, 0, 2, 1, &argument) == 1;
            }
            int32_t accepted = 0;
            if (go_on) {
                dlg_chosen_name answer{trimmed.data(), 0};
                accepted = accept(rc, &answer, 2, data);
            }
            uifdf(tk, &got);
            if (accepted) {
                result = 1;
                break;
            }
            if (rc->pending_flags & ERR_PENDING_SET) {
                rc->pending_flags = 0;
                break;
            }
        }
    }
    ui_file_dialog_attrs reset{};
    reset.mask = UIFDA_TITLE | UIFDA_FILTER;
    reset.title = ui_string{const_cast<char *>(""), -1, 0};
    uifds(tk, dialog, &reset);
    return result;
}
