#include "platform/linux/IniRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/linux/LinuxPorts.h"

namespace kvl::linux_port {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kMostFileBytes = 1 << 26;  // no settings file is this large
constexpr char kExportHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kRoot[] = "HKEY_CURRENT_USER\\";
constexpr std::size_t kRootLength = sizeof kRoot - 1;
// A save's temporary file is the file's name, this mark and the six
// characters mkstemp puts in place of its pattern's X's (each a letter or a
// digit of ASCII): a name no copy a user keeps beside the file has, as
// "settings.ini.backup" would have without the mark.
constexpr char kTemporaryMark[] = ".saving-";
constexpr std::size_t kTemporarySuffix = 6;

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The file's text as UTF-8: UTF-16 (little-endian, as exported) after its
// byte order mark, UTF-8 with or without one. A unit of UTF-16 that pairs
// with nothing becomes U+FFFD; an odd last byte is dropped.
std::string AsUtf8(const std::string& file) {
    if (file.rfind("\xEF\xBB\xBF", 0) == 0) return file.substr(3);
    if (file.size() < 2 || static_cast<unsigned char>(file[0]) != 0xFF ||
        static_cast<unsigned char>(file[1]) != 0xFE)
        return file;
    std::string out;
    out.reserve(file.size() / 2);
    auto unit = [&file](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(file[i]) |
                                          static_cast<unsigned char>(file[i + 1]) << 8);
    };
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < file.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The key a section line names, or nothing: a key of HKEY_CURRENT_USER,
// with its root or (as earlier versions wrote) without; not a key of
// another root, nor a deletion ("[-...]").
bool SectionKey(const std::string& line, std::string& key) {
    if (line.size() <= 2 || line.front() != '[' || line.back() != ']' || line[1] == '-') return false;
    key = line.substr(1, line.size() - 2);
    if (::strncasecmp(key.c_str(), kRoot, kRootLength) == 0) {
        key.erase(0, kRootLength);
        return !key.empty();
    }
    return ::strncasecmp(key.c_str(), "HKEY_", 5) != 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// A quoted text at `at`; on success `at` is past its closing quote.
bool Unquote(const std::string& line, std::size_t& at, std::string& text) {
    if (at >= line.size() || line[at] != '"') return false;
    text.clear();
    for (std::size_t i = at + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\') {
            if (++i == line.size()) return false;
            c = line[i];
        } else if (c == '"') {
            at = i + 1;
            return true;
        }
        text += c;
    }
    return false;  // cut short
}

// A string value as text: one NUL at its end and no control character before it.
bool PlainString(const IniRegistry::Value& v) {
    if (v.type != RegSz || v.data.empty() || v.data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < v.data.size(); ++i)
        if (v.data[i] < 0x20 || v.data[i] == 0x7F) return false;
    return true;
}

std::string FormatValue(const IniRegistry::Value& v) {
    if (PlainString(v)) return Quoted(std::string(v.data.begin(), v.data.end() - 1));
    if (v.type == RegDword && v.data.size() == 4) {
        const std::uint32_t n =
            v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<std::uint32_t>(v.data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", n);
        return text;
    }
    std::string out = "hex";
    if (v.type != RegBinary) {
        char type[16];
        std::snprintf(type, sizeof type, "(%x)", v.type);
        out += type;
    }
    out += ':';
    for (std::size_t i = 0; i < v.data.size(); ++i) {
        if (i != 0) out += ',';
        out += kHex[v.data[i] >> 4];
        out += kHex[v.data[i] & 15];
    }
    return out;
}

bool ParseValue(const std::string& text, IniRegistry::Value& v) {
    std::size_t at = 0;
    std::string s;
    if (!text.empty() && text[0] == '"') {
        if (!Unquote(text, at, s) || at != text.size()) return false;
        v.type = RegSz;
        v.data.assign(s.begin(), s.end());
        v.data.push_back(0);
        return true;
    }
    if (text.rfind("dword:", 0) == 0) {
        if (text.size() != 14) return false;
        std::uint32_t n = 0;
        for (std::size_t i = 6; i < 14; ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) return false;
            n = n << 4 | static_cast<std::uint32_t>(d);
        }
        v.type = RegDword;
        v.data = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                  static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
        return true;
    }
    if (text.rfind("hex", 0) != 0) return false;
    at = 3;
    v.type = RegBinary;
    if (at < text.size() && text[at] == '(') {
        const std::size_t close = text.find(')', at);
        if (close == std::string::npos || close == at + 1 || close > at + 9) return false;
        std::uint32_t type = 0;
        for (std::size_t i = at + 1; i < close; ++i) {
            const int d = HexValue(text[i]);
            if (d < 0) return false;
            type = type << 4 | static_cast<std::uint32_t>(d);
        }
        v.type = type;
        at = close + 1;
    }
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    v.data.clear();
    while (at < text.size()) {
        if (at + 2 > text.size()) return false;
        const int hi = HexValue(text[at]), lo = HexValue(text[at + 1]);
        if (hi < 0 || lo < 0) return false;
        v.data.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        at += 2;
        if (at == text.size()) break;
        if (text[at] != ',' || ++at == text.size()) return false;
    }
    return true;
}

// Asked without the locale, which may count other bytes as letters.
bool TemporarySuffix(const std::string& name, std::size_t from) {
    if (name.size() != from + kTemporarySuffix) return false;
    for (std::size_t i = from; i < name.size(); ++i) {
        const char c = name[i];
        if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool MakeFolders(const std::string& folder) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A value name is a file name in the autostart folder: one that names no
// other folder and no hidden file.
bool SafeEntryName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// A command line as a desktop entry's Exec value and back: a quoted program
// path keeps its quotes, with the characters that are special inside them
// escaped; '%' is doubled, and the value's own escape level doubles '\'.
std::string ToExec(const std::string& command) {
    std::string quoted = command;
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"') {
        quoted = "\"";
        for (std::size_t i = 1; i + 1 < command.size(); ++i) {
            const char c = command[i];
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    std::string out;
    for (const char c : quoted) {
        if (c == '%') out += '%';
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string FromExec(const std::string& exec) {
    std::string level;  // the value's escapes undone
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == '\\' && i + 1 < exec.size()) {
            c = exec[++i];
            c = c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
        } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            ++i;
        }
        level += c;
    }
    if (level.size() < 2 || level.front() != '"' || level.back() != '"') return level;
    std::string command = "\"";
    for (std::size_t i = 1; i + 1 < level.size(); ++i) {
        if (level[i] == '\\' && i + 2 < level.size()) ++i;
        command += level[i];
    }
    return command + '"';
}

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, unsigned mode,
                 const std::function<bool(const std::string&)>& beforeReplace) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash != 0 && !MakeFolders(path.substr(0, slash))) return false;
    std::string temporary = path + kTemporaryMark + "XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && beforeReplace && !beforeReplace(temporary)) return false;  // left as a crash would leave it
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

bool IniRegistry::NoCase::operator()(const std::string& a, const std::string& b) const {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

IniRegistry::IniRegistry(std::string file, std::string logonKey, std::string autostartFolder,
                         std::function<bool(const std::string&)> beforeReplace)
    : file_(std::move(file)),
      logonKey_(std::move(logonKey)),
      autostart_(std::move(autostartFolder)),
      beforeReplace_(std::move(beforeReplace)) {}

std::string IniRegistry::Format(const Keys& keys) {
    std::string text = std::string(kExportHeader) + "\n";
    for (const auto& [path, values] : keys) {
        text += "\n[" + std::string(kRoot) + path + "]\n";
        for (const auto& [name, value] : values) text += Quoted(name) + "=" + FormatValue(value) + "\n";
    }
    return text;
}

IniRegistry::Keys IniRegistry::Parse(const std::string& file) {
    const std::string text = AsUtf8(file);
    Keys keys;
    Values* section = nullptr;
    std::size_t at = 0;
    bool ended = false;
    // The next line, without its line end; false at the end of the text.
    auto next = [&text, &at, &ended](std::string& line) {
        if (at >= text.size()) return false;
        std::size_t end = text.find('\n', at);
        ended = end != std::string::npos;
        if (!ended) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string line, more;
    while (next(line)) {
        // A list of bytes goes on over the lines ending in ",\".
        while (line.size() >= 2 && line.compare(line.size() - 2, 2, ",\\") == 0 && ended && next(more)) {
            line.pop_back();
            line += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string key;
            section = SectionKey(line, key) ? &keys[key] : nullptr;
            continue;
        }
        std::size_t pos = 0;
        std::string name;
        Value value;
        if (section == nullptr || !Unquote(line, pos, name) || pos >= line.size() || line[pos] != '=')
            continue;
        // Bytes have no end mark of their own: without its line's end the
        // list may have been cut after any of them.
        const std::string data = line.substr(pos + 1);
        if ((!ended && data.rfind("hex", 0) == 0) || !ParseValue(data, value)) continue;
        (*section)[name] = std::move(value);
    }
    return keys;
}

// While this copy holds the session's lock every other copy of the session
// ends at once, without saving: a temporary file found then is no save under
// way, however young.
void IniRegistry::RemoveLeftovers(const SessionInstance& session) const {
    if (!session.HoldsLock()) return;
    const std::size_t slash = file_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file_.substr(0, slash);
    const std::string prefix = file_.substr(slash == std::string::npos ? 0 : slash + 1) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !TemporarySuffix(name, prefix.size())) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        ::unlink(path.c_str());
    }
    ::closedir(dir);
}

bool IniRegistry::IsLogonKey(const std::string& path) const {
    return !logonKey_.empty() && ::strcasecmp(path.c_str(), logonKey_.c_str()) == 0;
}

IniRegistry::Keys IniRegistry::Load() const {
    std::string text;
    if (!ReadFileText(file_, text, kMostFileBytes)) return {};
    return Parse(text);
}

bool IniRegistry::Save(const Keys& keys) const {
    return ReplaceFile(file_, Format(keys), 0600, beforeReplace_);
}

// A handle reads the key's values as the file held them when it was opened.
bool IniRegistry::OpenRead(const std::string& path, Key& key) {
    Values values;
    if (!IsLogonKey(path)) {
        Keys keys = Load();
        const auto found = keys.find(path);
        if (found == keys.end()) return false;
        values = std::move(found->second);
    }
    key = next_++;
    open_[key] = Handle{path, false, std::move(values)};
    return true;
}

bool IniRegistry::OpenCreate(const std::string& path, Key& key) {
    Values values;
    if (!IsLogonKey(path)) {
        Keys keys = Load();
        const auto found = keys.find(path);
        if (found == keys.end()) {
            keys[path];
            if (!Save(keys)) return false;
        } else {
            values = std::move(found->second);
        }
    }
    key = next_++;
    open_[key] = Handle{path, true, std::move(values)};
    return true;
}

std::string IniRegistry::EntryPath(const std::string& name) const {
    return autostart_ + "/" + name + ".desktop";
}

const IniRegistry::Value* IniRegistry::Find(Key key, const char* name, Value& scratch) const {
    const auto handle = open_.find(key);
    if (handle == open_.end() || name == nullptr) return nullptr;
    if (IsLogonKey(handle->second.path)) {
        std::string text;
        if (!SafeEntryName(name) || !ReadFileText(EntryPath(name), text, kMostFileBytes)) return nullptr;
        std::size_t at = text.find("\nExec=");
        if (at == std::string::npos) return nullptr;
        at += 6;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string command = FromExec(text.substr(at, end - at));
        scratch.type = RegSz;
        scratch.data.assign(command.begin(), command.end());
        scratch.data.push_back(0);
        return &scratch;
    }
    const auto value = handle->second.values.find(name);
    return value == handle->second.values.end() ? nullptr : &value->second;
}

bool IniRegistry::Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) {
    Value scratch;
    const Value* v = Find(key, name, scratch);
    if (v == nullptr) return false;
    type = v->type;
    size = static_cast<std::uint32_t>(v->data.size());
    return true;
}

