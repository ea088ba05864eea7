#!/usr/bin/env python3
"""The message check (message_check.py) on a small tree of its own: a raise whose function sets
the argument its text names passes, one that sets none fails naming its file and line, and an
entry that hands the template back to be filled by its caller is not held to it; a raise that an
argument reaches which its text never shows fails too, and one that arguments set on other ways,
used up or cleared do not reach passes. A helper that raises the number its caller gives is held
to the same at each of its calls, and a number chosen by a conditional expression in each branch;
so is a helper of another file that a header declares and the caller includes, one that sets as
many arguments as its caller counts among them; one kept to its own file is not followed. A run
of numbers handed over in a loop is raised whole. A number held in a variable is raised where
it is written: in the local's assignments, the table's rows, the answers of a function, the
callers' arguments, the member's assignments, the included header's constants; a table of
entries the host fills under another name than the one it is read by (ctx->vector->name against
v->name, a member's row, a member's default in its struct) is followed where raise_entries.txt
names the other. A code of the shared layers (common/) is held to the environment's file of its
module when there is one, and a module it has no file for is left alone."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "message_check.py")

MESSAGES = """110, Report or file $0 could not be opened.
111, Column $0 of group $1 is not known.
112, The run was cancelled.
"""

ENTRIES = """facility ym25/k25
roots report
call err_report_message 1
call msg_text 1
slots err_set_message_arg 1 err_report_message
slots err_set_message_arg_num 1 err_report_message
"""

GOOD = """enum { kSecond = 1 };

int opened(run_context *rc, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, 110, nullptr);
    return 0;
}

int column(run_context *rc, const char *name, int group)
{
    err_set_message_arg(rc, 0, name, 1);
    err_set_message_arg_num(rc, kSecond, group);
    err_report_message(rc, 111, nullptr);
    err_report_message(rc, 112, nullptr);
    return 0;
}

std::string pattern(run_context *rc) { return msg_text(rc, 110); }
"""

BAD = """int group(run_context *rc, int group)
{
    err_set_message_arg_num(rc, 1, group);
    return 0;
}

int column(run_context *rc, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, 111, nullptr);
    return 0;
}
"""

# An argument left over for a text that never shows it: the name reaches 112 on the way that
# does not return, and 112 has no marker.
DROPPED = """int cancelled(run_context *rc, const char *name, int done)
{
    err_set_message_arg(rc, 0, name, 1);
    if (done) {
        err_report_message(rc, 110, nullptr);
        return 0;
    }
    err_report_message(rc, 112, nullptr);
    return 0;
}
"""

# Arguments that never reach the text without markers: set in a branch that raises or returns
# before it, in the if beside its else, in a lambda's body, used up by the raise before it, or
# cleared.
KEPT = """int parse(run_context *rc, const char *name, int error, int help)
{
    auto named = [&](const char *text) -> int { err_set_message_arg(rc, 0, text, 1); return 0; };
    const auto unnamed = [rc]() mutable { err_set_message_arg(rc, 1, "x", 1); };
    if (error) {
        if (name) {
            err_set_message_arg(rc, 0, name, 1);
        }
        if (help) {
            err_set_message_arg(rc, 0, nullptr, 0);
            return 1;
        }
        err_report_message(rc, 110, nullptr);
        return 0;
    }
    if (help) {
        err_set_message_arg(rc, 0, "{", 1);
    } else {
        err_report_message(rc, 112, nullptr);
    }
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, 110, nullptr);
    err_report_message(rc, 112, nullptr);
    err_set_message_arg(rc, 0, name, 1);
    err_set_message_arg(rc, 0, nullptr, 0);
    err_report_message(rc, 112, nullptr);
    return 0;
}
"""

# Helpers that raise the number their caller gives: what they set counts at each call, a value
# that is a parameter only where the call gives one, through a helper that calls another too.
HELPERS = """void fail_with(run_context *rc, uint32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, (int32_t)message, nullptr);
}

void report(run_context *rc, int32_t number, const char *argument = nullptr)
{
    if (argument) err_set_message_arg(rc, 0, argument, 1);
    err_report_message(rc, number, nullptr);
}

void report_file(run_context *rc, int32_t message, const char *name)
{
    err_report_message(rc, message, name);
}

