// Common services that the engine's start-up uses from the runtime services: reading keyword
// words into parameter lists through the integration layer's command-line parser, the yes
// test of keyword values, splitting a command text into words, and the module versions the
// loader accepts.
#include <cstring>
#include <string>
#include <vector>

#include "ca_cmdline.h"
#include "ca_list.h"
#include "ifz.h"
#include "jorvane.h"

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

// The parser's failure kinds as the FMC numbers of their texts.
int32_t failure_message(uint32_t code)
{
    static const uint32_t kinds[] = {0x6B5EC002, 0x6B5EC003, 0x6B5EC004, 0x6B5EC005, 0x6B5EC006,
                                     0x6B5EC00F, 0x6B5EC007, 0x6B5EC008, 0x6B5EC001};
    for (int32_t i = 0; i < 9; ++i)
        if (kinds[i] == code) return 925 + i;
    return 0;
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

int32_t icrg_resolve_data_parameter(hicgc c, icrg_parser_request *q, int32_t *ask)
{
    if (ask) *ask = 0;
    if (q->failure) *q->failure = 0;
    const uint32_t needed = 0x01 | 0x02 | 0x08 | 0x20;
    if ((q->options & needed) != needed) return 2;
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
    for (int32_t r = 0; r < q->rows; ++r) {
        const ifk_keyword_row &row = q->table[r];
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
        // The allowed values serve the parameter dialog; the parser checks them only when the
        // row's parser flags ask for it.
        if (row.allowed_count && (row.parser_flags & CACL_ALLOWED)) {
            o->allowed = calpcreate(area, 0, nullptr);
            for (uint32_t k = 0; o->allowed && k < row.allowed_count && k < 3; ++k)
                calpinsert(area, o->allowed, -2,
                           reinterpret_cast<uintptr_t>(area_copy(area, fmc_text(c, row.allowed[k], nullptr))));
        }
    }
    char *line = caclmo(area, q->count, q->vector);
    if (!line) {
        release();
        return 7;
    }
    const std::string first_name = fmc_text(c, q->first_list_name, nullptr);
    const std::string second_name = fmc_text(c, q->second_list_name, nullptr);
    nnpm_command_request request{};
    request.flags = 1 | 2 | ((q->options & 0x10) ? 4 : 0);
    request.line = line;
    request.line_length = uint32_t(std::strlen(line));
    request.options = options.data();
    request.option_count = uint32_t(options.size());
    request.first_name = first_name.c_str();
    request.first_name_length = uint32_t(first_name.size());
    request.first_number = 1;
    request.first = q->first;
    request.second_name = second_name.c_str();
    request.second_name_length = uint32_t(second_name.size());
    request.second_number = 2;
    request.second = q->second;
    const uint32_t parsed = nnpmpcl(area, &request);
    area->free(area, line);
    release();
    if (parsed != 0) {
        if (q->failure) *q->failure = failure_message(parsed);
        return parsed == NNPM_NO_MEMORY ? 7 : 1;
    }
    if (ask && (q->options & 0x04)) {
        // A parameter dialog is asked for by the dialog keyword, or when neither a module nor
        // the dialog-on-start keyword came; the help keyword suppresses it.
        auto yes = [&](uint32_t keyword) {
            int32_t present = 0, missing = 0;
            const char *value = ifkprg_keyword_value(c, *q->first, keyword, &present, &missing);
            return value && icrg_is_reserved_name(c, value, std::strlen(value));
        };
        int32_t present = 0, missing = 0;
        const bool module = ifkprg_keyword_value(c, *q->first, 912, &present, &missing) != nullptr;
        *ask = !yes(906) && (yes(970) || !(module || yes(948)));
    }
    return 0;
}

int32_t icrg_refresh_data_parameter(hicgc c, icrg_parser_request *q)
{
    if (q->first) *q->first = nullptr;
    if (q->second) *q->second = nullptr;
    int32_t ask = 0;
    // The headless runtime shows no parameter dialog: the words parsed are what it runs with.
    return icrg_resolve_data_parameter(c, q, &ask);
}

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
