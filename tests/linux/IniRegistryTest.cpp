#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "SettingRowsText.h"
#include "StoredRules.h"
#include "StoredSettings.h"
#include "platform/Registry.h"
#include "platform/linux/IniRegistry.h"
#include "settings/LogonStart.h"
#include "settings/RuleStore.h"
#include "settings/SettingsStore.h"

namespace kvl::test {
namespace {

namespace fs = std::filesystem;
using linux_port::IniRegistry;

constexpr char kLogonKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A scratch folder with the settings file and the autostart folder in it.
class IniFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kvl-ini-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        file_ = root_ + "/config/KVLPowerCtrl/settings.ini";
        autostart_ = root_ + "/config/autostart";
    }
    void TearDown() override { fs::remove_all(root_); }

    IniRegistry Open(std::function<bool(const std::string&)> beforeReplace = {}) const {
        return IniRegistry(file_, kLogonKey, autostart_, std::move(beforeReplace));
    }
    std::string FileText(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const std::string& text) const {
        fs::create_directories(fs::path(file_).parent_path());
        std::ofstream(file_, std::ios::binary) << text;
    }
    // Every value of the memory registry's key, written through the port.
    // The battery subkey's too, where it has one.
    void CopyKey(const MemoryRegistry& from, IRegistryPort& to) const {
        for (const std::string* path : kStoredKeys) {
            if (path != &kKey && !from.HasKey(*path)) continue;
            IRegistryPort::Key key = 0;
            ASSERT_TRUE(to.OpenCreate(*path, key));
            if (const auto* values = from.KeyValues(*path)) {
                for (const auto& [name, value] : *values)
                    ASSERT_TRUE(to.Write(key, name.c_str(), value.type, value.data.data(),
                                         static_cast<std::uint32_t>(value.data.size())));
            }
            to.Close(key);
        }
    }

    std::string root_, file_, autostart_;
};

// The settings file reads every stored state as the registry does: the same
// errors, the same values, the same defaults for what is not there.
TEST_F(IniFolder, EveryStoredStateLoadsAsFromTheRegistry) {
    for (const StoredRow& row : kStoredRows) {
        SCOPED_TRACE(row.name);
        fs::remove(file_);
        MemoryRegistry memory;
        PlantFullKey(memory);
        row.change(memory);
        {
            IniRegistry writer = Open();
            CopyKey(memory, writer);
        }
        IniRegistry reader = Open();  // a new run, from the file alone
        Settings got = BeforeState();
        const auto error = Load(reader, got);
        ExpectRowLoaded(row, error, got);
    }
}

// The program rules' stored states, written as a file and read in a new
// run: the same errors, the same rules as from the registry.
TEST_F(IniFolder, EveryStoredRuleStateLoadsAsFromTheRegistry) {
    for (const StoredRuleRow& row : kStoredRuleRows) {
        SCOPED_TRACE(row.name);
        fs::remove(file_);
        MemoryRegistry memory;
        PlantFullRules(memory);
        row.change(memory);
        {
            IniRegistry writer = Open();
            ASSERT_TRUE(CopyRules(memory, writer));
        }
        IniRegistry reader = Open();
        std::vector<ProgramRule> rules;
        EXPECT_EQ(LoadRulesFrom(reader, rules), row.errors);
        EXPECT_EQ(rules, ExpectedRules(row));
    }
}

// The lines the end-to-end script plants from (SettingRowsText.h): the stored
// values in the order they are read with their places in a save, and their
// defaults in the file's notation, which written as a file load as the
// defaults, value for value.
TEST_F(IniFolder, ThePrintedRowsAreTheStoredValuesAndWrittenAsAFileLoadAsTheDefaults) {
    std::istringstream lines(SettingRowsText());
    std::string text = "[Software\\KVLPowerCtrl]\n", line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
        ASSERT_NE(second, std::string::npos) << line;
        ASSERT_LT(count, std::size(kStoredFormat)) << "more lines than stored values: " << line;
        EXPECT_EQ(line.substr(0, tab), kStoredFormat[count].name);
        EXPECT_EQ(line.substr(tab + 1, second - tab - 1), std::to_string(kStoredFormat[count].savedAt))
            << line;
        text += '"' + line.substr(0, tab) + "\"=" + line.substr(second + 1) + '\n';
        ++count;
    }
    EXPECT_EQ(count, std::size(kStoredFormat));
    WriteFile(text);
    IniRegistry reg = Open();
    Settings got = BeforeState();
    const auto error = Load(reg, got);
    EXPECT_FALSE(error.has_value()) << *error;
    ExpectSettings(got, DefaultState());
}

