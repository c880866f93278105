/*
 * Runs a loopback HTTP site that serves fixed pages for web view tests. It serves UTF-8, GBK and
 * Big5 pages, forms, images in four formats, and generated pages of coloured borders and extreme
 * CSS values. The constructor builds every body once, registers each path with a cpp-httplib
 * handler that owns a copy of its body and content type, and then starts the server. The generated
 * border pages give each edge or fill a colour of its own, written as six hex digits by snprintf,
 * so that a test can find each one by its pixels. Two POST routes answer forms: the GBK form, and
 * a login that sets a session cookie and redirects back with the form's from value.
 */
#include "tests/support/web_site.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

#include "platform/foundation/digest.h"
#include "platform/ui/raster_image.h"

namespace kest {

namespace {

// The image path is relative, so it resolves against the page's directory to /img/red.png; the
// page also has a style sheet, a table and both kinds of list.
const char* kUtf8Page = R"(<!DOCTYPE html>
<html><head><title>公交线路</title>
<style>
h1 { color: #c00000; font-size: 24px; }
td { padding: 4px; border: 1px solid #888888; }
.note { background-color: #fff4c0; }
</style></head>
<body>
<h1>北京公交线路</h1>
<p class="note">这是第一段文字，介绍线路。</p>
<table>
<tr><td>站名</td><td>首车</td><td>末车</td></tr>
<tr><td>天安门</td><td>05:30</td><td>23:00</td></tr>
</table>
<p><img src="img/red.png" alt="图"> 图片后的文字</p>
<ul><li>第一项</li><li>第二项</li></ul>
<ol><li>甲站</li><li>乙站</li></ol>
</body></html>)";

// This is served through gbk(), so its bytes are not UTF-8, and its form posts to /gbk-form with a
// hidden field and a named submit button.
const char* kGbkPage = R"(<html><head><title>广州线路</title>
<style>h1 { color: #004080; } td { border: 1px solid #808080; padding: 3px; }</style></head>
<body>
<h1>广州地铁一号线</h1>
<p>欢迎使用公交查询。</p>
<table><tr><td>西朗</td><td>坑口</td><td>花地湾</td></tr></table>
<p><img src="/img/red.png" width="40" height="30"></p>
<form method="post" action="/gbk-form">
<label for="who">姓名</label> <input type="text" id="who" name="who" value="">
<input type="hidden" name="city" value="广州">
<input type="submit" name="go" value="提交">
</form>
</body></html>)";

// The form's action carries from in its query; the /login handler echoes that value into its
// redirect.
const char* kLoginPage = R"(<html><head><title>通行证登录</title>
<style>body { font-size: 15px; } .row { margin: 6px 0; } h2 { color: #2060a0; }</style></head>
<body>
<h2>通行证登录</h2>
<form method="post" action="/login?from=qq">
<div class="row"><label for="user">用户名</label> <input type="text" id="user" name="user" placeholder="手机号"></div>
<div class="row"><label for="pass">密码</label> <input type="password" id="pass" name="pass"></div>
<div class="row"><input type="checkbox" id="keep" name="keep" value="1"> <label for="keep">记住我</label></div>
<div class="row"><input type="submit" value="登录"></div>
</form>
</body></html>)";

// This is the body behind the login redirect's target path; the query the redirect adds does not
// change it.
const char* kOkPage = R"(<html><body><h2>登录成功</h2><p>正在返回应用…</p></body></html>)";

// The first link is relative, and the 1500 px block keeps the fragment target off screen so a jump
// has to scroll. The GET form submits a value with a space to /search.
const char* kLinksPage = R"(<html><body>
<p><a href="utf8.html">下一页</a></p>
<p><a href="#bottom">跳到底部</a></p>
<p><a href="mailto:help@example.invalid">写信</a></p>
<form action="/search" method="get"><input type="text" name="q" value="地铁 1号线"><input type="submit" value="搜索"></form>
<div style="height: 1500px">长内容</div>
<h3 id="bottom">页面底部标题</h3>
<p>页尾文字</p>
</body></html>)";

// The choices start from a preselected radio and option. The textarea's leading newline is dropped
// by HTML parsing, and the named button adds act=go to the GET.
const char* kChoicesPage = R"(<html><body>
<form action="/choose" method="get">
<p><input type="radio" id="up" name="dir" value="up" checked> <label for="up">上行</label>
<input type="radio" id="down" name="dir" value="down"> <label for="down">下行</label></p>
<p><select name="line"><option value="1">1路</option><option value="2" selected>2路</option><option value="3">3路</option></select></p>
<p><textarea name="note" rows="3" cols="20">
原有内容</textarea></p>
<p><button type="submit" name="act" value="go">查询线路</button></p>
</form>
</body></html>)";

// No route serves /img/none.png, so its request fails, while the width and height attributes still
// give the image a box.
const char* kMissingImagePage = R"(<html><body>
<p>图片之前</p>
<img src="/img/none.png" width="80" height="60">
<p>图片之后</p>
</body></html>)";

// Uses all four image routes; the one-pixel GIF is scaled to 20 x 20 by its attributes.
const char* kImagesPage = R"(<html><body>
<p>四种图片</p>
<img src="/img/red.png"> <img src="/img/blue.jpg"> <img src="/img/green.gif" width="20" height="20"> <img src="/img/star.svg">
</body></html>)";

