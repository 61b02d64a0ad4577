/*
 * Simulates the registry, power, window and code page calls on plain containers that a test fills
 * and inspects. Registry handles are numbers mapped to a path and a writable flag, while the
 * values live apart by path and so outlast any handle. The power calls log their arguments before
 * deciding the result, so failed calls are visible too. MemoryPowerModes reads the active plan
 * from the MemoryPowerSchemes it was built on, so an accepted activation shows up there at once.
 * Boxes are recorded and answered without waiting, and queued work runs only when Pump is called.
 */
#include "MemoryPorts.h"

#include <algorithm>
#include <cstring>

namespace kvl {
namespace {

// Folds ASCII letters only, whatever the locale; other bytes compare as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorMoreData = 234;
constexpr std::uint32_t kErrorNoMoreItems = 259;

}  // namespace

// Orders the maps, so names differing only in case share one entry, which keeps the spelling it
// was first stored with.
bool MemoryRegistry::NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

bool MemoryRegistry::OpenRead(const std::string& path, Key& key) {
    if (refuseOpen || keys_.count(path) == 0) return false;
    // Numbers only go up, so a closed handle is not soon mistaken for a newer one.
    key = next_++;
    open_[key] = Handle{path, false};
    return true;
}

bool MemoryRegistry::OpenCreate(const std::string& path, Key& key) {
    if (refuseOpen) return false;
    // Indexing creates the key if it is absent and leaves the values of an existing one alone.
    keys_[path];
    key = next_++;
    open_[key] = Handle{path, true};
    return true;
}

// Null means that the key does not exist; a key without values gives an empty map instead.
const MemoryRegistry::Values* MemoryRegistry::KeyValues(const std::string& path) const {
    const auto k = keys_.find(path);
    return k == keys_.end() ? nullptr : &k->second;
}

const MemoryRegistry::Value* MemoryRegistry::Find(const std::string& path, const std::string& name) const {
    const Values* values = KeyValues(path);
    if (!values) return nullptr;
    const auto v = values->find(name);
    return v == values->end() ? nullptr : &v->second;
}

bool MemoryRegistry::Query(Key key, const char* name, std::uint32_t& type, std::uint32_t& size) {
    const auto h = open_.find(key);
    if (h == open_.end()) return false;
    const Value* v = Find(h->second.path, name);
    if (!v) return false;
    type = v->type;
    size = static_cast<std::uint32_t>(v->data.size());
    return true;
}

bool MemoryRegistry::Read(Key key, const char* name, std::uint32_t& type, std::uint8_t* data,
                          std::uint32_t& size) {
    const auto h = open_.find(key);
    if (h == open_.end()) return false;
    const Value* v = Find(h->second.path, name);
    if (!v) return false;
    type = v->type;
    // The type and the needed size are still reported: an 8-byte value read with size 4 returns
    // false and sets size to 8.
    if (v->data.size() > size) {
        size = static_cast<std::uint32_t>(v->data.size());
        return false;  // ERROR_MORE_DATA: nothing is copied
    }
    size = static_cast<std::uint32_t>(v->data.size());
    // An empty value may have a null data pointer, which must not reach memcpy.
    if (size) std::memcpy(data, v->data.data(), size);
    return true;
}

// Unlike the key and value maps, this set compares exactly, so an entry must match the case of the
// name and of the path given at opening.
bool MemoryRegistry::Refused(const std::string& path, const char* name) const {
    return refusedWrites.count(name) != 0 || refusedWrites.count(path + "\\" + name) != 0;
}

bool MemoryRegistry::Write(Key key, const char* name, std::uint32_t type, const std::uint8_t* data,
                           std::uint32_t size) {
    const auto h = open_.find(key);
    if (h == open_.end() || !h->second.writable || Refused(h->second.path, name)) return false;
    // Replaces type and data together, so nothing of a longer old value remains.
    keys_[h->second.path][name] = Value{type, std::vector<std::uint8_t>(data, data + size)};
    writes.emplace_back(h->second.path == writesKey ? std::string(name) : h->second.path + "\\" + name);
    return true;
}

// Needs a handle from OpenCreate and obeys refusedWrites, just as Write does.
bool MemoryRegistry::Delete(Key key, const char* name) {
    const auto h = open_.find(key);
    if (h == open_.end() || !h->second.writable || Refused(h->second.path, name)) return false;
    keys_[h->second.path].erase(name);
    writes.emplace_back(name);
    return true;
}

void MemoryRegistry::Close(Key key) {
    open_.erase(key);
}

// Works by path without a handle: it creates the key if needed, ignores the refusal settings and
// leaves the writes log untouched.
void MemoryRegistry::Set(const std::string& path, const std::string& name, std::uint32_t type,
                         std::vector<std::uint8_t> data) {
    keys_[path][name] = Value{type, std::move(data)};
}

void MemoryRegistry::SetDword(const std::string& path, const std::string& name, std::uint32_t value) {
    std::vector<std::uint8_t> data(4);
    std::memcpy(data.data(), &value, 4);
    Set(path, name, RegDword, std::move(data));
}

void MemoryRegistry::SetString(const std::string& path, const std::string& name, const std::string& text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    // The terminator is part of the stored size, so "abc" takes 4 bytes.
    data.push_back(0);
    Set(path, name, RegSz, std::move(data));
}

std::uint32_t MemoryPowerSchemes::Enumerate(const Guid* scheme, const Guid* subgroup,
                                            std::uint32_t accessFlags, std::uint32_t index,
                                            std::uint8_t* buffer, std::uint32_t* bufferSize) {
    // Logged first because the buffer size is overwritten below. The scheme and subgroup do not
    // affect the result.
    enumerateCalls.push_back({accessFlags, index, *bufferSize, scheme == nullptr, subgroup == nullptr});
    // Tested before the buffer size, so an index past the end reports the end of the list even
    // with a buffer that is too small.
    if (index >= schemes.size()) return kErrorNoMoreItems;
    if (*bufferSize < sizeof(Guid)) {
        *bufferSize = sizeof(Guid);
        return kErrorMoreData;
    }
    std::memcpy(buffer, &schemes[index].guid, sizeof(Guid));
    *bufferSize = sizeof(Guid);
    return 0;
}

std::uint32_t MemoryPowerSchemes::ReadFriendlyName(const Guid* scheme, const Guid* subgroup,
                                                   const Guid* setting, std::uint8_t* buffer,
                                                   std::uint32_t* bufferSize) {
    nameCalls.push_back(
        {scheme ? *scheme : Guid{}, subgroup ? *subgroup : Guid{}, *bufferSize, setting == nullptr});
    // A null scheme matches nothing and ends as not found, like an unlisted one.
    const auto s = std::find_if(schemes.begin(), schemes.end(),
                                [&](const Scheme& x) { return scheme && x.guid == *scheme; });
    if (s == schemes.end() || s->nameFails) return kErrorFileNotFound;
    // The name with its NUL, or all of it when exactly the buffer's size.
    const std::size_t units = s->name.size();
    const std::size_t bytes = units * 2 + 2;
    // An 8-unit name takes 16 bytes, or 18 with its NUL. A 15-byte buffer fails and is told 18, a
    // 16-byte one gets the name without a NUL and size 16, and one of 18 or more gets both and
    // size 18.
    if (bytes - 2 > *bufferSize) {
        *bufferSize = static_cast<std::uint32_t>(bytes);
        return kErrorMoreData;
    }
    std::memcpy(buffer, s->name.data(), units * 2);
    if (bytes <= *bufferSize) std::memset(buffer + units * 2, 0, 2);
    *bufferSize = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, *bufferSize));
    return 0;
}

