// The runtime's modal alerts: the acknowledged message's one-button alert and the answer of
// a running alert. The alert is the common one, so recorded and replayed runs answer it as
// they answer every engine question. Entry points: ittb_show_alert, ittb_wait_answer.
#include <string>

#include "it.h"
#include "iwed.h"
#include "kolvane.h"

int32_t ittb_show_alert(hicgc c, const char *text, int32_t length, uint32_t)
{
    const std::string shown(text ? text : "", text && length > 0 ? size_t(length) : 0);
    // A modal question is up for the time of the alert.
    const bool was_up = (c->icgc_flg & ICGC_MODAL_UP) != 0;
    c->icgc_flg |= ICGC_MODAL_UP;
    ic_common_alert(c, 1, shown.c_str(), 100, 0, 0, 1);
    if (!was_up) c->icgc_flg &= ~ICGC_MODAL_UP;
    return 0;
}

int32_t ittb_wait_answer(hicgc c, ui_alert *alert)
{
    int32_t answer = 0;
    if (!c->application || !alert || uialru(c->application, alert, &answer) != 0) return 1;
    return answer == 1 ? 9001 : answer == 2 ? 9002 : 9003;
}
