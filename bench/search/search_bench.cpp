// Replace All of the search dialog over a 10 MB UTF-8 source in the program-unit editor's
// source pane (the view changed once, at the end): a word, and an extended regular
// expression. Beside each, sed -E doing the same replacement on the same text in a file, in the
// same run; the pane's text after Replace All must equal sed's output.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "deue.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The text is built on the first call and shared from then on. The seed is fixed and mt19937's
// sequence is set by the standard, so each run of the program replaces in the same bytes.
const std::string &source()
{
    static const std::string s = [] {
        const char *words[] = {"total", "report", "runs", "theory", "grüße", "data", "cache", "query",
                               "column", "€uro", "frame", "field", "page", "format", "trigger",
                               "summary", "record", "layout", "printer", "output", "timer"};
        std::mt19937 rng(7);
        std::string out = "PROCEDURE BIG IS\nBEGIN\n";
        out.reserve(10u << 20);
        size_t line = 0;
        while (out.size() < (10u << 20)) {
            // About one token in a hundred is what the regex case matches; "report", the word
            // case's match, is one of the 21 entries of `words`, and the modulus has to follow
            // that table's size.
            if (rng() % 100 == 0)
                out += "timeout " + std::to_string(rng() % 5000) + "ms";
            else
                out += words[rng() % 21];
            // `line` counts tokens, not lines: tokens 10, 20, 30 end in a newline and the others
            // in a space. A "timeout 123ms" is appended whole, so its inner space never becomes a
            // line break and sed, working line by line, can match it.
            out += ++line % 10 == 0 ? '\n' : ' ';
        }
        out += "\nNULL;\nEND;\n";
        return out;
    }();
    return s;
}

struct Case {
    const char *name;
    // `sed` has to express the same replacement as the other two, since main stops when the
    // results differ. It is put between single quotes in a shell command, so it cannot hold one
    // itself.
    const char *search, *replacement, *sed;
    bool regex;
};
const Case kCases[] = {
    {"Word", "report", "REPORT", "s/report/REPORT/g", false},
    {"Regex", "timeout [0-9]+ms", "late", "s/timeout [0-9]+ms/late/g", true},
};

// The environment as a host makes it: a headless toolkit, a session of the program model, a
// UI context with the environment's resource file, and an editor window on one big unit.
struct Environment {
    ut_context *t = nullptr;
    ca_context *c = nullptr;
    dep_session *session = nullptr;
    deu_context *ui = nullptr;
    dep_progunit *unit = nullptr;
    ui_window *editor = nullptr, *dialog = nullptr;
    ui_view *pane = nullptr;

    // Each object is made only if the one it needs exists, so a failure on the way leaves `dialog`
    // null, which ready() reports and the destructor copes with.
    Environment()
    {
        setenv("WIN_DISPLAY", "headless", 1);
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        t = utcnc();
        ssuiapst(0x400000, 0, 1);
        uiapst(t, nullptr);
        uiwsst(t, nullptr);
        c = caxcreate(nullptr);
        static const uint8_t image[] = "STANDARD specification";
        const depbu_descriptor standard{0x2D, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 1, 0};
        depcx_request s{};
        s.mask0 = 0x4;
        s.builtins = &standard;
        s.builtin_count = 1;
        session = depcxcreate(c, &s);
        c->rem_context = t;
        deucx_request r{};
        r.mask = 0x1;
        r.session = session;
        ui = session ? deucxcreate(c, &r) : nullptr;
        deppu_request u{};
        u.mask1 = 0x1;
        u.main_text = const_cast<char *>("PROCEDURE BIG IS BEGIN NULL; END;");
        // The length of the text above without its terminator; the two change together.
        u.main_length = 33;
        unit = ui ? deppucreate(c, session, &u) : nullptr;
        deupw_request w{};
        w.mask = 0x80;
        w.set_unit = unit;
        editor = unit ? deupwopen(ui, &w) : nullptr;
        deupw_request g{};
        g.mask = 0x1;
        if (editor && deupwget(t, editor, &g) == 0)
            pane = g.source_pane;
        deucx_request f{};
        f.mask = 0x40000;
        f.current_field = pane;
        if (pane)
            deucxset(ui, &f);
        dialog = pane ? deusropen(ui, nullptr) : nullptr;
        pump();
    }
    // Takes things down in the reverse of their making: the editor, the UI context, the session,
    // then the contexts beneath them.
    ~Environment()
    {
        if (editor)
            deupwcancel(t, editor);
        pump();
        if (ui)
            deucxdestroy(ui);
        c->rem_context = nullptr;
        if (session)
            depcxdestroy(session);
        caxdestroy(c);
        uiwssh(t);
        uiapsh(t);
        utcnd(t);
    }
    bool ready() const { return dialog != nullptr; }
    void pump()
    {
        int quit = 0;
        for (int i = 0; i < 3; ++i)
            uiwsrnb(t, &quit);
    }
    // The length is passed in bytes as an int32_t, so a text must stay below 2 GiB.
    void put(const std::string &text)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x04 | 0x40;
        a.value = ui_string{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
        uites(t, pane, &a);
    }
    // The value is copied into `s` before uitef is given the attributes; a null text reads as an
    // empty string.
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, pane, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    // The dialog stays open from one case to the next, so both fields and both checkboxes are
    // written every time. After Regex, the Word case has to set checkbox 4 back to 0.
    void ask(const Case &k)
    {
        ui_field_attrs f{};
        f.mask = 0x20;
        f.value = ui_string{const_cast<char *>(k.search), -1, 0};
        uifis(t, deuwngview(t, dialog, 1), &f);
        f.value = ui_string{const_cast<char *>(k.replacement), -1, 0};
        uifis(t, deuwngview(t, dialog, 3), &f);
        ui_checkbox_attrs b{};
        b.mask = 0x2;
        b.value = k.regex ? 1 : 0;
        uicbs(t, deuwngview(t, dialog, 4), &b);
        b.value = 1;
        uicbs(t, deuwngview(t, dialog, 5), &b);
        ui_event e{};
        e.word[0] = 4201;
        e.word[1] = reinterpret_cast<uintptr_t>(deuwngview(t, dialog, 1));
        uivrce(t, deuwngview(t, dialog, 1), &e);
    }
    bool replace_all() { return deusrexecute(t, dialog, 3) == 0; }
};

