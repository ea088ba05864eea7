// The words of a PDF as pdftotext -bbox places them, for the designer's tests that read where
// a run or the runner printed a report's words.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

// The words of a PDF with their pages, left edges and tops, as pdftotext -bbox gives them.
struct pdf_word {
    std::string text;
    int page;
    double x, y;
};
inline std::vector<pdf_word> pdf_words_of(const std::string &pdf)
{
    std::vector<pdf_word> words;
    std::istringstream in(run_command("pdftotext -bbox " + pdf + " -"));
    int page = 0;
    for (std::string line; std::getline(in, line);) {
        page += line.find("<page ") != std::string::npos;
        const size_t x = line.find("xMin=\""), y = line.find("yMin=\""), end = line.find("</word>");
        if (x == std::string::npos || y == std::string::npos || end == std::string::npos)
            continue;
        const size_t text = line.rfind('>', end) + 1;
        words.push_back({line.substr(text, end - text), page, std::atof(line.c_str() + x + 6), std::atof(line.c_str() + y + 6)});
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
