// The words of a PDF as pdftotext -bbox places them, for the designer's tests that read where
// a run or the runner printed a report's words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

// The words of a PDF with their pages, left edges, tops, bottoms and right edges, as
// pdftotext -bbox gives them.
struct pdf_word {
    std::string text;
    int page;
    double x, y, bottom, right;
};
inline std::vector<pdf_word> pdf_words_of(const std::string &pdf)
{
    std::vector<pdf_word> words;
    std::istringstream in(run_command("pdftotext -bbox " + pdf + " -"));
    int page = 0;
    for (std::string line; std::getline(in, line);) {
        page += line.find("<page ") != std::string::npos;
        const size_t x = line.find("xMin=\""), y = line.find("yMin=\""), bottom = line.find("yMax=\""),
                     right = line.find("xMax=\""), end = line.find("</word>");
        if (x == std::string::npos || y == std::string::npos || bottom == std::string::npos ||
            right == std::string::npos || end == std::string::npos)
            continue;
        const size_t text = line.rfind('>', end) + 1;
        words.push_back({line.substr(text, end - text), page, std::atof(line.c_str() + x + 6),
                         std::atof(line.c_str() + y + 6), std::atof(line.c_str() + bottom + 6),
                         std::atof(line.c_str() + right + 6)});
    }
    return words;
}

// Where the first word right of the last words `a b`, on their line, starts on the page.
inline double left_of_word_after(const std::string &pdf, const std::string &a, const std::string &b)
{
    const auto words = pdf_words_of(pdf);
    double left = -1;
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].text == a && words[i + 1].text == b) {
            left = -1;
            for (const pdf_word &w : words)
                if (w.page == words[i].page && w.y == words[i + 1].y && w.x > words[i + 1].x && (left < 0 || w.x < left))
                    left = w.x;
        }
    return left;
}

// A horizontal line a page draws: from x1 to x2 at y, measured down from the page's top as
// pdftotext measures its words.
struct page_line {
    double x1, x2, y;
};

// The first page's horizontal lines: a path segment "x y m x' y l" level at both ends, or a
// rectangle "x y w h re" no more than two points high (a line drawn as a bar), read from the
// page's content as `qpdf --qdf` writes it out uncompressed, with the page's height from its
// MediaBox.
inline std::vector<page_line> first_page_lines(const std::string &pdf)
{
    const std::string text = run_command("qpdf --qdf --object-streams=disable " + pdf + " -");
    const size_t box = text.find("/MediaBox"), contents = text.find("%% Contents for page 1");
    if (box == std::string::npos || contents == std::string::npos)
        return {};
    std::istringstream numbers(text.substr(text.find('[', box) + 1));
    double left = 0, bottom = 0, right = 0, top = 0;
    numbers >> left >> bottom >> right >> top;
    const size_t stream = text.find("\nstream\n", contents);
    std::istringstream tokens(text.substr(stream, text.find("endstream", stream) - stream));
    std::vector<page_line> lines;
    std::vector<double> operands;
    double at_x = 0, at_y = 0;
    for (std::string token; tokens >> token;) {
        char *end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        if (end != token.c_str() && *end == '\0') {
            operands.push_back(value);
            continue;
        }
        const size_t n = operands.size();
        if (token == "m" && n >= 2) {
            at_x = operands[n - 2], at_y = operands[n - 1];
        } else if (token == "l" && n >= 2) {
            if (std::abs(operands[n - 1] - at_y) < 0.01)
                lines.push_back({std::min(at_x, operands[n - 2]), std::max(at_x, operands[n - 2]), top - at_y});
            at_x = operands[n - 2], at_y = operands[n - 1];
        } else if (token == "re" && n >= 4 && std::abs(operands[n - 1]) <= 2 && std::abs(operands[n - 2]) > 2) {
            const double x = operands[n - 4], w = operands[n - 2];
            lines.push_back({std::min(x, x + w), std::max(x, x + w), top - (operands[n - 3] + operands[n - 1] / 2)});
        }
        operands.clear();
    }
    return lines;
}

// A heading's underline on the first page: the highest horizontal line below the heading's top
// that reaches under its text; an empty line (x1 = x2 = 0) when there is none.
inline page_line heading_underline(const std::string &pdf, const pdf_word &heading)
{
    page_line underline{0, 0, 0};
    for (const page_line &l : first_page_lines(pdf))
        if (l.y > heading.y && l.x1 < heading.x + 6 && l.x2 > heading.x && (underline.x2 <= underline.x1 || l.y < underline.y))
            underline = l;
    return underline;
}

// Where a heading's underline lies on the first page against the heading's text and the first
// word `row_word` printed below it: "" when the line (the highest horizontal line below the
// heading's top that reaches under its text) lies between the heading's bottom and that word's
// top, else what is wrong.
inline std::string underline_out_of_place(const std::string &pdf, const std::string &heading, const std::string &row_word)
{
    const std::vector<pdf_word> words = pdf_words_of(pdf);
    const auto h = std::find_if(words.begin(), words.end(), [&](const pdf_word &w) { return w.page == 1 && w.text == heading; });
    if (h == words.end())
        return "the heading " + heading + " is not printed";
    const auto r = std::find_if(words.begin(), words.end(),
                                [&](const pdf_word &w) { return w.page == 1 && w.text == row_word && w.y > h->y; });
    if (r == words.end())
        return row_word + " is not printed under " + heading;
    const page_line found = heading_underline(pdf, *h);
    const page_line *underline = found.x2 > found.x1 ? &found : nullptr;
    if (!underline)
        return "no line under " + heading;
    const std::string at = " (the line at " + std::to_string(underline->y) + ", " + heading + " from " +
                           std::to_string(h->y) + " to " + std::to_string(h->bottom) + ", " + row_word + " from " +
                           std::to_string(r->y) + ")";
    if (underline->y < h->bottom)
        return "the underline crosses " + heading + at;
    if (underline->y > r->y)
        return "the underline crosses " + row_word + at;
    return "";
}
