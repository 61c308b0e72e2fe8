// The generated data folder of the backup benchmarks: tables of fixed records with realistic
// text and numbers, memo files and index-like blocks under "DATA", and the mask list.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Seed 7 makes the same data on every call, so runs compare.
inline void makeData(const std::filesystem::path& top, size_t megabytes) {
  std::mt19937 g(7);
  const char* words[] = {"FORD", "MAZDA", "RENAULT", "CHEVROLET", "ACEITE", "FILTRO", "LLANTA", "FRENOS",
                         "BOGOTA", "MEDELLIN", "CALI", "REVISION", "CAMBIO", "MOTOR", "BATERIA", "SOAT"};
  // 200 megabytes gives 209715200 bytes, made as tables of at most 8 MiB each, split 6:3:1 between
  // .DBF, .FPT and .CDX.
  size_t total = megabytes << 20, made = 0;
  std::filesystem::create_directories(top / "DATA");
  std::ofstream(top / "BACKUP.LST") << "*.DBF\r\n*.FPT\r\n*.CDX\r\n";
  for (int t = 0; made < total; ++t) {
    std::string base = (top / "DATA" / ("TABLA" + std::to_string(t))).string();
    size_t size = std::min<size_t>(total - made, 8u << 20);
    std::string dbf, fpt, cdx;
    dbf.reserve(size);
    // Each record is one blank, six words padded to 14 characters, and 20 characters of amount and
    // date-like number: 105 bytes.
    while (dbf.size() < size * 6 / 10) {
      dbf += ' ';
      for (int f = 0; f < 6; ++f) {
        std::string w = words[g() % 16];
        w.resize(14, ' ');
        dbf += w;
      }
      char num[32];
      std::snprintf(num, sizeof num, "%12.2f%8u", double(g() % 10000000) / 100, unsigned(20200101 + g() % 50000));
      dbf += num;
    }
    while (fpt.size() < size * 3 / 10) {
      fpt += "Observaciones del mantenimiento: ";
      for (int k = 0; k < 12; ++k) fpt += std::string(words[g() % 16]) + " ";
      // Zero-fills each memo block up to the next multiple of 64 bytes.
      fpt.resize((fpt.size() + 63) / 64 * 64, '\0');
    }
    while (cdx.size() < size / 10) {
      std::string key = words[g() % 16];
      key.resize(10, ' ');
      cdx += key;
      // Four random bytes after each 10-character key.
      for (int k = 0; k < 4; ++k) cdx += char(g());
    }
    std::ofstream(base + ".DBF", std::ios::binary) << dbf;
    std::ofstream(base + ".FPT", std::ios::binary) << fpt;
    std::ofstream(base + ".CDX", std::ios::binary) << cdx;
    // Actual sizes are counted; these can pass the target a little, which ends the loop.
    made += dbf.size() + fpt.size() + cdx.size();
  }
}
