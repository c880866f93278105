#pragma once

#include <optional>

#include "platform/ui/control.h"

namespace kest {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// Picks a date (seconds since 1970-01-01 UTC) within an optional minimum and
// maximum, shown in a time zone offset (local time by default). Columns
// follow the mode (date: year, month, day; time: hour, minute; date and
// time: day, hour, minute); a tap in the upper or lower half of a column
// moves that part one step and reports ValueChanged.
class DatePicker : public Control {
public:
    explicit DatePicker(Rect frame = {});

    DatePickerMode mode() const { return mode_; }
    void setMode(DatePickerMode m);
    double date() const { return date_; }
    void setDate(double date, bool animated = false);
    std::optional<double> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d);
    std::optional<double> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d);
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int m);
    int timeZoneOffset() const { return tzOffset_; }
    void setTimeZoneOffset(int seconds);

    // Number of columns for the mode, and moving one column by `steps` as a tap does.
    int numberOfColumns() const;
    void step(int column, int steps);

    void touchesEnded(const Touch& t) override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override;

private:
    double clamp(double d) const;

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    int tzOffset_ = 0;
};

}  // namespace kest
