// kest-convgen: writes the character tables used to turn traditional Chinese
// text into simplified text ("gb.txt" and "big5.txt").
//
// Every code point of the Basic Multilingual Plane is run through ICU's
// "Traditional-Simplified" transform. A pair is kept only when one UTF-16 unit
// maps to exactly one other UTF-16 unit, and only between Han characters, so
// that position n of one table pairs with position n of the other. Pairs are
// written in ascending order of the traditional character; "big5.txt" holds the traditional side, "gb.txt" the
// simplified side, both as UTF-8 without a final newline.
//
// Usage: kest-convgen OUTPUT_DIR   (regenerate the shipped tables with
//        kest-convgen resources/ from the source folder)

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "platform/foundation/paths.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> toSimplified(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Traditional-Simplified"), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !toSimplified) {
        std::fprintf(stderr, "kest-convgen: ICU transform unavailable: %s\n", u_errorName(status));
        return 1;
    }

    icu::UnicodeString traditional;
    icu::UnicodeString simplified;
    for (UChar32 c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;  // lone surrogates are no characters
        icu::UnicodeString text(c);
        toSimplified->transliterate(text);
        if (text.length() != 1) continue;  // one unit to one unit only
        const char16_t out = text.charAt(0);
        if (out == static_cast<char16_t>(c)) continue;
        if (out >= 0xD800 && out <= 0xDFFF) continue;
        // Han characters only: the transform also rewrites some punctuation
        // (corner brackets to quotes), which a name search must leave alone.
        if (!u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || !u_hasBinaryProperty(out, UCHAR_IDEOGRAPHIC)) continue;
        traditional.append(static_cast<char16_t>(c));
        simplified.append(out);
    }

    std::string big5;
    std::string gb;
    traditional.toUTF8String(big5);
    simplified.toUTF8String(gb);
    if (!kest::Files::writeAtomic(dir + "/big5.txt", big5) || !kest::Files::writeAtomic(dir + "/gb.txt", gb)) {
        std::fprintf(stderr, "kest-convgen: cannot write tables into %s\n", dir.c_str());
        return 1;
    }
    std::printf("kest-convgen: %d pairs written to %s\n", traditional.length(), dir.c_str());
    return 0;
}