// Borders to be read pixel by pixel: each element's border has a colour of
// its own (see web_site.h), on a white page, at heights that fall on every
// fraction of a pixel at the scales drawn.
std::string bordersPage() {
    // The white background and black text leave the border colours as the only colours apart from
    // the text.
    std::string page = R"(<html><head><style>
body { margin: 6px; background: #ffffff; color: #000000; }
div.box { border: 1px solid; margin: 3px 0; }
table { margin: 4px 0; }
</style></head><body>
)";
    // The buffer holds six hex digits and a NUL, and every colour here is below 0x1000000, so it
    // always fits.
    char colour[8];
    // The rules take #c00001 to #c0000a. Their vertical margin is 2 + i % 4 and their side margin
    // is i, so i = 1 gives "3px 1px" and i = 4 gives "2px 4px".
    for (int i = 1; i <= 10; ++i) {
        std::snprintf(colour, sizeof colour, "%06x", 0xc00000 + i);
        page += "<hr style=\"border-style:solid; border-color:#" + std::string(colour) +
                "; margin: " + std::to_string(2 + i % 4) + "px " + std::to_string(i) + "px\">\n";
    }
    // The boxes take #0000c1 to #0000c6; i = 1 is 5 px tall, 53 px wide and indented 7 px.
    for (int i = 1; i <= 6; ++i) {
        std::snprintf(colour, sizeof colour, "%06x", 0x0000c0 + i);
        page += "<div class=\"box\" style=\"border-color:#" + std::string(colour) +
                "; height: " + std::to_string(4 + i) + "px; margin-left: " + std::to_string(i * 7) +
                "px; width: " + std::to_string(40 + i * 13) + "px\"></div>\n";
    }
    // The table's own border is #00c001; its cells' colour is 0x00c010 + row * 3 + col + 1, so the
    // last cell (row 1, col 2) is #00c016.
    page += "<table border=\"1\" style=\"border-style:solid; border-color:#00c001\">";
    for (int row = 0; row < 2; ++row) {
        page += "<tr>";
        for (int col = 0; col < 3; ++col) {
            std::snprintf(colour, sizeof colour, "%06x", 0x00c010 + row * 3 + col + 1);
            page += "<td style=\"border-style:solid; border-color:#" + std::string(colour) + "\">格" +
                    std::to_string(row * 3 + col + 1) + "</td>";
        }
        page += "</tr>";
    }
    // The collapsed table's cells take #00c021 to #00c026, so a shared line shows which cell's
    // border won.
    page += "</table>\n<table style=\"border-collapse: collapse\">";
    for (int row = 0; row < 2; ++row) {
        page += "<tr>";
        for (int col = 0; col < 3; ++col) {
            std::snprintf(colour, sizeof colour, "%06x", 0x00c020 + row * 3 + col + 1);
            page += "<td style=\"border: 1px solid #" + std::string(colour) + "\">合" +
                    std::to_string(row * 3 + col + 1) + "</td>";
        }
        page += "</tr>";
    }
    // The underline and the link differ by one in blue, so a test can tell the two text lines
    // apart.
    page += "</table>\n<p><u style=\"color:#a000a0\">下划线的文字 underlined</u></p>\n";
    page += "<p style=\"margin-top: 7px\"><a href=\"/utf8.html\" style=\"color:#a000a1\">一个链接 a link</a></p>\n";
    return page + "</body></html>";
}

