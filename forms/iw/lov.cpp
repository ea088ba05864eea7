// The automatic reduction of a list of values: the operator's criterion becomes a condition on
// the list's filter column (the upper-case match that decides, and index-friendly LIKE terms
// on the first two characters in each case) combined with the group's own WHERE condition
// ahead of its tail clause; the group is populated from that text, and its defined query is
// put back afterwards, so a rewritten query lives for one display only.
#include <cctype>
#include <cstring>
#include <string>

#include "icrg.h"
#include "ifpfu_groups.h"
#include "iw.h"

namespace {

bool cased_letter(unsigned char ch) { return ch < 0x80 && std::isalpha(ch); }

std::string doubled_quotes(const char *text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += text[i];
        if (text[i] == '\'') out += '\'';
    }
    return out;
}

}  // namespace

std::string iweil_reduction_condition(const char *column, const char *criterion, size_t length)
{
    const std::string c = doubled_quotes(criterion, length);
    bool letters = false;
    for (char ch : c) letters |= cased_letter(static_cast<unsigned char>(ch));
    const std::string col = column;
    if (c.empty() || !letters) return col + " LIKE '" + c + "%'";
    std::string upper = c;
    for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    std::string out = " UPPER(" + col + ") LIKE '" + upper + "%' AND (";
    // The first two characters (a doubled quote counts as one).
    std::string first = c.substr(0, c[0] == '\'' ? 2 : 1);
    std::string second = c.size() > first.size() ? c.substr(first.size(), c[first.size()] == '\'' ? 2 : 1) : "";
    const bool first_letter = cased_letter(static_cast<unsigned char>(first[0]));
    const bool second_letter = !second.empty() && cased_letter(static_cast<unsigned char>(second[0]));
    const std::string end = second == "%" ? "'" : "%'";
    if (!first_letter && !second_letter) return out + col + " LIKE '" + first + second + end + ")";
    const auto variants = [](const std::string &s, bool letter) {
        if (!letter) return std::vector<std::string>{s};
        return std::vector<std::string>{std::string(1, char(std::tolower(static_cast<unsigned char>(s[0])))),
                                        std::string(1, char(std::toupper(static_cast<unsigned char>(s[0]))))};
    };
    bool any = false;
    for (const std::string &a : variants(first, first_letter))
        for (const std::string &b : second.empty() ? std::vector<std::string>{""} : variants(second, second_letter)) {
            if (any) out += " OR ";
            out += col + " LIKE '" + a + b + end;
            any = true;
        }
    return out + ")";
}

std::string iweil_reduced_query(const char *query, int32_t where, int32_t tail, const std::string &condition)
{
    const std::string q = query ? query : "";
    const size_t t = tail > 0 && size_t(tail) <= q.size() ? size_t(tail) : q.size();
    if (where <= 0 || size_t(where) > q.size()) {
        std::string head = q.substr(0, t);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        return head + " WHERE " + condition + (t < q.size() ? " " + q.substr(t) : "");
    }
    std::string defined = q.substr(size_t(where), t - size_t(where));
    while (!defined.empty() && defined.back() == ' ') defined.pop_back();
    return q.substr(0, size_t(where)) + " (" + condition + ") AND (" + defined + ")" +
           (t < q.size() ? " " + q.substr(t) : "");
}

int32_t iweil_reduce_query(pifgc c, icrg_group *g, int32_t column, const char *criterion, size_t length,
                           int32_t *database_error)
{
    const char *defined = nullptr;
    int32_t where = 0, tail = 0;
    if (ifkr_group_query_text(c->common, g, &defined, &where, &tail) != ICRG_OK) return 1;
    const icrg_column *filter = icrg_column_at(c->common, g, column);
    if (!filter || !filter->name) return 1;
    const std::string saved = defined;
    const std::string text = length == 0 ? saved
                                         : iweil_reduced_query(defined, where, tail,
                                                               iweil_reduction_condition(filter->name, criterion, length));
    const int32_t status = ifpfu_populate_with_query(c, g, text.c_str(), text.size(), database_error);
    // The defined query comes back; the rows the reduced one fetched stay.
    if (text != saved) icrgf_set_query(c->common, g, saved.c_str(), saved.size());
    return status;
}
