#include "controls/qt/QtTrayIcon.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include <qpa/qplatformnativeinterface.h>  // only that it is a QObject

#include "controls/qt/QtText.h"

namespace kvl::qt {

TrayIconPeer::TrayIconPeer(TrayIcon& component, const IconsByKind<QIcon>& icons, QMenu* menu,
                           IEventGuard& guard)
    : component_(component), icons_(icons), widget_(std::make_unique<QSystemTrayIcon>()) {
    if (menu != nullptr) widget_->setContextMenu(menu);
    component_.SetPeer(this);
    TrayIcon* icon = &component_;
    QObject::connect(widget_.get(), &QSystemTrayIcon::activated, widget_.get(),
                     [icon, &guard](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) guard.Call([icon] { icon->Click(); });
                         if (reason == QSystemTrayIcon::DoubleClick) guard.Call([icon] { icon->DblClick(); });
                     });
}

TrayIconPeer::~TrayIconPeer() {
    component_.SetPeer(nullptr);
}

void TrayIconPeer::Show() {
    widget_->show();
}

void TrayIconPeer::Hide() {
    widget_->hide();
}

void TrayIconPeer::SetHint(std::string_view hint) {
    if (hint == hint_) return;
    hint_.assign(hint.data(), hint.size());
    widget_->setToolTip(ToQt(hint));
}

void TrayIconPeer::SetIcon(TrayIconKind icon) {
    if (static_cast<int>(icon) == icon_) return;
    icon_ = static_cast<int>(icon);
    widget_->setIcon(icons_[static_cast<int>(icon)]);
}

// The signal belongs to the platform's own native interface, which only the
// X11 platform gives it: it is looked up by name, and a platform without it
// is not watched.
TrayWatch::TrayWatch(std::function<void()> changed) : changed_(std::move(changed)) {
    QObject* platform = QGuiApplication::platformNativeInterface();
    if (platform == nullptr || platform->metaObject()->indexOfSignal(
                                   QMetaObject::normalizedSignature("systemTrayWindowChanged(QScreen*)")) < 0)
        return;
    connect(platform, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(SystemTrayWindowChanged()));
}

void TrayWatch::SystemTrayWindowChanged() {
    if (changed_) changed_();
}

}  // namespace kvl::qt
