#include "StatusText.h"

#include <charconv>
#include <cstring>

namespace kvl {
namespace {

constexpr char kFightText[] = "Paused: another program keeps changing the power scheme";
// The tooltip's load, on battery power: "CPU: 12% on battery".
constexpr std::string_view kOnBatteryHint = " on battery";
// What the status line says, on a line of its own, while the desktop shows no tray icon.
constexpr std::string_view kNoTray = "(desktop shows no tray icon)";

std::string_view StatusOf(char (&buffer)[48], PolicyView::Status status, std::int32_t load,
                          std::string_view loadPrefix) noexcept {
    switch (status) {
        case PolicyView::Status::Calculating:
            return "Calculating.";
        case PolicyView::Status::Paused:
            return "Paused.";
        case PolicyView::Status::Fight:
            return kFightText;
        case PolicyView::Status::Load:
            break;
    }
    return FormatPercent(buffer, loadPrefix, load);
}

std::size_t Put(char (&buffer)[320], std::size_t at, std::string_view text) noexcept {
    return at + text.copy(buffer + at, sizeof buffer - at);
}

}  // namespace

std::string_view FormatPercent(char (&buffer)[48], std::string_view prefix, std::int32_t value) noexcept {
    std::memcpy(buffer, prefix.data(), prefix.size());  // callers pass short literals
    char* end = std::to_chars(buffer + prefix.size(), buffer + sizeof buffer - 1, value).ptr;
    *end++ = '%';
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string SecondsText(std::int32_t ms, const std::string& decimalSeparator) {
    // Whole milliseconds in seconds: the exact decimal, trailing zeros dropped.
    const std::int64_t value = ms;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude / 1000).ptr;
    std::string text(value < 0 ? "-" : "");
    text.append(digits, end);
    std::uint64_t fraction = magnitude % 1000;
    if (fraction != 0) {
        char frac[3] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                        static_cast<char>('0' + fraction % 10)};
        int length = 3;
        while (frac[length - 1] == '0') --length;
        text += decimalSeparator;
        text.append(frac, static_cast<std::size_t>(length));
    }
    return text;
}

std::string HistoryLine(const Decision& d, IClock::Time time, std::string_view scheme,
                        const std::string& decimalSeparator) {
    char clock[16];
    const int hms[] = {time.hour, time.minute, time.second};
    for (int i = 0; i < 3; ++i) {
        clock[i * 3] = static_cast<char>('0' + hms[i] / 10 % 10);
        clock[i * 3 + 1] = static_cast<char>('0' + hms[i] % 10);
        clock[i * 3 + 2] = ':';
    }
    std::string line(clock, 8);
    line += "  ";
    line += scheme.empty() ? std::string_view("another scheme") : scheme;
    line += "  ";
    const auto load = [&](const char* word) {
        char buffer[48];
        line += FormatPercent(buffer, "load ", d.load);
        line += word;
        line += FormatPercent(buffer, "", d.threshold);
        if (d.afterHoldMs > 0)
            line += " after the " + SecondsText(d.afterHoldMs, decimalSeparator) + " s hold";
    };
    const char* const direction = d.side == SchemeSide::High ? " above " : " below ";
    switch (d.reason) {
        case Reason::LoadAbove:
        case Reason::LoadBelow:
            if (d.first) line += "first switch: ";
            load(direction);
            break;
        case Reason::Click:
            line += "switched by hand";
            break;
        case Reason::Wake:
            line += "again after a wake";
            break;
        case Reason::Source:
            line += d.battery ? "on battery" : "on mains power";
            break;
        case Reason::Retry:
            line += "tried again after a refusal: ";
            load(direction);
            break;
        case Reason::TakeBack:
            line += "taken back after another program's change: ";
            load(direction);
            break;
        case Reason::Elsewhere:
            line += "changed by another program";
            break;
        case Reason::FightStop:
            line += "changed by another program again: switching stopped";
            break;
        case Reason::Rule:
            line += d.program;
            line += d.when == RuleWhen::InFront ? " in front" : " running";
            break;
    }
    if (d.reason == Reason::LoadAbove || d.reason == Reason::LoadBelow || d.reason == Reason::Retry ||
        d.reason == Reason::TakeBack)
        line += d.battery ? " (battery)" : " (mains)";
    if (d.result == Decision::Result::Refused) line += " (not activated)";
    if (d.result == Decision::Result::Locked) line += " (power plan set by policy)";
    return line;
}

std::string_view NoteText(PolicyView::Note note) noexcept {
    switch (note) {
        case PolicyView::Note::None:
            break;
        case PolicyView::Note::LowRefused:
            return " (low scheme not activated)";
        case PolicyView::Note::HighRefused:
            return " (high scheme not activated)";
        case PolicyView::Note::Policy:
            return " (power plan set by policy)";
        case PolicyView::Note::Elsewhere:
            return " (changed by another program)";
    }
    return {};
}

std::string RuleNote(const RuleVerdict& rule) {
    if (!rule.applies) return {};
    return std::string(rule.side == SchemeSide::High ? " (high for " : " (low for ") + rule.program + ")";
}

std::string HoldsNote(const std::vector<SchemeHold>& holds, const std::string& degraded) {
    std::string note;
    if (!holds.empty()) {
        const SchemeHold& hold = holds.front();
        note =
            " (" + hold.profile + " held by " + hold.holder + (hold.reason.empty() ? "" : ": " + hold.reason);
        if (holds.size() > 1) note += " and " + std::to_string(holds.size() - 1) + " more";
        note += ")";
    }
    if (!degraded.empty()) note += " (performance degraded: " + degraded + ")";
    return note;
}

std::string_view StatusLine(char (&buffer)[320], PolicyView::Status status, std::int32_t load,
                            const Notes& notes) {
    char first[48];
    std::size_t length = StatusOf(first, status, load, "Current CPU Load ").substr(0, 160).copy(buffer, 160);
    const std::string_view note = NoteText(notes.note);
    // A refusal is an everyday event where the backend says so; another
    // program's change and the policy are always told.
    const bool failure =
        !note.empty() && (notes.statusTellsFailure || notes.note == PolicyView::Note::Elsewhere ||
                          notes.note == PolicyView::Note::Policy);
    // The notes on the second line, one after the other.
    bool second = false;
    for (const std::string_view text : {failure ? note : std::string_view(), notes.rule, notes.holds}) {
        if (text.empty() || length >= sizeof buffer) continue;
        if (!second) buffer[length++] = '\n';
        length = Put(buffer, length, second ? text : text.substr(1));
        second = true;
    }
    if (!notes.trayShown && length < sizeof buffer) {
        buffer[length++] = '\n';
        length = Put(buffer, length, kNoTray);
    }
    return std::string_view(buffer, length);
}

std::string_view Tooltip(char (&buffer)[320], PolicyView::Status status, std::int32_t load, bool onBattery,
                         const Notes& notes) {
    char first[48];
    std::size_t length = Put(buffer, 0, StatusOf(first, status, load, "CPU: "));
    if (status == PolicyView::Status::Load && onBattery) length = Put(buffer, length, kOnBatteryHint);
    length = Put(buffer, length, NoteText(notes.note));
    length = Put(buffer, length, notes.rule);
    length = Put(buffer, length, notes.holds);
    return std::string_view(buffer, length);
}

}  // namespace kvl
