/*
 * Implements a date picker that holds its date as seconds since the epoch and edits it as
 * broken-down time in a fixed offset. split shifts the timestamp by the offset and breaks it apart
 * with gmtime_r. join rebuilds it with timegm and shifts it back, so field arithmetic follows the
 * picker's offset rather than the process time zone. Each setter of the date or a bound clamps to
 * the minimum and maximum. Only step reports ValueChanged, and only when the clamped result
 * differs from before.
 */
#include "platform/ui/date_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/foundation/run_loop.h"
#include "platform/ui/graphics.h"

namespace kest {

namespace {
// The offset in effect now, taken once. A date across a daylight-saving change is still shown with
// this offset.
int localOffset() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int(local.tm_gmtoff);
}

std::tm split(double date, int offset) {
    // floor drops fractional seconds: -0.5 becomes -1, not 0.
    std::time_t t = std::time_t(std::floor(date)) + offset;
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

// timegm normalises out-of-range fields. January 31 plus one month (tm_mon 1, tm_mday 31) becomes
// March 3 in a non-leap year, and a minute of 65 becomes the next hour plus 5.
double join(std::tm tm, int offset) { return double(timegm(&tm) - offset); }
}  // namespace

// An empty frame is replaced by a 320x216 frame at the same origin.
DatePicker::DatePicker(Rect frame) : Control(frame.isEmpty() ? Rect{frame.origin, Size{320, 216}} : frame) {
    tzOffset_ = localOffset();
    date_ = RunLoop::main().clock()->wallTime();
    setBackgroundColor(Color::white());
}

void DatePicker::setMode(DatePickerMode m) {
    mode_ = m;
    setNeedsDisplay();
}

double DatePicker::clamp(double d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

// Clamps and redraws without sending ValueChanged.
void DatePicker::setDate(double date, bool) {
    date_ = clamp(date);
    setNeedsDisplay();
}

// A tighter bound moves the current date at once, and sends no event.
void DatePicker::setMinimumDate(std::optional<double> d) {
    min_ = d;
    date_ = clamp(date_);
    setNeedsDisplay();
}

void DatePicker::setMaximumDate(std::optional<double> d) {
    max_ = d;
    date_ = clamp(date_);
    setNeedsDisplay();
}

// Keeps the interval within 1 to 30: 45 becomes 30, and 0 becomes 1.
void DatePicker::setMinuteInterval(int m) { minuteInterval_ = std::clamp(m, 1, 30); }

void DatePicker::setTimeZoneOffset(int seconds) {
    tzOffset_ = seconds;
    setNeedsDisplay();
}

int DatePicker::numberOfColumns() const {
    switch (mode_) {
        case DatePickerMode::Date:
        case DatePickerMode::DateAndTime: return 3;
        default: return 2;
    }
}

void DatePicker::step(int column, int steps) {
    // An out-of-range column or zero steps changes nothing and sends nothing.
    if (column < 0 || column >= numberOfColumns() || steps == 0) return;
    std::tm tm = split(date_, tzOffset_);
    switch (mode_) {
        case DatePickerMode::Date:
            if (column == 0)
                tm.tm_year += steps;
            else if (column == 1)
                tm.tm_mon += steps;
            else
                tm.tm_mday += steps;
            break;
        case DatePickerMode::DateAndTime:
            if (column == 0)
                tm.tm_mday += steps;
            else if (column == 1)
                tm.tm_hour += steps;
            else
                tm.tm_min += steps * minuteInterval_;
            break;
        // Time and CountDownTimer both edit hour and minute.
        default:
            if (column == 0)
                tm.tm_hour += steps;
            else
                tm.tm_min += steps * minuteInterval_;
            break;
    }
    double before = date_;
    date_ = clamp(join(tm, tzOffset_));
    setNeedsDisplay();
    // At the maximum, a further step clamps back to the same value and reports nothing.
    if (date_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void DatePicker::touchesEnded(const Touch& t) {
    Point p = t.locationIn(this);
    // The base class ends tracking and sends TouchUpInside or TouchUpOutside first. The step below
    // needs the strict bounds, not the slop.
    Control::touchesEnded(t);
    if (!bounds().contains(p)) return;
    // Bounds 320 wide with 3 columns give columns about 106.7 wide, so x = 250 falls in column 2.
    // A tap above the middle steps back, and a tap below steps forward.
    int column = int(p.x / (bounds().width() / numberOfColumns()));
    step(column, p.y < bounds().midY() ? -1 : 1);
}

std::string DatePicker::visibleText() const {
    std::tm tm = split(date_, tzOffset_);
    char buf[64];
    switch (mode_) {
        case DatePickerMode::Date:
            // tm_year counts from 1900 and tm_mon from 0, so both are shifted for display.
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
            break;
        case DatePickerMode::DateAndTime:
            std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
            break;
        default: std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min); break;
    }
    return buf;
}

void DatePicker::draw(Graphics& g, Rect b) {
    // A 44-point band centred vertically, behind the text drawn in the same rectangle.
    g.fillRect(Rect{b.minX(), b.midY() - 22, b.width(), 44}, Color::rgb255(120, 140, 200, 0.3));
    g.drawText(visibleText(), Rect{b.minX(), b.midY() - 22, b.width(), 44}, Font::boldSystemFont(22), Color::black(),
               TextAlignment::Center);
}

}  // namespace kest
