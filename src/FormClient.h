// The main form as a window shell asks of its window's owner, and its window
// as every shell's description begins. Shared by the program entries of
// every backend, which alone know both the form and a shell.
#pragma once

#include <functional>

#include "KorvaluneUnit.h"
#include "controls/ShellClient.h"
#include "controls/WindowDescription.h"

namespace kvl {

inline WindowDescription DescribeWindow(TPowerCtrlForm& form) {
    return {kAppTitle,           kClientWidth,       kClientHeight, form.Layout(), &form.theTrayIcon,
            &form.TrayPopupMenu, &form.RefreshTimer, &form.History, &form.Programs};
}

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
    // The form's handler of each event.
    bool Handle(ShellEvent event) override {
        switch (event) {
            case ShellEvent::CloseRequested:
                return form_.CloseRequested();
            case ShellEvent::ShowRequested:
                form_.ShowRequested();
                return true;
            case ShellEvent::QuitRequested:
                form_.QuitRequested();
                return true;
            case ShellEvent::Woke:
                form_.FormResume();
                return true;
            case ShellEvent::PowerSourceChanged:
                form_.PowerSourceChanged();
                return true;
            case ShellEvent::ActiveSchemeChanged:
                form_.ActiveSchemeChanged();
                return true;
            case ShellEvent::TrayChanged:
                form_.TrayChanged();
                return true;
        }
        return false;
    }
    bool CloseQuery() override { return form_.FormCloseQuery(); }
    void Destroy() override { form_.FormDestroy(); }

private:
    TPowerCtrlForm& form_;
};

}  // namespace kvl
