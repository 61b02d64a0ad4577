// In-memory implementations of the system ports and of the window host: the
// backend of the unit tests and the fuzz target, never of the program. They
// keep the platform's observable rules (value types and byte sizes, buffer
// sizes, error codes).
#pragma once

#include <cctype>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controls/WindowHost.h"
#include "platform/SystemPorts.h"

namespace kvl {

// The registry under HKEY_CURRENT_USER, with key paths and value names
// compared case-insensitively as Windows does.
class MemoryRegistry final : public IRegistryPort {
public:
    struct Value {
        std::uint32_t type = RegNone;
        std::vector<std::uint8_t> data;
    };
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Values = std::map<std::string, Value, NoCase>;

    bool OpenRead(const std::string& path, Key& key) override;
    bool OpenCreate(const std::string& path, Key& key) override;
    bool Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) override;
    bool Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
              std::uint32_t& size) override;
    bool Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
               std::uint32_t size) override;
    bool Delete(Key key, const char* name) override;
    void Close(Key key) override;

    // Test helpers: plant values, look at what was written.
    void Set(const std::string& path, const std::string& name, std::uint32_t type,
             std::vector<std::uint8_t> data);
    void SetDword(const std::string& path, const std::string& name, std::uint32_t value);
    void SetString(const std::string& path, const std::string& name, const std::string& text);  // with NUL
    void Erase(const std::string& path, const std::string& name) { keys_[path].erase(name); }
    bool HasKey(const std::string& path) const { return keys_.count(path) != 0; }
    const Value* Find(const std::string& path, const std::string& name) const;
    const Values* KeyValues(const std::string& path) const;
    std::size_t OpenKeys() const { return open_.size(); }

    bool refuseOpen = false;  // the key can be neither opened nor created
    // Value names whose writes fail, in any key or, with the key's path
    // before them, in that key alone.
    std::set<std::string> refusedWrites;
    // Names in the order they were written; those of keys other than
    // `writesKey` with the key's path before them.
    std::vector<std::string> writes;
    std::string writesKey = "Software\\KVLPowerCtrl";

private:
    bool Refused(const std::string& path, const char* name) const;
    struct Handle {
        std::string path;
        bool writable;
    };
    std::map<std::string, Values, NoCase> keys_;
    std::map<Key, Handle> open_;
    Key next_ = 0x100;
};

// Serves a scheme list set by the test; records every call.
class MemoryPowerSchemes final : public IPowerSchemes {
public:
    struct Scheme {
        Guid guid;
        std::u16string name;
        bool nameFails = false;  // PowerReadFriendlyName fails and leaves the buffer alone
    };
    struct EnumerateCall {
        std::uint32_t accessFlags, index, bufferSize;
        bool nullScheme, nullSubgroup;
    };
    struct NameCall {
        Guid scheme, subgroup;
        std::uint32_t bufferSize;
        bool nullSetting;
    };

    std::uint32_t Enumerate(const Guid* scheme, const Guid* subgroup, std::uint32_t accessFlags,
                            std::uint32_t index, std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    std::uint32_t ReadFriendlyName(const Guid* scheme, const Guid* subgroup, const Guid* setting,
                                   std::uint8_t* buffer, std::uint32_t* bufferSize) override;
    std::uint32_t SetActiveScheme(const Guid* scheme) override;
    bool SetByPolicy() override {
        ++policyChecks;
        return setByPolicy;
    }

    std::vector<Scheme> schemes;
    bool setByPolicy = false;
    int policyChecks = 0;
    std::vector<EnumerateCall> enumerateCalls;
    std::vector<NameCall> nameCalls;
    std::vector<Guid> activated;
    // Every activation answers this; it accepts any identifier, listed or not,
    // as some platforms do. The active plan follows the accepted ones.
    std::uint32_t activateResult = 0;
    Guid active{};
};

// Power modes as a test offers them, over the active plan of a scheme list:
// each mode set records the plan that was active at the time.
class MemoryPowerModes final : public IPowerModes {
public:
    struct ModeSet {
        Guid mode, plan;
    };
    explicit MemoryPowerModes(const MemoryPowerSchemes& plans) : plans_(plans) {}

    bool Supported() override { return supported; }
    std::uint32_t GetActiveScheme(Guid& scheme) override;
    std::uint32_t ReadPersonality(const Guid& plan, Guid& personality) override;
    std::uint32_t SetMode(const Guid& mode) override;

    bool supported = false;
    std::uint32_t activeResult = 0;  // of GetActiveScheme, which then leaves the identifier alone
    std::uint32_t setResult = 0;
    // The personality of each plan asked about; a plan not listed has none
    // that can be read (ERROR_FILE_NOT_FOUND).
    struct Personality {
        Guid plan, personality;
    };
    std::vector<Personality> personalities;
    int activeQueries = 0;
    std::vector<ModeSet> set;

private:
    const MemoryPowerSchemes& plans_;
};

// ISO 8859-1: units above U+00FF become '?', the default character.
class MemoryAnsiCodePage final : public IAnsiCodePage {
public:
    std::string FromUtf16(const char16_t* text, std::size_t units) override;
};

// The window and application without a screen: a visible flag, the queue of
// posted tasks and messages, and modal boxes answered from a list the test
// fills; the desktop's tray is there unless the test takes it away.
class MemoryWindowHost final : public IWindowHost {
public:
    enum class BoxKind { Notice, Error, Confirm };
    struct Box {
        BoxKind kind;
        std::string text, caption;
    };

