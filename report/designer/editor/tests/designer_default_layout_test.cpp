// A new report's default layout made through the designer's windows and printed by brisolt: where
// the page puts each heading's underline against the text of the row printed under it, read
// outside the program (pdftotext's word boxes, the lines of the page's content as qpdf writes it
// out uncompressed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "designer_program.h"
#include "designer_steps.h"
#include "model_palette.h"
#include "pdf_words.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

struct DesignerDefaultLayout : ::testing::Test {
    TemporaryFolder dir{"designer-default-layout"};
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(make_sample_database(dir));
    }

    // File > New Report, `select` typed in the data model's query dialog (its query tool
    // dragged across the diagram), with `break_group` the query's first column (its row of the
    // query's group at (64, 137) to (160, 150)) dragged above and right of the group into a
    // break group of its own, then the layout's default-layout tool dragged across the page,
    // the dialog's first `columns` columns chosen, OK and Yes to the whole region, Save As
    // `name`.rex and Exit.
    void make_report(const std::string &select, bool break_group, int columns, const std::string &name)
    {
        Designer designer(dir);
        const NewReportQuery q = designer.new_report_query();
        ASSERT_FALSE(q.dialog.empty()) << q.failed;
        const std::string &model = q.model, &query = q.dialog;
        const int bar = q.bar;
        const auto at = [&](int x, int y) { return q.at(x, y); };
        run_command("xdotool mousemove --window " + query + " 200 200 click 1; " + kIdle +
                    "; xdotool type --delay 5 '" + select + "'");
        run_command("xdotool mousemove --window " + query + " 270 305 click 1");
        ASSERT_TRUE(none_shown("^Query", 15)) << "OK left the query dialog open";
        if (break_group) {
            // The row selected by a click, then pressed again away from that click (which a
            // double click would take for the column's dialog) and dragged: the new group's
            // row shows selected at (253, 110) to (352, 121).
            const std::string diagram = dir.str() + "/diagram.png";
            ASSERT_TRUE(wait_until([&] {
                run_command("xdotool " + at(80, 143) + " click 1");
                return wait_until([&] {
                    run_command("import -window " + model + " " + diagram);
                    return dark_in(diagram, 64, 138 + bar, 160, 149 + bar) > 600;
                }, 2);
            })) << "the first column's row is not selected";
            run_command("xdotool " + at(130, 143) + " mousedown 1; " + kIdle + "; xdotool " + at(180, 110) + "; " +
                        kIdle + "; xdotool " + at(250, 90) + "; " + kIdle + "; xdotool mouseup 1");
            ASSERT_TRUE(wait_until([&] {
                run_command("import -window " + model + " " + diagram);
                return dark_in(diagram, 253, 110 + bar, 352, 121 + bar) > 600;
            })) << "no break group made";
        }

        ASSERT_TRUE(designer.file(172));
        ASSERT_FALSE(designer.layout_shown(dir.str() + "/empty.png", 1200).empty()) << "the layout did not draw";
        const std::string in_main = "mousemove --window " + designer.main + " ";
        run_command("xdotool " + in_main + "16 582 click 1 sleep 0.3 " + in_main + "60 50 mousedown 1; " + kIdle +
                    "; xdotool " + in_main + "150 150; " + kIdle + "; xdotool " + in_main + "210 220; " + kIdle +
                    "; xdotool mouseup 1");
        const std::string dialog = window_named("Default Layout", 20);
        ASSERT_FALSE(dialog.empty()) << "the default-layout dialog did not open";
        ASSERT_TRUE(choose_layout_columns(dialog, dir.str() + "/columns.png", columns, true));
        run_command("xdotool mousemove --window " + dialog + " 441 404 click 1");
        ASSERT_FALSE(window_named("^Tarvex$", 15).empty()) << "no question about the area drawn";
        run_command("xdotool key Return");
        ASSERT_TRUE(none_shown("Default Layout", 20)) << "the default layout was not made";
        const std::string saved = dir.str() + "/" + name + ".rex";
        ASSERT_TRUE(designer.save_as(saved)) << "no file dialog";
        ASSERT_TRUE(wait_until([&] { return slurp(saved).find("F_SALARY") != std::string::npos; }))
            << "no layout saved";
        ASSERT_TRUE(designer.file(286));
        EXPECT_TRUE(designer.ended(30)) << (shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end");
        EXPECT_EQ(designer.status, 0) << slurp(dir.str() + "/said.txt");
    }
};

