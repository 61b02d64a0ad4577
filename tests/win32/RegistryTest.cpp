// The registry wrapper over CurrentUserRegistry, against Wine's real registry.
// Values are planted and inspected with the A functions directly, so that
// what the wrapper writes and what it makes of stored data are both checked
// against the registry itself rather than against the port.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "Win32TestSupport.h"
#include "platform/Registry.h"
#include "platform/win32/Win32SystemPorts.h"

namespace kvl::test {
namespace {

// The size is passed in so that a case decides whether the terminating NUL belongs to the data:
// Text("yes", 4) takes the literal's NUL along, Text("abc", 3) leaves it out, and Text("ab\0cd",
// 6) keeps the one in the middle, where strlen would have stopped at 2.
Bytes Text(const char* text, std::size_t size) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text),
                 reinterpret_cast<const std::uint8_t*>(text) + size);
}

// High half of the byte first, two digits a byte and no separators, so the bytes c0 1d give
// "c01d". A size of 0 gives an empty string and does not touch the pointer.
std::string Hex(const std::uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}

constexpr const char* kParent = "Software\\KVLPowerCtrlTest";

// Each test works in a key of its own, named after it, removed afterwards.
class RegistryTest : public ::testing::Test {
protected:
    // In a parameterised test both names can hold a slash, as in "Cases/RegistryAccess"; it
    // becomes a dot, and the key is named "Cases.RegistryAccess." followed by the test's name.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '.';
        // The deletion that follows clears what a run that ended before its TearDown may have left
        // here. Without it, a test that expects an absent key or value could fail on old data.
        path_ = std::string(kParent) + "\\" + name;
        ::RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    }

    // The wrapper's handle is closed first, so that the key is not deleted while registry_ still
    // holds it open.
    void TearDown() override {
        registry_.CloseKey();
        ::RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        ::RegDeleteKeyA(HKEY_CURRENT_USER, kParent);  // succeeds once the last test's key is gone
    }

    // Asks the registry itself, not the wrapper, so a test can tell whether an opening really
    // created the key. A failure of another kind, such as denied access, also reads as absent.
    bool KeyExists() const {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    // Creates the key where it is absent, so tests also call this just to have a key to open. The
    // assertions return from Plant alone: after a failed planting the test is marked failed but
    // its body carries on.
    void Plant(const char* name, DWORD type, const Bytes& data) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Kept until the handle is closed, because a failing assertion returns at once and would
        // leave the key open.
        const LONG result =
            ::RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        ::RegCloseKey(key);
        ASSERT_EQ(result, ERROR_SUCCESS) << "planting " << name;
    }

    Stored Read(const char* name) const { return ReadStored(path_, name); }

    // Relative to HKEY_CURRENT_USER and without a leading backslash.
    std::string path_;
    win32::CurrentUserRegistry port_;
    // Declared after port_, which it is built from: members are constructed in this order and
    // destroyed in reverse, so the port outlives the wrapper.
    Registry registry_{port_};
};

// Both openings must fail, and KeyExists then shows that neither of them created the key on its
// way to failing.
TEST_F(RegistryTest, OpeningAnAbsentKeyWithoutCreateFailsAndLeavesItAbsent) {
    EXPECT_FALSE(registry_.OpenKeyReadOnly(path_));
    EXPECT_FALSE(registry_.OpenKey(path_, false));
    EXPECT_FALSE(KeyExists());
}

TEST_F(RegistryTest, OpenKeyWithCreateCreatesTheKeyFromALeadingBackslashPath) {
    // KeyExists looks under path_ without the backslash, so its success shows that the leading
    // backslash did not become part of the key's name. The openings below then reach the same key
    // by both spellings.
    ASSERT_TRUE(registry_.OpenKey("\\" + path_, true));
    EXPECT_TRUE(KeyExists());
    registry_.CloseKey();
    EXPECT_TRUE(registry_.OpenKeyReadOnly("\\" + path_));
    EXPECT_TRUE(registry_.OpenKey(path_, false));
}