    bool IsWindowVisible() const override { return visible; }
    void ShowWindow() override {
        visible = true;
        minimized = false;
        ++broughtToFront;
    }
    void HideWindow() override { visible = false; }
    bool TrayShown() const override { return trayShown; }
    // A minimized window is still visible, as on every desktop.
    void MinimizeWindow() override {
        visible = true;
        minimized = true;
    }
    void PostTask(std::function<void()> task) override { queue.push_back(Posted{{}, std::move(task)}); }
    // As another process posts to the window: a message for the owner's hook.
    void PostFromOutside(std::uint32_t msg) { queue.push_back(Posted{Message{msg, 0, 0}, {}}); }
    void Terminate() override { terminated = true; }
    bool Ending() const override { return terminated; }
    void NoticeBox(const std::string& text, const std::string& caption) override;
    void ErrorBox(const std::string& text, const std::string& caption) override;
    bool ConfirmBox(const std::string& text, const std::string& caption) override;

    // Runs the queued tasks and delivers the queued messages to `hook`, in
    // their order, until the queue is empty; returns how many tasks ran and
    // messages the hook handled.
    int Pump(const std::function<bool(const Message&)>& hook);

    struct Posted {
        Message message;
        std::function<void()> task;  // or none: the message
    };

    bool visible = false;
    bool minimized = false;
    bool trayShown = true;
    bool terminated = false;
    int broughtToFront = 0;
    std::deque<Posted> queue;
    std::vector<Box> boxes;
    std::deque<bool> confirmAnswers;            // true: "&Yes"; when empty, Cancel
    std::function<void(const Box&)> whileOpen;  // runs while a box is open (a modal loop)
};

class MemoryLocale final : public ILocale {
public:
    std::string DecimalSeparator() override { return separator; }
    std::string separator = ".";
};

// The power source a test sets; it counts the reads.
class MemoryPowerSource final : public IPowerSourcePort {
public:
    PowerSource Read() override {
        ++reads;
        return now;
    }
    PowerSource now;
    int reads = 0;
};

// The scheme in force as a test sets it, with the holds.
class MemoryActiveScheme final : public IActiveSchemePort {
public:
    ActiveScheme Read() override {
        ++reads;
        return follow ? follow() : now;
    }
    std::vector<SchemeHold> Holds() override { return holds; }
    std::string Degraded() override { return degraded; }
    ActiveScheme now;                      // tells nothing unless a test says so
    std::function<ActiveScheme()> follow;  // where set, what is in force comes from it
    std::vector<SchemeHold> holds;
    std::string degraded;
    int reads = 0;
};

// A clock a test sets: local time is the stamp's time of day, as in UTC.
class MemoryClock final : public IClock {
public:
    std::int64_t NowMs() override { return now; }
    Time LocalTime(std::int64_t ms) override {
        const std::int64_t s = ms / 1000 % 86400;
        return {static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
    }
    std::int64_t now = 12 * 3600000;  // noon
};

// Programs a test brings to the front, starts and ends. It counts what is
// asked of it, so that a test sees that nothing is while no rule needs it.
class MemoryProgramWatch final : public IProgramWatchPort {
public:
    bool FrontKnown() override { return frontKnown; }
    void FollowFront(std::function<void()> changed) override {
        ++follows;
        following = std::move(changed);
    }
    Image Front() override {
        ++frontReads;
        return front;
    }
    bool Processes(std::vector<std::uint32_t>& ids) override {
        ++lists;
        ids.clear();
        for (const auto& [id, image] : running) ids.push_back(id);
        return true;
    }
    Image ImageOf(std::uint32_t id) override {
        ++imagesRead;
        const auto it = running.find(id);
        return it == running.end() ? Image{} : it->second;
    }
    bool SameName(std::string_view a, std::string_view b) override {
        if (!ignoreCase) return a == b;
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    // Brings `name` to the front and tells the follower, as the system would.
    void BringToFront(const std::string& name, const std::string& path = {}) {
        front = {path.empty() ? name : path, name};
        if (following) following();
    }

    bool frontKnown = true;
    bool ignoreCase = false;
    Image front;
    std::map<std::uint32_t, Image> running;
    std::function<void()> following;
    int follows = 0, frontReads = 0, lists = 0, imagesRead = 0;
};

// The in-memory backend's port set. The processor times are of the kind a
// test picks: a load chosen tick by tick, or a steady one.
template <typename Times>
struct MemoryPortSet {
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
                .programPath = programPath,
                .statusTellsFailure = statusTellsFailure};
    }

    Times times;
    MemoryPowerSchemes power;
    MemoryPowerModes modes{power};  // none, unless a test offers them
    MemoryAnsiCodePage codePage;
    MemoryRegistry registry;
    MemoryLocale locale;
    MemoryPowerSource source;
    MemoryActiveScheme active;
    MemoryClock clock;
    MemoryProgramWatch programs;
    std::string programPath;
    bool statusTellsFailure = false;
};

}  // namespace kvl
