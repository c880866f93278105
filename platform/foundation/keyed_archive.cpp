/*
 * Serializes an ArchiveValue tree into a tagged binary format and reads it back. Writer appends
 * little-endian fields to a growing string, and KeyedArchive::encode frames a one-entry dictionary
 * holding the root with the magic, a length and a zlib CRC-32. Reader walks a string_view by
 * position, and each read reports failure instead of going past the end, so decode turns any
 * damaged input into nullopt. ArchiveValue keeps one storage field per family of kinds, and its
 * accessors give neutral values for other kinds. The file helpers at the end hand encoded bytes to
 * Files and use decode as the test of whether a file is good.
 */
#include "platform/foundation/keyed_archive.h"

#include "platform/foundation/paths.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace kest {

namespace {

// encode writes these eight bytes first. decode compares them and also needs at least eight more
// bytes for the length and the checksum.
constexpr std::string_view kMagic = "KESTARC1";
// Reader::value rejects a value nested deeper than this. The outer dictionary counts as depth 0.
constexpr int kMaxDepth = 64;

// Tag bytes written before each value. kInteger and kText also serve as the two dictionary key
// tags.
enum Tag : std::uint8_t {
    kNil = 0x00,
    kInteger = 0x01,
    kFloat = 0x02,
    kDouble = 0x03,
    kBool = 0x04,
    kText = 0x05,
    kPoint = 0x06,
    kList = 0x07,
    kDictionary = 0x08,
    kObject = 0x09,
};

// ---- writing ----

class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Writes the least significant byte first, so 0x12345678 becomes 78 56 34 12. Reader::u32
    // reassembles the bytes in the same order.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    // The u32 prefix is the byte count of the UTF-8 text, not its character count.
    void text(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out_.append(s);
    }
    // A number key goes out as its two's-complement bit pattern, so negative keys survive the cast
    // to u64 and back.
    void key(const ArchiveValue::Key& k) {
        if (const auto* n = std::get_if<long long>(&k)) {
            u8(kInteger);
            u64(static_cast<std::uint64_t>(*n));
        } else {
            u8(kText);
            text(std::get<std::string>(k));
        }
    }
    // Recurses once per nesting level. List and dictionary counts are the container sizes cast to
    // u32.
    void value(const ArchiveValue& v) {
        using K = ArchiveValue::Kind;
        switch (v.kind()) {
            case K::Nil: u8(kNil); break;
            case K::Integer:
                u8(kInteger);
                u64(static_cast<std::uint64_t>(v.intValue()));
                break;
            case K::Float:
                u8(kFloat);
                u32(std::bit_cast<std::uint32_t>(v.floatValue()));
                break;
            case K::Double:
                u8(kDouble);
                u64(std::bit_cast<std::uint64_t>(v.doubleValue()));
                break;
            case K::Bool:
                u8(kBool);
                u8(v.boolValue() ? 1 : 0);
                break;
            case K::Text:
                u8(kText);
                text(*v.textValue());
                break;
            case K::Point: {
                ArchivePoint p = v.pointValue();
                u8(kPoint);
                u32(std::bit_cast<std::uint32_t>(p.x));
                u32(std::bit_cast<std::uint32_t>(p.y));
                break;
            }
            case K::List:
                u8(kList);
                u32(static_cast<std::uint32_t>(v.items().size()));
                for (const auto& item : v.items()) value(item);
                break;
            case K::Dictionary:
                u8(kDictionary);
                u32(static_cast<std::uint32_t>(v.entries().size()));
                for (const auto& [k, item] : v.entries()) {
                    key(k);
                    value(item);
                }
                break;
            // Object field keys are written as bare texts with no tag byte. object() and set()
            // keep only text keys for objects, so the std::get below always finds a string.
            case K::Object:
                u8(kObject);
                text(v.className());
                u32(static_cast<std::uint32_t>(v.entries().size()));
                for (const auto& [k, item] : v.entries()) {
                    text(std::get<std::string>(k));
                    value(item);
                }
                break;
        }
    }
    // Moves the buffer out and leaves the Writer empty. encode uses a fresh Writer for each
    // section.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// ---- reading (every step checked against the bytes left) ----

class Reader {
public:
    // Holds only a view, so the bytes must outlive the Reader.
    explicit Reader(std::string_view in) : in_(in) {}

