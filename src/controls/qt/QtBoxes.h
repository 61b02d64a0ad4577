// The modal boxes of the application, owned by its window.
#pragma once

#include <string>

class QWidget;

namespace kvl::qt {

void NoticeBox(QWidget* owner, const std::string& text, const std::string& caption);  // no icon, OK
void ErrorBox(QWidget* owner, const std::string& text, const std::string& caption);   // stop icon, OK
// Question icon, "&Yes" (the default) and "Cancel" (also Esc); true for "&Yes".
bool ConfirmBox(QWidget* owner, const std::string& text, const std::string& caption);

}  // namespace kvl::qt
