// Common services that the engine's start-up uses from the runtime services: reading keyword
// words into parameter lists through the integration layer's command-line parser (with the
// command-line dialog when the words lack what a run needs), the error list, the yes test of
// keyword values, splitting a command text into words, and the module versions the loader
// accepts.
#include <cstring>
#include <string>
#include <vector>

#include "ca_cmdline.h"
#include "ca_list.h"
#include "ifz.h"
#include "icdlg.h"
#include "icv.h"
#include "jorvane.h"
#include "win.h"

namespace {

std::string fmc_text(hicgc c, uint32_t number, bool *missing)
{
    char buffer[256];
    size_t length = 0;
    const char *text = icgc_message_text(c, number, buffer, sizeof buffer, &length);
    if (!text || length == 0) {
        if (missing) *missing = true;
        return {};
    }
    return std::string(text, length);
}

char *area_copy(ca_context *area, const std::string &text)
{
    auto *copy = static_cast<char *>(area->allocate(area, text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The parser's failure kinds as the FMC numbers of their texts: the operator's help request
// has none; a failure the table does not name is the general complaint, 931.
int32_t failure_message(uint32_t code)
{
    static const struct {
        uint32_t code;
        int32_t message;
    } kinds[] = {{0x6B5EC001, 0},   {0x6B5EC002, 925}, {0x6B5EC003, 926}, {0x6B5EC004, 927}, {0x6B5EC005, 928},
                 {0x6B5EC006, 929}, {0x6B5EC007, 933}, {0x6B5EC008, 930}, {0x6B5EC00F, 932}};
    for (const auto &k : kinds)
        if (k.code == code) return k.message;
    return 931;
}

}  // namespace

int32_t ic_form_file_version() { return 142; }
int32_t ic_form_file_min_version() { return 140; }

int32_t icrg_is_reserved_name(hicgc c, const char *value, size_t length)
{
    if (!value) return 0;
    static const uint32_t kYes[] = {900, 902, 904};
    for (int i = 0; i < 3; ++i) {
        if (!c->reserved_names[i]) {
            bool missing = false;
            const std::string text = fmc_text(c, kYes[i], &missing);
            if (missing) continue;
            c->reserved_names[i] = static_cast<char *>(sif_alloc(text.size() + 1));
            if (!c->reserved_names[i]) continue;
            std::memcpy(c->reserved_names[i], text.c_str(), text.size() + 1);
        }
        const char *yes = c->reserved_names[i];
        if (ics_compare(c, yes, std::strlen(yes), value, length, 1) == 0) return 1;
    }
    return 0;
}

int32_t ic_build_parameter_lists(hicgc c, int32_t count, char **vector, const ifk_keyword_row *table, int32_t rows,
                                 uint32_t list_name, uint32_t second_name, int32_t want_second, nnpm_list **first,
                                 nnpm_list **second, int32_t *error)
{
    if (error) *error = 0;
    ca_context *area = c->common_area;
    std::vector<ca_option *> options;
    auto release = [&]() {
        for (ca_option *o : options) {
            area->free(area, o->name);
            area->free(area, o->default_value);
            if (o->allowed) {
                for (int32_t i = 0; i < o->allowed->count; ++i)
                    area->free(area, reinterpret_cast<void *>(o->allowed->items[i]));
                calpdestroy(area, o->allowed);
            }
            area->free(area, o);
        }
    };
    for (int32_t r = 0; r < rows; ++r) {
        const ifk_keyword_row &row = table[r];
        bool missing = false;
        const std::string name = fmc_text(c, row.keyword, &missing);
        if (missing) {
            release();
            return 1;
        }
        auto *o = static_cast<ca_option *>(area->allocate(area, sizeof(ca_option)));
        if (!o) {
            release();
            return 7;
        }
        std::memset(o, 0, sizeof *o);
        options.push_back(o);
        o->name = area_copy(area, name);
        o->flags = uint16_t(row.parser_flags & 0xffff) | CACL_NOCASE;
        if (row.fallback != 914) o->default_value = area_copy(area, fmc_text(c, row.fallback, nullptr));
        // The allowed values serve the command-line dialog; the parser checks them only when
        // the row's parser flags ask for it.
        if (row.allowed_count && (row.parser_flags & CACL_ALLOWED)) {
            o->allowed = calpcreate(area, 0, nullptr);
            for (uint32_t k = 0; o->allowed && k < row.allowed_count && k < 3; ++k)
                calpinsert(area, o->allowed, -2,
                           reinterpret_cast<uintptr_t>(area_copy(area, fmc_text(c, row.allowed[k], nullptr))));
        }
    }
    char *line = caclmo(area, count, vector);
    if (!line) {
        release();
        return 7;
    }
    const std::string first_name = fmc_text(c, list_name, nullptr);
    const std::string second_text = fmc_text(c, second_name, nullptr);
    nnpm_list *made_first = nullptr, *made_second = nullptr;
    nnpm_command_request request{};
    request.flags = 1 | 2 | (want_second ? 4 : 0);
    request.line = line;
    request.line_length = uint32_t(std::strlen(line));
    request.options = options.data();
    request.option_count = uint32_t(options.size());
    request.first_name = first_name.c_str();
    request.first_name_length = uint32_t(first_name.size());
    request.first_number = 1;
    request.first = &made_first;
    request.second_name = second_text.c_str();
    request.second_name_length = uint32_t(second_text.size());
    request.second_number = 2;
    request.second = &made_second;
    const uint32_t parsed = nnpmpcl(area, &request);
    area->free(area, line);
    release();
    if (parsed != 0) {
        if (error) *error = failure_message(parsed);
        return parsed == NNPM_NO_MEMORY ? 7 : 1;
    }
    // The lists go to the caller, or are destroyed where it gave no place for them.
    if (first) *first = made_first;
    else if (made_first) nnpmlde(area, made_first);
    if (second) *second = made_second;
    else if (made_second) nnpmlde(area, made_second);
    return 0;
}

int32_t ic_parse_command_line(hicgc c, icrg_parser_request *q, int32_t *needs_dialog)
{
    if (needs_dialog) *needs_dialog = 0;
    if (q->failure) *q->failure = 0;
    if ((q->options & ICRG_PARSE_COMPLETE) != ICRG_PARSE_COMPLETE) return 2;
    const int32_t built = ic_build_parameter_lists(c, q->count, q->vector, q->table, q->rows, q->first_list_name,
                                                   q->second_list_name, (q->options & ICRG_PARSE_SECOND_LIST) != 0,
                                                   q->first, q->second, q->failure);
    if (built != 0) return built;
    if (needs_dialog && (q->options & ICRG_PARSE_DIALOG) && q->first) {
        // The dialog is asked for by the dialog keyword, or when neither a module nor the
        // dialog-on-start keyword came; the help keyword suppresses it.
        auto yes = [&](uint32_t keyword) {
            int32_t present = 0, missing = 0;
            const char *value = ifkprg_keyword_value(c, *q->first, keyword, &present, &missing);
            return value && icrg_is_reserved_name(c, value, std::strlen(value));
        };
        int32_t present = 0, missing = 0;
        const bool module = ifkprg_keyword_value(c, *q->first, 912, &present, &missing) != nullptr;
        *needs_dialog = !yes(906) && (yes(970) || !(module || yes(948)));
    }
    return 0;
}

int32_t ic_command_line_dialog(hicgc c, icrg_parser_request *q)
{
    ca_context *area = c->common_area;
    // The module named so far is the file field's default.
    std::string module;
    if (q->first && *q->first) {
        int32_t present = 0, missing = 0;
        if (const char *value = ifkprg_keyword_value(c, *q->first, 912, &present, &missing)) module = value;
    }
    for (nnpm_list **list : {q->first, q->second})
        if (list && *list) {
            nnpmlde(area, *list);
            *list = nullptr;
        }
    const std::string title = fmc_text(c, 1303, nullptr);
    const std::string file_caption = fmc_text(c, 1300, nullptr), browse_caption = fmc_text(c, 1301, nullptr);
    const std::string file_keyword = fmc_text(c, 912, nullptr), on = fmc_text(c, 900, nullptr),
                      off = fmc_text(c, 901, nullptr), accept = fmc_text(c, 100, nullptr),
                      cancel = fmc_text(c, 101, nullptr);
    icdlg_param_request request{};
    request.title = title.c_str();
    request.width = 600;
    request.height = 400;
    request.rows = q->table;
    request.row_count = q->rows;
    request.file_caption = file_caption.c_str();
    request.browse_caption = browse_caption.c_str();
    request.file_keyword = file_keyword.c_str();
    request.file_default = module.c_str();
    request.on_text = on.c_str();
    request.off_text = off.c_str();
    request.accept = accept.c_str();
    request.cancel = cancel.c_str();
    // The runtime runs run-only modules only.
    request.run_only = 1;
    icdlg_param *dialog = nullptr;
    if (icdlg_param_create(c, &request, &dialog) != 0) return 2;
    int32_t status = 2;
    if (icdlg_param_run(c, dialog) == 0) {
        const int32_t result = icdlg_param_result(c, dialog);
        int32_t count = 0;
        char **words = nullptr;
        if (result == 2)
            status = 34;
        else if (result == 1 && icdlg_param_arguments(c, dialog, &count, &words) == 0)
            status = ic_build_parameter_lists(c, count, words, q->table, q->rows, q->first_list_name,
                                              q->second_list_name, (q->options & ICRG_PARSE_SECOND_LIST) != 0,
                                              q->first, q->second, q->failure) == 0
                         ? 0
                         : 1;
    }
    icdlg_param_destroy(c, dialog);
    return status;
}

int32_t ic_parse_command_line_dialog(hicgc c, icrg_parser_request *q)
{
    if (q->first) *q->first = nullptr;
    if (q->second) *q->second = nullptr;
    int32_t ask = 0;
    const int32_t parsed = ic_parse_command_line(c, q, &ask);
    if (parsed != 0 || !ask) return parsed;
    // Headless nobody would answer the dialog: the words parsed are what the run has.
    if (!c->application || !win_on_display()) return 0;
    return ic_command_line_dialog(c, q);
}

int32_t ic_error_parameter_list(hicgc c, uint32_t message, nnpm_list **out)
{
    *out = nullptr;
    ca_context *area = c->common_area;
    const std::string help = fmc_text(c, 906, nullptr), yes = fmc_text(c, 900, nullptr),
                      key = fmc_text(c, 907, nullptr), text = fmc_text(c, message, nullptr);
    nnpm_parameter *flag = nullptr, *reason = nullptr;
    if (nnpmcr(area, help.c_str(), uint32_t(help.size()), 1, yes.c_str(), uint32_t(yes.size()), &flag) != 0 ||
        nnpmcr(area, key.c_str(), uint32_t(key.size()), 1, text.c_str(), uint32_t(text.size()), &reason) != 0) {
        if (flag) nnpmds(area, flag);
        if (reason) nnpmds(area, reason);
        return 1;
    }
    ca_list *parameters = calpcreate(area, 0, nullptr);
    if (!parameters || calpinsert(area, parameters, -2, reinterpret_cast<uintptr_t>(flag)) != 0 ||
        calpinsert(area, parameters, -2, reinterpret_cast<uintptr_t>(reason)) != 0 ||
        nnpmlcr(area, "error", 5, parameters, 0, out) != 0) {
        // The parameters are freed here: the list that held them goes without them.
        if (parameters) calpdestroy(area, parameters);
        nnpmds(area, flag);
        nnpmds(area, reason);
        *out = nullptr;
        return 1;
    }
    return 0;
}

// The engine's names of the command-line services.
int32_t icrg_resolve_data_parameter(hicgc c, icrg_parser_request *q, int32_t *ask)
{
    return ic_parse_command_line(c, q, ask);
}

int32_t icrg_refresh_data_parameter(hicgc c, icrg_parser_request *q) { return ic_parse_command_line_dialog(c, q); }

int32_t iczmcv_split_words(hicgc, const char *text, int32_t *count, char ***words)
{
    std::vector<std::string> found;
    for (const char *p = text; *p;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        std::string word;
        char quote = 0;
        for (; *p && (quote || !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')); ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
                else
                    word += *p;
            } else if (*p == '"') {
                quote = *p;
            } else {
                word += *p;
            }
        }
        found.push_back(word);
    }
    auto **out = static_cast<char **>(sif_alloc((found.size() + 1) * sizeof(char *)));
    if (!out) return 7;
    for (size_t i = 0; i < found.size(); ++i) {
        out[i] = static_cast<char *>(sif_alloc(found[i].size() + 1));
        if (!out[i]) {
            ifz_free_words(int32_t(i), out);
            return 7;
        }
        std::memcpy(out[i], found[i].c_str(), found[i].size() + 1);
    }
    *count = int32_t(found.size());
    *words = out;
    return 0;
}

void ifz_free_words(int32_t count, char **words)
{
    if (!words) return;
    for (int32_t i = 0; i < count; ++i) sif_free(words[i]);
    sif_free(words);
}
