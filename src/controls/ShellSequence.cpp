#include "controls/ShellSequence.h"

namespace kvl {

int ShellSequence::Run() {
    if (!steps_.HasWindow()) return 1;
    steps_.AddTrayIcon();
    started_ = true;
    Call([this] { client_->Create(); });
    steps_.StartTimer();
    steps_.Show();
    const int result = steps_.RunLoop();
    End();
    return result;
}

void ShellSequence::End() noexcept {
    if (!started_ || ended_) return;
    ended_ = true;
    steps_.StopTimer();
    Call([this] { client_->Destroy(); });
    steps_.RemoveTrayIcon();
}

bool ShellSequence::Tell(ShellEvent event) noexcept {
    bool taken = true;
    Call([&] { taken = client_->Handle(event); });
    return taken;
}

}  // namespace kvl
