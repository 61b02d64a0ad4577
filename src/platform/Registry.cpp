/*
 * Turns the port's true-or-false answers into a wrapper around one open key, where a failed read
 * or write becomes a RegistryError that names the value. Opening closes the key held before, so a
 * failed open leaves none open; reads count on an earlier successful open. Each read asks for type
 * and size first, sizes its storage by them, then fetches the data and works with what the fetch
 * reported, since the value can change between the two calls. The port's default text conversions
 * are here too, and the wrapper's UTF-8 methods go through them unless a port overrides them.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvl {
namespace {

// Drops a single leading backslash, so "\Software\X" becomes "Software\X"; an empty path stays
// empty.
std::string KeyPath(std::string_view path) {
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    return std::string(path);
}

}  // namespace

// On false, `text` is left as it was. A string value of zero bytes counts as success and gives
// empty text.
bool IRegistryPort::ReadText(Key key, const char* name, std::string& text) {
    std::uint32_t type = 0, size = 0;
    if (!Query(key, name, type, size) || (type != RegSz && type != RegExpandSz)) return false;
    std::vector<std::uint8_t> data(size);
    if (size != 0 && !Read(key, name, type, data.data(), size)) return false;
    // The read reports the type anew, so a value replaced since the query by one of another type
    // is caught here.
    if (type != RegSz && type != RegExpandSz) return false;
    const auto end = std::find(data.begin(), data.begin() + std::min<std::size_t>(size, data.size()), 0);
    text.assign(data.begin(), end);
    return true;
}

bool IRegistryPort::WriteText(Key key, const char* name, std::string_view text) {
    // A string_view need not end with a NUL; the copy supplies the one that is stored, so "abc" is
    // written as 4 bytes.
    std::string data(text);
    return Write(key, name, RegSz, reinterpret_cast<const std::uint8_t*>(data.c_str()),
                 static_cast<std::uint32_t>(data.size() + 1));
}

void Registry::Raise(const char* format, const char* name) {
    // The formats hold exactly one %s, replaced by the value name.
    std::string text(format);
    const auto at = text.find("%s");
    text.replace(at, 2, name);
    throw RegistryError{std::move(text)};
}

bool Registry::OpenKeyReadOnly(std::string_view path) {
    CloseKey();
    // The key goes to `key_` only after success, so whatever a failed open leaves in the local is
    // never used or closed.
    IRegistryPort::Key key = 0;
    if (!port_.OpenRead(KeyPath(path), key)) return false;
    key_ = key;
    return true;
}

bool Registry::OpenKey(std::string_view path, bool canCreate) {
    CloseKey();
    IRegistryPort::Key key = 0;
    const std::string full = KeyPath(path);
    const bool opened = canCreate ? port_.OpenCreate(full, key) : port_.OpenRead(full, key);
    if (!opened) return false;
    key_ = key;
    return true;
}

bool Registry::OpenKeyForValues(std::string_view path) {
    CloseKey();
    IRegistryPort::Key key = 0;
    if (!port_.OpenValues(KeyPath(path), key)) return false;
    key_ = key;
    return true;
}

void Registry::CloseKey() noexcept {
    if (key_ != 0) port_.Close(key_);
    // Zero marks the closed state, which lets the destructor follow an explicit close without
    // closing twice.
    key_ = 0;
}

bool Registry::ValueExists(const char* name) {
    std::uint32_t type = 0, size = 0;
    return key_ != 0 && port_.Query(key_, name, type, size);
}

std::string Registry::ReadString(const char* name) {
    std::uint32_t type = 0, size = 0;
    if (!port_.Query(key_, name, type, size)) return std::string();
    if (type != RegSz && type != RegExpandSz) Raise("Invalid data type for '%s'", name);
    if (size == 0) return std::string();
    std::vector<std::uint8_t> data(size);
    if (!port_.Read(key_, name, type, data.data(), size)) Raise("Failed to get data for '%s'", name);
    if (type != RegSz && type != RegExpandSz) Raise("Invalid data type for '%s'", name);
    // Stored text need not end with a NUL: stop at the first one or at the data's end.
    const auto end = std::find(data.begin(), data.begin() + size, std::uint8_t{0});
    return std::string(data.begin(), end);
}

std::string Registry::ReadUnicodeString(const char* name) {
    std::uint32_t type = 0, size = 0;
    if (!port_.Query(key_, name, type, size)) return std::string();
    // The type is checked here because ReadText answers a wrong type and a failed read with the
    // same false.
    if (type != RegSz && type != RegExpandSz) Raise("Invalid data type for '%s'", name);
    std::string text;
    if (!port_.ReadText(key_, name, text)) Raise("Failed to get data for '%s'", name);
    return text;
}

std::int32_t Registry::ReadInteger(const char* name) {
    std::uint32_t type = 0, size = 0;
    if (!port_.Query(key_, name, type, size)) Raise("Failed to get data for '%s'", name);
    if (type != RegDword) Raise("Invalid data type for '%s'", name);
    std::uint8_t data[4] = {};
    std::uint32_t got = sizeof data;
    // The length is checked before and after the read: with fewer than 4 bytes the zeros left in
    // `data` would pass for part of the number.
    if (size != sizeof data || !port_.Read(key_, name, type, data, got) || got != sizeof data)
        Raise("Failed to get data for '%s'", name);
    if (type != RegDword) Raise("Invalid data type for '%s'", name);
    std::int32_t value = 0;
    std::memcpy(&value, data, sizeof value);  // little-endian on every target
    return value;
}

std::uint32_t Registry::ReadBinaryData(const char* name, void* buffer, std::uint32_t size) {
    std::uint32_t type = 0, stored = 0;
    if (!port_.Query(key_, name, type, stored)) return 0;
    // A shorter value passes: 12 bytes stored for a buffer of 16 return 12 and leave the last 4
    // bytes of the buffer untouched.
    if (type == RegSz || type == RegExpandSz || type == RegDword || stored > size)
        Raise("Invalid data type for '%s'", name);
    if (stored == 0) return 0;
    // Read into a bounded copy so that a value grown since the query cannot overrun `buffer`.
    std::vector<std::uint8_t> data(stored);
    std::uint32_t got = stored;
    if (!port_.Read(key_, name, type, data.data(), got)) Raise("Failed to get data for '%s'", name);
    got = std::min(got, size);
    std::memcpy(buffer, data.data(), got);
    return got;
}

void Registry::Write(const char* name, std::uint32_t type, const void* data, std::uint32_t size) {
    if (key_ == 0 || !port_.Write(key_, name, type, static_cast<const std::uint8_t*>(data), size))
        Raise("Failed to set data for '%s'", name);
}

void Registry::DeleteValue(const char* name) {
    // Deleting a value that does not exist raises nothing, as the port reports success for it.
    if (key_ == 0 || !port_.Delete(key_, name)) Raise("Failed to delete data for '%s'", name);
}

void Registry::WriteInteger(const char* name, std::int32_t value) {
    std::uint8_t data[4];
    std::memcpy(data, &value, sizeof data);
    Write(name, RegDword, data, sizeof data);
}

void Registry::WriteString(const char* name, std::string_view text) {
    std::string data(text);
    Write(name, RegSz, data.c_str(), static_cast<std::uint32_t>(data.size() + 1));
}

void Registry::WriteUnicodeString(const char* name, std::string_view text) {
    // Bypasses Write, so it has to check for an open key itself.
    if (key_ == 0 || !port_.WriteText(key_, name, text)) Raise("Failed to set data for '%s'", name);
}

void Registry::WriteBinaryData(const char* name, const void* data, std::uint32_t size) {
    Write(name, RegBinary, data, size);
}

}  // namespace kvl
