#include "controls/qt/QtBoxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "controls/qt/QtText.h"

namespace kvl::qt {
namespace {

void Box(QWidget* owner, QMessageBox::Icon icon, const std::string& text, const std::string& caption) {
    QMessageBox box(icon, ToQt(caption), ToQt(text), QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

void NoticeBox(QWidget* owner, const std::string& text, const std::string& caption) {
    Box(owner, QMessageBox::NoIcon, text, caption);
}

void ErrorBox(QWidget* owner, const std::string& text, const std::string& caption) {
    Box(owner, QMessageBox::Critical, text, caption);
}

bool ConfirmBox(QWidget* owner, const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::Question, ToQt(caption), ToQt(text), QMessageBox::NoButton, owner);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

}  // namespace kvl::qt
