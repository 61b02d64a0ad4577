// Registry wrapper over IRegistryPort: one open key at a time, and reads and
// writes that raise RegistryError with the texts the user sees in the error box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SystemPorts.h"

namespace kvl {

struct RegistryError {
    std::string Message;
    const char* what() const noexcept { return Message.c_str(); }
};

class Registry : NonCopyable {
public:
    explicit Registry(IRegistryPort& port) noexcept : port_(port) {}
    ~Registry() { CloseKey(); }

    // A leading backslash makes the path absolute from HKEY_CURRENT_USER.
    bool OpenKeyReadOnly(std::string_view path);
    // Full access; creates the key (non-volatile) when absent and canCreate.
    bool OpenKey(std::string_view path, bool canCreate);
    // Creates the key when absent; only its values can be queried, written
    // and deleted (IRegistryPort::OpenValues).
    bool OpenKeyForValues(std::string_view path);
    // Closes without an explicit flush.
    void CloseKey() noexcept;

    bool ValueExists(const char* name);
    // The text up to its first NUL, within the stored bytes; "" when the value
    // is missing. Raises "Invalid data type" for a value that is not a string.
    std::string ReadString(const char* name);
    // Raises "Failed to get data" when missing or not a 4-byte value,
    // "Invalid data type" when not REG_DWORD.
    std::int32_t ReadInteger(const char* name);
    // Copies a stored value of at most `size` bytes into `buffer` and returns
    // the bytes copied (0 when missing). String and DWORD values, and data
    // longer than the buffer, raise "Invalid data type".
    std::uint32_t ReadBinaryData(const char* name, void* buffer, std::uint32_t size);

    // Each raises "Failed to set data" when the write is refused.
    void WriteInteger(const char* name, std::int32_t value);
    void WriteString(const char* name, std::string_view text);  // REG_SZ with its NUL
    // As ReadString and WriteString, with the text in UTF-8 whatever the
    // port stores (IRegistryPort::ReadText, WriteText).
    std::string ReadUnicodeString(const char* name);
    void WriteUnicodeString(const char* name, std::string_view text);
    void WriteBinaryData(const char* name, const void* data, std::uint32_t size);
    // Raises "Failed to delete data" when the value exists and stays.
    void DeleteValue(const char* name);

private:
    [[noreturn]] static void Raise(const char* format, const char* name);
    void Write(const char* name, std::uint32_t type, const void* data, std::uint32_t size);

    IRegistryPort& port_;
    IRegistryPort::Key key_ = 0;
};

}  // namespace kvl