// File > New Report, a query over the employees typed in the data model's query dialog, the
// layout's default-layout tool dragged across the page, both columns chosen in its dialog, OK
// and Yes to the whole region, Save As and Exit. On brisolt's first page each heading ("Ename",
// "Salary") has its underline below its own text and above the first employee's row under it:
// the line lies between the heading's bottom and the top of the row's text, neither crossing.
TEST_F(DesignerDefaultLayout, EachHeadingsUnderlineLiesBetweenItsTextAndTheFirstRow)
{
    const std::string select = "select e.name ename, e.salary from emp e order by e.emp_id";
    ASSERT_NO_FATAL_FAILURE(make_report(select, false, 2, "tabular"));
    const std::string pdf = brisolt_pdf(dir, "tabular");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    // The first employee's row as sqlite3 gives it: the first word of the name and the salary.
    const std::string first = run_command("sqlite3 " + dir.str() + "/demo.db \"" + select + " limit 1\"");
    const size_t bar_at = first.find('|');
    const std::string name = first.substr(0, std::min(first.find(' '), bar_at));
    const std::string salary = first.substr(bar_at + 1, first.find('\n') - bar_at - 1);
    EXPECT_EQ(underline_out_of_place(pdf, "Ename", name), "");
    EXPECT_EQ(underline_out_of_place(pdf, "Salary", salary), "");
}

// The same report: the number column's heading ("Salary") and each salary on the first page,
// right-aligned, end where the heading's underline ends (within half of the page's 7.2-point
// character cell), not a cell past it.
TEST_F(DesignerDefaultLayout, ANumberColumnsHeadingAndFiguresEndWhereItsUnderlineEnds)
{
    ASSERT_NO_FATAL_FAILURE(make_report("select e.name ename, e.salary from emp e order by e.emp_id", false, 2, "tabular"));
    const std::string pdf = brisolt_pdf(dir, "tabular");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    const auto words = pdf_words_of(pdf);
    const auto heading = std::find_if(words.begin(), words.end(), [](const pdf_word &w) { return w.text == "Salary"; });
    ASSERT_NE(heading, words.end()) << "no heading Salary";
    const page_line underline = heading_underline(pdf, *heading);
    ASSERT_GT(underline.x2, underline.x1) << "no line under Salary";
    EXPECT_NEAR(heading->right, underline.x2, 3.6);
    int figures = 0;
    for (const pdf_word &w : words)
        if (w.page == 1 && w.y > heading->y && w.right > underline.x1 && w.x < underline.x2 && std::isdigit(static_cast<unsigned char>(w.text[0]))) {
            EXPECT_NEAR(w.right, underline.x2, 3.6) << w.text;
            ++figures;
        }
    EXPECT_GT(figures, 20);
}

// The same with the department's name dragged out of the employees' group into a break group
// above it, the three columns chosen: on brisolt's pages each department's name prints on the
// line of its first employee, the department's records taking more than a page (sqlite3 tells
// which employees belong to which department).
TEST_F(DesignerDefaultLayout, EachDepartmentsNamePrintsBesideItsFirstEmployee)
{
    const std::string select =
        "select d.name dname, e.name ename, e.salary from dept d, emp e where e.dept_id = d.dept_id";
    ASSERT_NO_FATAL_FAILURE(make_report(select, true, 3, "grouped"));
    const std::string pdf = brisolt_pdf(dir, "grouped");
    ASSERT_FALSE(pdf.empty()) << "brisolt refused the saved report";
    std::map<std::string, std::set<std::string>> staff;
    std::istringstream rows(run_command("sqlite3 -separator '|' " + dir.str() + "/demo.db \"" + select + "\""));
    for (std::string row; std::getline(rows, row);)
        staff[row.substr(0, row.find('|'))].insert(row.substr(row.find('|') + 1, row.rfind('|') - row.find('|') - 1));
    ASSERT_GE(staff.size(), 3u);
    const auto words = pdf_words_of(pdf);
    const auto ename = std::find_if(words.begin(), words.end(), [](const pdf_word &w) { return w.text == "Ename"; });
    ASSERT_NE(ename, words.end()) << "no heading Ename";
    bool over_a_page = false;
    for (const auto &[department, names] : staff) {
        SCOPED_TRACE(department);
        const pdf_word *first = nullptr, *heading = nullptr;
        for (const pdf_word &w : words) {
            if (names.count(w.text) && std::abs(w.x - ename->x) < 1) {
                if (!first)
                    first = &w;
                over_a_page = over_a_page || w.page != first->page;
            }
            if (!heading && w.text == department)
                heading = &w;
        }
        ASSERT_TRUE(first && heading) << "the department or its first employee does not print";
        EXPECT_EQ(heading->page, first->page) << first->text;
        EXPECT_NEAR(heading->y, first->y, 1) << first->text;
    }
    EXPECT_TRUE(over_a_page) << "no department's records took more than a page";
}

}  // namespace