// Borders against what lies inside and beside them (colours as web_site.h
// lists them): thick borders round a coloured child, an image in a box,
// boxes directly inside boxes, a form field in a box, and tables whose lines
// are made of two sides or shared by cells that span rows and columns.
// Nests of 1-px boxes with nothing between them, round text, a child's
// background and a field, and border="1" cellspacing="0" tables inside
// each other's cells.
std::string nestedBordersPage() {
    std::string page = R"(<html><head><style>
body { margin: 7px; background: #ffffff; }
div { margin: 0; padding: 0; }
table { margin: 4px 0 0 0; }
</style></head><body>
)";
    // The lambda wraps the inner HTML in levels of 1-px boxes coloured first, first + 1 and so on,
    // from outside to inside; only the outermost box gets style. For example, nest(0xc10001, 3,
    // ...) gives #c10001, #c10002 and #c10003.
    auto nest = [](unsigned first, int levels, const std::string& inside, const std::string& style) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "%06x", first + i);
            open += std::string("<div style=\"border: 1px solid #") + colour + (i == 0 ? "; " + style : "") + "\">";
            close += "</div>";
        }
        return open + inside + close + "\n";
    };
    page += nest(0xc10001, 3, "<div style=\"color: #000000\">国际公交线路 gjy</div>", "width: 150px; margin-left: 3px");
    // Twelve boxes with nothing between them round a 10 px fill of #d20001.
    page += nest(0xc20001, 12, "<div style=\"height: 10px; background: #d20001\"></div>",
                 "width: 120px; margin: 4px 0 0 5px");
    page += nest(0xc30001, 8, "<input name=\"n\" style=\"display: block; margin: 2px\">",
                 "width: 200px; margin: 4px 0 0 2px");
    std::string tables = "<div style=\"width: 44px; height: 18px\"></div>";
    // The tables are built from the inside out: level 3 wraps the 44 x 18 block first, and level 1
    // ends outermost. The loop stops when level reaches 0, before the unsigned value could wrap.
    for (unsigned level = 3; level >= 1; --level) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", 0xc40000 + level);
        tables = std::string("<table border=\"1\" cellspacing=\"0\" style=\"border-style: solid; border-color: #") +
                 colour + "\"><tr><td style=\"border-style: solid; border-color: #" + colour + "\">" + tables +
                 "</td></tr></table>";
    }
    return page + tables + "\n</body></html>";
}

