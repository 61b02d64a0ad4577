// The owner of a shell's window, for the tests of the shells: it writes down
// what it is asked and told, and its guard catches what its handlers raise,
// as the form's does.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/ShellClient.h"

namespace kvl {

class RecordingOwner : public IShellClient {
public:
    static const char* Name(ShellEvent event) {
        switch (event) {
            case ShellEvent::CloseRequested:
                return "close";
            case ShellEvent::ShowRequested:
                return "show";
            case ShellEvent::QuitRequested:
                return "quit";
            case ShellEvent::Woke:
                return "woke";
            case ShellEvent::PowerSourceChanged:
                return "power source";
            case ShellEvent::ActiveSchemeChanged:
                return "active scheme";
            case ShellEvent::TrayChanged:
                return "tray";
        }
        return "?";
    }

    bool Call(const std::function<void()>& handler) noexcept override {
        try {
            handler();
            return true;
        } catch (const std::exception& e) {
            log.push_back(std::string("error in ") + e.what());
            return false;
        }
    }
    void Create() override {
        log.emplace_back("creation");
        if (duringCreation) duringCreation();
        if (creationFails) throw std::runtime_error("creation");
        log.emplace_back("creation returns");
    }
    bool Handle(ShellEvent event) override {
        log.emplace_back(Name(event));
        if (handlerFails) throw std::runtime_error("handler");
        return takes;
    }
    bool CloseQuery() override {
        log.emplace_back("may close?");
        return mayClose;
    }
    void Destroy() override { log.emplace_back("end"); }

    std::vector<std::string> log;
    std::function<void()> duringCreation;
    bool creationFails = false, handlerFails = false;
    bool takes = true;  // what Handle answers
    bool mayClose = true;
};

}  // namespace kvl