void refuse(run_context *rc, int32_t message, const char *name)
{
    fail_with(rc, message, name);
}

int opened(run_context *rc, const char *name)
{
    fail_with(rc, 110, name);
    report(rc, 110, name);
    report(rc, 112, nullptr);
    report(rc, 112);
    refuse(rc, 110, name);
    report_file(rc, 110, name);
    report(rc, 112, name);
    refuse(rc, 112, name);
    return 0;
}
"""

# Numbers chosen by a conditional expression: each branch is raised, the condition's are not.
CHOSEN = """int chosen(run_context *rc, const char *name, int code)
{
    err_report_message(rc, code == 3 ? 112 : (code == 4 ? 113 : 112), nullptr);
    fail_with(rc, code == 5 ? 110 : 112, name);
    return 0;
}

void fail_with(run_context *rc, uint32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, (int32_t)message, nullptr);
}
"""


# Helpers of another file, declared in a header that the caller reaches through another one: an
# alert that sets as many arguments as its count says, and a report that leaves out an empty text.
ALERTS_HEADER = """int32_t fe_alert(run_context *rc, int32_t message, int32_t count, const char *const *arguments);
void fail_with(run_context *rc, int32_t message, const char *name);
void quiet(run_context *rc, int32_t message, const char *name);
void hushed(run_context *rc, int32_t message, const char *name);
"""

ALERTS = """#include "alerts.h"

int32_t fe_alert(run_context *rc, int32_t message, int32_t count, const char *const *arguments)
{
    for (int32_t i = 0; i < count && i < 10; ++i) err_set_message_arg(rc, i, arguments[i], 1);
    err_report_message(rc, message, nullptr);
    return 0;
}

void fail_with(run_context *rc, int32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name ? name : "", 1);
    err_report_message(rc, message, nullptr);
}

namespace {

void quiet(run_context *rc, int32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, message, nullptr);
}

}

static void hushed(run_context *rc, int32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, message, nullptr);
}
"""

ASKED = """#include "../runctl/runctl.h"

int asked(run_context *rc, const char *name, int32_t count)
{
    const char *arguments[2] = {name, name};
    fe_alert(rc, 110, 1, arguments);
    fe_alert(rc, 111, 1, arguments);
    fe_alert(rc, 111, 2, arguments);
    fe_alert(rc, 112, 1, arguments);
    fe_alert(rc, 112, 0, nullptr);
    fe_alert(rc, 111, count, arguments);
    fail_with(rc, 110, name);
    fail_with(rc, 112, "");
    fail_with(rc, 112, name);
    fail_with(rc, 110, nullptr);
    quiet(rc, 112, name);
    hushed(rc, 112, name);
    return 0;
}
"""

# Numbers held in variables: a local given constants on its ways (in a member function too), a
# row of a constant table of numbers or of records, what a function of the file answers, a
# parameter copied from its callers, a record's member, a constant of an included header. A local
# given no constant, and a member of a record of another name, lead nowhere.
HELD = """#include "runs.h"

enum { kShown = 110, kMissing = 113 };

static const int32_t kKinds[] = {110, 114, 112};
static const struct {
    int32_t word;
    int32_t message;
} kRows[] = {{7, 111}, {8, 115}};

int32_t kind_message(int32_t kind)
{
    return kind >= 0 && kind < 3 ? kKinds[kind] : 112;
}

int chosen(run_context *rc, int how)
{
    int32_t message = kShown;
    if (how == 1)
        message = 116;
    else if (how == 2)
        message = how > 0 ? 112 : kMissing;
    err_report_message(rc, message, nullptr);
    err_report_message(rc, kind_message(how), nullptr);
    err_report_message(rc, kRows[how].message, nullptr);
    const int32_t computed = compute(how);
    err_report_message(rc, static_cast<int32_t>(computed), nullptr);
    err_report_message(rc, RUN_GONE, nullptr);
    return 0;
}

void tell(run_context *rc, int32_t number)
{
    const int32_t shown = number;
    err_report_message(rc, shown, nullptr);
}

void tells(run_context *rc)
{
    tell(rc, 117);
    tell(rc, 111);
}

