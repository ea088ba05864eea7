// The installer's command-line reader over any arguments: one argument a line, the program's
// name first. Every switch, path and list is bounded by the sequencer record's fields.
#include "sequencer_internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 16 * 1024)
        return 0;
    std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> arguments{"setup"};
    for (size_t start = 0; start <= input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        arguments.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char *> argv;
    for (std::string &one : arguments)
        argv.push_back(one.data());
    auto *sequencer = static_cast<yvsqrecord *>(std::calloc(1, sizeof(yvsqrecord)));
    if (!sequencer)
        return 0;
    vantrel::parse_command_line(sequencer, int32_t(argv.size()), argv.data());
    for (char *text : {sequencer->products_directory, sequencer->install_list, sequencer->deinstall_list,
                       sequencer->error_message, sequencer->error_detail, sequencer->response_source,
                       sequencer->response_destination, sequencer->result_file})
        yvsdfm(text);
    std::free(sequencer);
    return 0;
}
