#include "platform/foundation/digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <vector>
#include <iconv.h>
#include <memory>

namespace kest {

namespace {

// One iconv descriptor per thread and direction (descriptors keep state and
// must not be shared between threads).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`. With `lenient`, input bytes that cannot be converted are
    // copied through as they are (a whole UTF-8 sequence when it looks like
    // one, else one byte) and the conversion goes on; otherwise nullopt.
    std::optional<std::string> convert(std::string_view in, bool lenient) {
        if (!valid()) return std::nullopt;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        std::string out;
        out.reserve(in.size() * 2 + 8);
        char buf[1024];
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (!lenient) return std::nullopt;
            // EILSEQ or EINVAL (truncated sequence at the end): pass bytes through.
            std::size_t n = utf8SequenceLength(static_cast<unsigned char>(*src));
            if (n == 0 || n > srcLeft) n = 1;
            out.append(src, n);
            src += n;
            srcLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1) && !lenient)
            return std::nullopt;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return out;
    }

private:
    static std::size_t utf8SequenceLength(unsigned char c) {
        if (c < 0x80) return 1;
        if ((c & 0xE0) == 0xC0) return 2;
        if ((c & 0xF0) == 0xE0) return 3;
        if ((c & 0xF8) == 0xF0) return 4;
        return 0;
    }

    iconv_t cd_;
};

Converter& toGb() {
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& fromGb() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

}  // namespace

namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A context started for MD5; null when it cannot be made.
DigestContext startMd5() {
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ctx.reset();
    return ctx;
}

// The digest of what the context took, as lower-case hexadecimal digits;
// empty on failure.
std::string finishHex(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace

std::string md5Hex(std::string_view bytes) {
    DigestContext ctx = startMd5();
    if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return {};
    return finishHex(ctx.get());
}

std::optional<std::string> md5HexOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    DigestContext ctx = startMd5();
    if (!in || !ctx) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
    }
    if (!in.eof()) return std::nullopt;
    std::string hex = finishHex(ctx.get());
    if (hex.empty()) return std::nullopt;
    return hex;
}

std::string md5(std::string_view utf8Text) {
    std::string_view upToZero = utf8Text.substr(0, utf8Text.find('\0'));
    std::optional<std::string> gb = toGb().convert(upToZero, /*lenient=*/true);
    if (!gb) return md5Hex(upToZero);  // no converter available: digest the UTF-8 bytes
    std::string_view bytes(*gb);
    return md5Hex(bytes.substr(0, bytes.find('\0')));
}

std::optional<std::string> utf8ToGb18030(std::string_view utf8) { return toGb().convert(utf8, /*lenient=*/false); }

std::optional<std::string> gb18030ToUtf8(std::string_view gb) { return fromGb().convert(gb, /*lenient=*/false); }

}  // namespace kest