TEST_F(RegistryTest, WrittenValuesReachTheRegistryWithTheirTypesAndReadBack) {
    const std::uint8_t binary[16] = {0x08, 0x13, 0x84, 0xa1, 0x41, 0x35, 0xab, 0x4f,
                                     0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a};
    // The values are written through the wrapper and inspected through ReadStored first; reading
    // them back with the wrapper alone would not notice a mistake made the same way in both
    // directions.
    ASSERT_TRUE(registry_.OpenKey(path_, true));
    registry_.WriteInteger("dword", -123456);
    registry_.WriteString("text", "yes");
    registry_.WriteBinaryData("binary", binary, sizeof binary);
    registry_.CloseKey();

    const Stored dword = Read("dword");
    EXPECT_EQ(dword.Type, static_cast<DWORD>(REG_DWORD));
    // -123456 is 0xfffe1dc0 in two's complement; its lowest byte is stored first.
    EXPECT_EQ(Hex(dword.Data.data(), dword.Data.size()), "c01dfeff");  // -123456, little-endian
    const Stored text = Read("text");
    EXPECT_EQ(text.Type, static_cast<DWORD>(REG_SZ));
    // Three characters were written but four bytes are expected: the NUL counts as part of a
    // REG_SZ value.
    EXPECT_EQ(text.Data, Text("yes", 4));
    const Stored bin = Read("binary");
    EXPECT_EQ(bin.Type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(bin.Data, Bytes(binary, binary + sizeof binary));

    ASSERT_TRUE(registry_.OpenKeyReadOnly(path_));
    EXPECT_EQ(registry_.ReadInteger("dword"), -123456);
    EXPECT_EQ(registry_.ReadString("text"), "yes");
    std::uint8_t back[16] = {};
    EXPECT_EQ(registry_.ReadBinaryData("binary", back, sizeof back), 16u);
    EXPECT_EQ(Hex(back, sizeof back), Hex(binary, sizeof binary));
}

// What each opening asks of the system, read back from the handle: the
// settings key keeps full access, a shared key gets what its values need.
struct AccessCase {
    const char* label;
    // A pointer to member, so that one test body can run the port's three ways of opening.
    bool (win32::CurrentUserRegistry::*open)(const std::string&, IRegistryPort::Key&);
    // Compared for equality, so a right too many fails the case just as a missing one does.
    ACCESS_MASK granted;
};

class RegistryAccess : public RegistryTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(RegistryAccess, GrantsWhatTheOpeningAsksFor) {
    // The key is made beforehand, so that a case does not depend on whether its opening would
    // create it. The value itself is not looked at.
    Plant("other", REG_DWORD, Bytes{1, 0, 0, 0});
    IRegistryPort::Key key = 0;
    ASSERT_TRUE((port_.*GetParam().open)(path_, key));
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    ULONG size = 0;
    // A key from the port is a system handle held as an integer, hence the cast. The status is
    // kept so that the key can be closed before an assertion may leave the test.
    const NTSTATUS status =
        ::NtQueryObject(reinterpret_cast<HANDLE>(key), ObjectBasicInformation, &info, sizeof info, &size);
    port_.Close(key);
    ASSERT_EQ(status, 0) << "NtQueryObject";
    EXPECT_EQ(info.GrantedAccess, GetParam().granted) << std::hex << info.GrantedAccess;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryAccess,
    ::testing::Values(AccessCase{"read", &win32::CurrentUserRegistry::OpenRead, KEY_READ},
                      AccessCase{"create", &win32::CurrentUserRegistry::OpenCreate, KEY_ALL_ACCESS},
                      AccessCase{"values", &win32::CurrentUserRegistry::OpenValues,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE}),
    CaseLabel());

// ---- reading what is stored -----------------------------------------------

enum class ReadOp { Integer, String, Binary16 };

struct ReadCase {
    const char* label;
    // When false, type and data are not used; such rows fill them with REG_NONE and an empty list.
    bool planted;
    DWORD type;
    Bytes data;
    ReadOp op;
    // "error: <message>", or the value read: the number, the text in quotes,
    // or "<count> <hex of the bytes copied>".
    std::string expected;
};

class RegistryRead : public RegistryTest, public ::testing::WithParamInterface<ReadCase> {};

// Whichever way the read ends, the outcome is put into one string, so that a row expecting a value
// and one expecting an error are compared alike.
TEST_P(RegistryRead, GivesTheStoredValueOrTheErrorTheUserSees) {
    const ReadCase& c = GetParam();
    if (c.planted) {
        Plant("x", c.type, c.data);
    } else {
        Plant("other", REG_DWORD, Bytes{1, 0, 0, 0});  // the key exists, the value does not
    }
    ASSERT_TRUE(registry_.OpenKeyReadOnly(path_));

    // Four bytes more than the read is told about, so that an overrun lands inside the array and
    // shows as a changed fill byte.
    std::uint8_t buffer[16 + 4];
    std::memset(buffer, kFill, sizeof buffer);
    std::string got;
    try {
        switch (c.op) {
            case ReadOp::Integer:
                got = std::to_string(registry_.ReadInteger("x"));
                break;
            case ReadOp::String:
                got = "\"" + registry_.ReadString("x") + "\"";
                break;
            case ReadOp::Binary16: {
                // Told 16, not the 20 the array really has.
                const std::uint32_t n = registry_.ReadBinaryData("x", buffer, 16);
                got = std::to_string(n) + " " + Hex(buffer, n);
                // Starts at the count returned, not at 16: for a stored value of 3 bytes, the 13
                // unused bytes and the 4 guard bytes must all still hold the fill.
                for (std::size_t i = n; i < sizeof buffer; ++i)
                    EXPECT_EQ(buffer[i], kFill) << "byte " << i << " beyond the " << n << " copied";
                break;
            }
        }
    } catch (const RegistryError& e) {
        got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.expected);
}

// One byte more than the 16 the read offers. The round parentheses matter: braces would make a
// value of two bytes, 17 and 0x5a.
const Bytes kSeventeen(17, 0x5a);

// A missing value is an error for an integer only: text comes back empty and binary data as a
// count of 0, written "0 " with nothing after the space. The message depends on the fault as well.
// A REG_DWORD of two bytes has the right type but the wrong size and gives "Failed to get data",
// while binary data too long for the buffer gives the same "Invalid data type" as a value of
// another type.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRead,
    ::testing::Values(
        ReadCase{"integer", true, REG_DWORD, {0xfe, 0xff, 0xff, 0xff}, ReadOp::Integer, "-2"},
        ReadCase{
            "missing_integer", false, REG_NONE, {}, ReadOp::Integer, "error: Failed to get data for 'x'"},
        ReadCase{"integer_stored_as_text", true, REG_SZ, Text("5", 2), ReadOp::Integer,
                 "error: Invalid data type for 'x'"},
        ReadCase{"integer_stored_as_binary",
                 true,
                 REG_BINARY,
                 {5, 0, 0, 0},
                 ReadOp::Integer,
                 "error: Invalid data type for 'x'"},
        ReadCase{"integer_of_two_bytes",
                 true,
                 REG_DWORD,
                 {5, 0},
                 ReadOp::Integer,
                 "error: Failed to get data for 'x'"},
        ReadCase{"text", true, REG_SZ, Text("yes", 4), ReadOp::String, "\"yes\""},
        ReadCase{"missing_text", false, REG_NONE, {}, ReadOp::String, "\"\""},
        ReadCase{"text_without_nul", true, REG_SZ, Text("abc", 3), ReadOp::String, "\"abc\""},
        ReadCase{"text_stops_at_first_nul", true, REG_SZ, Text("ab\0cd", 6), ReadOp::String, "\"ab\""},
        ReadCase{"empty_text_of_no_bytes", true, REG_SZ, {}, ReadOp::String, "\"\""},
        ReadCase{"expandable_text", true, REG_EXPAND_SZ, Text("%x%", 4), ReadOp::String, "\"%x%\""},
        ReadCase{"text_stored_as_integer",
                 true,
                 REG_DWORD,
                 {1, 0, 0, 0},
                 ReadOp::String,
                 "error: Invalid data type for 'x'"},
        ReadCase{"binary_of_16", true, REG_BINARY,
                 Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, ReadOp::Binary16,
                 "16 0102030405060708090a0b0c0d0e0f10"},
        ReadCase{
            "binary_shorter_than_buffer", true, REG_BINARY, {0xab, 0xcd, 0xef}, ReadOp::Binary16, "3 abcdef"},
        ReadCase{"binary_of_17", true, REG_BINARY, kSeventeen, ReadOp::Binary16,
                 "error: Invalid data type for 'x'"},
        ReadCase{"missing_binary", false, REG_NONE, {}, ReadOp::Binary16, "0 "},
        ReadCase{"binary_stored_as_text", true, REG_SZ, Text("ab", 3), ReadOp::Binary16,
                 "error: Invalid data type for 'x'"},
        ReadCase{"binary_stored_as_integer",
                 true,
                 REG_DWORD,
                 {1, 0, 0, 0},
                 ReadOp::Binary16,
                 "error: Invalid data type for 'x'"}),
    CaseLabel());