// Points at main's local, which outlives the benchmark runs.
Environment *environment = nullptr;

void BM_ReplaceAll(benchmark::State &state, const Case *k)
{
    for (auto _ : state) {
        // The previous pass left its replacements in the pane, so the source is put back first,
        // outside the measured time; otherwise a second pass would find nothing to replace.
        state.PauseTiming();
        environment->put(source());
        environment->ask(*k);
        state.ResumeTiming();
        if (!environment->replace_all())
            state.SkipWithError("Replace All failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source().size()));
}

// The time includes the shell, sed's start and its reading and writing of the files.
void BM_Sed(benchmark::State &state, std::string command)
{
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sed failed");
}

// A file that cannot be opened reads as empty, which main's comparison then shows as a difference.
std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char **argv)
{
    Environment env;
    if (!env.ready()) {
        std::fprintf(stderr, "search bench: the editor and the search dialog cannot be opened\n");
        return 1;
    }
    environment = &env;
    const std::string file = "/tmp/deusr-search-bench-" + std::to_string(getpid()) + ".txt";
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before sed reads it.
    std::ofstream(file, std::ios::binary) << source();
    std::vector<std::string> commands;
    for (const Case &k : kCases) {
        const std::string sed = "LC_ALL=C.UTF-8 sed -E '" + std::string(k.sed) + "' " + file + " > " + file + ".out";
        if (std::system(sed.c_str()) != 0) {
            std::fprintf(stderr, "search bench: %s failed\n", sed.c_str());
            return 1;
        }
        // Reading the text straight back keeps a change made by the pane itself from being taken
        // for a fault of the replacement.
        env.put(source());
        if (env.text() != source()) {
            std::fprintf(stderr, "search bench: the pane holds %zu bytes of the %zu put\n", env.text().size(), source().size());
            return 1;
        }
        env.ask(k);
        if (!env.replace_all()) {
            std::fprintf(stderr, "search bench: Replace All of %s failed\n", k.search);
            return 1;
        }
        const std::string ours = env.text(), peer = read_file(file + ".out");
        if (ours != peer) {
            // Stops at the first differing byte, or at the shorter length when one text begins
            // with the other.
            size_t at = 0;
            while (at < ours.size() && at < peer.size() && ours[at] == peer[at])
                ++at;
            std::fprintf(stderr, "search bench: Replace All of %s gives %zu bytes, sed %zu; they differ from byte %zu\n",
                         k.search, ours.size(), peer.size(), at);
            return 1;
        }
        // Kept in the order of kCases, so that commands[i] belongs to kCases[i] below.
        commands.push_back(sed);
    }
    std::printf("text: %zu bytes\n", source().size());
    // The bound is the number of entries in kCases, and the names built here are the ones the
    // ratios look up at the end.
    for (size_t i = 0; i < 2; ++i) {
        benchmark::RegisterBenchmark((std::string("BM_ReplaceAll") + kCases[i].name).c_str(), BM_ReplaceAll, &kCases[i])
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark((std::string("BM_Sed") + kCases[i].name).c_str(), BM_Sed, commands[i])
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Removed only now because each BM_Sed run reads the one and writes the other.
    std::remove(file.c_str());
    std::remove((file + ".out").c_str());
    reporter.ratio("sed-word", "BM_SedWord", "BM_ReplaceAllWord");
    reporter.ratio("sed-regex", "BM_SedRegex", "BM_ReplaceAllRegex");
    // The closing ratio is of summed times, so the slower case weighs more: sed at 30 and 90 ms
    // against 10 and 50 ms gives 120/60 = 2, not 2.4, the mean of 3 and 1.8.
    const double ours = reporter.time("BM_ReplaceAllWord") + reporter.time("BM_ReplaceAllRegex");
    const double peer = reporter.time("BM_SedWord") + reporter.time("BM_SedRegex");
    RatioReporter::ratio("sed", peer, ours);
    return 0;
}