TEST_F(IniFolder, EveryValueTypeSurvivesTheFile) {
    IniRegistry::Keys keys;
    auto& v = keys["Software\\KVLPowerCtrl"];
    v["plain"] = {RegSz, {'y', 'e', 's', 0}};
    v["quote \"and\\ back"] = {RegSz, {'a', '"', '\\', 'b', 0}};
    v["inner_nul"] = {RegSz, {'y', 0, 'j', 0}};
    v["no_nul"] = {RegSz, {'y', 'e', 's'}};
    v["control"] = {RegSz, {'a', '\n', 'b', 0}};
    v["expand"] = {RegExpandSz, {'%', 0}};
    v["dword"] = {RegDword, {0x78, 0x56, 0x34, 0x12}};
    v["short_dword"] = {RegDword, {1, 2}};
    v["binary"] = {RegBinary, {0, 0xFF, 0x10}};
    v["empty_binary"] = {RegBinary, {}};
    v["qword"] = {RegQword, {1, 2, 3, 4, 5, 6, 7, 8}};
    v["none"] = {RegNone, {9}};
    keys["Other\\Key"]["x"] = {RegDword, {1, 0, 0, 0}};
    const std::string text = IniRegistry::Format(keys);
    EXPECT_NE(text.find("\"dword\"=dword:12345678\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"plain\"=\"yes\"\n"), std::string::npos) << text;
    const IniRegistry::Keys back = IniRegistry::Parse(text);
    ASSERT_EQ(back.size(), keys.size());
    for (const auto& [path, values] : keys) {
        ASSERT_EQ(back.at(path).size(), values.size()) << path;
        for (const auto& [name, value] : values) {
            SCOPED_TRACE(name);
            const auto& got = back.at(path).at(name);
            EXPECT_EQ(got.type, value.type);
            EXPECT_EQ(got.data, value.data);
        }
    }
}

// A file cut anywhere, as a full disk or a crash of another writer leaves it,
// loses values but never reads one wrong.
TEST_F(IniFolder, AFileCutAnywhereGivesOnlyWholeValues) {
    MemoryRegistry memory;
    PlantFullKey(memory);
    IniRegistry writer = Open();
    CopyKey(memory, writer);
    const std::string whole = FileText(file_);
    const IniRegistry::Keys full = IniRegistry::Parse(whole);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const IniRegistry::Keys part = IniRegistry::Parse(whole.substr(0, cut));
        for (const auto& [path, values] : part)
            for (const auto& [name, value] : values) {
                ASSERT_TRUE(full.count(path) && full.at(path).count(name)) << "cut at " << cut;
                const auto& original = full.at(path).at(name);
                EXPECT_EQ(value.type, original.type) << name << " cut at " << cut;
                EXPECT_EQ(value.data, original.data) << name << " cut at " << cut;
            }
    }
}

TEST_F(IniFolder, AMissingOrForeignFileIsAFirstRun) {
    const struct {
        const char* label;
        std::optional<std::string> text;  // none: no file at all
    } rows[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"not_text", std::string("\x7f"
                                 "ELF\x02\x01\x01\0\0\0\xff\xfe[\0\"",
                                 16)},
        {"other_program", std::string("[General]\nlowcpu=30\n")},
        {"key_cut_in_its_name", std::string("; x\n\n[Software\\KVLPow")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        fs::remove(file_);
        if (r.text) WriteFile(*r.text);
        IniRegistry reg = Open();
        Settings got;
        const auto error = Load(reg, got);
        EXPECT_FALSE(error.has_value()) << *error;
        ExpectSettings(got, DefaultState());
    }
}