std::string meetingBordersPage() {
    std::string page = R"(<html><head><style>
body { margin: 6px; background: #ffffff; }
div { margin: 0; padding: 0; }
table { margin: 3px 0; }
td div { height: 7px; }
</style></head><body>
)";
    // Turns 0xRRGGBB into a "#rrggbb" CSS colour.
    auto hex = [](unsigned rgb) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", rgb);
        return std::string("#") + colour;
    };
    auto px = [](int n) { return std::to_string(n) + "px"; };
    const int widths[] = {1, 2, 3, 5};
    // Each border width serves two boxes through i / 2. For i = 5 the box has a 3 px #b10006
    // border, a margin of "4px 0 0 38px", a width of 115 px and a #d10006 fill.
    for (int i = 0; i < 8; ++i) {
        page += "<div style=\"border: " + px(widths[i / 2]) + " solid " + hex(0xb10001 + i) +
                "; margin: " + px(2 + i % 3) + " 0 0 " + px(3 + i * 7) + "; width: " + px(60 + i * 11) +
                "\"><div style=\"height: " + px(6 + i) + "; background: " + hex(0xd10001 + i) + "\"></div></div>\n";
    }
    // The image is a block with a 2 px border of its own, so the box's 3 px border meets the
    // image's border directly.
    page += "<div style=\"border: 3px solid " + hex(0xb20001) + "; width: 44px; margin: 3px 0 0 17px\">" +
            "<img src=\"/img/red.png\" style=\"display: block; border: 2px solid " + hex(0xb20002) + "\"></div>\n";
    // Two pairs of 1-px boxes, each directly inside the other: #b30001 round #b30002, then #b30003
    // round #b30004.
    for (int i = 0; i < 2; ++i) {
        page += "<div style=\"border: 1px solid " + hex(0xb30001 + 2 * i) + "; margin: " + px(3 + i) + " 0 0 " +
                px(9 + i * 5) + "; width: " + px(90 + i * 7) + "\"><div style=\"border: 1px solid " +
                hex(0xb30002 + 2 * i) + "\"><div style=\"height: " + px(5 + i) + "; background: " + hex(0xd30001 + i) +
                "\"></div></div></div>\n";
    }
    // With border-box sizing, the 150 px field fills the 150 px box exactly, so the field's edge
    // meets the box's border.
    page += "<div style=\"border: 1px solid " + hex(0xb50001) + "; width: 150px; margin: 4px 0 0 11px\">" +
            "<input name=\"q\" style=\"display: block; margin: 0; width: 150px; box-sizing: border-box\"></div>\n";
    // Each cell holds a block of a fixed width; its 7 px height comes from the td div rule.
    auto cells = [](int n, const std::string& attributes, int width) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row += "<td " + attributes + "><div style=\"width: " + std::to_string(width) + "px\"></div></td>";
        return row;
    };
    const std::string plain = "style=\"border-style: solid; border-color: " + hex(0xb40002) + "\"";
    // With cellspacing 0 and separate borders, every line between cells is made of two 1 px sides.
    page += "<table border=\"1\" cellspacing=\"0\" style=\"border-style: solid; border-color: " + hex(0xb40001) +
            "\"><tr>" + cells(3, plain, 20) + "</tr><tr>" + cells(3, plain, 20) + "</tr></table>\n";
    const std::string wide = "style=\"border: 1px solid " + hex(0xb60001) + "\"";
    // The collapsed table's second row spans both columns, so its top line is shared with two
    // cells.
    page += "<table style=\"border-collapse: collapse; margin-left: 5px\"><tr>" + cells(2, wide, 23) + "</tr><tr>" +
            cells(1, "colspan=\"2\" " + wide, 23) + "</tr></table>\n";
    const std::string tall = "style=\"border: 1px solid " + hex(0xb70001) + "\"";
    // The first cell spans both rows, so its right line meets both cells of the second column.
    page += "<table style=\"border-collapse: collapse; margin-left: 12px\"><tr>" +
            cells(1, "rowspan=\"2\" " + tall, 23) + cells(1, tall, 23) + "</tr><tr>" + cells(1, tall, 23) +
            "</tr></table>\n";
    return page + "</body></html>";
}

// Borders drawn in styles and with rounded corners (colours as web_site.h
// lists them): each band and each fill has a colour of its own, and the
// rounded boxes' bands and fills share their green, so that any page white
// between them shows in that channel.
const char* kBorderStylesPage = R"(<html><head><style>
body { margin: 6px; background: #ffffff; }
div { margin: 5px 0 0 0; padding: 0; height: 16px; }
.round { border-radius: 10px; }
</style></head><body>
<div class="round" style="border: 1px solid #2040a0; background: #a04020; width: 140px; height: 24px; margin-left: 3px"></div>
<div class="round" style="border: 5px solid #0040d0; background: #d04010; width: 151px; margin-left: 7px"></div>
<div class="round" style="border: 5px solid #1040e0; background: #e04030; background-clip: padding-box; width: 133px; margin-left: 12px"></div>
<div style="border: 4px solid #5040c0; background: #c04050; border-radius: 16px 4px 10px 0 / 10px 4px 8px 0; width: 160px; height: 22px; margin-left: 2px"></div>
<div style="border: 3px dashed #e00001; width: 237px; height: 40px; margin-left: 5px"></div>
<div style="border: 1px dashed #e00002; width: 181px; margin-left: 9px"></div>
<div style="border: 4px dotted #e00003; width: 222px; height: 20px; margin-left: 4px"></div>
<div style="border: 2px dotted #e00004; width: 195px; margin-left: 11px"></div>
<div style="border: 6px double #e00005; width: 170px; height: 20px; margin-left: 6px"></div>
<div style="border: 3px double #e00006; width: 150px; margin-left: 13px"></div>
<div style="border-style: solid; border-width: 6px; border-color: #c00011 #c00012 #c00013 #c00014; width: 120px; margin-left: 8px"></div>
<div style="border-style: solid; border-width: 3px 8px 5px 2px; border-color: #c00021 #c00022 #c00023 #c00024; width: 110px; margin-left: 3px"></div>
<div class="round" style="border: 3px dotted #7000a0; width: 200px; height: 24px; margin-left: 5px"></div>
<div class="round" style="border: 2px dashed #7000b0; width: 200px; height: 24px; margin-left: 7px"></div>
<div style="border-top: 4px dashed #0070c0; border-right: 4px dotted #00a070; border-bottom: 6px double #a07000; border-left: 4px solid #a00070; border-radius: 8px; width: 200px; height: 30px; margin-left: 4px"></div>
</body></html>)";

