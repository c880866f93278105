#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/web/html_document.h"

namespace kest {
namespace {

// A page's forms and controls as the document gathers them, before any
// layout.
struct GatheredPage {
    explicit GatheredPage(const std::string& body) : doc("<html><body>" + body + "</body></html>", kPage) {}
    const web::HtmlControl& control(const std::string& name) const {
        for (const auto& c : doc.controls())
            if (c.name == name) return c;
        ADD_FAILURE() << "no control " << name;
        static const web::HtmlControl none;
        return none;
    }
    static constexpr const char* kPage = "http://site.invalid/dir/page.html";
    web::HtmlDocument doc;
};

TEST(WebFormGatherTest, NoValidateOnTheFormAndFormNoValidateOnItsSubmitters) {
    GatheredPage page(R"(<form novalidate><input name=t formnovalidate><input type=submit name=s formnovalidate>
<input type=image name=i formnovalidate><button name=b>B</button></form><form><button name=c formnovalidate>C</button>
<button type=button name=d formnovalidate>D</button></form>)");
    ASSERT_EQ(page.doc.forms().size(), 2u);
    EXPECT_TRUE(page.doc.forms()[0].noValidate);
    EXPECT_FALSE(page.doc.forms()[1].noValidate);
    // Only a submit button carries formnovalidate.
    EXPECT_FALSE(page.control("t").formNoValidate);
    EXPECT_TRUE(page.control("s").formNoValidate);
    EXPECT_TRUE(page.control("i").formNoValidate);
    EXPECT_FALSE(page.control("b").formNoValidate);
    EXPECT_TRUE(page.control("c").formNoValidate);
    EXPECT_FALSE(page.control("d").formNoValidate);
}

}  // namespace
}  // namespace kest
