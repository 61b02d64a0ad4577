// Program entry on Linux: one copy per session. A second copy started
// without arguments brings the running one to the front; with any argument
// it asks the running one to end. Either way it ends itself without a window.
// Describes the form's window to the Qt shell and answers the shell for it.
#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <memory>

#include "FormClient.h"
#include "KorvaluneUnit.h"
#include "controls/qt/QtShell.h"
#include "platform/linux/LinuxPortSet.h"
#include "platform/linux/SessionInstance.h"
#include "platform/linux/SleepWatch.h"
#include "settings/LogonStart.h"

namespace {

using kvl::TPowerCtrlForm;

kvl::qt::WindowDescription Describe(TPowerCtrlForm& form) {
    return {
        kvl::DescribeWindow(form),
        {":/icons/app.ico", ":/icons/low.ico", ":/icons/high.ico"},  // in TrayIconKind order
    };
}

// The end of the session and an interrupt end the program as its Exit does,
// settings saved; the handler only wakes the loop.
int signalPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void CatchEndSignals() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = &OnEndSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

const char* SourceWord(const kvl::PowerSource& source) {
    if (!source.batteryPresent) return "none";
    return source.onBattery ? "battery" : "mains";
}

// Which side's marker says the side's scheme is in force.
const char* MarkersWord(const kvl::PolicyView& view) {
    switch (view.shown) {
        case kvl::PolicyView::Shown::Low:
            return "low";
        case kvl::PolicyView::Shown::High:
            return "high";
        case kvl::PolicyView::Shown::None:
            break;
    }
    return "none";
}

// The notes the status line tells below the load, on its second line.
std::string StatusNote(const TPowerCtrlForm& form) {
    const std::string status = form.StatusText();
    const std::size_t end = status.find('\n');
    return end == std::string::npos ? std::string() : status.substr(end + 1);
}

// The last decision's reason, as the history lists it after its time.
std::string LastReason(TPowerCtrlForm& form) {
    const std::vector<std::string> lines = form.HistoryLines(1);
    return lines.empty() ? std::string() : lines.front().substr(10);
}

// The processor times, each reading counted: the status tells how many the
// form has taken (a measurement, or the baseline after a hold), so that a
// watcher knows when the load has been checked since it last asked.
class CountedTimes final : public kvl::ISystemTimes {
public:
    explicit CountedTimes(kvl::ISystemTimes& times) noexcept : times_(times) {}
    void GetSystemTimes(kvl::FileTime& idle, kvl::FileTime& kernel, kvl::FileTime& user) override {
        ++readings;
        times_.GetSystemTimes(idle, kernel, user);
    }
    long readings = 0;

private:
    kvl::ISystemTimes& times_;
};

}  // namespace

int main(int argc, char** argv) {
    kvl::linux_port::SessionInstance instance;
    const bool hasArguments = argc > 1;
    switch (instance.Claim()) {
        case kvl::linux_port::SessionInstance::Role::Other:
            instance.Send(hasArguments ? "quit" : "show");
            return 0;
        case kvl::linux_port::SessionInstance::Role::Failed:
            if (hasArguments) return 0;
            break;  // runs alone, unreachable for later copies
        case kvl::linux_port::SessionInstance::Role::First:
            if (hasArguments) return 0;  // no running copy to end
            break;
    }
    CatchEndSignals();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KVLPowerCtrl"));
    QApplication::setQuitOnLastWindowClosed(false);  // the window hides; the tray icon stays

    // The window in front is known on X11 alone, on the display the toolkit
    // opened (a start with arguments never gets here: DISPLAY is its display).
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    kvl::linux_port::SystemPortSet system(
        instance, kvl::kRunKey + 1, x11 ? qEnvironmentVariable("DISPLAY").toStdString() : std::string());
    CountedTimes times(system.times);
    kvl::FormPorts ports = system.Ports();
    ports.times = times;
    kvl::qt::QtShell shell;
    TPowerCtrlForm form(ports, shell);
    kvl::FormClient client(form);
    if (!shell.Create(Describe(form), client)) return 1;

    // After a wake the held side's scheme is activated again (some daemons
    // restore their own profile) and the time asleep is not counted.
    int wakes = 0;
    kvl::linux_port::SleepWatch sleep([&client, &wakes] {
        ++wakes;
        client.Call([&client] { client.Handle(kvl::ShellEvent::Woke); });
    });
    // The form reads the power source again whenever UPower says it may have
    // changed; what it heard since its first reading arrives once the loop runs.
    system.source.OnChange(
        [&client] { client.Call([&client] { client.Handle(kvl::ShellEvent::PowerSourceChanged); }); });
    // And what is in force whenever the power profiles daemon announces a
    // change of its profile, its holds or its degradation, or comes or goes.
    system.active.OnChange(
        [&client] { client.Call([&client] { client.Handle(kvl::ShellEvent::ActiveSchemeChanged); }); });

    // Requests of later copies, and the end signals, arrive in the loop.
    // "status" tells what the program has handled by the time it answers,
    // so that a watcher can tell "nothing happened" from "not yet"; the power
    // source as the form last read it (none: no battery); the side whose
    // marker says "Active"; whether another program's hold, or a fight, stops
    // the switching; the processor times' readings; then, since they have
    // spaces, the status line's notes and the last decision's reason.
    // "history" answers the history's lines, newest first, one a line.
    std::unique_ptr<QSocketNotifier> requests, ends;
    if (const int listening = instance.Listen(); listening >= 0) {
        requests = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
        QObject::connect(requests.get(), &QSocketNotifier::activated, &app, [&] {
            const std::string request = instance.Accept([&](const std::string& asked) -> std::string {
                if (asked == "history") {
                    std::string answer;
                    for (const std::string& line : form.HistoryLines(kvl::SwitchPolicy::kDecisions))
                        answer += line + "\n";
                    return answer;
                }
                if (asked != "status") return {};
                const kvl::PolicyView& view = form.Policy.View();
                return std::string("paused=") + (view.paused ? "1" : "0") +
                       " side=" + (form.Run.FLowActive ? "low" : "high") + " wakes=" + std::to_string(wakes) +
                       " visible=" + (shell.IsWindowVisible() ? "1" : "0") +
                       " source=" + SourceWord(system.source.Last()) + " markers=" + MarkersWord(view) +
                       " held=" + (view.held ? "1" : "0") + " stopped=" + (view.stopped ? "1" : "0") +
                       " readings=" + std::to_string(times.readings) + " note=" + StatusNote(form) +
                       " reason=" + LastReason(form);
            });
            if (request == "show") shell.Post(kvl::ShellEvent::ShowRequested);
            if (request == "quit") shell.Post(kvl::ShellEvent::QuitRequested);
        });
    }
    if (signalPipe[0] >= 0) {
        ends = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(ends.get(), &QSocketNotifier::activated, &app, [&] {
            char drain[16];
            while (::read(signalPipe[0], drain, sizeof drain) > 0) {
            }
            shell.RequestEnd();
        });
    }
    return shell.Run();
}