// ---- Unicode text ------------------------------------------------------------

// Stored through the W functions as another program would, read back as
// UTF-8 within the same bounds as ReadString.
struct UnicodeReadCase {
    const char* label;
    DWORD type;  // REG_NONE: no value
    std::wstring data;
    // Bytes stored. Where they end before a NUL, the data goes on with another
    // character: the system adds a NUL only where it finds one after the end.
    DWORD size;
    std::string expected;  // as the read op of RegistryRead gives it
};

class RegistryUnicodeRead : public RegistryTest, public ::testing::WithParamInterface<UnicodeReadCase> {};

TEST_P(RegistryUnicodeRead, GivesTheStoredTextAsUtf8) {
    const UnicodeReadCase& c = GetParam();
    HKEY key = nullptr;
    // Created in every case, the one without a value included, so that a missing value is not
    // mistaken for a missing key.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (c.type != REG_NONE) {
        // An expectation, not an assertion: a failure must not return before the key is closed.
        EXPECT_EQ(
            ::RegSetValueExW(key, L"x", 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()), c.size),
            ERROR_SUCCESS);
    }
    ::RegCloseKey(key);
    ASSERT_TRUE(registry_.OpenKeyReadOnly(path_));
    std::string got;
    try {
        got = "\"" + registry_.ReadUnicodeString("x") + "\"";
    } catch (const RegistryError& e) {
        got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.expected);
}

