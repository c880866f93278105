// The figures the download screens show: the manager's downloading row
// (sizes in M or K, whole per cent, a 300-point bar) and the update-all
// screen's package sizes.

#include "citydata/manage_table_view_controller.h"
#include "citydata/update_all_database_view_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace city_download_texts_test {

using namespace kest;

struct ProgressCase {
    double bytes;
    float percent;
    const char* size;
    const char* percentText;
    double bar;
};

class ProgressTextsTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextsTest, DownloadingRowFigures) {
    const ProgressCase& c = GetParam();
    auto t = ManageTableViewController::progressTexts(c.bytes, c.percent);
    EXPECT_EQ(t.size, c.size);
    EXPECT_EQ(t.percent, c.percentText);
    EXPECT_DOUBLE_EQ(t.barWidth, c.bar);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ProgressTextsTest,
    ::testing::Values(ProgressCase{5242880, 50, "2.5/5.0M", "50%", 150},     // 5 MB at half way
                      ProgressCase{80000, 50, "39.1/78.1K", "50%", 150},     // 0.076 MB: kilobytes
                      ProgressCase{5242880, 42.9f, "2.1/5.0M", "42%", 126},  // whole per cent, truncated
                      ProgressCase{5242880, 100, "5.0/5.0M", "100%", 300},
                      ProgressCase{5242880, 0, "0.0/5.0M", "0%", 0},
                      ProgressCase{94371, 50, "46.1/92.2K", "50%", 150},    // just below 0.09 MB
                      ProgressCase{0, 0, "0.0/0.0K", "0%", 0},              // size not known yet
                      ProgressCase{5242880, 130, "5.0/5.0M", "100%", 300},  // never past the end
                      ProgressCase{5242880, std::numeric_limits<float>::quiet_NaN(), "0.0/5.0M", "0%", 0}));

struct SizeCase {
    double bytes;
    const char* text;
};

class UpdateAllSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UpdateAllSizeTest, SizeText) {
    EXPECT_EQ(UpdateAllDatabaseViewController::sizeText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UpdateAllSizeTest,
                         ::testing::Values(SizeCase{0, "0.00B"}, SizeCase{1023, "1023.00B"}, SizeCase{1024, "1.00KB"},
                                           SizeCase{1536, "1.50KB"}, SizeCase{5242880, "5.00MB"},
                                           SizeCase{1073741824.0, "1024.00MB"},  // stays in MB
                                           SizeCase{2147483647.0, "2048.00MB"}));

}  // namespace city_download_texts_test