// Rounded double borders on a grey page: the gap between the lines shows
// the box's background, or the page where the background stops at the
// padding box.
const char* kDoubleRoundPage = R"(<html><head><style>
body { margin: 6px; background: #c0c0c0; }
div { margin: 8px 0 0 4px; width: 200px; height: 40px; border: 6px double; border-radius: 10px; }
</style></head><body>
<div style="border-color: #203080; background: #fffbe8"></div>
<div style="border-color: #208030; background: #e8fbff; background-clip: padding-box"></div>
</body></html>)";

// Borders, radii, margins and widths near the int limit, dotted and dashed
// ones too: bad input that must draw what it can.
const char* kBorderLimitsPage = R"(<html><head><style>
body { margin: 4px; }
div { height: 20px; margin-top: 4px; }
</style></head><body>
<div style="margin-left: 200px; border-left: 2147483520px solid #ff0000"></div>
<div style="border: 2147483000px dotted #00a000; width: 100px"></div>
<div style="border-top: 1073741824px dashed #0000c0; border-bottom: 1073741824px dashed #0000c0"></div>
<div style="border: 3px dotted #c000c0; border-radius: 2147483647px; width: 2147483600px"></div>
<div style="border: 2px dashed #00c0c0; margin-left: -2147483000px; width: 2147483500px; height: 2147483000px"></div>
<div style="border: 5px double #808000; border-radius: 1073741824px 4px; margin-top: 2147483000px"></div>
<p>结束 end</p>
</body></html>)";

// A dotted box and a dashed one round a block ten million pixels tall.
const char* kHugeBoxesPage = R"(<html><head><style>
body { margin: 4px; }
.o { border: 1px dotted #a00010; padding: 3px; }
.i { border: 2px dashed #1000a0; padding: 3px; }
</style></head><body>
<div class="o"><div class="i"><div style="height: 10000000px"></div></div></div>
</body></html>)";

// A rounded dashed box whose top shows at the bottom of a web view below a
// navigation bar.
const char* kCutBoxPage = R"(<html><body style="margin: 0">
<div style="position: absolute; left: 10px; top: 496px; width: 60px; height: 150px;
            border: 1px dashed #2040c0; border-radius: 10px / 60px; background: #fffbe8"></div>
<div style="height: 2000px"></div>
</body></html>)";

// Boxes that reach millions of pixels off the page's top and left.
const char* kFarBoxesPage = R"(<html><body style="margin: 0; background: #fff">
<div style="margin-top: -5000000px; height: 5000200px; background: #c0c0ff"></div>
<div style="height: 60px; background: #00c000"></div>
<div style="margin-left: -5000000px; width: 5000160px; height: 60px; background: #ffc040"></div>
<div style="height: 2000px"></div>
</body></html>)";

// A dashed circle and a dashed box rounded by 40 px.
const char* kDashedCurvesPage = R"(<html><body style="margin: 10px">
<div style="width: 100px; height: 100px; border: 2px dashed #2040c0; border-radius: 50%"></div>
<div style="width: 200px; height: 100px; border: 3px dashed #c02040; border-radius: 40px; margin-top: 10px"></div>
</body></html>)";

