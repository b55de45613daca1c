// Pictures that read true: exact tick labels at any magnitude, one scale on
// both axes where asked, and measured curves turned into volts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>

#include "host/jobs/curve_picture.h"
#include "host/media/svg_plot.h"
#include "host/reports/curve_report.h"

namespace {

// Checks plotting from tick arithmetic, through the SVG text, to measured curves. The tick tests
// fix the step, the count and the label of ticks. The svgPlot tests read numbers back out of the
// SVG with regular expressions and searches, so they depend on its class names and attribute
// order. The curvePicture tests feed samples and expect volts, ten times the sample, in ranges
// shared by the panels, and then compare the printed outcome word for word.
TEST(TickLabelTest, ExactAtEveryMagnitude) {
  // A tick is multiple x mantissa x 10^power: 3 x 2 x 10^-1 is 0.6. The step's power picks the
  // form, not the value: ten million is written out for a step of 5e6 but is 1e7 for a step of
  // 1e7. The minus sign's bytes stand in a literal of their own, since a hex escape would swallow
  // the digits after it.
  struct Case {
    int64_t multiple;
    TickStep step;
    const char* label;
  } cases[] = {
      {3, {2, -1}, "0.6"},
      {-3, {2, -1}, "\xE2\x88\x92" "0.6"},
      {0, {5, -2}, "0.00"},           // as many decimals as its neighbours
      {0, {1, 0}, "0"},
      {4, {5, 0}, "20"},
      {2, {5, 6}, "10000000"},        // the last power written out
      {1, {1, 7}, "1e7"},
      {-3, {5, -9}, "\xE2\x88\x92" "1.5e\xE2\x88\x92" "8"},
      {12, {1, -7}, "1.2e\xE2\x88\x92" "6"},
      {7, {1, -6}, "0.000007"},
      {0, {1, -8}, "0"},
      {100000002, {1, 0}, "100000002"},  // far from zero, each tick still its own
  };
  for (const Case& c : cases)
    EXPECT_EQ(tickLabel(c.multiple, c.step), c.label) << c.multiple << " x " << c.step.mantissa << "e" << c.step.power;
}

TEST(TickLabelTest, StepsAndTicksOfAnAxis) {
  struct Case {
    double lo, hi;
    int mantissa, power;
    size_t ticks;
  } cases[] = {
      {-6, 10, 2, 0, 9},
      {-0.1, 0.1, 5, -2, 5},
      {1e-39, 1e-38, 1, -39, 10},
      {-1e31, 1e31, 5, 30, 5},
      {100000000, 100000010, 2, 0, 6},
  };
  // Both ends count when they fall on a tick: -6 to 10 in steps of 2 gives 9, and -0.1 to 0.1 in
  // steps of 0.05 gives 5.
  for (const Case& c : cases) {
    const TickStep step = niceStep(c.lo, c.hi);
    EXPECT_EQ(step.mantissa, c.mantissa) << c.lo << ":" << c.hi;
    EXPECT_EQ(step.power, c.power) << c.lo << ":" << c.hi;
    EXPECT_EQ(ticksOf(c.lo, c.hi, step).size(), c.ticks) << c.lo << ":" << c.hi;
  }
  // A range without width has no ticks, even though 1 is a multiple of the step; nor has one with
  // an end that is not a number.
  EXPECT_TRUE(ticksOf(1, 1, {1, 0}).empty());
  EXPECT_TRUE(ticksOf(0, std::numeric_limits<double>::quiet_NaN(), {1, 0}).empty());
}

// The frame's size on the page: (width, height).
std::pair<double, double> frameSize(const std::string& svg) {
  std::smatch m;
  const std::regex frame(R"re(<rect class="frame" x="[-0-9.]+" y="[-0-9.]+" width="([0-9.]+)" height="([0-9.]+)")re");
  // {0, 0} means no frame was found; a caller that divides by the width must check it first.
  if (!std::regex_search(svg, m, frame)) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

// One line from corner to corner, so the data fill exactly the ranges given.
PlotPanel panelOf(PlotRange x, PlotRange y) {
  PlotPanel panel;
  panel.series = {{"line", {{x.lo, y.lo}, {x.hi, y.hi}}}};
  panel.xRange = x;
  panel.yRange = y;
  return panel;
}

TEST(SvgPlotTest, EqualScalesMakeAUnitAsLongUpAsAcross) {
  for (const PlotRange y : {PlotRange{-1, 3}, PlotRange{-1, 1}, PlotRange{-3, 1}}) {
    PlotPanel panel = panelOf({-1, 1}, y);
    panel.equalScales = true;
    const auto [w, h] = frameSize(svgPlot("t", {panel}, 960, 600));
    ASSERT_GT(w, 0);
    // The x range spans 2 units, so y from -1 to 3 must give a frame twice as high as wide, and -1
    // to 1 a square one. The tolerance leaves room for rounded coordinates.
    EXPECT_NEAR(h / w, (y.hi - y.lo) / 2, 0.002) << y.lo << ":" << y.hi;
    panel.equalScales = false;
    const auto [w2, h2] = frameSize(svgPlot("t", {panel}, 960, 600));
    EXPECT_GT(std::fabs(h2 / w2 - (y.hi - y.lo) / 2), 0.1) << "without equal scales the frame fills the panel";
  }
}

TEST(SvgPlotTest, TheIdentityLineSpansWhereBothRangesMeet) {
  PlotPanel panel = panelOf({-6, 6}, {-6, 10});
  EXPECT_EQ(svgPlot("t", {panel}).find("class=\"identity\""), std::string::npos);
  panel.identity = true;
  panel.equalScales = true;
  const std::string svg = svgPlot("t", {panel});
  std::smatch m;
  // The groups are x1, y1, x2 and y2. In SVG, y grows downwards, so the rise below is y1 - y2.
  ASSERT_TRUE(std::regex_search(svg, m, std::regex(R"re(<line x1="([-0-9.]+)" y1="([-0-9.]+)" x2="([-0-9.]+)" y2="([-0-9.]+)" class="identity")re")));
  // From (-6, -6) to (6, 6): as far across as up, and ending at the frame's right edge.
  EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), std::stod(m[2]) - std::stod(m[4]), 0.011);
  const auto [w, h] = frameSize(svg);
  EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), w, 0.011);
}

