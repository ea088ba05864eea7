// Runs a fuzz target once over every file of its seed corpus, so that the ordinary
// sanitizer build checks the seeds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds each file named on the command line, or found below a directory named there, to the fuzz
// target linked in. main walks the arguments and replay reads one file whole, returning 1 if it
// cannot be opened. Those returns are summed into the exit code, while the target's own result is
// ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int replay(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
        return 1;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char **argv)
{
    int failures = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) {
                    failures += replay(entry.path());
                    ++runs;
                }
        } else {
            failures += replay(arg);
            ++runs;
        }
    }
    // Files that failed to open are in runs too, so a mistyped path is not reported as an empty
    // corpus.
    if (runs == 0) {
        std::fprintf(stderr, "fuzz replay: empty corpus\n");
        return 1;
    }
    std::printf("fuzz replay: %d inputs\n", runs);
    return failures ? 1 : 0;
}
