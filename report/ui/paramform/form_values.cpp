// The run button's check of one typed value: the text the user typed or chose, converted
// and checked against the parameter's data type, input mask and width, and stored as the
// run parameter's value only when it passed. The text comes straight from the screen, so
// nothing here trusts its length or contents.
#include <string>
#include <vector>

#include "definition.h"
#include "paramform.h"
#include "run_context.h"

namespace {

enum { PARAM_COPIES = 96, MSG_BAD_VALUE = 546 };

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int32_t refuse(run_context *rc)
{
    err_report_message(rc, MSG_BAD_VALUE, nullptr);
    return 0;
}

}  // namespace

int32_t pform_convert_field_value(run_context *rc, defhandle *parameter, const char *text)
{
    auto *c = parameter ? static_cast<defobj_column *>(defmem_lock(rc, parameter)) : nullptr;
    if (!c)
        return 0;
    const bool system = c->source == 2;
    const uint32_t id = c->h.item_id;
    const std::string name = c->h.name ? defmem_text(rc, c->h.name) : std::string();
    const std::string mask = c->input_mask ? defmem_text(rc, c->input_mask) : std::string();
    const uint8_t type = c->data_type;
    const uint32_t width = c->width;
    defmem_unlock(rc, parameter);
    const std::string value = system ? trimmed(text ? text : "") : std::string(text ? text : "");
    if (!fe_convert_param_value(rc, value.c_str(), mask.empty() ? nullptr : mask.c_str(), nullptr, type, width))
        return refuse(rc);
    if (id == PARAM_COPIES && !value.empty()) {
        std::vector<char> copy(value.begin(), value.end());
        copy.push_back('\0');
        int32_t number = 0;
        if (util_parse_number_text(rc, copy.data(), &number, 0) != 0)
            return refuse(rc);
    }
    run_param_set(rc, rc->current_module, name.c_str(), value.c_str());
    return 1;
}