TEST(SvgPlotTest, TheSecondScaleLabelsTheSameTicks) {
  PlotPanel panel = panelOf({-6, 6}, {-6, 6});
  // Power -1 labels each tick with a tenth of its value: the tick at -6 reads -0.6 on the second
  // scale.
  panel.second = SecondScale{"in (sample)", "out (sample)", -1};
  const std::string svg = svgPlot("t", {panel});
  const size_t at = svg.find("<g class=\"second-scale\"");
  ASSERT_NE(at, std::string::npos);
  // Cut at the group's end, so that labels of the main scale cannot satisfy the search.
  const std::string second = svg.substr(at, svg.find("</g>", at) - at);
  for (const char* label : {">\xE2\x88\x92" "0.6</text>", ">0.0</text>", ">0.4</text>", ">in (sample)</text>"})
    EXPECT_NE(second.find(label), std::string::npos) << label;
}

TEST(SvgPlotTest, AnUnusableRangeGivesWayToTheData) {
  // The data are flat at y = 0, so the range taken from them has no height either, and the
  // coordinates must still come out as numbers.
  PlotPanel panel = panelOf({-1, 1}, {0, 0});
  panel.yRange = PlotRange{std::numeric_limits<double>::quiet_NaN(), 1};
  const std::string svg = svgPlot("t", {panel});
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
}

CurvePoints pointsOf(std::vector<float> in, std::vector<float> out) { return {std::move(in), std::move(out), ""}; }

TEST(CurvePictureTest, VoltsOnBothAxesAndOneRangeForEveryPanel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The outputs run from -0.5 to 0.9765625 over both panels, that is -5 V to 9.765625 V; the
  // input's -6 V then lowers the shared bottom. 0.9765625 is exact in binary, so its volts can be
  // compared for equality.
  const std::vector<MeasuredPanel> measured{
      {"a", {{"low", pointsOf({-0.6f, 0.6f}, {-0.5f, 0.2f})}}},
      {"b", {{"high", pointsOf({-0.6f, 0.6f}, {0.1f, 0.9765625f})}, {"none", pointsOf({-0.6f, 0.6f}, {nan, nan})}}},
  };
  const CurvePicture picture = curvePicture(measured, "In", "Out", -0.6f, 0.6f);
  ASSERT_EQ(picture.panels.size(), 2u);
  for (const PlotPanel& p : picture.panels) {
    EXPECT_EQ(p.xRange->lo, -6);
    EXPECT_EQ(p.xRange->hi, 6);
    EXPECT_EQ(p.yRange->lo, -6);  // the identity's square stays in view
    EXPECT_EQ(p.yRange->hi, 9.765625);
    EXPECT_TRUE(p.equalScales);
    EXPECT_TRUE(p.identity);
    EXPECT_EQ(p.xLabel, "In (V)");
    EXPECT_EQ(p.second->yLabel, "Out (sample)");
    EXPECT_EQ(p.second->power, -1);
  }
  EXPECT_EQ(picture.panels[1].series[0].points[1], (std::pair<double, double>{6, 9.765625}));
  // A curve without a finite point is named as blank and leaves the ranges alone; the others keep
  // the picture from being empty.
  EXPECT_EQ(picture.blank, std::vector<std::string>{"none"});
  EXPECT_FALSE(picture.empty());
}

