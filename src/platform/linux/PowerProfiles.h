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
#pragma once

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

}  // namespace kvl::linux_port
