// A page's style sheets as the document reads them: each sheet handed to
// the layout engine once however often the page reaches it, in the order a
// browser's cascade leaves them, without comments, within the page's
// bounds; and the pure parts that pick a sheet's address, charset and
// Referer. Counts of what was handed over, never times.

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/html_document_probe.h"
#include "platform/ui/web/style_cascade.h"
#include "platform/ui/web/referrer.h"
#include "platform/ui/web/style_sheets.h"

namespace kest {
namespace {

constexpr const char* kCascadePage = "http://site.test/dir/page.html";

std::string cascadeUrl(const std::string& name) { return std::string("http://site.test/dir/") + name; }

// Sheets by name (resolved against the page's folder).
web::StyleSheets cascadeSheets(const std::vector<std::pair<std::string, std::string>>& named) {
    web::StyleSheets sheets;
    // Keys each sheet by its absolute address, the same string its base carries; a name given
    // twice keeps only the later text.
    for (const auto& [name, text] : named) sheets[cascadeUrl(name)] = web::StyleSheet{cascadeUrl(name), text};
    return sheets;
}

// The height the page's element #t is laid out with.
double cascadeHeightOfT(web::HtmlDocument& doc) {
    // Lays the page out in a 320 by 568 viewport before reading boxes, so a query such as
    // (min-width: 500px) is false here.
    doc.layout(320, 568);
    for (const auto& box : web::HtmlDocumentProbe::boxes(doc))
        if (box.id == "t") return box.box.size.height;
    // Returning -1 makes a missing #t also fail the caller's comparison, rather than matching an
    // expected height of 0.
    ADD_FAILURE() << "no #t";
    return -1;
}

// Log lines while a test runs.
class CascadeLog {
public:
    CascadeLog() {
        // Captures every log line into lines_ for this object's lifetime; the lock covers a sink
        // called off the test's thread.
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    // Clears the sink so nothing writes into this object once it is gone.
    ~CascadeLog() { Log::setSink({}); }
    int naming(const std::string& what) {
        std::lock_guard lock(mutex_);
        int n = 0;
        // Counts lines that contain `what`, not occurrences, so a line naming it twice counts
        // once.
        for (const auto& l : lines_) n += l.find(what) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Two thousand links to one address: the engine gets one sheet whose base is that address, and its
// rule still sets #t.
TEST(WebSheetCascadeTest, ManyLinksToOneSheetHandItOverOnce) {
    std::string html = "<head>";
    for (int i = 0; i < 2000; ++i) html += R"(<link rel="stylesheet" href="a.css">)";
    html += R"(</head><div id="t"></div>)";
    web::HtmlDocument doc(html, kCascadePage, cascadeSheets({{"a.css", "#t { height: 17px }"}}));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].base, cascadeUrl("a.css"));
    EXPECT_EQ(cascadeHeightOfT(doc), 17);
}

TEST(WebSheetCascadeTest, ImportsThatFanOutHandEachSheetOverOnce) {
    // Eight levels of six sheets, each importing every sheet of the next
    // level: 48 sheets reached by 6^8 paths.
    constexpr int kLevels = 8, kWide = 6;
    std::vector<std::pair<std::string, std::string>> named;
    for (int level = 0; level < kLevels; ++level) {
        for (int i = 0; i < kWide; ++i) {
            std::string text;
            // The last level imports nothing, which ends the fan-out; each sheet's own rule
            // follows its imports, since imports only count while they open a sheet.
            if (level + 1 < kLevels)
                for (int j = 0; j < kWide; ++j)
                    text += "@import \"s" + std::to_string(level + 1) + "_" + std::to_string(j) + ".css\";\n";
            // Level L's class rule sets height L + 1, so #t, of class l7, expects 8 px.
            text += ".l" + std::to_string(level) + " { height: " + std::to_string(level + 1) + "px }\n";
            named.emplace_back("s" + std::to_string(level) + "_" + std::to_string(i) + ".css", text);
        }
    }
    std::string html;
    // The page links only the six level-0 sheets; every deeper sheet is reached through imports
    // alone.
    for (int i = 0; i < kWide; ++i) html += R"(<link rel="stylesheet" href="s0_)" + std::to_string(i) + R"(.css">)";
    html += R"(<div id="t" class="l7"></div>)";
    web::HtmlDocument doc(html, kCascadePage, cascadeSheets(named));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    EXPECT_EQ(handed.size(), std::size_t(kLevels * kWide));
    std::set<std::string> bases;
    for (const auto& h : handed) bases.insert(h.base);
    // Distinct bases equal to the handed count show that no sheet was handed twice.
    EXPECT_EQ(bases.size(), std::size_t(kLevels * kWide));
    EXPECT_EQ(cascadeHeightOfT(doc), 8);

    // Eight sheets, each importing the next ten times: 10^7 paths.
    named.clear();
    for (int level = 0; level < kLevels; ++level) {
        std::string text;
        // The level + 1 < kLevels test leaves the last sheet without imports; the others import
        // the same next sheet ten times over.
        for (int k = 0; level + 1 < kLevels && k < 10; ++k)
            text += "@import \"c" + std::to_string(level + 1) + ".css\";\n";
        // Every sheet sets #t to level + 1 px; imports sit before their importer's rules, so c7
        // comes first and c0's own rule comes last.
        named.emplace_back("c" + std::to_string(level) + ".css",
                           text + "#t { height: " + std::to_string(level + 1) + "px }");
    }
    web::HtmlDocument chain(R"(<link rel="stylesheet" href="c0.css"><div id="t"></div>)", kCascadePage,
                            cascadeSheets(named));
    EXPECT_EQ(web::HtmlDocumentProbe::styleSheets(chain).size(), std::size_t(kLevels));
    // c0's rule comes last in the cascade, so #t is 1 px, not the 8 of the innermost sheet.
    EXPECT_EQ(cascadeHeightOfT(chain), 1);
}

TEST(WebSheetCascadeTest, ASheetReachedTwiceCountsFromItsLastPlace) {
    // a.css makes #t 10 px high, b.css 20 px; a browser's cascade.
    const web::StyleSheets sheets = cascadeSheets({{"a.css", "#t { height: 10px }"},
                                                   {"b.css", "#t { height: 20px }"},
                                                   {"b-imports-a.css", "@import \"a.css\";\n#t { height: 20px }"},
                                                   {"a-imports-b.css", "@import \"b.css\";\n#t { height: 10px }"}});
    // Each case names its order of places. In "a, then b importing a", a's last place is inside
    // b-imports-a, before b's rule, so 20 wins. A print-only link gives a no later place for the
    // screen, so "a, b, a for print only" stays 20.
    const struct {
        const char* name;
        const char* head;
        double height;
    } cases[] = {
        {"a b a", R"(<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css><link rel=stylesheet href=a.css>)",
         10},
        {"a b", R"(<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>)", 20},
        {"b a b", R"(<link rel=stylesheet href=b.css><link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>)",
         20},
        {"a, then b importing a", R"(<link rel=stylesheet href=a.css><link rel=stylesheet href=b-imports-a.css>)", 20},
        {"b, then a importing b", R"(<link rel=stylesheet href=b.css><link rel=stylesheet href=a-imports-b.css>)", 10},
        {"a, b, a imported by one style", R"(<style>@import "a.css"; @import "b.css"; @import "a.css";</style>)", 10},
        {"a in a style's import, b, a",
         R"(<style>@import "a.css";</style><link rel=stylesheet href=b.css><link rel=stylesheet href=a.css>)", 10},
        {"a, b, a for print only",
         R"(<link rel=stylesheet href=a.css><link rel=stylesheet href=b.css>)"
         R"(<link rel=stylesheet href=a.css media=print>)",
         20},
        {"a for print, b, a",
         R"(<link rel=stylesheet href=a.css media=print><link rel=stylesheet href=b.css>)"
         R"(<link rel=stylesheet href=a.css>)",
         10},
        {"b, then a <style>", R"(<link rel=stylesheet href=b.css><style>#t { height: 10px }</style>)", 10},
    };
    // Every case builds a fresh document over the same sheets; SCOPED_TRACE names the failing
    // order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web::HtmlDocument doc(std::string("<head>") + c.head + R"(</head><div id="t"></div>)", kCascadePage, sheets);
        EXPECT_EQ(cascadeHeightOfT(doc), c.height);
    }
}

TEST(WebSheetCascadeTest, MediaOfLinksAndImportsBothHold) {
    // An import within a print link stays print only, even where the
    // import names screen; an import's own media list holds too.
    const web::StyleSheets sheets = cascadeSheets({{"wrap.css", "@import \"tall.css\" screen;"},
                                                   {"wide.css", "@import \"tall.css\" (min-width: 500px);"},
                                                   {"tall.css", "#t { height: 30px }"}});
    // wrap.css imports tall.css for screen: with no media on the link it applies (30). Under a
    // print link, print within screen matches nothing (0). wide.css needs a width of 500 px, which
    // the 320 px layout lacks (0), with or without media="screen".
    const struct {
        const char* head;
        double height;
    } cases[] = {
        {R"(<link rel=stylesheet href=wrap.css>)", 30},
        {R"(<link rel=stylesheet href=wrap.css media=print>)", 0},
        {R"(<link rel=stylesheet href=wide.css>)", 0},
        {R"(<link rel=stylesheet href=wide.css media="screen">)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        web::HtmlDocument doc(std::string("<head>") + c.head + R"(</head><div id="t"></div>)", kCascadePage, sheets);
        EXPECT_EQ(cascadeHeightOfT(doc), c.height);
    }
    // mediaWithin(outer, inner) joins two lists: print and screen can never both hold, so "not
    // all"; a type and a query join with "and".
    EXPECT_EQ(web::mediaWithin("print", "screen"), "not all");
    EXPECT_EQ(web::mediaWithin("screen", "(min-width: 500px)"), "screen and (min-width: 500px)");
    // An empty list acts as no restriction: an empty outer leaves the inner list as it is, and
    // "all" around an empty list gives the empty list.
    EXPECT_EQ(web::mediaWithin("", "print"), "print");
    EXPECT_EQ(web::mediaWithin("all", ""), "");
}

TEST(WebSheetCascadeTest, CommentsAreGoneBeforeTheEngineReadsASheet) {
    // A linked sheet and a <style>, each of many comments round a rule.
    std::string comments;
    // 20,000 empty comments, 80,000 bytes on each side of each rule.
    for (int i = 0; i < 20000; ++i) comments += "/**/";
    const std::string rule = "#t { height: 12px }";
    web::HtmlDocument doc(R"(<link rel=stylesheet href=c.css><style>)" + comments + "#t { width: 40px }" + comments +
                              R"(</style><div id="t"></div>)",
                          kCascadePage, cascadeSheets({{"c.css", comments + rule + comments}}));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    // Two sheets: the linked c.css, then the <style>'s own text.
    ASSERT_EQ(handed.size(), 2u);
    for (const auto& h : handed) {
        EXPECT_EQ(h.text.find("/*"), std::string::npos);
        // Under 40 bytes means only the rule is left: "#t { height: 12px }" is 19 bytes and "#t {
        // width: 40px }" is 18.
        EXPECT_LT(h.text.size(), 40u);
    }
    // c.css sets the height; the style sets only the width.
    EXPECT_EQ(cascadeHeightOfT(doc), 12);

    const struct {
        const char* css;
        const char* without;
    } cases[] = {
        {"a/* x */{b:c}", "a{b:c}"},
        {"a{content:\"/* kept */\"}", "a{content:\"/* kept */\"}"},
        {"a{content:'it\\'s /* kept */'}", "a{content:'it\\'s /* kept */'}"},
        {"a{b:c} /* never closed", "a{b:c} "},
        {"/**/a/***/{/* } */b:c}", "a{b:c}"},
        {"a{content:\"\\\"/**/\"}", "a{content:\"\\\"/**/\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(web::cssWithoutComments(c.css), c.without) << c.css;
}

TEST(WebSheetCascadeTest, ThePagesRulesEndAtTheirBudgetWithOneLogLine) {
    // Set up before any document is built, so the log line from the cut is captured.
    CascadeLog log;
    // Three sheets of 3,000 selectors each: the third passes the bound and
    // is cut after its last whole rule within it; a <style> after it is
    // left out.
    auto rules = [](const std::string& prefix, int n) {
        std::string css;
        // One selector per rule, one rule per line, so a sheet of n rules counts n selectors.
        for (int i = 0; i < n; ++i) css += "." + prefix + std::to_string(i) + " { height: 1px }\n";
        return css;
    };
    // r1 and r2 use 6,000 selectors of the budget; what remains is all r3 may keep.
    const std::size_t third = web::kMaxStyleRules - 6000;
    web::HtmlDocument doc(
        R"(<link rel=stylesheet href=r1.css><link rel=stylesheet href=r2.css>)"
        R"(<link rel=stylesheet href=r3.css><style>#t { height: 9px }</style><div id="t"></div>)",
        kCascadePage,
        cascadeSheets({{"r1.css", rules("a", 3000)}, {"r2.css", rules("b", 3000)}, {"r3.css", rules("c", 3000)}}));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    // Three sheets: r3 is cut, and the <style> after it is left out entirely.
    ASSERT_EQ(handed.size(), 3u);
    std::size_t selectors = 0;
    for (const auto& h : handed) selectors += web::cssSelectorCount(h.text);
    EXPECT_EQ(selectors, web::kMaxStyleRules);
    EXPECT_EQ(web::cssSelectorCount(handed[2].text), third);
    // The cut falls after a whole rule, so the text ends at a closing brace.
    EXPECT_EQ(handed[2].text.back(), '}');
    // The 9 px rule was in the dropped <style>, and the ".cN" rules don't match #t, so its height
    // stays 0.
    EXPECT_EQ(cascadeHeightOfT(doc), 0);
    // One log line for the whole cut, not one per dropped rule or sheet.
    EXPECT_EQ(log.naming("style rules past"), 1);

    // One rule of more selectors than the page may have: left out.
    std::string many = "#t";
    // #t plus kMaxStyleRules more selectors in one rule: one past the budget on its own.
    for (std::size_t i = 0; i < web::kMaxStyleRules; ++i) many += ", .x" + std::to_string(i);
    // Built without a sheet map, since this page links nothing.
    web::HtmlDocument one("<style>" + many + R"( { height: 5px }</style><div id="t"></div>)", kCascadePage);
    // A rule bigger than the whole budget is dropped rather than cut, so no sheet is handed over.
    EXPECT_TRUE(web::HtmlDocumentProbe::styleSheets(one).empty());
    EXPECT_EQ(cascadeHeightOfT(one), 0);
    // This second document logs its own single line, making two in all.
    EXPECT_EQ(log.naming("style rules past"), 2);
}

TEST(WebSheetCascadeTest, LinksInForeignContentAndTemplatesAreNoneOfThePages) {
    const web::StyleSheets sheets = cascadeSheets({{"a.css", "#t { height: 15px }"}});
    // Links inside svg, math or template, and an import in a template's <style>, belong to no page
    // sheet.
    const char* pages[] = {
        R"(<svg><link rel="stylesheet" href="a.css"></svg><div id="t"></div>)",
        R"(<svg><g><link rel="stylesheet" href="a.css"/></g></svg><div id="t"></div>)",
        R"(<math><link rel="stylesheet" href="a.css"></math><div id="t"></div>)",
        R"(<template><link rel="stylesheet" href="a.css"></template><div id="t"></div>)",
        R"(<template><style>@import "a.css";</style></template><div id="t"></div>)",
    };
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        // The scan that picks sheets to fetch finds none, and the document hands none over, so
        // a.css's 15 px never applies.
        EXPECT_TRUE(web::linkedStyleSheets(page, kCascadePage).empty());
        web::HtmlDocument doc(page, kCascadePage, sheets);
        EXPECT_TRUE(web::HtmlDocumentProbe::styleSheets(doc).empty());
        EXPECT_EQ(cascadeHeightOfT(doc), 0);
    }
    // After the foreign content ends, links are the page's again.
    const std::string after = R"(<svg><link rel="stylesheet" href="b.css"/></svg><svg/>)"
                              R"(<link rel="stylesheet" href="a.css"><div id="t"></div>)";
    EXPECT_EQ(web::linkedStyleSheets(after, kCascadePage), std::vector<std::string>{cascadeUrl("a.css")});
    web::HtmlDocument doc(after, kCascadePage, sheets);
    EXPECT_EQ(cascadeHeightOfT(doc), 15);
}

TEST(WebSheetCascadeTest, AStyleOfManyImportsKeepsOnlyWhatAPageFetches) {
    // 20,000 imports of 10,000 sheets, each named twice: the scan keeps
    // the sheets a page fetches, in order, and counts the rest once each.
    std::string css;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10000; ++i) css += "@import \"i" + std::to_string(i) + ".css\";\n";
    std::size_t rest = 0;
    // `rest` receives how many distinct sheets the scan found past its cap.
    const auto sheets = web::linkedStyleSheets("<style>" + css + "</style>", kCascadePage, &rest);
    // The kept sheets are the first kMaxStyleSheets distinct ones, in the order of their first
    // import.
    ASSERT_EQ(sheets.size(), std::size_t(web::kMaxStyleSheets));
    for (int i = 0; i < web::kMaxStyleSheets; ++i) EXPECT_EQ(sheets[i], cascadeUrl("i" + std::to_string(i) + ".css"));
    // The second round names the same sheets again, so each sheet past the cap is counted once:
    // 10,000 minus the cap.
    EXPECT_EQ(rest, 10000u - web::kMaxStyleSheets);

    // The document places the ten that came, each once, before the
    // style's own rules.
    std::vector<std::pair<std::string, std::string>> came;
    // Only i0 to i9 have text; the other addresses are absent from the map.
    for (int i = 0; i < 10; ++i) came.emplace_back("i" + std::to_string(i) + ".css", "#t { height: 4px }");
    web::HtmlDocument doc("<style>" + css + R"(#t { width: 10px }</style><div id="t"></div>)", kCascadePage,
                          cascadeSheets(came));
    const auto handed = web::HtmlDocumentProbe::styleSheets(doc);
    // Eleven: the ten sheets that came, then the <style>'s own text.
    ASSERT_EQ(handed.size(), 11u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(handed[i].base, cascadeUrl("i" + std::to_string(i) + ".css"));
    // A <style>'s own text has an empty base.
    EXPECT_EQ(handed[10].base, "");
    // The imports set the height to 4 px; the style's own rule sets only the width.
    EXPECT_EQ(cascadeHeightOfT(doc), 4);
}

// Each case names the source it checks. A byte order mark wins; then the header's label, then an
// @charset rule, then the referrer's charset. A source counts only if its label names an encoding,
// so "bogus" or an empty label passes to the next. An @charset must start at the first byte, end
// with `";`, and fit in the first 1024 bytes. With no source left, the result is utf-8.
TEST(WebSheetCascadeTest, ASheetsCharsetComesInTheOrderCssReadsIt) {
    const struct {
        const char* name;
        const char* contentType;
        std::string body;
        const char* referrer;
        const char* charset;
    } cases[] = {
        {"a byte order mark first", "text/css; charset=gbk", "\xEF\xBB\xBF@charset \"big5\";", "gbk", "utf-8"},
        {"then the header's charset", "text/css; charset=utf-8", "@charset \"gbk\";\n.a{}", "gbk", "utf-8"},
        {"the header's charset over the referrer's", "text/css; charset=gbk", ".a{}", "utf-8", "gb18030"},
        {"then @charset", "text/css", "@charset \"gbk\";\n.a{}", "big5", "gb18030"},
        {"@charset UTF-16 read as UTF-8", "text/css", "@charset \"utf-16be\";", "gbk", "utf-8"},
        {"then the referrer's", "text/css", ".a{}", "gbk", "gb18030"},
        {"a @charset not at the start is no rule", "text/css", " @charset \"gbk\";", "big5", "big5"},
        {"an unknown header label: then @charset", "text/css; charset=bogus", "@charset \"gbk\";", "utf-8", "gb18030"},
        {"an empty header label: then the referrer's", "text/css; charset=", ".a{}", "big5", "big5"},
        {"a quoted empty header label", "text/css; charset=\"\"", ".a{}", "gbk", "gb18030"},
        {"a header label in other letters", "text/css; charset=GB_2312", ".a{}", "big5", "gb18030"},
        {"a header label CSS knows, read as UTF-8", "text/css; charset=latin1", "@charset \"gbk\";", "gbk", "utf-8"},
        {"an unknown @charset: then the referrer's", "text/css", "@charset \"bogus\";", "gbk", "gb18030"},
        {"an empty @charset", "text/css", "@charset \"\";", "big5", "big5"},
        {"a @charset label in other letters", "text/css", "@charset \"csGB2312\";", "big5", "gb18030"},
        {"@charset utf-16 read as UTF-8", "text/css", "@charset \"utf-16\";", "gbk", "utf-8"},
        {"@charset UTF-16LE read as UTF-8", "text/css", "@charset \"UTF-16LE\";", "gbk", "utf-8"},
        {"a @charset without its semicolon is none", "text/css", "@charset \"gbk\" ;", "big5", "big5"},
        {"a @charset past the first 1024 bytes is none", "text/css", "@charset \"" + std::string(1100, 'x') + "\";",
         "big5", "big5"},
        {"a UTF-16LE byte order mark over the header", "text/css; charset=gbk", std::string("\xFF\xFE.\0a\0", 6),
         "big5", "utf-16le"},
        {"a UTF-16BE byte order mark", "text/css", std::string("\xFE\xFF\0.\0a", 6), "gbk", "utf-16be"},
        {"an unknown referrer's: UTF-8", "text/css", ".a{}", "bogus", "utf-8"},
    };
    // The case name shows which source a mismatch came from.
    for (const auto& c : cases)
        EXPECT_EQ(web::styleSheetCharset(c.contentType, c.body, c.referrer), c.charset) << c.name;
}

TEST(WebSheetCascadeTest, TheRefererSaysAsMuchAsABrowsersDefaultPolicy) {
    const struct {
        const char* page;
        const char* sheet;
        const char* referrer;
    } cases[] = {
        {"http://a.test/p/page.html?id=7#top", "http://a.test/s.css", "http://a.test/p/page.html?id=7"},
        {"http://a.test:80/page.html?id=7", "http://A.test/s.css", "http://a.test:80/page.html?id=7"},
        {"http://a.test/page.html?id=7", "http://b.test/s.css", "http://a.test/"},
        {"http://a.test:8080/page.html?id=7", "http://a.test/s.css", "http://a.test:8080/"},
        {"http://a.test/page.html", "https://a.test/s.css", "http://a.test/"},
        {"https://a.test/page.html?id=7", "https://cdn.test/s.css", "https://a.test/"},
        {"https://a.test/page.html?id=7", "http://a.test/s.css", ""},
        {"https://user:pw@a.test/page.html", "https://b.test/s.css", "https://a.test/"},
        {"https://user:pw@a.test/page.html?q=1", "https://a.test/s.css", "https://a.test/page.html?q=1"},
        {"http://a.test/getpwd.php?token=secret", "http://b.test/p.png", "http://a.test/"},
        {"about:blank", "http://a.test/s.css", ""},
    };
    // The sheet address shows which case a mismatch came from.
    for (const auto& c : cases) EXPECT_EQ(web::pageReferrer(c.page, c.sheet), c.referrer) << c.sheet;
}

}  // namespace
}  // namespace kest