// Sizes are in bytes, at two per UTF-16 unit. The first text has 10 units, as the character beyond
// U+FFFF takes two, and its NUL makes 11, so 22 bytes. In "without_nul" 6 bytes end after "abc"
// with X following, so no NUL is added. In "odd_byte_is_no_character" 5 bytes are "ab" and half of
// U+4142, and that half must be dropped. "stored_as_integer" spells the number 1 as the two units
// 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryUnicodeRead,
    ::testing::Values(
        UnicodeReadCase{"outside_the_code_page", REG_SZ, L"\u041f\u0451\u0442\u0440 \u5c71\u7530 \U0001F50B",
                        22, "\"\u041f\u0451\u0442\u0440 \u5c71\u7530 \U0001F50B\""},
        UnicodeReadCase{"stops_at_first_nul", REG_SZ, std::wstring(L"ab\0cd\0", 6), 12, "\"ab\""},
        UnicodeReadCase{"without_nul", REG_SZ, L"abcX", 6, "\"abc\""},
        UnicodeReadCase{"odd_byte_is_no_character", REG_SZ, L"ab\u4142X", 5, "\"ab\""},
        UnicodeReadCase{"empty_of_no_bytes", REG_SZ, L"X", 0, "\"\""},
        UnicodeReadCase{"expandable", REG_EXPAND_SZ, L"%x%", 8, "\"%x%\""},
        UnicodeReadCase{"missing", REG_NONE, L"", 0, "\"\""},
        UnicodeReadCase{"stored_as_integer", REG_DWORD, std::wstring(L"\x0001\0", 2), 4,
                        "error: Invalid data type for 'x'"}),
    CaseLabel());

