// The texts of the status line and the tooltip, made of the policy's value:
// the one place a note becomes words. Each writes into the caller's buffer
// and allocates nothing, for it runs on every tick.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/SwitchPolicy.h"

namespace kvl {

// "prefix" + decimal value + "%" into `buffer`; returns the text.
std::string_view FormatPercent(char (&buffer)[48], std::string_view prefix, std::int32_t value) noexcept;

// What the status line and the tooltip say besides the status itself.
struct Notes {
    PolicyView::Note note = PolicyView::Note::None;
    // The status line tells a refusal too (the tooltip always does).
    bool statusTellsFailure = false;
    std::string_view holds;  // HoldsNote's text
    bool trayShown = true;
    std::string_view rule;  // RuleNote's text, while a rule decides
};

// Who holds which scheme, and the daemon's degradation: " (balanced held by
// app: reason and 1 more) (performance degraded: lap-detected)".
std::string HoldsNote(const std::vector<SchemeHold>& holds, const std::string& degraded);

// The rule that decides the side: " (high for blender.exe)".
std::string RuleNote(const RuleVerdict& rule);

// The status line: the status on its first line, the notes below it, and a
// desktop without a tray on the last, so that it never pushes a note out of sight.
std::string_view StatusLine(char (&buffer)[320], PolicyView::Status status, std::int32_t load,
                            const Notes& notes);
// The tooltip: the status or the load (which says when on battery), then
// the notes; the tray cuts it to what it holds.
std::string_view Tooltip(char (&buffer)[320], PolicyView::Status status, std::int32_t load, bool onBattery,
                         const Notes& notes);
// Seconds for a time in milliseconds, shortest form: 4000 -> "4", 1250 -> "1.25".
std::string SecondsText(std::int32_t ms, const std::string& decimalSeparator);

// A decision as the history window lists it: "12:03:04  High performance
// load 81% above 75% (mains)". `scheme` is the name the boxes give it.
std::string HistoryLine(const Decision& decision, IClock::Time time, std::string_view scheme,
                        const std::string& decimalSeparator);

// The note's words after the load, with their leading space, or none.
std::string_view NoteText(PolicyView::Note note) noexcept;

}  // namespace kvl
