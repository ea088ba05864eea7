// The forms runtime's test host: if4man in-process with standard error caught in a file.
#include "test_host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

forms_run_result forms_run(const std::vector<std::string> &args, bool ui_first)
{
    std::vector<std::string> words{"ambervik"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    char name[] = "/tmp/forms-host.XXXXXX";
    const int capture = ::mkstemp(name);
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    const int32_t status = ui_first ? if4man(nullptr, nullptr, 0, int32_t(words.size()), argv.data())
                                    : if4cal(nullptr, nullptr, 0, int32_t(words.size()), argv.data());
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return {status, text.str()};
}

forms_contexts::forms_contexts()
{
    if (icgc_create(nullptr, &common, 1) != IC_OK) return;
    if (ifgc_create(&engine, common) != 0 || ifz_open_message_file(engine) != 0) {
        ifgc_destroy(engine);
        engine = nullptr;
        return;
    }
    engine->current_run = &run;
}

forms_contexts::~forms_contexts()
{
    if (engine) {
        ifz_close_message_file(engine);
        ifgc_destroy(engine);
    }
    icgc_destroy(common);
}

forms_scratch::forms_scratch()
{
    char name[] = "/tmp/forms-test.XXXXXX";
    folder = ::mkdtemp(name) ? name : "/tmp";
}

forms_scratch::~forms_scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
