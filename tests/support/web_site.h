#pragma once
// A small web site on 127.0.0.1 for the web view's tests, as a browser would
// meet it:
//
//   /utf8.html         UTF-8 page: Chinese heading, paragraph, table, PNG image
//   /gbk.html          the same in GBK (charset in the Content-Type header),
//                      with a GBK form posting to /gbk-form
//   /meta-gbk.html     GB2312 declared only by <meta http-equiv>
//   /big5.html         Big5 declared by <meta charset>
//   /images.html       PNG, JPEG, GIF and SVG images
//   /login.html        passport login form (text, password, checkbox, submit)
//   /login (POST)      sets the cookie "session=<SessionId>" and redirects to
//   /mobile/ok.php     the return page (query: sid, accesstoken, from, userid)
//   /links.html        a link to /utf8.html, a fragment link to "#bottom",
//                      a mailto link and a GET search form
//   /choices.html      radio buttons, a select, a text area and a <button>,
//                      sent with GET to /choose
//   /borders.html      ten solid <hr> (border colours #c00001..#c0000a), six boxes
//                      with a 1-px border (#0000c1..#0000c6), a solid table with
//                      border="1" (#00c001) and six cells (#00c011..#00c016),
//                      a table whose borders collapse, its six cells with a
//                      1-px border each (#00c021..#00c026),
//                      underlined text (#a000a0) and a link (#a000a1)
//   /borders-meet.html eight boxes with borders of 1, 2, 3 and 5 px, two of
//                      each (#b10001..#b10008), round a child's background
//                      (#d10001..#d10008); a 3-px box (#b20001) round a
//                      red PNG with a 2-px border (#b20002); two 1-px boxes
//                      directly inside 1-px boxes (#b30001 round #b30002,
//                      #b30003 round #b30004) round a background (#d30001,
//                      #d30002); a 1-px box (#b50001) round a text field
//                      "q"; a border="1" cellspacing="0" table drawn solid
//                      (#b40001, cells #b40002); collapsed tables, one with a colspan
//                      (#b60001), one with a rowspan (#b70001)
//   /borders-nested.html  1-px boxes nested without padding: three round
//                      black text (#c10001..#c10003, outermost first), twelve
//                      round a 10-px high background (#c20001..#c2000c round
//                      #d20001), eight round a text field "n" (#c30001..);
//                      three solid border="1" cellspacing="0" tables, each in the
//                      cell of the one before (#c40001..#c40003)
//   /notice.html       a Chinese notice in two paragraphs, with marks where
//                      a line would start at the phone's width
//   /border-styles.html boxes with a 10-px radius and 1-px (#2040a0 round a
//                      background #a04020) and 5-px solid borders (#0040d0
//                      round #d04010; #1040e0 round #e04030 clipped to the
//                      padding box), a 4-px box with corners of other radii
//                      (#5040c0 round #c04050); 3-px and 1-px dashed
//                      (#e00001, #e00002), 4-px and 2-px dotted (#e00003,
//                      #e00004), 6-px and 3-px double (#e00005, #e00006)
//                      boxes; a 6-px box with sides #c00011..#c00014 (top,
//                      right, bottom, left) and one with sides 3, 8, 5 and
//                      2 px wide (#c00021..#c00024); rounded dotted (#7000a0)
//                      and dashed (#7000b0) boxes, and a rounded box with a
//                      side in each style
//   /border-double-round.html  on a grey page (#c0c0c0), two boxes with a
//                      6-px rounded double border: #203080 round #fffbe8,
//                      and #208030 round #e8fbff clipped to the padding box
//   /border-limits.html borders, radii, margins and widths near the int
//                      limit, solid, dotted, dashed and double, then a text
//   /huge-boxes.html   a 1-px dotted box (#a00010) round a 2-px dashed one
//                      (#1000a0) round a block 10,000,000 px tall
//   /square-corner-dashed.html, /square-corner-dotted.html  a box 100 x
//                      4,000,000 px with a 1-px dashed or dotted border
//                      (#2040c0) rounded 1px / 2000000px
//   /cut-box.html      a 1-px dashed box (#2040c0) 60 x 150 px, rounded
//                      10px / 60px, round #fffbe8, at (10, 496) on a white
//                      page 2000 px tall
//   /far-boxes.html    a #c0c0ff box reaching 5,000,000 px above the page
//                      and showing 200 px, a #00c000 box 60 px high, and a
//                      #ffc040 one reaching 5,000,000 px left and showing
//                      160 px
//   /far-image.html    the red PNG stretched to 10,000,000 x 100 px, then a
//                      #00c000 box 60 px high
//   /dashed-curves.html a 2-px dashed circle (#2040c0) 100 px across, and a
//                      3-px dashed box (#c02040) 200 x 100 px rounded by 40 px
//   /past-limit.html   a page 133,000,000 px tall: a box with a 4-px border
//                      (#c00000), a background (#00c000) and a 40-px text
//                      "界限" (#0000c0) 132 px before the page's limit
//                      (2^25 px), and the like box "远处" far past it
//   /limits/PROPERTY-VALUE.html  for font-size, line-height and
//                      letter-spacing at 100000px, 10000000px and
//                      1000000000px: on a 12-px page, a 2-px dotted box
//                      (#ff6600) round "before", a block of that property
//                      round a green "ab" (#008000), and a 2-px dashed box
//                      (#0000ff) round "after"
//   /missing-image.html an image that answers 404, with a size of 80 x 60
//   /big.html          a page of `bigPageBytes` bytes
//   /deep.html         elements nested 1000 deep
//   /img/*.png|jpg|gif|svg the images (red PNG 40 x 30, blue JPEG 20 x 20, green
//                      GIF 1 x 1, orange SVG 24 x 24)
//
// Requests are recorded by the LoopbackServer (headers, bodies).
//
//   WebSite site;
//   view->loadURL(site.url("/gbk.html"));

#include <cstddef>
#include <string>

#include "tests/support/loopback_server.h"

namespace kest {

class WebSite : public LoopbackServer {
public:
    static constexpr const char* kSessionId = "s3ss10n";

    explicit WebSite(std::size_t bigPageBytes = 200 * 1024);

    // Image bytes the site serves, made at start.
    static std::string redPng();
    static std::string blueJpeg();
    static std::string greenGif();
    // The body of /limits/PROPERTY-VALUE.html.
    static std::string limitsPage(const std::string& property, const std::string& value);
};

}  // namespace kest
