// The form's history window and the lines it lists, made of what the
// switching policy kept.
#include <algorithm>

#include "KorvaluneUnit.h"

namespace kvl {

// Made only while the window shows, so its texts cost nothing while it is hidden.
void TPowerCtrlForm::DrawHistory() {
    IClock& clock = ports_.clock.get();
    const std::int64_t now = clock.NowMs();
    constexpr float kSpan = HistoryPicture::kSpanSeconds;
    const auto ago = [now](std::int64_t stamp) { return static_cast<float>(now - stamp) / 1000.0f; };
    HistoryPicture picture;
    const auto& readings = Policy.Readings();
    for (std::size_t i = 0; i < readings.Size(); ++i) {
        const Reading& r = readings[i];
        if (const float a = ago(r.stampMs); a >= 0 && a <= kSpan)
            picture.points.push_back({a, r.load, r.low, r.high, static_cast<HistorySide>(r.shown)});
    }
    const auto& decisions = Policy.Decisions();
    for (std::size_t i = 0; i < decisions.Size(); ++i) {
        const Decision& d = decisions[i];
        if (const float a = ago(d.stampMs); d.result != Decision::Result::Seen && a >= 0 && a <= kSpan)
            picture.activations.push_back(a);
    }
    picture.lines = HistoryLines(decisions.Size());
    History.Draw(std::move(picture));
}

std::vector<std::string> TPowerCtrlForm::HistoryLines(std::size_t count) {
    IClock& clock = ports_.clock.get();
    const auto& decisions = Policy.Decisions();
    std::vector<std::string> lines;
    for (std::size_t i = decisions.Size(); i-- > 0 && lines.size() < count;) {
        const Decision& d = decisions[i];
        lines.push_back(HistoryLine(d, clock.LocalTime(d.stampMs), SchemeName(d.scheme), decimalSeparator_));
    }
    return lines;
}

std::string_view TPowerCtrlForm::SchemeName(const Guid& scheme) const {
    const int listed = std::min(Catalogue.ItemCount(), ComboBoxLow.ItemCount());
    for (int i = 0; i < listed; ++i)
        if (Catalogue.SchemeGuids[i] == scheme) return ComboBoxLow.Item(i);
    return {};
}

}  // namespace kvl
