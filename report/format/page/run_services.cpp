// Run control's services for the character-mode output file, kept to what it needs until
// run control's own are linked: a temporary mail file name, and printing or mailing a file,
// which note each call (the file's contents with it) and delete the file when asked. They are
// weak, so that run control's definitions take their place wherever both are linked.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "page.h"
#include "run_context.h"

namespace {

std::string last_call;

std::string contents(const char *file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const char *run_service_last_call(void)
{
    return last_call.c_str();
}

__attribute__((weak)) char *mail_temp_file_name(run_context *rc, int32_t message)
{
    std::vector<char> directory(1024);
    if (path_temp_file_name(rc, "TARVEX25_TMP", "mpXXXXXX", directory.data()) != 0)
        return nullptr;
    int fd = mkstemp(directory.data());
    if (fd < 0)
        return nullptr;
    close(fd);
    std::remove(directory.data());
    std::string name = std::string(directory.data()) + msg_text(rc, message);
    return rmem_strdup(rc, name.c_str());
}

__attribute__((weak)) int32_t mail_send_output(run_context *, const char *file, const char *recipients,
                                              int32_t delete_file)
{
    last_call = std::string("mail ") + (recipients ? recipients : "") + "\n" + contents(file);
    if (delete_file)
        std::remove(file);
    return 0;
}

__attribute__((weak)) uint32_t rsvc_print_file(run_context *, const char *file, const char *printer, void *,
                                               int32_t copies, int32_t delete_file)
{
    std::ifstream probe(file);
    if (!probe)
        return 1848;
    last_call = std::string("print ") + (printer ? printer : "") + " " + std::to_string(copies) + "\n" +
                contents(file);
    if (delete_file)
        std::remove(file);
    return 0;
}
