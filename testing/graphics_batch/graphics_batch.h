// The graphics batch service's in-process entry as the tests bring it: it reads a display's
// rows through the run's data callbacks and hands back a bar drawing of them.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

struct nnip_provider;
struct svc_display_state;

extern "C" int32_t zb20batchinit(int32_t argc, char **argv, const nnip_provider *callbacks,
                                 svc_display_state *state);

// What the last call saw: its keyword arguments (name, value with quotes undone), the rows of
// each data parameter it read as text, and the answers of the data callbacks it made.
struct zb20_call {
    std::vector<std::pair<std::string, std::string>> arguments;
    std::vector<std::vector<std::string>> rows;
    std::vector<uint32_t> answers;
};
const zb20_call &zb20_last_call();

// Drawing units of a bar's width (bars stand a width apart) and of the tallest bar's height.
constexpr int32_t ZB20_BAR_WIDTH = 600, ZB20_TALLEST = 2400;
