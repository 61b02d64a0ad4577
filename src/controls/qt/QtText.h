// The program's texts, which are UTF-8, as Qt takes them.
#pragma once

#include <QString>

#include <string_view>

namespace kvl::qt {

inline QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kvl::qt
