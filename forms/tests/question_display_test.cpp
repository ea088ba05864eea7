// The engine's question in an operator's hands while the form stays clickable beside it: a key
// pressed on the form meanwhile does nothing, and the question is still answered in its own
// window, with the outcome read by sqlite3.
#include "operator_run.h"

namespace {

// The program has dealt with everything sent to the window so far.
void idle(const std::string &window) { forms_shell(std::string(QUENDAL_WAIT_IDLE) + " " + window); }

// An amount changed on screen, Exit, and with the save question up the operator clicks into the
// form and presses Exit again: the question stays, and its answer decides what the table holds.
TEST(QuestionOnADisplay, AKeyPressedOnTheFormLeavesTheQuestionUp)
{
    ASSERT_EQ(test_display().error, "");
    struct answer_case {
        const char *keys, *amount;
    };
    for (const answer_case k : {answer_case{"Return", "7.77"}, answer_case{"Tab Return", "603.8"}}) {
        SCOPED_TRACE(k.keys);
        forms_scratch scratch;
        const std::string db = sample_database(scratch);
        operator_run run(scratch, "scott/tiger@" + db);
        ASSERT_FALSE(run.window.empty());
        const std::string question = run.change_amount_and_exit("abb%", "7.77");
        ASSERT_FALSE(question.empty()) << "the save question";
        run.click(100, 100);
        idle(run.window);
        forms_shell("xdotool key F9");
        idle(run.window);
        EXPECT_TRUE(run.running()) << "the run goes on";
        EXPECT_EQ(run.count("^ALERT "), 0) << "the question is not answered yet";
        ASSERT_EQ(forms_shell("xdotool search --onlyvisible --name " + quoted("^" + alert_title() + "$")), question);
        forms_shell("xdotool mousemove --window " + question + " 20 20 click 1");
        ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == question; }));
        forms_shell("xdotool key --delay 60 " + std::string(k.keys));
        ASSERT_TRUE(run.ended());
        EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select amount from orders where order_id = 20'"), k.amount);
    }
}

}  // namespace