// Every attempt is recorded, but the active plan changes only when activateResult is 0. The
// pointer must not be null.
std::uint32_t MemoryPowerSchemes::SetActiveScheme(const Guid* scheme) {
    activated.push_back(*scheme);
    if (activateResult == 0) active = *scheme;
    return activateResult;
}

std::uint32_t MemoryPowerModes::GetActiveScheme(Guid& scheme) {
    // Counted before the failure check, so failed queries are included.
    ++activeQueries;
    if (activeResult != 0) return activeResult;
    scheme = plans_.active;
    return 0;
}

std::uint32_t MemoryPowerModes::ReadPersonality(const Guid& plan, Guid& personality) {
    for (const Personality& p : personalities) {
        if (p.plan == plan) {
            personality = p.personality;
            return 0;
        }
    }
    return 2;  // ERROR_FILE_NOT_FOUND
}

std::uint32_t MemoryPowerModes::SetMode(const Guid& mode) {
    // Stores a copy of the plan active now, so a test can tell whether the plan was switched
    // before or after the mode. A refused mode is recorded as well.
    set.push_back({mode, plans_.active});
    return setResult;
}

void MemoryWindowHost::NoticeBox(const std::string& text, const std::string& caption) {
    boxes.push_back({BoxKind::Notice, text, caption});
    // Runs after the box is recorded and before the call returns, so the callback already finds it
    // in the list.
    if (whileOpen) whileOpen(boxes.back());
}

void MemoryWindowHost::ErrorBox(const std::string& text, const std::string& caption) {
    boxes.push_back({BoxKind::Error, text, caption});
    if (whileOpen) whileOpen(boxes.back());
}

bool MemoryWindowHost::ConfirmBox(const std::string& text, const std::string& caption) {
    boxes.push_back({BoxKind::Confirm, text, caption});
    if (whileOpen) whileOpen(boxes.back());
    // Read after the callback, which can therefore still supply the answer. Each answer is used
    // once.
    if (confirmAnswers.empty()) return false;
    const bool yes = confirmAnswers.front();
    confirmAnswers.pop_front();
    return yes;
}

int MemoryWindowHost::Pump(const std::function<bool(const Message&)>& hook) {
    int handled = 0;
    while (!queue.empty()) {
        // Taken off the queue before it runs, so a task can post more work, which this same loop
        // then handles.
        const Posted posted = std::move(queue.front());
        queue.pop_front();
        if (posted.task) {
            posted.task();
            ++handled;
        } else if (hook(posted.message)) {
            ++handled;
        }
    }
    return handled;
}

std::string MemoryAnsiCodePage::FromUtf16(const char16_t* text, std::size_t units) {
    std::string out;
    out.reserve(units);
    // Each unit yields exactly one byte: U+00E9 becomes 0xE9, and a surrogate pair becomes two
    // question marks.
    for (std::size_t i = 0; i < units; ++i) out += text[i] <= 0xFF ? static_cast<char>(text[i]) : '?';
    return out;
}

}  // namespace kvl