TEST_F(IniFolder, SavingWritesAPrivateFileInAPrivateFolder) {
    IniRegistry reg = Open();
    SaveSettings(reg, FullState());
    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(file_.c_str(), &file), 0);
    ASSERT_EQ(::stat(fs::path(file_).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    IniRegistry again = Open();
    Settings got;
    EXPECT_FALSE(Load(again, got).has_value());
    Settings want = FullState();
    want.FNoticeShown = DefaultState().FNoticeShown;  // written by its own step
    ExpectSettings(got, want);
    for (const auto& entry : fs::directory_iterator(fs::path(file_).parent_path()))
        EXPECT_EQ(entry.path().filename(), "settings.ini") << "no temporary file is left";
}

TEST_F(IniFolder, ASaveInterruptedBeforeTheReplacementKeepsTheOldFile) {
    {
        IniRegistry reg = Open();
        SaveSettings(reg, FullState());
    }
    const std::string before = FileText(file_);
    std::string temporary;
    IniRegistry interrupted = Open([&](const std::string& t) {
        temporary = t;
        return false;  // the process ends here
    });
    Settings other = DefaultState();
    other.FLowCpu = 11;
    try {
        SaveSettings(interrupted, other);
        ADD_FAILURE() << "an interrupted save reports a failure";
    } catch (const RegistryError& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'lowcpu'");
    }
    EXPECT_EQ(FileText(file_), before);
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(fs::exists(temporary)) << "left behind as a crash leaves it";
    EXPECT_NE(FileText(temporary).find("\"lowcpu\"=dword:0000000b"), std::string::npos)
        << "the temporary file was complete";
    IniRegistry next = Open();  // the next run
    Settings got;
    EXPECT_FALSE(Load(next, got).has_value());
    EXPECT_EQ(got.FLowCpu, 30);
    SaveSettings(next, other);  // and the next save goes through
    IniRegistry last = Open();
    EXPECT_FALSE(Load(last, got).has_value());
    EXPECT_EQ(got.FLowCpu, 11);
}

// Others may write the file while a key is open: another copy's handle, or
// the user's editor. A change through the key keeps what they put there
// since the open and changes only its own value.
TEST_F(IniFolder, AChangeKeepsWhatAnotherWriterPutThereSinceTheOpen) {
    const auto dword = [](std::uint32_t n) {
        return IniRegistry::Value{RegDword, {static_cast<std::uint8_t>(n), 0, 0, 0}};
    };
    const struct {
        const char* label;
        std::function<void()> otherWrites;  // lowcpu = 11 and a value of its own
    } writers[] = {
        {"another_handle",
         [&] {
             IniRegistry other = Open();
             IRegistryPort::Key key = 0;
             ASSERT_TRUE(other.OpenCreate(kKey, key));
             const std::uint8_t eleven[] = {11, 0, 0, 0}, yes[] = "yes";
             ASSERT_TRUE(other.Write(key, "lowcpu", RegDword, eleven, 4));
             ASSERT_TRUE(other.Write(key, "theirs", RegSz, yes, sizeof yes));
             other.Close(key);
         }},
        {"an_editor",
         [&] {
             IniRegistry::Keys keys = IniRegistry::Parse(FileText(file_));
             keys[kKey]["lowcpu"] = dword(11);
             keys[kKey]["theirs"] = {RegSz, {'y', 'e', 's', 0}};
             WriteFile(IniRegistry::Format(keys));
         }},
    };
    const struct {
        const char* label;
        bool write;  // or delete
    } changes[] = {{"write", true}, {"delete", false}};
    for (const auto& w : writers) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(w.label) + " " + c.label);
            fs::remove(file_);
            IniRegistry reg = Open();
            SaveSettings(reg, FullState());
            IRegistryPort::Key key = 0;
            ASSERT_TRUE(reg.OpenCreate(kKey, key));
            w.otherWrites();
            const std::uint8_t ninety[] = {90, 0, 0, 0};
            ASSERT_TRUE(c.write ? reg.Write(key, "highcpu", RegDword, ninety, 4)
                                : reg.Delete(key, "highcpu"));
            reg.Close(key);
            const IniRegistry::Values values = IniRegistry::Parse(FileText(file_))[kKey];
            ASSERT_TRUE(values.count("lowcpu"));
            EXPECT_EQ(values.at("lowcpu").data, dword(11).data)
                << "their change, not the value read at the open";
            EXPECT_TRUE(values.count("theirs")) << "their new value";
            EXPECT_EQ(values.count("highcpu"), c.write ? 1u : 0u);
            if (c.write && values.count("highcpu")) {
                EXPECT_EQ(values.at("highcpu").data, dword(90).data);
            }
        }
    }
}

// As a registry key that cannot be created: the save says nothing, and
// nothing is written anywhere.
TEST_F(IniFolder, AFolderThatCannotBeMadeIsAKeyThatCannotBeCreated) {
    fs::create_directories(root_ + "/config");
    std::ofstream(root_ + "/config/KVLPowerCtrl") << "a file where the folder goes";
    IniRegistry reg = Open();
    IRegistryPort::Key key = 0;
    EXPECT_FALSE(reg.OpenCreate(kKey, key));
    EXPECT_NO_THROW(SaveSettings(reg, FullState()));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/config"), fs::directory_iterator()), 1);
}

