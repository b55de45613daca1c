// Reads a picture of modhost curve as a person would, from what is drawn:
// the scales from the tick labels and their places, the curves through
// those scales. Exit 0 when it holds what the options ask, else 1 with
// every difference on stderr.
//   curve_svg_check FILE.svg [--equal|--unequal] [--title T]... [--legend L]... [--identity LABEL]...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
int failures = 0;

void fail(const std::string& what) {
  std::cerr << what << "\n";
  ++failures;
}

struct Tick {
  double at, value;  // the place on the page, the value its label gives
};

// "−2.5" (a true minus), "1e−7" and the like, as modhost labels ticks.
double labelValue(std::string text) {
  for (size_t at; (at = text.find("\xE2\x88\x92")) != std::string::npos;) text.replace(at, 3, "-");
  return std::strtod(text.c_str(), nullptr);
}

// Every <text> of a group: (x, y, anchor, content).
struct Text {
  double x, y;
  std::string anchor, content;
};
std::vector<Text> textsOf(const std::string& group) {
  static const std::regex text(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)"( text-anchor="(\w+)")?[^>]*>([^<]*)</text>)re");
  std::vector<Text> out;
  for (std::sregex_iterator i(group.begin(), group.end(), text), end; i != end; ++i)
    out.push_back({std::stod((*i)[1]), std::stod((*i)[2]), (*i)[4], (*i)[5]});
  return out;
}

std::string groupOf(const std::string& panel, const std::string& cls) {
  const size_t at = panel.find("<g class=\"" + cls + "\"");
  if (at == std::string::npos) return "";
  return panel.substr(at, panel.find("</g>", at) - at);
}

// A scale from ticks: page units per value, and the place of the value 0.
struct Scale {
  double perUnit = 0, zero = 0;
  double value(double at) const { return (at - zero) / perUnit; }
};
Scale scaleOf(const std::vector<Tick>& ticks, const std::string& what) {
  if (ticks.size() < 2) {
    fail(what + ": fewer than two ticks");
    return {1, 0};
  }
  const Tick &a = ticks.front(), &b = ticks.back();
  Scale s{(b.at - a.at) / (b.value - a.value), 0};
  s.zero = a.at - a.value * s.perUnit;
  for (const Tick& t : ticks)
    if (std::fabs(t.at - (s.zero + t.value * s.perUnit)) > 0.02) fail(what + ": the ticks are not evenly spaced");
  return s;
}

// The second scale's labels are the first's, a tenth of them, at the same places.
void checkSecondScale(const std::vector<Tick>& first, const std::vector<Tick>& second, const std::string& what) {
  if (second.size() != first.size()) fail(what + ": the second scale has another number of ticks");
  for (size_t i = 0; i < first.size() && i < second.size(); ++i)
    if (std::fabs(first[i].at - second[i].at) > 0.01 ||
        std::fabs(second[i].value - first[i].value / 10) > 1e-9 * std::max(1.0, std::fabs(first[i].value)))
      fail(what + ": the second scale's tick " + std::to_string(i) + " is not a tenth of the first");
}

struct Options {
  int equal = -1;  // 1 equal, 0 unequal, -1 either
  std::vector<std::string> titles, legends, identity;
};

void checkPanel(const std::string& panel, int index, const Options& o, std::vector<std::string>& titles,
                std::vector<std::string>& legends) {
  const std::string name = "panel " + std::to_string(index + 1);
  const std::vector<Text> all = textsOf(panel);
  if (!all.empty()) titles.push_back(all.front().content);
  std::vector<Tick> x, y, x2, y2;
  for (const Text& t : textsOf(groupOf(panel, "ticks")))
    (t.anchor == "middle" ? x : y).push_back({t.anchor == "middle" ? t.x : t.y - 4, labelValue(t.content)});
  for (const Text& t : textsOf(groupOf(panel, "second-scale"))) {
    if (t.anchor == "middle" && t.content.find('(') == std::string::npos) x2.push_back({t.x, labelValue(t.content)});
    if (t.anchor == "start") y2.push_back({t.y - 4, labelValue(t.content)});
  }
  const Scale sx = scaleOf(x, name + " x"), sy = scaleOf(y, name + " y");
  checkSecondScale(x, x2, name + " x");
  checkSecondScale(y, y2, name + " y");
  const double ratio = -sy.perUnit / sx.perUnit;  // page y grows downwards
  if (o.equal == 1 && std::fabs(ratio - 1) > 1e-3)
    fail(name + ": a volt is " + std::to_string(ratio) + " times as long up as across");
  if (o.equal == 0 && std::fabs(ratio - 1) <= 1e-3) fail(name + ": one scale, where two were expected");
  for (const Text& t : textsOf(groupOf(panel, "legend"))) legends.push_back(t.content);
  // The curves named to lie on y = x do, read through the scales of the ticks.
  static const std::regex polyline(R"re(<polyline [^>]*data-label="([^"]*)" points="([^"]*)")re");
  static const std::regex point(R"re(([-0-9.]+),([-0-9.]+))re");
  for (std::sregex_iterator i(panel.begin(), panel.end(), polyline), end; i != end; ++i) {
    bool onIdentity = false;
    for (const std::string& label : o.identity) onIdentity = onIdentity || label == (*i)[1];
    if (!onIdentity) continue;
    const std::string points = (*i)[2];
    size_t count = 0;
    for (std::sregex_iterator p(points.begin(), points.end(), point); p != end; ++p, ++count) {
      const double vx = sx.value(std::stod((*p)[1])), vy = sy.value(std::stod((*p)[2]));
      if (std::fabs(vx - vy) > 0.02) {
        fail(name + ": " + std::string((*i)[1]) + " leaves y = x at " + std::to_string(vx) + " V: " + std::to_string(vy));
        break;
      }
    }
    if (count < 2) fail(name + ": " + std::string((*i)[1]) + " has no points");
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: curve_svg_check FILE.svg [--equal|--unequal] [--title T]... [--legend L]... [--identity L]...\n";
    return 2;
  }
  Options o;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--equal") o.equal = 1;
    else if (a == "--unequal") o.equal = 0;
    else if (i + 1 < argc && a == "--title") o.titles.push_back(argv[++i]);
    else if (i + 1 < argc && a == "--legend") o.legends.push_back(argv[++i]);
    else if (i + 1 < argc && a == "--identity") o.identity.push_back(argv[++i]);
    else return std::cerr << "unknown argument " << a << "\n", 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string svg = buffer.str();
  if (svg.empty()) return std::cerr << argv[1] << ": empty or missing\n", 1;
  std::vector<std::string> titles, legends;
  int panels = 0;
  for (size_t at = svg.find("<g class=\"panel\">"); at != std::string::npos; ++panels) {
    const size_t next = svg.find("<g class=\"panel\">", at + 1);
    checkPanel(svg.substr(at, next == std::string::npos ? std::string::npos : next - at), panels, o, titles, legends);
    at = next;
  }
  if (!o.titles.empty() && titles != o.titles) {
    std::string got;
    for (const std::string& t : titles) got += " '" + t + "'";
    fail("the panels' titles are" + got);
  }
  for (const std::string& l : o.legends) {
    bool found = false;
    for (const std::string& g : legends) found = found || g == l;
    if (!found) fail("no legend '" + l + "'");
  }
  for (const Text& t : textsOf(svg)) {
    std::string lower;
    for (char c : t.content) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos)
      fail("a label that is no number: '" + t.content + "'");
  }
  return failures == 0 ? 0 : 1;
}
