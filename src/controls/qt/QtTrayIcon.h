// The tray icon in the desktop's notification area: the native half of a
// TrayIcon, and the recogniser of its clicks; and the watch of the tray
// itself, which a desktop may not show at all.
#pragma once

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "controls/Components.h"
#include "controls/ShellClient.h"
#include "controls/WindowDescription.h"

class QMenu;
class QSystemTrayIcon;

namespace kvl::qt {

class TrayIconPeer final : public ITrayPeer {
public:
    // Hidden until Show. The component, the icons and the menu (or none),
    // which opens on the other button, outlive the peer.
    TrayIconPeer(TrayIcon& component, const IconsByKind<QIcon>& icons, QMenu* menu, IEventGuard& guard);
    ~TrayIconPeer() override;
    TrayIconPeer(const TrayIconPeer&) = delete;
    TrayIconPeer& operator=(const TrayIconPeer&) = delete;

    void Show();
    void Hide();
    QSystemTrayIcon* Widget() const noexcept { return widget_.get(); }

    // What the tray already shows is not sent again: most ticks leave both as they are.
    void SetHint(std::string_view hint) override;
    void SetIcon(TrayIconKind icon) override;

private:
    TrayIcon& component_;
    const IconsByKind<QIcon>& icons_;
    std::unique_ptr<QSystemTrayIcon> widget_;
    std::string hint_ = std::string(1, '\0');  // nothing shown yet
    int icon_ = -1;
};

// Tells when the desktop's tray comes or goes, as far as Qt says it: on X11
// its platform tells each change of the tray's selection owner (the signal
// Qt's own tray icon follows to dock again), elsewhere nothing does, and the
// owner asks again when it matters. Nothing is polled.
class TrayWatch final : public QObject {
    Q_OBJECT

public:
    // `changed` runs from the loop at each change.
    explicit TrayWatch(std::function<void()> changed);

private slots:
    void SystemTrayWindowChanged();

private:
    std::function<void()> changed_;
};

}  // namespace kvl::qt