// The logon value is the desktop's autostart entry.
TEST_F(IniFolder, TheLogonValueIsAnAutostartEntry) {
    IniRegistry reg = Open();
    EXPECT_FALSE(StartsWithWindows(reg));
    const std::string program = "/opt/My Tools/kvl$1`x%\\bin";
    SetStartWithWindows(reg, true, program);
    const std::string entry = autostart_ + "/KVLPowerCtrl.desktop";
    const std::string text = FileText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/My Tools/kvl\\\\$1\\\\`x%%\\\\\\\\bin\"\n"), std::string::npos)
        << text;
    EXPECT_TRUE(StartsWithWindows(reg));
    EXPECT_FALSE(FollowMovedProgram(reg, program)) << "the entry reads back as the command written";

    EXPECT_TRUE(FollowMovedProgram(reg, "/usr/local/bin/kvl"));
    EXPECT_NE(FileText(entry).find("\nExec=\"/usr/local/bin/kvl\"\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(file_)) << "the settings file is not touched";

    SetStartWithWindows(reg, false, program);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(StartsWithWindows(reg));
    EXPECT_FALSE(FollowMovedProgram(reg, program)) << "an absent entry stays absent";
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(IniFolder, LogonValueNamesThatLeaveTheFolderAreRefused) {
    IniRegistry reg = Open();
    IRegistryPort::Key key = 0;
    ASSERT_TRUE(reg.OpenCreate(kLogonKey, key));
    const std::uint8_t text[] = "\"/bin/true\"";
    for (const char* name : {"../escape", "a/b", ".hidden", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reg.Write(key, name, RegSz, text, sizeof text));
        std::uint32_t type = 0, size = 0;
        EXPECT_FALSE(reg.Query(key, name, type, size));
    }
    EXPECT_FALSE(reg.Write(key, "KVLPowerCtrl", RegDword, text, 4)) << "an entry holds a command";
    reg.Close(key);
    EXPECT_FALSE(fs::exists(root_ + "/config/escape.desktop"));
}

TEST_F(IniFolder, AnEntryWithoutACommandIsNoValue) {
    fs::create_directories(autostart_);
    std::ofstream(autostart_ + "/KVLPowerCtrl.desktop") << "[Desktop Entry]\nType=Application\n";
    IniRegistry reg = Open();
    EXPECT_FALSE(StartsWithWindows(reg));
}

// The Windows key as the registry editor exports it, with the values of a
// full state; `section` and the line ends vary by case.
std::string ExportedKey(const std::string& section, const char* lineEnd, bool wrapLowScheme) {
    std::string text =
        std::string("Windows Registry Editor Version 5.00") + lineEnd + lineEnd + section + lineEnd;
    const char* values[] = {
        "\"MShown\"=\"yes\"",
        "\"paused\"=dword:00000001",
        "\"lowcpu\"=dword:0000001e",
        "\"highcpu\"=dword:0000003c",
        "\"checkstime\"=dword:000005dc",
        "\"mintime\"=dword:00001770",
        wrapLowScheme ? "\"lowscheme\"=hex:11,11,11,11,22,22,\\\n  33,33,44,55,66,77,88,99,aa,bb"
                      : "\"lowscheme\"=hex:11,11,11,11,22,22,33,33,44,55,66,77,88,99,aa,bb",
        "\"highscheme\"=hex:99,99,99,99,88,88,77,77,66,55,44,33,22,11,00,00",
    };
    for (const char* v : values) {
        std::string line = v;
        for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 2))
            line.replace(at, 1, lineEnd);
        text += line + lineEnd;
    }
    return text + lineEnd;
}

// UTF-16LE after its byte order mark, as the registry editor writes it.
std::string Utf16File(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A key exported on Windows carries its settings over, in every form the
// registry editor writes and the earlier sections without the root; keys
// of other roots, and a deleted key, are not this user's settings.
TEST_F(IniFolder, AKeyExportedOnWindowsLoadsAsStored) {
    const std::string root = "[HKEY_CURRENT_USER\\Software\\KVLPowerCtrl]";
    const std::string other = ExportedKey("[HKEY_LOCAL_MACHINE\\Software\\KVLPowerCtrl]", "\n", false);
    const struct {
        const char* label;
        std::string file;
        bool stored;  // else a first run
    } rows[] = {
        {"utf16_with_crlf", Utf16File(ExportedKey(root, "\r\n", false)), true},
        {"utf16_with_a_wrapped_list", Utf16File(ExportedKey(root, "\r\n", true)), true},
        {"utf8_with_its_mark", "\xEF\xBB\xBF" + ExportedKey(root, "\n", false), true},
        {"utf8", ExportedKey(root, "\n", true), true},
        {"root_in_other_case", ExportedKey("[hkey_current_user\\Software\\KVLPowerCtrl]", "\n", false), true},
        {"section_without_root", ExportedKey("[Software\\KVLPowerCtrl]", "\n", false), true},
        {"another_root_only", other, false},
        {"a_deletion", ExportedKey("[-HKEY_CURRENT_USER\\Software\\KVLPowerCtrl]", "\n", false), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        WriteFile(r.file);
        IniRegistry reg = Open();
        Settings got;
        const auto error = Load(reg, got);
        EXPECT_FALSE(error.has_value()) << *error;
        ExpectSettings(got, r.stored ? FullState() : DefaultState());
    }
}

// What the program writes is the registry editor's notation, which reads
// back here and imports on Windows; a list cut after its ",\" is no value.
TEST_F(IniFolder, TheFileIsWrittenInTheRegistryEditorsNotation) {
    IniRegistry reg = Open();
    SaveSettings(reg, FullState());
    const std::string text = FileText(file_);
    EXPECT_EQ(text.rfind(
                  "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\KVLPowerCtrl]\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("\n\"lowscheme\"=hex:11,11,11,11,22,22,33,33,44,55,66,77,88,99,aa,bb\n"),
              std::string::npos)
        << text;
    const IniRegistry::Keys cut = IniRegistry::Parse("[Software\\KVLPowerCtrl]\n\"x\"=hex:01,02,\\\n");
    EXPECT_EQ(cut.at("Software\\KVLPowerCtrl").count("x"), 0u);
}

// A save killed between its temporary file and the replacement leaves the
// temporary file. The next start that holds the session's lock removes those
// of its own however young, and nothing else; while it runs, a later copy
// (which finds the lock taken) and a copy that could take no lock remove
// nothing, for the files may be saves under way.
TEST_F(IniFolder, TheStartRemovesTheLeftoversOfKilledSaves) {
    WriteFile(ExportedKey("[HKEY_CURRENT_USER\\Software\\KVLPowerCtrl]", "\n", false));
    const fs::path folder = fs::path(file_).parent_path();
    const struct {
        const char* name;
        int age;  // seconds
        bool leftover;
    } files[] = {
        {"settings.ini.saving-Ab3xQ9", 3600, true},
        {"settings.ini.saving-zzzzzz", 1, true},
        {"settings.ini.saving-k2LmN0", 0, true},
        {"settings.ini.bak", 3600, false},
        {"settings.ini.backup", 1, false},  // a user's, of six letters
        {"settings.ini.Ab3xQ9", 3600, false},
        {"settings.ini.saving-old~01", 1, false},
        {"settings.ini.saving-Ab3xQ9x", 3600, false},
        {"settings.ini.saving-Ab3xQ", 1, false},
        {"other.ini.saving-Ab3xQ9", 3600, false},
    };
    const fs::path runtime = fs::path(root_) / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    linux_port::SessionInstance running(runtime.string());
    ASSERT_EQ(running.Claim(), linux_port::SessionInstance::Role::First);
    const struct {
        const char* copy;
        const char* lockFolder;  // of a copy beside the running one; none: the running one
    } copies[] = {
        {"a later copy", "run"},
        {"a copy that could take no lock", "missing"},
        {"the copy that holds the lock", nullptr},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.copy);
        for (const auto& f : files) {
            std::ofstream(folder / f.name) << "x";
            fs::last_write_time(folder / f.name,
                                fs::file_time_type::clock::now() - std::chrono::seconds(f.age));
        }
        const bool holder = c.lockFolder == nullptr;
        std::optional<linux_port::SessionInstance> other;
        if (!holder) {
            other.emplace((fs::path(root_) / c.lockFolder).string());
            EXPECT_NE(other->Claim(), linux_port::SessionInstance::Role::First);
        }
        Open().RemoveLeftovers(holder ? running : *other);
        for (const auto& f : files) EXPECT_EQ(fs::exists(folder / f.name), !(holder && f.leftover)) << f.name;
        EXPECT_TRUE(fs::exists(file_));
    }
}

}  // namespace
}  // namespace kvl::test
