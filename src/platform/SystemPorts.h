// Narrow ports to the operating system's services. The system is written
// against these; win32/ implements them, the tests use hand-written fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PowerModes.h"
#include "platform/Types.h"

namespace kvl {

class NonCopyable {
public:
    NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    ~NonCopyable() = default;
};

// The cumulative system times (kernel32 GetSystemTimes). Whatever the call
// leaves in the three values is taken as it is.
class ISystemTimes : NonCopyable {
public:
    virtual ~ISystemTimes() = default;
    virtual void GetSystemTimes(FileTime& idle, FileTime& kernel, FileTime& user) = 0;
};

// The power-scheme functions of powrprof, with the root key always null.
class IPowerSchemes : NonCopyable {
public:
    static constexpr std::uint32_t AccessScheme = 16;  // ACCESS_SCHEME

    virtual ~IPowerSchemes() = default;
    // PowerEnumerate(NULL, scheme, subgroup, accessFlags, index, buffer, bufferSize)
    virtual std::uint32_t Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                                    std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) = 0;
    // PowerReadFriendlyName(NULL, scheme, subgroup, setting, buffer, bufferSize)
    virtual std::uint32_t ReadFriendlyName(const Guid* scheme, const Guid* subgroup, const Guid* setting,
                                           std::uint8_t* buffer, std::uint32_t* bufferSize) = 0;
    // PowerSetActiveScheme(NULL, scheme)
    virtual std::uint32_t SetActiveScheme(const Guid* scheme) = 0;
    // Whether a policy of the machine's administrator sets the active plan,
    // so that the user may not change it. Systems without such policies
    // never do.
    virtual bool SetByPolicy() { return false; }
};

// The power modes of newer systems and the active plan they depend on. A
// system without them answers Supported() with false, and nothing else is
// asked of it.
class IPowerModes : NonCopyable {
public:
    virtual ~IPowerModes() = default;
    // Whether the system can set a power mode; the same answer for the whole run.
    virtual bool Supported() = 0;
    // PowerGetActiveScheme(NULL, &scheme): the active plan.
    virtual std::uint32_t GetActiveScheme(Guid& scheme) = 0;
    // The personality of a plan (GUID_POWERSCHEME_PERSONALITY): the built-in
    // plan it was derived from, as that plan's identifier, whichever form the
    // system keeps it in. The modes work on every plan of Balanced's
    // personality, not only on Balanced itself.
    virtual std::uint32_t ReadPersonality(const Guid& plan, Guid& personality) = 0;
    // Whether a mode set works on `plan`: Balanced, or a plan whose
    // personality is Balanced's. A plan whose personality cannot be read
    // takes none.
    bool TakesModes(const Guid& plan) {
        if (plan == kBalancedPlan) return true;
        Guid personality{};
        return ReadPersonality(plan, personality) == 0 && personality == kBalancedPlan;
    }
    // Sets the user's power mode, for AC and DC power alike where the
    // system keeps the two apart.
    virtual std::uint32_t SetMode(const Guid& mode) = 0;
};

// Where the machine's power comes from.
struct PowerSource {
    bool batteryPresent = false;  // a battery the system runs on: a laptop's, never a UPS's
    bool onBattery = false;       // running on it: the charger or the mains is gone

    friend constexpr bool operator==(const PowerSource&, const PowerSource&) = default;
};

// The power source as the system reports it. Its backend's shell tells the
// window's owner when the system says the source changed (ShellEvent::
// PowerSourceChanged); the owner then reads it again. A system that cannot
// tell answers mains power without a battery, which changes nothing.
class IPowerSourcePort : NonCopyable {
public:
    virtual ~IPowerSourcePort() = default;
    virtual PowerSource Read() = 0;
};

// The scheme in force, as the system tells it: what the user or another
// program made active counts as much as what this program asked for.
struct ActiveScheme {
    // Whether a power mode is in force on top of the plan, and known.
    enum class Mode : std::uint8_t {
        None,    // none: the system has no modes, or the active plan takes none
        Told,    // `mode` is the user's mode in force
        Untold,  // the plan takes the user's mode, but the system does not tell which one
    };
    bool known = false;  // the system tells it; false: nothing below counts
    Guid plan{};         // the active plan; on Linux the active profile's identifier
    Mode modes = Mode::None;
    Guid mode{};  // with Mode::Told the mode in force; zero otherwise (which is also Balanced's mode)
    friend bool operator==(const ActiveScheme&, const ActiveScheme&) = default;
};

// Another program's hold of a scheme, which keeps it in force until released
// (on Linux a profile hold of the power profiles daemon).
struct SchemeHold {
    std::string holder;   // the application's identifier, as it gave it
    std::string profile;  // the scheme it holds, in the system's words
    std::string reason;   // as the holder gave it; may be empty
};

// The shells tell the window's owner when the system says the scheme in
// force may have changed (ShellEvent::ActiveSchemeChanged), also for the
// program's own activations; the owner reads it again.
class IActiveSchemePort : NonCopyable {
public:
    virtual ~IActiveSchemePort() = default;
    virtual ActiveScheme Read() = 0;
    // The holds in force now; none where the system has no holds.
    virtual std::vector<SchemeHold> Holds() { return {}; }
    // Why the system runs slower than its scheme asks, in the system's
    // words; empty when it does not, or cannot tell.
    virtual std::string Degraded() { return {}; }
};

// A system that tells nothing of the scheme in force.
class NothingTold final : public IActiveSchemePort {
public:
    ActiveScheme Read() override { return {}; }
};

