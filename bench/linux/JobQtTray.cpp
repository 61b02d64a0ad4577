// The floor of the Linux program's cost while it waits: a Qt tray program
// that does the job's least, a reading of /proc/stat at the check interval
// and a new tooltip when the rounded load changes, and nothing else. Built
// with the same toolkit and flags as the program.
//
//   JobQtTray [INTERVAL_MS]   (1000)
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Idle and total jiffies of the "cpu" line; false when it cannot be read.
bool ReadTimes(unsigned long long& idle, unsigned long long& total) {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (f == nullptr) return false;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6], &v[7]);
    std::fclose(f);
    if (n < 4) return false;
    idle = v[3] + v[4];
    total = 0;
    for (const unsigned long long x : v) total += x;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int interval = argc > 1 ? std::atoi(argv[1]) : 1000;
    QSystemTrayIcon tray(QIcon(QStringLiteral(":/icons/app.ico")));
    tray.setToolTip(QStringLiteral("Calculating."));
    tray.show();

    unsigned long long lastIdle = 0, lastTotal = 0;
    int shown = -1;
    ReadTimes(lastIdle, lastTotal);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        unsigned long long idle = 0, total = 0;
        if (!ReadTimes(idle, total) || total == lastTotal) return;
        const unsigned long long busy = (total - lastTotal) - (idle - lastIdle);
        const int load = static_cast<int>((busy * 100 + (total - lastTotal) / 2) / (total - lastTotal));
        lastIdle = idle;
        lastTotal = total;
        if (load == shown) return;
        shown = load;
        tray.setToolTip(QStringLiteral("Current CPU Load %1%").arg(load));
    });
    timer.start(interval > 0 ? interval : 1000);
    return QApplication::exec();
}
