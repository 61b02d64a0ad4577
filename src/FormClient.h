// The main form as a window shell asks of its window's owner. Shared by the
// program entries of every backend, which alone know both the form and a
// shell.
#pragma once

#include <functional>

#include "KorvaluneUnit.h"
#include "controls/ShellClient.h"

namespace kvl {

class FormClient final : public IShellClient {
public:
    explicit FormClient(TPowerCtrlForm& form) noexcept : form_(form) {}

    bool Call(const std::function<void()>& handler) noexcept override {
        bool completed = false;
        form_.Guarded([&] {
            handler();
            completed = true;
        });
        return completed;
    }
    void Create() override {
        form_.FormCreate();
        // Its own step: a refused rewrite leaves the creation whole.
        Call([this] { form_.CheckLogonStart(); });
    }
    bool HookMessage(const Message& msg) override {
        if (!form_.AppMessageInstalled()) return false;
        bool handled = false;
        form_.AppMessage(msg, handled);
        return handled;
    }
    bool SysCommand(std::uintptr_t command) override { return form_.WndProcSysCommand(command); }
    bool CloseQuery() override { return form_.FormCloseQuery(); }
    void Destroy() override { form_.FormDestroy(); }
    void Resumed() override { form_.FormResume(); }

private:
    TPowerCtrlForm& form_;
};

}  // namespace kvl
