#include "common/utf.h"
#include "messenger/now_playing_payload.h"
#include "messenger/prompt_split.h"
#include "shell/dialogs.h"
#include "shell/frm_main.h"

#include <string>

namespace tb {

namespace {
constexpr char16_t kPromptCaption[] = u"Set custom WLM Now Playing";
constexpr char16_t kDoneCaption[] = u"Custom WLM Now Playing";

// Marks the sends of one click as made by hand.
class ByHand {
public:
    explicit ByHand(bool& flag) : flag_(flag) { flag_ = true; }
    ~ByHand() { flag_ = false; }
    ByHand(const ByHand&) = delete;
    ByHand& operator=(const ByHand&) = delete;

private:
    bool& flag_;
};
} // namespace

void TfrmMain::btnStartTimerClick() {
    updateTimer_->setEnabled(true);
}

void TfrmMain::btnStopTimerClick() {
    updateTimer_->setEnabled(false);
}

void TfrmMain::btnClearNPClick() {
    const ByHand byHand(sendingByHand_);
    SetMSNPSM(u"", u"", u"", true);
}

void TfrmMain::btnCustomNPClick() {
    std::u16string typed;
    if (!platform_.dialogs->inputQuery(
            kPromptCaption, u"Insert the message in the format artist;album;songname", typed))
        return;
    const auto f = splitPromptText(typed);
    const ByHand byHand(sendingByHand_);
    SetMSNPSM(f.field1, f.field2, f.rest, false);
    platform_.dialogs->warning(u"Done", kDoneCaption);
}

void TfrmMain::Button1Click() {
    std::u16string typed;
    if (!platform_.dialogs->inputQuery(kPromptCaption,
                                       u"Insert the message in the format mode;p1;p2", typed))
        return;
    const auto f = splitPromptText(typed);
    // Typed arguments go out as typed, so a text too long is not shortened: it is refused,
    // since the block would go out blank and a receiver would show nothing at all.
    const std::size_t length = nowPlayingText(f.field1, true, u"", f.field2, f.rest).size();
    if (length > kLongestNowPlayingText) {
        platform_.dialogs->warning(
            u"This message is too long for the messenger: it has " +
                fromAscii(std::to_string(length)) + u" characters, and the messenger takes " +
                fromAscii(std::to_string(kLongestNowPlayingText)) + u". Nothing was sent.",
            kDoneCaption);
        return;
    }
    const ByHand byHand(sendingByHand_);
    SetMSNPSMEx(f.field1, u"", f.field2, f.rest);
    platform_.dialogs->warning(u"Done", kDoneCaption);
}

} // namespace tb