TEST(CurvePictureTest, OneScaleWhileTheOutputSpansAtMostFourTimesTheInput) {
  // The input spans 2 V. An outHi of 0.7 makes the output span -1 V to 7 V, 8 V or exactly four
  // times as much, which still shares one scale; 0.70001 is just past it.
  struct Case {
    float outHi;
    bool equal;
  } cases[] = {{0.1f, true}, {0.7f, true}, {0.70001f, false}, {5.0f, false}};
  for (const Case& c : cases) {
    // The input spans -1 V ... 1 V; the output from -1 V to outHi x 10 V.
    const CurvePicture picture =
        curvePicture({{"", {{"c", pointsOf({-0.1f, 0.1f}, {-0.1f, c.outHi})}}}}, "In", "Out", -0.1f, 0.1f);
    EXPECT_EQ(picture.equalScales, c.equal) << c.outHi;
    EXPECT_EQ(picture.panels[0].equalScales, c.equal) << c.outHi;
  }
}

TEST(CurvePictureTest, NothingFiniteIsNothingToDraw) {
  const float inf = std::numeric_limits<float>::infinity();
  const CurvePicture picture =
      curvePicture({{"", {{"c", pointsOf({-0.1f, 0.1f}, {inf, -inf})}}}}, "In", "Out", -0.1f, 0.1f);
  EXPECT_TRUE(picture.empty());
  EXPECT_EQ(picture.blank, std::vector<std::string>{"c"});
  // With no finite output there is no span to compare with the input's, yet the ratio must stay a
  // usable number.
  EXPECT_TRUE(std::isfinite(picture.stretch));
}

TEST(CurvePictureTest, TheOutcomeNamesTheScalesAndTheCurvesNotDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CurvePicture equal = curvePicture(
      {{"p", {{"a", pointsOf({-0.1f, 0.1f}, {0, 0})}, {"b", pointsOf({-0.1f, 0.1f}, {nan, nan})}}}}, "In", "Out", -0.1f,
      0.1f);
  std::ostringstream out;
  // The blank curve still counts among the 2 curves of the first line and gets its reason on its
  // own line.
  writeCurveOutcome(out, "c.svg", 2, equal);
  EXPECT_EQ(out.str(),
            "wrote c.svg: 1 panel, 2 curves of 2 points, volts on both axes to one scale\n"
            "  p\n"
            "    a\n"
            "    b: nothing drawn, its output is not finite\n");
  // The output reaches only from 0 V to 9 V, but the range also covers the input's -1 V to 1 V: 10
  // V against 2 V gives the 5.0 in the text. The panel has no name, so no line is printed for it.
  const CurvePicture stretched = curvePicture({{"", {{"a", pointsOf({-0.1f, 0.1f}, {0, 0.9f})}}}}, "In", "Out", -0.1f, 0.1f);
  std::ostringstream told;
  writeCurveOutcome(told, "c.svg", 2, stretched);
  EXPECT_EQ(told.str(),
            "wrote c.svg: 1 panel, 1 curve of 2 points, volts, each axis to its own scale (the output spans 5.0 times "
            "what the input does)\n"
            "    a\n");
}

TEST(CurvePictureTest, VoltsReadAtTheSamplesPrecision) {
  // -0.6f is really about -0.60000002, and ten times that in double would show as -6.0000002; the
  // answer must be exactly -6.
  EXPECT_EQ(voltsOf(-0.6f), -6.0f);
  EXPECT_EQ(voltsOf(0.25f), 2.5f);
  // Settings use a plain hyphen, unlike the tick labels, and drop decimals that are not needed: 5
  // V, not 5.0 V.
  EXPECT_EQ(voltsSetting("Curve", -0.25f), "Curve = -2.5 V");
  EXPECT_EQ(voltsSetting("Squeeze", 0.5f), "Squeeze = 5 V");
}

}  // namespace