bool IniRegistry::Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
                       std::uint32_t& size) {
    Value scratch;
    const Value* v = Find(key, name, scratch);
    if (v == nullptr || v->data.size() > size) return false;
    type = v->type;
    size = static_cast<std::uint32_t>(v->data.size());
    std::copy(v->data.begin(), v->data.end(), data);
    return true;
}

bool IniRegistry::Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
                        std::uint32_t size) {
    const auto handle = open_.find(key);
    if (handle == open_.end() || !handle->second.writable || name == nullptr) return false;
    if (IsLogonKey(handle->second.path)) {
        if (type != RegSz || !SafeEntryName(name)) return false;
        std::string command(reinterpret_cast<const char*>(data), size);
        command = command.substr(0, command.find('\0'));
        if (command.find('\n') != std::string::npos || command.find('\r') != std::string::npos) return false;
        const std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                                  "\nExec=" + ToExec(command) + "\nTerminal=false\n";
        return ReplaceFile(EntryPath(name), entry, 0644);
    }
    // What others wrote since the open is kept: the change goes on the file as it is now.
    Keys keys = Load();
    Values& values = keys[handle->second.path];
    values[name] = Value{type, std::vector<std::uint8_t>(data, data + size)};
    if (!Save(keys)) return false;
    handle->second.values = std::move(values);
    return true;
}

bool IniRegistry::Delete(Key key, const char* name) {
    const auto handle = open_.find(key);
    if (handle == open_.end() || !handle->second.writable || name == nullptr) return false;
    if (IsLogonKey(handle->second.path)) {
        if (!SafeEntryName(name)) return true;  // no such entry can exist
        return ::unlink(EntryPath(name).c_str()) == 0 || errno == ENOENT;
    }
    Keys keys = Load();
    auto values = keys.find(handle->second.path);
    if (values == keys.end() || values->second.erase(name) == 0) return true;
    if (!Save(keys)) return false;
    handle->second.values = std::move(values->second);
    return true;
}

void IniRegistry::Close(Key key) {
    open_.erase(key);
}

}  // namespace kvl::linux_port