TEST_F(RegistryTest, UnicodeTextIsStoredAsUtf16WithItsNul) {
    ASSERT_TRUE(registry_.OpenKey(path_, true));
    registry_.WriteUnicodeString("x", "\u041f\u0451\u0442\u0440 \U0001F50B");
    registry_.CloseKey();
    const std::wstring expected = L"\u041f\u0451\u0442\u0440 \U0001F50B";
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD type = 0;
    // Zeroed and larger than the text, so building a std::wstring from it still ends in the array
    // if the value was stored without its NUL.
    wchar_t data[16] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(::RegQueryValueExW(key, L"x", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Five units for the name and the space, two for the surrogate pair and one for the NUL: 8
    // units, 16 bytes.
    EXPECT_EQ(size, (expected.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(data), expected);
}

// ---- the port's own bound ---------------------------------------------------

// The wrapper sizes its buffer from a query, so only the port itself shows
// that a value grown since then is refused rather than written past the end.
struct BoundCase {
    const char* label;
    // The size the port is told, not that of the array, which is 16 throughout; a write past it
    // therefore hits bytes the test can check.
    std::uint32_t given;
    bool read;
    // Compared only when the read succeeds, so the 0 in the refused row is not checked.
    std::uint32_t sizeAfter;
};

class RegistryPortRead : public RegistryTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(RegistryPortRead, NeverWritesPastTheSizeItIsGiven) {
    const BoundCase& c = GetParam();
    const Bytes stored{1, 2, 3, 4, 5, 6, 7, 8};
    Plant("x", REG_BINARY, stored);
    IRegistryPort::Key key = 0;
    ASSERT_TRUE(port_.OpenRead(path_, key));
    std::uint32_t type = 0, size = 0;
    EXPECT_TRUE(port_.Query(key, "x", type, size));
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_BINARY));
    EXPECT_EQ(size, 8u);

    std::uint8_t buffer[16];
    std::memset(buffer, kFill, sizeof buffer);
    // The size goes both ways: the room offered on the way in, the bytes stored on the way out.
    // Query left 8 in it, so it is set again here, and the type is cleared to show that Read fills
    // it in by itself.
    size = c.given;
    type = 0;
    EXPECT_EQ(port_.Read(key, "x", type, buffer, size), c.read);
    port_.Close(key);
    // Checked for refused reads too: with 4 bytes given and 8 stored, bytes 4 to 15 must be
    // untouched. What a refused read does to the first 4 is left open.
    for (std::size_t i = c.given; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], kFill) << "byte " << i;
    if (c.read) {
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(type, static_cast<std::uint32_t>(REG_BINARY));
        EXPECT_EQ(Bytes(buffer, buffer + size), stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryPortRead,
                         ::testing::Values(BoundCase{"smaller_buffer", 4, false, 0},
                                           BoundCase{"exact_buffer", 8, true, 8},
                                           BoundCase{"larger_buffer", 12, true, 8}),
                         CaseLabel());

// ---- writing where it is refused ------------------------------------------

enum class WriteOp { Integer, String, Binary, UnicodeString };

struct WriteCase {
    const char* label;
    WriteOp op;
};

class RegistryRefusedWrite : public RegistryTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RegistryRefusedWrite, OnAReadOnlyKeyRaisesFailedToSetAndStoresNothing) {
    // Opening read-only fails on an absent key, so another value is planted to bring the key into
    // being while "x" stays absent.
    Plant("other", REG_DWORD, Bytes{1, 0, 0, 0});
    ASSERT_TRUE(registry_.OpenKeyReadOnly(path_));
    const std::uint8_t data[4] = {1, 2, 3, 4};
    // Stays empty when nothing is thrown, so a write that fails silently, or one that succeeds,
    // does not pass the comparison below.
    std::string message;
    try {
        switch (GetParam().op) {
            case WriteOp::Integer:
                registry_.WriteInteger("x", 7);
                break;
            case WriteOp::String:
                registry_.WriteString("x", "no");
                break;
            case WriteOp::Binary:
                registry_.WriteBinaryData("x", data, sizeof data);
                break;
            case WriteOp::UnicodeString:
                registry_.WriteUnicodeString("x", "no");
                break;
        }
    } catch (const RegistryError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Failed to set data for 'x'");
    // Looked up in the registry directly, because an error raised by the wrapper does not by
    // itself prove that nothing was stored.
    EXPECT_FALSE(Read("x").Exists);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryRefusedWrite,
                         ::testing::Values(WriteCase{"integer", WriteOp::Integer},
                                           WriteCase{"string", WriteOp::String},
                                           WriteCase{"binary", WriteOp::Binary},
                                           WriteCase{"unicode_string", WriteOp::UnicodeString}),
                         CaseLabel());

}  // namespace
}  // namespace kvl::test