void fail_job(job *j) { j->failure = 118; }
void fail_other(thing *t) { t->failure = 119; }
void finish(run_context *rc, job *j) { err_report_message(rc, j->failure, nullptr); }

void machine::fail(run_context *rc)
{
    const int32_t failed = 121;
    err_report_message(rc, failed, nullptr);
}
"""

OTHER_FILES = {os.path.join("report", "runctl", "runctl.h"): '#include "alerts.h"\n',
               os.path.join("report", "runctl", "alerts.h"): ALERTS_HEADER,
               os.path.join("report", "runctl", "alerts.cpp"): ALERTS}


class MessageCheck(unittest.TestCase):
    def check(self, source, others=None, entries_text=ENTRIES):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "msg", "ym25"))
            os.makedirs(os.path.join(root, "report", "engine"))
            with open(os.path.join(root, "msg", "ym25", "k25.msg"), "w", encoding="utf-8") as f:
                f.write(MESSAGES)
            with open(os.path.join(root, "report", "engine", "runs.cpp"), "w", encoding="utf-8") as f:
                f.write(source)
            for relative, text in (others or {}).items():
                os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
                with open(os.path.join(root, relative), "w", encoding="utf-8") as f:
                    f.write(text)
            entries = os.path.join(root, "entries.txt")
            with open(entries, "w", encoding="utf-8") as f:
                f.write(entries_text)
            return subprocess.run([sys.executable, CHECK, root, "--entries", entries], capture_output=True,
                                  text=True, timeout=60)

    def test_arguments_set_in_the_raising_function_pass(self):
        run = self.check(GOOD)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")

    def test_an_argument_set_in_another_function_fails_naming_file_and_line(self):
        run = self.check(BAD)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(),
                         [os.path.join("report", "engine", "runs.cpp") +
                          ":10: ym25/k25 111 sets no argument for $1 of its text: Column $0 of group $1 is not known."])

    def test_an_argument_that_reaches_a_text_without_its_marker_fails_naming_file_and_line(self):
        run = self.check(DROPPED)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(),
                         [os.path.join("report", "engine", "runs.cpp") +
                          ":8: ym25/k25 112 sets $0 that its text never shows: The run was cancelled."])

    def test_arguments_used_up_or_set_on_another_way_are_not_held_against_a_text(self):
        run = self.check(KEPT)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")

    def test_arguments_a_helper_sets_count_at_each_of_its_calls(self):
        run = self.check(HELPERS)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        runs = os.path.join("report", "engine", "runs.cpp")
        self.assertEqual(run.stdout.splitlines(),
                         [runs + ":30: ym25/k25 110 sets no argument for $0 of its text: "
                                 "Report or file $0 could not be opened.",
                          runs + ":31: ym25/k25 112 sets $0 that its text never shows: The run was cancelled.",
                          runs + ":32: ym25/k25 112 sets $0 that its text never shows: The run was cancelled."])

    def test_each_branch_of_a_chosen_number_is_raised(self):
        run = self.check(CHOSEN)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        runs = os.path.join("report", "engine", "runs.cpp")
        self.assertEqual(run.stdout.splitlines(),
                         [runs + ":3: ym25/k25 113 has no text",
                          runs + ":4: ym25/k25 112 sets $0 that its text never shows: The run was cancelled."])

    def test_a_helper_of_another_file_is_followed_through_the_headers_its_caller_includes(self):
        run = self.check(ASKED, OTHER_FILES)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        runs = os.path.join("report", "engine", "runs.cpp")
        self.assertEqual(run.stdout.splitlines(),
                         [runs + ":7: ym25/k25 111 sets no argument for $1 of its text: "
                                 "Column $0 of group $1 is not known.",
                          runs + ":9: ym25/k25 112 sets $0 that its text never shows: The run was cancelled.",
                          runs + ":14: ym25/k25 112 sets $0 that its text never shows: The run was cancelled.",
                          runs + ":15: ym25/k25 110 sets no argument for $0 of its text: "
                                 "Report or file $0 could not be opened."])

    def test_a_helper_of_another_file_is_not_followed_without_its_header(self):
        run = self.check(ASKED.replace('#include "../runctl/runctl.h"', '#include "engine.h"'), OTHER_FILES)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout, "")

    def test_a_run_of_numbers_handed_over_by_count_is_raised_whole(self):
        entries = ENTRIES + "span i < (?P<count>\\d+); \\+\\+i\\)\\s*v->numbers\\[i\\] = (?P<first>\\d+) \\+ i;\n"
        run = self.check("void hand(vector *v)\n{\n    for (int i = 0; i < 4; ++i)\n"
                         "        v->numbers[i] = 110 + i;\n}\n", entries_text=entries)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(), [os.path.join("report", "engine", "runs.cpp") +
                                                   ":3: ym25/k25 113 has no text"])

    def test_a_number_held_in_a_variable_is_raised_where_it_is_written(self):
        run = self.check(HELD, {os.path.join("report", "engine", "runs.h"): "enum { RUN_GONE = 120 };\n"})
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        runs = os.path.join("report", "engine", "runs.cpp")
        self.assertEqual(run.stdout.splitlines(),
                         [runs + ":20: ym25/k25 116 has no text",
                          runs + ":22: ym25/k25 113 has no text",
                          runs + ":5: ym25/k25 114 has no text",
                          runs + ":6: ym25/k25 115 has no text",
                          runs + ":28: ym25/k25 120 has no text",
                          runs + ":40: ym25/k25 117 has no text",
                          runs + ":44: ym25/k25 118 has no text",
                          runs + ":50: ym25/k25 121 has no text"])

    def test_a_number_the_host_fills_in_under_another_name_is_raised_where_the_host_writes_it(self):
        host = ("#include \"runs.h\"\n\nvoid fill(service *v, program &p)\n{\n"
                "    v->missing_message = RUN_GONE;\n    v->name_messages[0] = RUN_SHOWN;\n"
                "    v->name_messages[1] = RUN_LOST;\n}\n")
        header = ("enum { RUN_SHOWN = 110, RUN_GONE = 116, RUN_LOST = 117 };\n"
                  "struct program {\n    int32_t kept_message = 118;\n};\n")
        raising = ("[[noreturn]] void gone(context *ctx, program &p)\n{\n"
                   "    const int32_t message = static_cast<int32_t>(ctx->vector->missing_message);\n"
                   "    err_report_message(ctx, message, nullptr);\n"
                   "    err_report_message(ctx, static_cast<int32_t>(ctx->vector->name_messages[1]), nullptr);\n"
                   "    err_report_message(ctx, ctx->vector->name_messages[0], nullptr);\n"
                   "    err_report_message(ctx, p.kept_message, nullptr);\n}\n")
        others = {os.path.join("report", "engine", "runs.h"): header,
                  os.path.join("report", "engine", "host.cpp"): host}
        entries = ENTRIES + "members vector v\nmembers p program\n"
        run = self.check(raising, others, entries_text=entries)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        engine = os.path.join("report", "engine")
        self.assertEqual(sorted(run.stdout.splitlines()),
                         [os.path.join(engine, "host.cpp") + ":5: ym25/k25 116 has no text",
                          os.path.join(engine, "host.cpp") + ":7: ym25/k25 117 has no text",
                          os.path.join(engine, "runs.h") + ":3: ym25/k25 118 has no text"])
        # Without the other names, the check cannot tell what the kernel raises.
        run = self.check(raising, others)
        self.assertEqual(run.stdout, "")

    def test_a_shared_layers_code_is_held_to_the_environments_file_of_its_module(self):
        # scaba 9 and 10, of a module the environment has a file for, and a code of one it has none for.
        header = ("#define SCAB_ERR_SGET 0x90801009u\n#define SCAB_ERR_SPUT 0x9080100Au\n"
                  "#define CAF_ERR_GONE 0x11A7C003u\n")
        others = {os.path.join("common", "sosd", "sca_file.h"): header,
                  os.path.join("msg", "QDE", "scaba.msg"): "10, A text could not be written to %s\n"}
        run = self.check(GOOD, others)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertEqual(run.stdout.splitlines(), [os.path.join("common", "sosd", "sca_file.h") +
                                                   ":1: SCAB_ERR_SGET (scaba 9) has no text in msg/QDE/scaba.msg"])


if __name__ == "__main__":
    unittest.main()
