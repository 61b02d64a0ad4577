// The system ports of the Linux program, made once by its entry: the
// settings file and the autostart folder under the user's configuration
// folder, the power daemon's profiles as the schemes and its word on what is
// in force, UPower's word on the power source, and the programs that run and
// own the window in front.
#pragma once

#include <string>
#include <utility>

#include "platform/SystemPorts.h"
#include "platform/linux/IniRegistry.h"
#include "platform/linux/LinuxPorts.h"
#include "platform/linux/PowerProfiles.h"
#include "platform/linux/ProgramWatchPort.h"
#include "platform/linux/SessionInstance.h"
#include "platform/linux/UPowerSource.h"

namespace kvl::linux_port {

struct SystemPortSet {
    // `logonValue` names the value that says whether the program starts at
    // logon; it lives in the autostart folder, not in the settings file.
    // `session` is this copy's claim of the session, made before: what saves
    // of a killed copy never finished is removed only under its lock.
    // `frontDisplay` is the X display whose window in front the rules
    // follow, empty where the toolkit runs on no X server.
    SystemPortSet(const SessionInstance& session, const std::string& logonValue, std::string frontDisplay,
                  const std::string& config = ConfigHome())
        : registry(config + "/KVLPowerCtrl/settings.ini", logonValue, config + "/autostart"),
          programs(std::move(frontDisplay)) {
        registry.RemoveLeftovers(session);
    }

    ProcStatTimes times;
    PowerProfiles power;
    Utf8CodePage codePage;
    IniRegistry registry;
    CLocale locale;
    NoPowerModes modes;
    UPowerSource source;     // watching from here on; its entry names whom to tell (OnChange)
    ProfilesInForce active;  // watching from here on, as the source is
    WallClock clock;
    ProgramWatchPort programs;  // opens nothing until a rule follows the window in front

    // A refused profile is an everyday event here: the status line says it.
    FormPorts Ports() {
        return {.times = times,
                .power = power,
                .codePage = codePage,
                .registry = registry,
                .locale = locale,
                .modes = modes,
                .source = source,
                .active = active,
                .clock = clock,
                .programs = programs,
                .programPath = ProgramPath(),
                .statusTellsFailure = true};
    }
};

}  // namespace kvl::linux_port
