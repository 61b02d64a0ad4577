// The power schemes on Linux: the profiles of the power profiles daemon, over
// the system bus. The daemon is found under its current name, or under the
// older one that earlier versions own. Each profile stands for the Windows
// plan of the same purpose and takes its identifier, so that stored settings
// mean the same on both systems:
//   power-saver  {a1841308-3541-4fab-bc81-f71556f20b4a}  "Power saver"
//   balanced     {381b4222-f694-41f0-9685-ff5bb260df2e}  "Balanced"
//   performance  {8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}  "Performance"
// Errors are reported with the values of the Windows error codes the
// catalogue knows: no daemon is ERROR_FILE_NOT_FOUND, a refusal (the daemon
// asks the policy service before it switches) ERROR_ACCESS_DENIED.
//
// What the daemon has in force is a port of its own beside the schemes
// (ProfilesInForce): it watches the bus from its making and tells the window's
// owner, while the schemes are asked only when the catalogue is built or a
// switch is made, with no loop to watch from.
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtDBus/QDBusServiceWatcher>

#include <functional>
#include <string>
#include <vector>

#include "platform/SystemPorts.h"

namespace kvl::linux_port {

struct ProfileName {
    const char* profile;  // as the daemon names it
    Guid plan;
    const char16_t* name;  // as the boxes list it
};
const std::vector<ProfileName>& KnownProfiles();

class PowerProfiles final : public IPowerSchemes {
public:
    static constexpr std::uint32_t kNoDaemon = 2;       // ERROR_FILE_NOT_FOUND
    static constexpr std::uint32_t kRefused = 5;        // ERROR_ACCESS_DENIED
    static constexpr std::uint32_t kUnknownPlan = 87;   // ERROR_INVALID_PARAMETER
    static constexpr std::uint32_t kMoreData = 234;     // ERROR_MORE_DATA
    static constexpr std::uint32_t kNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS

    // A call that takes longer than `timeoutMs` counts as no answer.
    explicit PowerProfiles(int timeoutMs = 1500) : timeoutMs_(timeoutMs) {}

    // Index 0 asks the daemon for its profiles; later indexes walk that answer.
    std::uint32_t Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                            std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    std::uint32_t ReadFriendlyName(const Guid* scheme, const Guid* subgroup, const Guid* setting,
                                   std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    // Sets the daemon's active profile; asks for the daemon anew when the
    // last call found none.
    std::uint32_t SetActiveScheme(const Guid* scheme) override;

    // The daemon's own profile names, as the last enumeration found them.
    const std::vector<std::string>& Profiles() const noexcept { return profiles_; }

private:
    std::uint32_t ReadProfiles();

    int timeoutMs_;
    int service_ = -1;  // which of the two names answered last, or none
    std::vector<std::string> profiles_;
};

// The daemon's word on what is in force: its active profile, as the plan of
// KnownProfiles it stands for (a profile of no known plan is in force with no
// plan, so that neither side of the program's matches it); the holds other
// programs have taken (HoldProfile, as `powerprofilesctl launch` does: a hold
// lasts until it is released or its holder leaves the bus); and why it runs
// slower than its profile asks (PerformanceDegraded). No daemon, an error or
// no answer in time is nothing known, no hold and no degradation.
class ProfilesInForce final : public QObject, public IActiveSchemePort {
    Q_OBJECT

public:
    // Watches the daemon from its making, under both of its names. Each of
    // the three readings asks the daemon once and waits at most `timeoutMs`
    // for it, whichever name answers.
    explicit ProfilesInForce(int timeoutMs = 1000);

    ActiveScheme Read() override;
    std::vector<SchemeHold> Holds() override;
    std::string Degraded() override;

    // `changed` runs from the event loop whenever the daemon announces a
    // change of its active profile, its holds or its degradation (also for
    // the program's own switches), and when the daemon appears on the bus or
    // leaves it. The daemon's own signals, nothing polled.
    void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }
    // Whether the bus took the subscriptions.
    bool Watching() const noexcept { return watching_; }

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void OwnerChanged();

private:
    // One property of the daemon, asked under the name that answered last
    // first; false when no daemon gives it in time.
    bool Get(const char* property, QVariant& value);
    void Tell();

    int timeoutMs_;
    int service_ = 0;  // the name that answered last
    std::function<void()> changed_;
    bool watching_ = false;
    QDBusServiceWatcher owners_;
};

}  // namespace kvl::linux_port
