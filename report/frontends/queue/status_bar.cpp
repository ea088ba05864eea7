// The queue manager's status bar: the message pane, the queue's state and the administrator
// mark, which follow the document at the bar's next idle update.
#include <string>

#include "queue_core.h"

int CQueueStatusBar::Create(status_bar_host *host)
{
    host_ = host;
    if (!host_)
        return 0;
    host_->set_panes({0, 59143, 59142});
    host_->set_pane_style(0, 0, true, 0);
    return 1;
}

void CQueueStatusBar::OnIdleUpdate()
{
    if (!host_)
        return;
    // the administrator mark shows only while it is enabled
    host_->set_pane_enabled(2, administrator_ != 0);
    static const uint32_t texts[] = {0, 59140, 59137, 59139, 59138};
    const std::string text = queue_state_ >= 1 && queue_state_ <= 4 ? QueueText(texts[queue_state_]) : std::string();
    host_->set_pane_text(1, text);
    if (!text.empty())
        host_->set_pane_style(1, 59143, false, host_->text_width(text));
    host_->set_pane_enabled(1, true);
}

void CQueueStatusBar::OnHint(uint32_t hint)
{
    if (hint & 0x4)
        administrator_ = 1;
    if (hint & 0x8)
        administrator_ = 0;
}