    bool atEnd() const { return pos_ == in_.size(); }
    std::size_t left() const { return in_.size() - pos_; }

    bool u8(std::uint8_t& v) {
        if (left() < 1) return false;
        v = static_cast<std::uint8_t>(in_[pos_++]);
        return true;
    }
    // Checks left() before touching any byte, so a truncated field fails without reading past the
    // view and without moving pos_.
    bool u32(std::uint32_t& v) {
        if (left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(in_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return true;
    }
    bool u64(std::uint64_t& v) {
        if (left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[pos_ + i])) << (8 * i);
        pos_ += 8;
        return true;
    }
    bool text(std::string& s) {
        std::uint32_t n = 0;
        // n > left() rejects a length that points past the end. A zero length gives an empty text.
        if (!u32(n) || n > left()) return false;
        s.assign(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    // Only tags 0x01 and 0x05 are valid keys; any other tag fails the read.
    bool key(ArchiveValue::Key& k) {
        std::uint8_t tag = 0;
        if (!u8(tag)) return false;
        if (tag == kInteger) {
            std::uint64_t n = 0;
            if (!u64(n)) return false;
            k = static_cast<long long>(n);
            return true;
        }
        if (tag == kText) {
            std::string s;
            if (!text(s)) return false;
            k = std::move(s);
            return true;
        }
        return false;
    }
    // Every element takes at least one byte, so a count larger than the bytes
    // left is corrupt (this also bounds memory use on hostile input).
    bool count(std::uint32_t& n) { return u32(n) && n <= left(); }

    // Each container case decodes its children into locals and assigns v only after all of them
    // succeed. A failure anywhere returns false up the recursion and leaves v unassigned.
    bool value(ArchiveValue& v, int depth) {
        if (depth > kMaxDepth) return false;
        std::uint8_t tag = 0;
        if (!u8(tag)) return false;
        switch (tag) {
            case kNil: v = ArchiveValue::nil(); return true;
            case kInteger: {
                std::uint64_t n = 0;
                if (!u64(n)) return false;
                v = ArchiveValue::integer(static_cast<long long>(n));
                return true;
            }
            case kFloat: {
                std::uint32_t b = 0;
                if (!u32(b)) return false;
                v = ArchiveValue::real32(std::bit_cast<float>(b));
                return true;
            }
            case kDouble: {
                std::uint64_t b = 0;
                if (!u64(b)) return false;
                v = ArchiveValue::real64(std::bit_cast<double>(b));
                return true;
            }
            case kBool: {
                std::uint8_t b = 0;
                // Bytes other than 0 and 1 are rejected, so each bool has exactly one encoding.
                if (!u8(b) || b > 1) return false;
                v = ArchiveValue::boolean(b == 1);
                return true;
            }
            case kText: {
                std::string s;
                if (!text(s)) return false;
                v = ArchiveValue::text(std::move(s));
                return true;
            }
            case kPoint: {
                std::uint32_t x = 0, y = 0;
                if (!u32(x) || !u32(y)) return false;
                v = ArchiveValue::point(std::bit_cast<float>(x), std::bit_cast<float>(y));
                return true;
            }
            case kList: {
                std::uint32_t n = 0;
                if (!count(n)) return false;
                ArchiveValue::List items;
                // The reservation is bounded by the bytes left, because count() has already failed
                // for anything larger.
                items.reserve(n);
                for (std::uint32_t i = 0; i < n; ++i) {
                    ArchiveValue item;
                    if (!value(item, depth + 1)) return false;
                    items.push_back(std::move(item));
                }
                v = ArchiveValue::list(std::move(items));
                return true;
            }
            case kDictionary: {
                std::uint32_t n = 0;
                if (!count(n)) return false;
                ArchiveValue::Entries entries;
                // A repeated key fails the whole read, because seen.insert returns false on the
                // repeat. ArchiveValue::dictionary alone would keep the last value instead.
                std::set<ArchiveValue::Key> seen;
                for (std::uint32_t i = 0; i < n; ++i) {
                    ArchiveValue::Key k;
                    ArchiveValue item;
                    if (!key(k) || !value(item, depth + 1) || !seen.insert(k).second) return false;
                    entries.emplace_back(std::move(k), std::move(item));
                }
                v = ArchiveValue::dictionary(std::move(entries));
                return true;
            }
            case kObject: {
                std::string cls;
                std::uint32_t n = 0;
                if (!text(cls) || !count(n)) return false;
                ArchiveValue::Entries fields;
                std::set<std::string> seen;
                for (std::uint32_t i = 0; i < n; ++i) {
                    std::string k;
                    ArchiveValue item;
                    if (!text(k) || !value(item, depth + 1) || !seen.insert(k).second) return false;
                    fields.emplace_back(std::move(k), std::move(item));
                }
                v = ArchiveValue::object(std::move(cls), std::move(fields));
                return true;
            }
            // Any tag outside 0x00 to 0x09 fails the read.
            default: return false;
        }
    }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
};

// crc32 takes a uInt length while the payload size is a size_t, so zlib is fed in pieces of at
// most the largest uInt. The running value carries across pieces, so the result equals a single
// pass over all the bytes.
std::uint32_t crc(std::string_view bytes) {
    uLong c = crc32(0L, Z_NULL, 0);
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        c = crc32(c, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(c);
}

// Keeps the last value of each key, in the order of first appearance.
ArchiveValue::Entries uniqueEntries(ArchiveValue::Entries entries, bool textKeysOnly) {
    ArchiveValue::Entries out;
    out.reserve(entries.size());
    // Maps each key to its slot in out, and a repeated key overwrites that slot's value. Example:
    // (a,1),(b,2),(a,3) gives (a,3),(b,2). With textKeysOnly, number keys are skipped; object()
    // uses this for its fields.
    std::map<ArchiveValue::Key, std::size_t> index;
    for (auto& [k, v] : entries) {
        if (textKeysOnly && !std::holds_alternative<std::string>(k)) continue;
        auto [it, inserted] = index.emplace(k, out.size());
        if (inserted)
            out.emplace_back(std::move(k), std::move(v));
        else
            out[it->second].second = std::move(v);
    }
    return out;
}

const ArchiveValue& nilValue() {
    // Function-local statics let operator[] and the const accessors return references that stay
    // valid after the call.
    static const ArchiveValue nil;
    return nil;
}

const ArchiveValue::List& emptyList() {
    static const ArchiveValue::List empty;
    return empty;
}

const ArchiveValue::Entries& emptyEntries() {
    static const ArchiveValue::Entries empty;
    return empty;
}

}  // namespace

// ---- ArchiveValue ----

ArchiveValue ArchiveValue::integer(long long v) {
    ArchiveValue a;
    a.kind_ = Kind::Integer;
    a.int_ = v;
    return a;
}

ArchiveValue ArchiveValue::real32(float v) {
    ArchiveValue a;
    a.kind_ = Kind::Float;
    // Float and Double share bits_. Float uses only the low 32 bits, so each reader checks kind_
    // before choosing the width.
    a.bits_ = std::bit_cast<std::uint32_t>(v);
    return a;
}

ArchiveValue ArchiveValue::real64(double v) {
    ArchiveValue a;
    a.kind_ = Kind::Double;
    a.bits_ = std::bit_cast<std::uint64_t>(v);
    return a;
}

ArchiveValue ArchiveValue::boolean(bool v) {
    ArchiveValue a;
    a.kind_ = Kind::Bool;
    // Bool keeps 0 or 1 in int_, so intValue, doubleValue and operator== can read it like an
    // integer while kind_ keeps the two kinds apart.
    a.int_ = v ? 1 : 0;
    return a;
}

ArchiveValue ArchiveValue::text(std::string v) {
    ArchiveValue a;
    a.kind_ = Kind::Text;
    a.text_ = std::move(v);
    return a;
}

ArchiveValue ArchiveValue::optionalText(const std::optional<std::string>& v) { return v ? text(*v) : nil(); }

ArchiveValue ArchiveValue::point(float x, float y) {
    ArchiveValue a;
    a.kind_ = Kind::Point;
    // Packs x into the low 32 bits and y into the high 32 bits; pointValue unpacks them in the
    // same order.
    a.bits_ = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x)) |
              (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(y)) << 32);
    return a;
}

ArchiveValue ArchiveValue::list(List items) {
    ArchiveValue a;
    a.kind_ = Kind::List;
    a.list_ = std::move(items);
    return a;
}

ArchiveValue ArchiveValue::dictionary(Entries entries) {
    ArchiveValue a;
    a.kind_ = Kind::Dictionary;
    // Duplicate keys collapse through uniqueEntries, so find and operator== can rely on each key
    // appearing once.
    a.entries_ = uniqueEntries(std::move(entries), false);
    return a;
}

ArchiveValue ArchiveValue::object(std::string className, Entries fields) {
    ArchiveValue a;
    a.kind_ = Kind::Object;
    a.className_ = std::move(className);
    a.entries_ = uniqueEntries(std::move(fields), true);
    return a;
}

long long ArchiveValue::intValue() const {
    switch (kind_) {
        case Kind::Integer:
        case Kind::Bool: return int_;
        case Kind::Float:
        case Kind::Double: {
            // NaN gives 0. Values at or beyond plus or minus 2^63 (9.2233720368547758e18) clamp to
            // the long long limits, so the final cast only sees values in range. Example: 1e19
            // returns the maximum, and -3.9 truncates to -3.
            double d = doubleValue();
            if (d != d) return 0;
            if (d >= 9.2233720368547758e18) return std::numeric_limits<long long>::max();
            if (d <= -9.2233720368547758e18) return std::numeric_limits<long long>::min();
            return static_cast<long long>(d);
        }
        default: return 0;
    }
}

float ArchiveValue::floatValue() const {
    if (kind_ == Kind::Float) return std::bit_cast<float>(static_cast<std::uint32_t>(bits_));
    // Kinds other than Float go through doubleValue and then narrow, so a large integer can lose
    // precision.
    return static_cast<float>(doubleValue());
}

double ArchiveValue::doubleValue() const {
    switch (kind_) {
        case Kind::Integer:
        case Kind::Bool: return static_cast<double>(int_);
        case Kind::Float: return std::bit_cast<float>(static_cast<std::uint32_t>(bits_));
        case Kind::Double: return std::bit_cast<double>(bits_);
        default: return 0.0;
    }
}

bool ArchiveValue::boolValue() const {
    switch (kind_) {
        case Kind::Integer:
        case Kind::Bool: return int_ != 0;
        case Kind::Float:
        // NaN is not equal to 0.0, so a NaN reads as true.
        case Kind::Double: return doubleValue() != 0.0;
        default: return false;
    }
}

std::optional<std::string> ArchiveValue::textValue() const {
    if (kind_ != Kind::Text) return std::nullopt;
    // Returns a copy of the stored text.
    return text_;
}

ArchivePoint ArchiveValue::pointValue() const {
    if (kind_ != Kind::Point) return {};
    return {std::bit_cast<float>(static_cast<std::uint32_t>(bits_ & 0xFFFFFFFFu)),
            std::bit_cast<float>(static_cast<std::uint32_t>(bits_ >> 32))};
}

// A value of any other kind always reads as an empty list through the shared emptyList().
const ArchiveValue::List& ArchiveValue::items() const { return kind_ == Kind::List ? list_ : emptyList(); }

ArchiveValue::List& ArchiveValue::items() {
    // Only a Nil value is turned into a List here; any other kind keeps its kind_.
    if (kind_ == Kind::Nil) kind_ = Kind::List;
    return list_;
}

void ArchiveValue::append(ArchiveValue v) { items().push_back(std::move(v)); }

const ArchiveValue::Entries& ArchiveValue::entries() const {
    return (kind_ == Kind::Dictionary || kind_ == Kind::Object) ? entries_ : emptyEntries();
}

// A linear search over entries(), so non-container kinds give nullptr. Keys compare as variants,
// so the number 1 and the text "1" are different keys.
const ArchiveValue* ArchiveValue::find(const Key& key) const {
    for (const auto& [k, v] : entries())
        if (k == key) return &v;
    return nullptr;
}

const ArchiveValue& ArchiveValue::operator[](const Key& key) const {
    const ArchiveValue* v = find(key);
    return v ? *v : nilValue();
}

void ArchiveValue::set(Key key, ArchiveValue v) {
    // Other non-container kinds, and number keys on an Object, are ignored without any signal. An
    // existing key is replaced in place and keeps its position; a new key goes to the end.
    if (kind_ == Kind::Nil) kind_ = Kind::Dictionary;
    if (kind_ != Kind::Dictionary && kind_ != Kind::Object) return;
    if (kind_ == Kind::Object && !std::holds_alternative<std::string>(key)) return;
    for (auto& [k, existing] : entries_) {
        if (k == key) {
            existing = std::move(v);
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(v));
}

bool ArchiveValue::erase(const Key& key) {
    // Removes only the first match, which is enough because keys are kept unique.
    if (kind_ != Kind::Dictionary && kind_ != Kind::Object) return false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool ArchiveValue::operator==(const ArchiveValue& o) const {
    // Different kinds never compare equal: Integer 1 differs from Double 1.0, and Bool true
    // differs from Integer 1.
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case Kind::Nil: return true;
        case Kind::Integer:
        case Kind::Bool: return int_ == o.int_;
        case Kind::Float:
        case Kind::Double:
        // Comparing bits makes a NaN equal to an identical NaN, and 0.0 unequal to -0.0.
        case Kind::Point: return bits_ == o.bits_;
        case Kind::Text: return text_ == o.text_;
        case Kind::List: return list_ == o.list_;
        case Kind::Dictionary:
        case Kind::Object: {
            // A Dictionary has an empty className_, so the same check works for both kinds.
            if (className_ != o.className_ || entries_.size() != o.entries_.size()) return false;
            // Entry order does not matter; keys are unique on each side.
            for (const auto& [k, v] : entries_) {
                const ArchiveValue* other = o.find(k);
                if (!other || !(*other == v)) return false;
            }
            return true;
        }
    }
    return false;
}

// ---- KeyedArchive ----

std::string KeyedArchive::encode(const ArchiveValue& root, std::string_view rootKey) {
    // Wraps root in a one-entry dictionary under rootKey and frames it. Example: integer 5 under
    // key "K" gives a 20-byte payload (dictionary tag 1, count 4, key tag and text 6, value tag
    // and i64 9), so the file is 8 + 4 + 20 + 4 = 36 bytes.
    Writer payload;
    payload.value(ArchiveValue::dictionary({{std::string(rootKey), root}}));
    std::string body = payload.take();
    std::string out(kMagic);
    Writer header;
    header.u32(static_cast<std::uint32_t>(body.size()));
    out += header.take();
    out += body;
    Writer trailer;
    trailer.u32(crc(body));
    out += trailer.take();
    return out;
}

std::optional<ArchiveValue> KeyedArchive::decode(std::string_view bytes, std::string_view rootKey) {
    // Checks run from cheap to expensive: magic and minimum size, exact length, checksum, then a
    // full parse. The size check comes first so that the subtraction below cannot wrap.
    if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    Reader header(bytes.substr(kMagic.size(), 4));
    std::uint32_t length = 0;
    if (!header.u32(length)) return std::nullopt;
    std::size_t bodyStart = kMagic.size() + 4;
    // The stored length must account for every byte between header and trailer. For the 36-byte
    // file above, 36 - 12 - 4 = 20 must equal the stored length.
    if (static_cast<std::size_t>(length) != bytes.size() - bodyStart - 4) return std::nullopt;
    std::string_view body = bytes.substr(bodyStart, length);
    Reader trailer(bytes.substr(bodyStart + length, 4));
    std::uint32_t sum = 0;
    if (!trailer.u32(sum) || sum != crc(body)) return std::nullopt;
    Reader reader(body);
    ArchiveValue top;
    // The parse must consume every payload byte and must yield a dictionary; trailing bytes make
    // the file read as absent.
    if (!reader.value(top, 0) || !reader.atEnd() || top.kind() != ArchiveValue::Kind::Dictionary) return std::nullopt;
    // The root key must match exactly, so an archive written under another key reads as absent.
    const ArchiveValue* root = top.find(std::string(rootKey));
    if (!root) return std::nullopt;
    return *root;
}

bool archiveRootObject(const ArchiveValue& root, const std::filesystem::path& path, std::string_view rootKey) {
    // The whole archive is encoded in memory before Files::writeAtomic is called, and its result
    // is returned unchanged.
    return Files::writeAtomic(path, KeyedArchive::encode(root, rootKey));
}

std::optional<ArchiveValue> unarchiveObjectWithFile(const std::filesystem::path& path, std::string_view rootKey) {
    // A missing or unreadable file and a file that fails to decode both give nullopt, so callers
    // cannot tell them apart.
    std::optional<std::string> bytes = Files::read(path);
    if (!bytes) return std::nullopt;
    return KeyedArchive::decode(*bytes, rootKey);
}

}  // namespace kest

namespace kest {

namespace {

Files::Check archiveCheck(std::string_view rootKey, const ArchiveRootCheck& check) {
    // Builds the predicate Files uses to judge file contents. The bytes must decode under the root
    // key and, when a check is given, the root must pass it. The key is copied into a string
    // because the string_view argument may not outlive the returned function.
    return [key = std::string(rootKey), check](std::string_view bytes) {
        std::optional<ArchiveValue> root = KeyedArchive::decode(bytes, key);
        return root && (!check || check(*root));
    };
}

}  // namespace

bool archiveRootObjectKeepingPrevious(const ArchiveValue& root, const std::filesystem::path& path,
                                      std::string_view rootKey, const ArchiveRootCheck& check) {
    return Files::writeAtomicKeepingPrevious(path, KeyedArchive::encode(root, rootKey), archiveCheck(rootKey, check));
}

bool archiveRootObjectMirrored(const ArchiveValue& root, const std::filesystem::path& path, std::string_view rootKey,
                               const ArchiveRootCheck& check) {
    return Files::writeAtomicMirrored(path, KeyedArchive::encode(root, rootKey), archiveCheck(rootKey, check));
}

std::optional<ArchiveValue> unarchiveObjectWithFileOrPrevious(const std::filesystem::path& path,
                                                              std::string_view rootKey, const ArchiveRootCheck& check,
                                                              bool* fromPrevious) {
    // readChecked is given the same predicate. The bytes it returns are decoded again here to
    // produce the value. fromPrevious is written before the nullopt test, so callers learn it even
    // when nothing is returned.
    CheckedRead read = Files::readChecked(path, archiveCheck(rootKey, check));
    if (fromPrevious) *fromPrevious = read.fromPrevious;
    if (!read.data) return std::nullopt;
    return KeyedArchive::decode(*read.data, rootKey);
}

}  // namespace kest
