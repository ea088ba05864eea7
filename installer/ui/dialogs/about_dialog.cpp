// The about box: texts from the about-information block the application registered, the
// platform put into the template's format line, and the installer's folder in lower case,
// shortened only when it is wider than the company line's control.

#include "bexolm_internal.h"

#include "win_dc.h"
#include "win_font.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr int kFormat = 1031, kLocation = 1032, kCompany = 1034;
constexpr int kCompanyHeading = 57612;

} // namespace

yvuiabdlg *CInstallAbout::m_aboutInfo = nullptr;

CInstallAbout::CInstallAbout(win_window *parent) : Dialog(152, parent)
{
    Take(m_aboutInfo);
}

CInstallAbout::CInstallAbout(yvuiabdlg *block, win_window *parent) : Dialog(152, parent)
{
    if (block)
        m_aboutInfo = block;
    Take(m_aboutInfo);
}

void CInstallAbout::Take(const yvuiabdlg *block)
{
    if (!block)
        return;
    company_line_ = yvui::LoadResourceString(kCompanyHeading) + std::string(block->company, strnlen(block->company, 1024));
    location_.assign(block->location, strnlen(block->location, 1024));
    platform_.assign(block->platform, strnlen(block->platform, 1024));
}

bool CInstallAbout::OnInitDialog()
{
    // The template's text of the format line holds one %s for the platform word.
    std::string format = GetDlgItemText(kFormat), line;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            line += platform_;
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            line += '%';
            ++i;
        } else {
            line += format[i];
        }
    }
    SetDlgItemText(kFormat, line);
    SetDlgItemText(kCompany, company_line_);
    int average = 0;
    if (win_window *company = GetDlgItem(kCompany)) {
        auto *font = reinterpret_cast<win_font *>(win_send(company, WIN_GETFONT, 0, 0));
        if (font) {
            win_textmetric metrics{};
            win_font_metrics(font, &metrics);
            average = metrics.ave_char_width;
        }
    }
    std::string lower = location_;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    int width = ItemRect(kCompany).width;
    SetDlgItemText(kLocation, average > 0 ? FitPathToWidth(lower, width, average) : lower);
    return true;
}
