#pragma once
// Keyed archives: a tree of typed values stored in a file under a root key.
// The stores (query history, arrival alarms) keep their lists this way.
//
// File format (all integers little-endian):
//
//   magic     8 bytes  "KESTARC1"
//   length    u32      number of payload bytes that follow
//   payload   length bytes
//   checksum  u32      CRC-32 (zlib) of the payload
//
// The payload is a dictionary with text keys whose only entry is the root
// key (e.g. "SomeKeyValue") mapped to the root value. A value is one tag byte
// followed by its body:
//
//   0x00 nil / absent text    (no body)
//   0x01 integer              i64
//   0x02 float                u32 bit pattern of the IEEE single
//   0x03 double               u64 bit pattern of the IEEE double
//   0x04 bool                 u8 (0 or 1)
//   0x05 text                 u32 byte length, UTF-8 bytes
//   0x06 point                two floats as u32 bit patterns (x, then y)
//   0x07 list                 u32 count, then count values
//   0x08 dictionary           u32 count, then count (key, value) pairs
//   0x09 object               text class name (u32 length + bytes), u32 count,
//                             then count (text key, value) pairs
//
// A dictionary key is a tag byte 0x01 with an i64 (number key) or 0x05 with a
// text (text key). Floats and doubles are stored by bit pattern, so they read
// back exactly. Nesting is limited to 64 levels.
//
// Reading checks the magic, the length, the checksum and every count against
// the bytes left; any mismatch, unknown tag, trailing byte or missing root
// key makes the whole file read as absent. Reading never throws.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kest {

struct ArchivePoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const ArchivePoint&) const = default;
};

class ArchiveValue {
public:
    enum class Kind { Nil, Integer, Float, Double, Bool, Text, Point, List, Dictionary, Object };
    // A dictionary key: a number or a text.
    using Key = std::variant<long long, std::string>;
    using List = std::vector<ArchiveValue>;
    using Entries = std::vector<std::pair<Key, ArchiveValue>>;

    // Nil: an absent value (an absent text is nil; an empty text is Text "").
    ArchiveValue() = default;

    static ArchiveValue nil() { return {}; }
    static ArchiveValue integer(long long v);
    static ArchiveValue real32(float v);
    static ArchiveValue real64(double v);
    static ArchiveValue boolean(bool v);
    static ArchiveValue text(std::string v);
    // Text, or nil for nullopt.
    static ArchiveValue optionalText(const std::optional<std::string>& v);
    static ArchiveValue point(float x, float y);
    static ArchiveValue list(List items = {});
    static ArchiveValue dictionary(Entries entries = {});
    // An object of the named class with text-keyed fields.
    static ArchiveValue object(std::string className, Entries fields = {});

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }

    // Loose number reads: Integer, Float, Double and Bool convert; others give 0.
    long long intValue() const;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;
    // The text of a Text value; nullopt for every other kind.
    std::optional<std::string> textValue() const;
    // The point of a Point value; (0, 0) for every other kind.
    ArchivePoint pointValue() const;

    // Items of a List (empty for other kinds); mutable access turns a Nil
    // value into an empty List first.
    const List& items() const;
    List& items();
    void append(ArchiveValue v);

    // Entries of a Dictionary or the fields of an Object, in insertion order.
    const Entries& entries() const;
    // The value under `key` of a Dictionary or Object, or nullptr.
    const ArchiveValue* find(const Key& key) const;
    // Field access that never fails: a shared nil value when missing.
    const ArchiveValue& operator[](const Key& key) const;
    // Sets (replacing) the value under `key`; a Nil value becomes a Dictionary first.
    void set(Key key, ArchiveValue v);
    // Removes `key`; true when it was there.
    bool erase(const Key& key);

    // Class name of an Object ("" for other kinds).
    const std::string& className() const { return className_; }

    // Deep equality; floats and doubles compare by bit pattern.
    bool operator==(const ArchiveValue& other) const;

private:
    Kind kind_ = Kind::Nil;
    std::int64_t int_ = 0;    // Integer, Bool
    std::uint64_t bits_ = 0;  // Float (low 32 bits), Double, Point (x low, y high)
    std::string text_;        // Text
    std::string className_;   // Object
    List list_;               // List
    Entries entries_;         // Dictionary, Object
};

class KeyedArchive {
public:
    // Encodes `root` under `rootKey` into the bytes of the format above.
    static std::string encode(const ArchiveValue& root, std::string_view rootKey = "SomeKeyValue");
    // Decodes bytes; nullopt when they are not a valid archive holding `rootKey`.
    static std::optional<ArchiveValue> decode(std::string_view bytes, std::string_view rootKey = "SomeKeyValue");
};

// Writes `root` under `rootKey` to `path` atomically (Files::writeAtomic).
bool archiveRootObject(const ArchiveValue& root, const std::filesystem::path& path,
                       std::string_view rootKey = "SomeKeyValue");
// Reads the root object stored under `rootKey`; nullopt when the file is
// missing or cannot be decoded (corrupt, truncated, another key).
std::optional<ArchiveValue> unarchiveObjectWithFile(const std::filesystem::path& path,
                                                    std::string_view rootKey = "SomeKeyValue");

// The same for store files, with the rule of Files::writeAtomicKeepingPrevious
// (platform/foundation/paths.h): the write keeps the previous good archive as
// "<path>.bak" and moves an undecodable one aside; the read falls back to the
// kept copy when the file is there but fails to decode or cannot be read.
// An archive counts as good when it decodes, holds `rootKey` and, when a
// check is given, its root passes that check (the store's own shape).
using ArchiveRootCheck = std::function<bool(const ArchiveValue& root)>;
bool archiveRootObjectKeepingPrevious(const ArchiveValue& root, const std::filesystem::path& path,
                                      std::string_view rootKey = "SomeKeyValue", const ArchiveRootCheck& check = {});
// The same with the rule of Files::writeAtomicMirrored: the kept copy always
// holds the archive just written.
bool archiveRootObjectMirrored(const ArchiveValue& root, const std::filesystem::path& path,
                               std::string_view rootKey = "SomeKeyValue", const ArchiveRootCheck& check = {});
// The root object, or nullopt when the file is missing, or damaged without a
// good kept copy. `fromPrevious` (optional) tells whether the kept copy answered.
std::optional<ArchiveValue> unarchiveObjectWithFileOrPrevious(const std::filesystem::path& path,
                                                              std::string_view rootKey = "SomeKeyValue",
                                                              const ArchiveRootCheck& check = {},
                                                              bool* fromPrevious = nullptr);

}  // namespace kest
