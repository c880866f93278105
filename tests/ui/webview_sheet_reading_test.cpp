// A style sheet read as CSS reads it: which of its @import rules import
// (only those opening the sheet), and the charset its bytes are read in
// (a byte order mark, the header's charset, its @charset rule, its
// importer's charset, each only when it names an encoding CSS knows).
// Sheets whose header matters come from a loopback server.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "platform/ui/web/style_sheet_loader.h"
#include "platform/ui/web/style_sheets.h"
#include "tests/support/loopback_server.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

namespace kest {
namespace {

// The page every test here reads for; relative imports resolve against its folder.
constexpr const char* kReadingPage = "http://site.test/dir/page.html";

// Absolute address of a name in the page's folder, for comparing resolved imports.
std::string readingUrl(const std::string& name) { return std::string("http://site.test/dir/") + name; }

TEST(WebSheetReadingTest, AnImportCountsOnlyBeforeEveryOtherRule) {
    // Each case lists the sheets that do import, with their media list, empty when the rule names
    // none.
    const struct {
        const char* name;
        const char* css;
        std::vector<std::pair<std::string, std::string>> imports;  // sheet, media
    } cases[] = {
        {"imports opening the sheet",
         "@import \"a.css\";\n@import url(b.css) screen;\n.x { color: red }",
         {{"a.css", ""}, {"b.css", "screen"}}},
        {"after @charset and @layer statements",
         "@charset \"utf-8\";\n@layer base, top;\n@import url(\"a.css\") print;\n.x {}",
         {{"a.css", "print"}}},
        {"after comments and HTML comment marks",
         "<!-- /* @import \"c.css\"; */ @import 'a.css'; -->",
         {{"a.css", ""}}},
        {"after a style rule", ".x { color: red } @import \"a.css\";", {}},
        {"after a style rule, the first kept", "@import \"a.css\"; .x {} @import \"b.css\";", {{"a.css", ""}}},
        {"after an at-rule with a block",
         "@import \"a.css\"; @media print { .x {} } @import \"b.css\";",
         {{"a.css", ""}}},
        {"after a @layer block", "@layer base { .x {} }\n@import \"a.css\";", {}},
        {"after @namespace", "@namespace svg url(http://www.w3.org/2000/svg);\n@import \"a.css\";", {}},
        {"inside @media", "@media screen { @import \"a.css\"; }", {}},
        {"inside @supports after an import",
         "@import \"a.css\";\n@supports (display: grid) { @import \"b.css\"; }",
         {{"a.css", ""}}},
        {"in a rule's string", ".x::after { content: \"@import 'b.css';\" }", {}},
        {"an import naming no sheet is passed over", "@import ;\n@import \"a.css\";", {{"a.css", ""}}},
        {"a semicolon inside the address",
         "@import \"a;b.css\";\n@import url(c.css);",
         {{"a;b.css", ""}, {"c.css", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> got;
        // styleSheetImports gives each counted import resolved against the page, in sheet order.
        for (const web::StyleImport& i : web::styleSheetImports(c.css, kReadingPage)) got.emplace_back(i.url, i.media);
        std::vector<std::pair<std::string, std::string>> want;
        // Expected names resolved the same way, so comparing strings checks the resolution too.
        for (const auto& [name, media] : c.imports) want.emplace_back(readingUrl(name), media);
        EXPECT_EQ(got, want);
    }
}

// The page's <style> imports a sheet after its own rule: a browser neither
// fetches nor applies it.
TEST(WebSheetReadingTest, AStylesLateImportLeavesThePageAlone) {
    const std::string html = R"(<style>#t { width: 10px } @import "a.css";</style><div id="t"></div>)";
    // The scan of the page finds nothing to fetch, since the import follows a style rule.
    EXPECT_TRUE(web::linkedStyleSheets(html, kReadingPage).empty());
    web::StyleSheets sheets;
    sheets[readingUrl("a.css")] = web::StyleSheet{readingUrl("a.css"), "#t { height: 7px }"};
    web::HtmlDocument doc(html, kReadingPage, std::move(sheets));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    // Only the <style> itself is handed over, even though a.css is in the map.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].base, "");
    doc.layout(320, 568);
    int found = 0;
    for (const auto& box : web::HtmlDocumentProbe::boxes(doc)) {
        if (box.id != "t") continue;
        ++found;
        EXPECT_EQ(box.box.size.width, 10);
        // The width comes from the <style>'s rule; a.css's 7 px never applies, so the height is 0.
        EXPECT_EQ(box.box.size.height, 0);
    }
    // Exactly one #t box, so the checks above ran once.
    EXPECT_EQ(found, 1);
}

// "中" in the encodings the served sheets use.
const std::string kGbkZhong = "\xD6\xD0";
const std::string kBig5Zhong = "\xA4\xA4";
const std::string kUtf8Zhong = "\xE4\xB8\xAD";

// `ascii` in UTF-16, with its byte order mark, "中" standing for each '#'.
std::string utf16Sheet(const std::string& ascii, bool bigEndian) {
    // The byte order mark leads, FE FF for big-endian, FF FE for little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        // Input is ASCII, so each char becomes one UTF-16 unit; only '#' is swapped.
        const char16_t unit = c == '#' ? u'\u4E2D' : char16_t(c);
        // Splits the unit into bytes, then orders them by endianness.
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// A served sheet: its path, content type and body, and the text it must
// read as.
struct ReadSheet {
    // Label used in SCOPED_TRACE.
    const char* name;
    // Path the loopback server serves the body at.
    const char* path;
    // Content-Type header sent with the body.
    const char* type;
    // Bytes served, in the sheet's own encoding.
    std::string body;
    // Text the loaded sheet must hold once read, in UTF-8.
    std::string text;
};

const std::vector<ReadSheet>& readSheets() {
    // A function-local static, so the handlers below can capture references to entries that
    // outlive the server.
    static const std::vector<ReadSheet> sheets = {
        {"an unknown header label", "/unknown-header.css", "text/css; charset=bogus",
         "." + kGbkZhong + " { height: 1px }", "." + kUtf8Zhong + " { height: 1px }"},
        {"an empty header label", "/empty-header.css",
         "text/css; charset=", "@charset \"big5\";\n." + kBig5Zhong + " { height: 2px }",
         "@charset \"big5\";\n." + kUtf8Zhong + " { height: 2px }"},
        {"a UTF-16LE byte order mark over the header", "/le.css", "text/css; charset=gbk",
         utf16Sheet(".# { height: 3px }", false), "." + kUtf8Zhong + " { height: 3px }"},
        {"a UTF-16BE byte order mark", "/be.css", "text/css", utf16Sheet(".# { height: 4px }", true),
         "." + kUtf8Zhong + " { height: 4px }"},
        {"an unknown @charset", "/unknown-at.css", "text/css",
         "@charset \"bogus\";\n." + kGbkZhong + " { height: 5px }",
         "@charset \"bogus\";\n." + kUtf8Zhong + " { height: 5px }"},
        {"@charset utf-16", "/utf16-at.css", "text/css", "@charset \"utf-16\";\n." + kUtf8Zhong + " { height: 6px }",
         "@charset \"utf-16\";\n." + kUtf8Zhong + " { height: 6px }"},
    };
    return sheets;
}

class WebSheetReadingServed : public ::testing::Test {
protected:
    // Fetches `paths` for a GBK page and serves the main loop until they came.
    web::StyleSheets fetch(const std::vector<std::string>& paths) {
        std::vector<std::string> urls;
        for (const std::string& path : paths) urls.push_back(server_.url(path));
        std::optional<web::StyleSheets> got;
        // The importer's charset is gbk, so a sheet naming no usable encoding falls back to it;
        // the callback stores what was loaded.
        auto loader = web::StyleSheetLoader::start(urls, server_.url("/page.html"), "gbk", {1 << 20, 30},
                                                   [&](web::StyleSheets sheets) { got = std::move(sheets); });
        // Pumps until the callback fires; on a timeout the test fails and an empty map comes back.
        EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
        return got.value_or(web::StyleSheets{});
    }

    ManualMainLoop loop_;
    LoopbackServer server_{[](httplib::Server& s) {
        for (const ReadSheet& sheet : readSheets())
            s.Get(sheet.path, [&sheet](const httplib::Request&, httplib::Response& res) {
                // Serves the bytes unchanged with the case's own content type.
                res.set_content(sheet.body, sheet.type);
            });
        // imports.css has one import before its rule and one after; media.css nests its only
        // import in @media.
        const std::pair<const char*, const char*> imports[] = {
            {"/imports.css", "@import \"early.css\";\n.x { height: 1px }\n@import \"late.css\";\n"},
            {"/media.css", "@media screen { @import \"inner.css\"; }\n"},
            {"/early.css", ".e { height: 2px }"},
            {"/late.css", ".l { height: 3px }"},
            {"/inner.css", ".i { height: 4px }"},
        };
        for (const auto& [path, text] : imports)
            s.Get(path, [text = std::string(text)](const httplib::Request&, httplib::Response& res) {
                res.set_content(text, "text/css");
            });
    }};
};

TEST_F(WebSheetReadingServed, ASheetIsReadInTheFirstCharsetThatNamesAnEncoding) {
    std::vector<std::string> paths;
    for (const ReadSheet& sheet : readSheets()) paths.emplace_back(sheet.path);
    // All six sheets are fetched in one load.
    const web::StyleSheets got = fetch(paths);
    for (const ReadSheet& sheet : readSheets()) {
        SCOPED_TRACE(sheet.name);
        // Loaded sheets are keyed by the address they were fetched from.
        const auto found = got.find(server_.url(sheet.path));
        ASSERT_NE(found, got.end());
        // Compares the text as read, so a wrong charset shows as different bytes.
        EXPECT_EQ(found->second.text, sheet.text);
    }
}

TEST_F(WebSheetReadingServed, OnlyTheImportsOpeningASheetAreFetched) {
    const web::StyleSheets got = fetch({"/imports.css", "/media.css"});
    EXPECT_EQ(got.count(server_.url("/early.css")), 1u);
    // The server saw exactly one request for early.css.
    EXPECT_EQ(server_.requestsTo("/early.css").size(), 1u);
    // The import after a rule and the import inside @media are neither loaded nor requested.
    for (const char* path : {"/late.css", "/inner.css"}) {
        EXPECT_EQ(got.count(server_.url(path)), 0u) << path;
        EXPECT_TRUE(server_.requestsTo(path).empty()) << path;
    }
}

}  // namespace
}  // namespace kest
