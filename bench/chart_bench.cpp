// A 3D bar chart of 12 rows by 20 series drawn on a 1280 x 800 image: the first drawing (fonts
// loaded), then the median and worst of 50 more. Goal: 50 ms.
//
// Usage: chart_bench [rounds]   (default 50).
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "chart/chart.h"

using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  // Passing 0 as the third argument keeps any platform already set in the environment; otherwise
  // Qt draws without a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  // A zero, negative or non-numeric argument gives atoi a value of 0 or less, which max raises to
  // one round, so t is never empty when indexed below.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  chart::Chart c;
  const char* months[] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
  for (int r = 0; r < 12; ++r) {
    c.data.labels.push_back(months[r]);
    std::vector<double> row;
    // Since % binds tighter than +, each value is (r+1)*1000 + (s*377 % 5000); for example, r=0,
    // s=14 gives 1000 + 5278 % 5000 = 1278.
    for (int s = 0; s < 20; ++s) row.push_back(double((r + 1) * 1000 + s * 377 % 5000));
    c.data.values.push_back(row);
  }
  for (int s = 0; s < 20; ++s) c.data.series.push_back("COMBUSTIBLE GRUPO " + std::to_string(s + 1));
  c.data.title = "Egresos 2010 - Todos los vehiculos (miles)";
  c.SetType(chart::GTypeBar);
  c.l3D = true;
  c.nRowView = 12;
  c.nColView = 20;
  QImage img(1280, 800, QImage::Format_RGB32);
  // Each timing covers the white fill and the painter setup as well as Render, in milliseconds.
  auto draw = [&] {
    auto a = Clock::now();
    img.fill(Qt::white);
    QPainter p(&img);
    c.Render(p, QRectF(img.rect()));
    p.end();
    return std::chrono::duration<double, std::milli>(Clock::now() - a).count();
  };
  // The first drawing is kept apart from the rounds because it pays for loading the fonts.
  double first = draw();
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) t.push_back(draw());
  std::sort(t.begin(), t.end());
  size_t bars = 0;
  for (const auto& r : c.Bars()) bars += r.size();
  // t[t.size() / 2] is the upper of the two middle values when the count is even.
  std::printf("12 x 20 3D bar chart on 1280 x 800: first %.2f ms, median %.2f ms, worst %.2f ms over %d (goal 50); "
              "%zu bars drawn\n",
              first, t[t.size() / 2], t.back(), rounds, bars);
  // Exits with status 1 unless Bars() holds 240 bars, one per row and series (12 x 20).
  return bars == 240 ? 0 : 1;
}