// A bordered box with a text across the page's limit (2^25 px), and one far
// past it, on a page 133,000,000 px tall.
const char* kPastLimitPage = R"(<html><body style="margin: 0">
<div style="height: 33554300px"></div>
<div style="border: 4px solid #c00000; background: #00c000; height: 300px; font-size: 40px; color: #0000c0">界限</div>
<div style="height: 100000000px"></div>
<div style="border: 4px solid #c00000; background: #00c000; height: 300px; font-size: 40px; color: #0000c0">远处</div>
</body></html>)";

// The SVG is one filled rectangle, so any pixel inside it shows the single fill colour.
const char* kStarSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><rect width="24" height="24" fill="#ff8000"/></svg>)";

// Converts to GB18030, which encodes GBK's characters with the same bytes; if the conversion
// fails, the page is served empty.
std::string gbk(const std::string& utf8) { return utf8ToGb18030(utf8).value_or(""); }

// A filled image of a colour, saved in a gdk-pixbuf format.
std::string pixbufImage(guint32 rgba, int w, int h, const char* type) {
    // The pixbuf has no alpha channel, so the low byte of 0xRRGGBBAA is dropped; 0x0000ffff gives
    // pure blue.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string out;
    // If saving fails, out stays empty and buffer stays null, and g_free accepts a null pointer.
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) out.assign(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}  // namespace

// The 40 x 30 size matches the width and height that the GBK page gives its image.
std::string WebSite::redPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

// The property and value are spliced in unescaped between dotted and dashed neighbours, so a test
// can see what comes before and after. For example, ("font-size", "100000px") gives "font-size:
// 100000px; color: #008000".
std::string WebSite::limitsPage(const std::string& property, const std::string& value) {
    return "<html><body style=\"font-size: 12px\"><div style=\"border: 2px dotted #ff6600\">before</div>"
           "<div style=\"" +
           property + ": " + value +
           "; color: #008000\">ab</div><div style=\"border: 2px dashed #0000ff\">after</div></body></html>";
}

std::string WebSite::blueJpeg() { return pixbufImage(0x0000ffff, 20, 20, "jpeg"); }