// Conversion of UTF-16 text to the system's ANSI code page; characters the
// code page lacks become its default character.
class IAnsiCodePage : NonCopyable {
public:
    virtual ~IAnsiCodePage() = default;
    virtual std::string FromUtf16(const char16_t* text, std::size_t units) = 0;
};

// The user's number format.
class ILocale : NonCopyable {
public:
    virtual ~ILocale() = default;
    virtual std::string DecimalSeparator() = 0;
};

// Registry value types, with the values Windows gives them.
enum RegistryType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegDwordBigEndian = 5,
    RegMultiSz = 7,
    RegQword = 11,
};

// Keys under HKEY_CURRENT_USER, with the registry's A functions' semantics.
// A key handle is an opaque non-zero number.
class IRegistryPort : NonCopyable {
public:
    using Key = std::uintptr_t;

    virtual ~IRegistryPort() = default;
    // Opens an existing key for reading only.
    virtual bool OpenRead(const std::string& path, Key& key) = 0;
    // Opens a key with full access, creating a non-volatile key when absent.
    virtual bool OpenCreate(const std::string& path, Key& key) = 0;
    // As OpenCreate, with no more access than querying, setting and deleting
    // values needs: a key other programs share may refuse more. The default
    // is OpenCreate, for ports without access rights.
    virtual bool OpenValues(const std::string& path, Key& key) { return OpenCreate(path, key); }
    // Type and byte size of a value; false when it does not exist or cannot be queried.
    virtual bool Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) = 0;
    // Reads at most `size` bytes; on return `size` holds the bytes written.
    // False when the value is missing or larger than the buffer.
    virtual bool Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
                      std::uint32_t& size) = 0;
    virtual bool Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size) = 0;
    // Removes a value; true also when there was none.
    virtual bool Delete(Key key, const char* name) = 0;
    virtual void Close(Key key) = 0;

    // A string value whose text need not fit the ANSI code page (a path the
    // system hands over), as UTF-8, name and text. The defaults take the
    // stored bytes as the text, which is right where a port's strings are
    // UTF-8 already; a port whose A functions convert to a code page
    // overrides both.
    // The text up to its first NUL; false when the value is missing, is no
    // string or cannot be read.
    virtual bool ReadText(Key key, const char* name, std::string& text);
    // Stores `text` as a string value with its NUL; false when refused.
    virtual bool WriteText(Key key, const char* name, std::string_view text);
};

// The programs the user's rules name: which one owns the window in front,
// and which processes run. Nothing is asked of it while no rule needs it.
// A system that can tell neither answers as NoProgramWatch.
class IProgramWatchPort : NonCopyable {
public:
    // A program's executable file: its full path and its file name, UTF-8.
    struct Image {
        std::string path;
        std::string name;
    };

    virtual ~IProgramWatchPort() = default;
    // Whether the system tells which program owns the window in front (a
    // Wayland session tells no program).
    virtual bool FrontKnown() { return false; }
    // Starts following the window in front: `changed` is called on the
    // window's thread after each change, until FollowFront is given an
    // empty function, which stops it and releases what it held. Nothing is
    // hooked before the first call.
    virtual void FollowFront(std::function<void()> changed) { (void)changed; }
    // The program that owns the window in front; an empty name when there
    // is none, or it cannot be named.
    virtual Image Front() { return {}; }
    // The processes that run now, by id, into `ids` (its storage kept);
    // false when the system cannot list them.
    virtual bool Processes(std::vector<std::uint32_t>& ids) {
        ids.clear();
        return false;
    }
    // A process's executable file; an empty name when it ended or may not
    // be asked.
    virtual Image ImageOf(std::uint32_t id) {
        (void)id;
        return {};
    }
    // Whether two file names name the same program: without case where the
    // system's file names are (Windows), else exactly.
    virtual bool SameName(std::string_view a, std::string_view b) { return a == b; }
};

// A system that tells nothing of the programs.
class NoProgramWatch final : public IProgramWatchPort {};

// The system services the program uses, one field a port. Each backend's
// port set makes them by name (win32::SystemPortSet, linux_port::SystemPortSet
// and the tests' in-memory set), so a new port is a field here and a line in
// each set. A port can be put in place of another after the making, as a
// test does to log what is asked of it; none can be missing.
// The wall clock, for the stamps of what the program did.
class IClock : NonCopyable {
public:
    virtual ~IClock() = default;
    // Milliseconds since some fixed moment; only differences and LocalTime count.
    virtual std::int64_t NowMs() = 0;
    struct Time {
        int hour = 0, minute = 0, second = 0;
    };
    // The time of day of a stamp NowMs gave, in the user's time zone.
    virtual Time LocalTime(std::int64_t ms) = 0;
};

struct FormPorts {
    std::reference_wrapper<ISystemTimes> times;
    std::reference_wrapper<IPowerSchemes> power;
    std::reference_wrapper<IAnsiCodePage> codePage;
    std::reference_wrapper<IRegistryPort> registry;
    std::reference_wrapper<ILocale> locale;
    std::reference_wrapper<IPowerModes> modes;
    std::reference_wrapper<IPowerSourcePort> source;
    std::reference_wrapper<IActiveSchemePort> active;
    std::reference_wrapper<IClock> clock;
    std::reference_wrapper<IProgramWatchPort> programs;
    std::string programPath = {};  // the running program file, for starting at logon
    // Whether the status line, like the tooltip, says what the last switch
    // failed at (where a refusal is an everyday event, as on Linux).
    bool statusTellsFailure = false;
};

}  // namespace kvl
