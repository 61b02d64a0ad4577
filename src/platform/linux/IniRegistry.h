// The registry under HKEY_CURRENT_USER, kept in a settings file: one section
// a key, one line a value, in the registry export's notation, so that a key
// exported on Windows reads here and the file imports there:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\KVLPowerCtrl]
//   "name"=dword:00000014
//   "name"="text"
//   "name"=hex:aa,bb           (a long list may go on over lines ending in ",\")
//   "name"=hex(N):...          (any other type)
//
// The file is written in UTF-8; one read may also be UTF-16 with its byte
// order mark, as the registry editor exports it. Sections without the root
// (as earlier versions wrote them) name keys of HKEY_CURRENT_USER too;
// those of other roots, and deletions, are not keys of this registry.
// Names compare without regard to case, as in the registry.
//
// The file is read once at each open, and written whole at each change: to a
// temporary file beside it, which then replaces it, so that an interrupted
// save leaves the previous file as it was. A missing or unreadable file is an
// empty registry; a line it cannot read is a value that is not there.
//
// One key is kept elsewhere: the values of the logon key are the desktop's
// autostart entries, one file a value, whose command line is the value's text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/SystemPorts.h"
#include "platform/linux/SessionInstance.h"

namespace kvl::linux_port {

class IniRegistry final : public IRegistryPort {
public:
    struct Value {
        std::uint32_t type = RegNone;
        std::vector<std::uint8_t> data;
    };
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Values = std::map<std::string, Value, NoCase>;
    using Keys = std::map<std::string, Values, NoCase>;

    // `file` holds the settings; the key `logonKey` lives in `autostartFolder`.
    // `beforeReplace` runs when the temporary file is complete; false stops
    // the save there, as an interruption would (tests only).
    IniRegistry(std::string file, std::string logonKey, std::string autostartFolder,
                std::function<bool(const std::string& temporary)> beforeReplace = {});

    bool OpenRead(const std::string& path, Key& key) override;
    bool OpenCreate(const std::string& path, Key& key) override;
    bool Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) override;
    bool Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
              std::uint32_t& size) override;
    bool Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
               std::uint32_t size) override;
    bool Delete(Key key, const char* name) override;
    void Close(Key key) override;

    // The file's text for `keys`, and `keys` from a file's text.
    static std::string Format(const Keys& keys);
    static Keys Parse(const std::string& text);

    // Removes what saves that never finished left beside the settings file
    // (a process killed between writing its temporary file and putting it
    // in place), whatever their age: for the start of the program. Only a
    // copy that holds the session's lock removes any, for then no other copy
    // can be writing one; a file whose name is not exactly the settings
    // file's and mkstemp's six letters or digits is not a save's.
    void RemoveLeftovers(const SessionInstance& session) const;

private:
    struct Handle {
        std::string path;
        bool writable;
        Values values;  // the key's values as the file held them at the open, and as this handle changed them
    };
    bool IsLogonKey(const std::string& path) const;
    Keys Load() const;
    bool Save(const Keys& keys) const;
    const Value* Find(Key key, const char* name, Value& scratch) const;
    std::string EntryPath(const std::string& name) const;

    std::string file_, logonKey_, autostart_;
    std::function<bool(const std::string&)> beforeReplace_;
    std::map<Key, Handle> open_;
    Key next_ = 0x100;
};

// Writes `text` to `path` through a temporary file in the same folder, made
// with the given mode; the folder is made (0700) when missing. False, with
// the old file untouched, on any failure or when `beforeReplace` says so.
bool ReplaceFile(const std::string& path, const std::string& text, unsigned mode,
                 const std::function<bool(const std::string&)>& beforeReplace = {});

}  // namespace kvl::linux_port
