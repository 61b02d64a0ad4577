// The program rules' dialog on Qt: a window of its own, the native half of a
// ProgramsDialog. The rules as a list of three columns (program, side,
// when), Add (a file picked with the desktop's file dialog), Add running (a
// pick from the programs running now), Remove, and the side and the when of
// the selected rule. Each edit goes to the component through the owner's
// guard; the component fills the list again. Esc and the close hide it.
#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

#include "controls/ProgramsDialog.h"
#include "controls/ShellClient.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace kvl::qt {

class ProgramsPeer final : public IProgramsPeer {
public:
    // Hidden until the component shows it. The component and the guard
    // outlive the peer.
    ProgramsPeer(ProgramsDialog& component, const QIcon& icon, IEventGuard& guard);
    ~ProgramsPeer() override;
    ProgramsPeer(const ProgramsPeer&) = delete;
    ProgramsPeer& operator=(const ProgramsPeer&) = delete;

    void Show() override;
    bool Visible() const override;
    void Fill(const std::vector<ProgramRule>& rules, int selected) override;

    // The widgets, which the first Show makes; none before.
    void Make();
    QWidget* Widget() const noexcept;

private:
    void AddFile();
    void AddRunning();
    void Edit(const std::function<void()>& change);
    int Current() const;
    void TellFront();

    ProgramsDialog& component_;
    IEventGuard& guard_;
    QIcon icon_;
    std::unique_ptr<QWidget> window_;
    QLabel* noFront_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* addRunning_ = nullptr;
    QPushButton* remove_ = nullptr;
    QComboBox* side_ = nullptr;
    QComboBox* when_ = nullptr;
    bool filling_ = false;  // the widgets take the component's rules: no edit
    bool placed_ = false;
};

}  // namespace kvl::qt