std::string WebSite::greenGif() {
    // A 1 x 1 GIF89a of one green pixel (gdk-pixbuf cannot write GIF).
    static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                        0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
                                        0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The length is given explicitly, so the string keeps every byte of the array, including
    // zeros.
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

WebSite::WebSite(std::size_t bigPageBytes) : LoopbackServer(false) {
    auto& s = server();
    // The handler owns the moved copies of the body and type. It answers every GET to its path
    // with the same content whatever the query, which is also how the redirect target with its
    // query still matches /mobile/ok.php.
    auto page = [&s](const std::string& path, std::string body, std::string type) {
        s.Get(path, [body = std::move(body), type = std::move(type)](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    };
    page("/utf8.html", kUtf8Page, "text/html; charset=utf-8");
    page("/gbk.html", gbk(kGbkPage), "text/html; charset=GBK");
    // The header names no charset, so only the meta tag declares the page's encoding.
    page("/meta-gbk.html",
         gbk(R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head>)"
             R"(<body><p>简体中文页面</p></body></html>)"),
         "text/html");
    std::string big5 = "<html><head><meta charset=\"big5\"></head><body><p>";
    big5 += "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5";  // 繁體中文 in Big5
    big5 += "</p></body></html>";
    page("/big5.html", big5, "text/html");
    page("/images.html", kImagesPage, "text/html");
    page("/login.html", kLoginPage, "text/html; charset=utf-8");
    page("/mobile/ok.php", kOkPage, "text/html; charset=utf-8");
    page("/links.html", kLinksPage, "text/html; charset=utf-8");
    page("/search", "<html><body><p>搜索结果</p></body></html>", "text/html; charset=utf-8");
    // A notice whose lines at the phone's width would start with ，and ！
    // were Chinese cut between any two characters.
    page(
        "/notice.html",
        "<html><head><title>公告</title></head><body><h3>乘车公告</h3><p>本公告自发布之日起施行。解释权归市公共交通集团"
        "所有，谢谢合作。我们将继续努力，为您提供更好的服务！</p><p>如有疑问，请拨打服务热线12345，或到各营业网点咨询"
        "（节假日照常办公）。本线路全程约18公里，途经人民广场等12个站点！</p></body></html>",
        "text/html; charset=utf-8");
    page("/missing-image.html", kMissingImagePage, "text/html; charset=utf-8");
    page("/choices.html", kChoicesPage, "text/html; charset=utf-8");
    page("/borders.html", bordersPage(), "text/html; charset=utf-8");
    page("/borders-nested.html", nestedBordersPage(), "text/html; charset=utf-8");
    page("/borders-meet.html", meetingBordersPage(), "text/html; charset=utf-8");
    page("/border-styles.html", kBorderStylesPage, "text/html; charset=utf-8");
    page("/border-double-round.html", kDoubleRoundPage, "text/html; charset=utf-8");
    page("/border-limits.html", kBorderLimitsPage, "text/html; charset=utf-8");
    page("/huge-boxes.html", kHugeBoxesPage, "text/html; charset=utf-8");
    // The vertical radius is half the 4,000,000 px height, so each side is one long curve while
    // the corners stay 1 px wide.
    for (const char* style : {"dashed", "dotted"})
        page(std::string("/square-corner-") + style + ".html",
             std::string("<html><body><div style=\"width: 100px; height: 4000000px; border: 1px ") + style +
                 " #2040c0; border-radius: 1px / 2000000px\"></div></body></html>",
             "text/html; charset=utf-8");
    page("/cut-box.html", kCutBoxPage, "text/html; charset=utf-8");
    page("/far-boxes.html", kFarBoxesPage, "text/html; charset=utf-8");
    // The red PNG is stretched to 10,000,000 px wide and 100 px tall.
    page("/far-image.html",
         "<html><body style=\"margin: 0\"><img src=\"/img/red.png\" style=\"display: block; width: 10000000px; "
         "height: 100px\"><div style=\"height: 60px; background: #00c000\"></div></body></html>",
         "text/html; charset=utf-8");
    page("/dashed-curves.html", kDashedCurvesPage, "text/html; charset=utf-8");
    page("/past-limit.html", kPastLimitPage, "text/html; charset=utf-8");
    // This registers nine routes, three properties by three values, such as
    // /limits/line-height-10000000px.html.
    for (const char* property : {"font-size", "line-height", "letter-spacing"})
        for (const char* value : {"100000px", "10000000px", "1000000000px"})
            page(std::string("/limits/") + property + "-" + value + ".html", WebSite::limitsPage(property, value),
                 "text/html; charset=utf-8");
    page("/choose", "<html><body><p>选择已收到</p></body></html>", "text/html; charset=utf-8");
    // The phrase is 18 bytes in UTF-8, so the body ends up at least bigPageBytes long and passes
    // it by less than 18. With bigPageBytes at 15 or less, no phrase is added.
    std::string big = "<html><body><p>";
    while (big.size() < bigPageBytes) big += "很长的页面。";
    page("/big.html", big + "</p></body></html>", "text/html; charset=utf-8");
    std::string deep;
    // The thousand divs are never closed, and the header names no charset.
    for (int i = 0; i < 1000; ++i) deep += "<div>";
    page("/deep.html", "<html><body>" + deep + "深</body></html>", "text/html");
    page("/img/red.png", redPng(), "image/png");
    page("/img/blue.jpg", blueJpeg(), "image/jpeg");
    page("/img/green.gif", greenGif(), "image/gif");
    page("/img/star.svg", kStarSvg, "image/svg+xml");

    // The posted fields are ignored; the reply is GB18030 bytes labelled gbk.
    s.Post("/gbk-form", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(gbk("<html><body><p>已收到</p></body></html>"), "text/html; charset=gbk");
    });
    // The credentials are ignored. The reply sets the session cookie for the whole site and
    // redirects with 302, passing from through; if from is missing, httplib gives an empty value
    // and the URL carries "from=&userid=42".
    s.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", std::string("session=") + kSessionId + "; Path=/");
        res.set_redirect("/mobile/ok.php?sid=S1&accesstoken=T1&from=" + req.get_param_value("from") + "&userid=42",
                         302);
    });
    // start() comes last, after every route is registered, so no request arrives while the route
    // table is still being filled.
    start();
}

}  // namespace kest
