/*
 * Checks how rt::readMemFile parses binary memory-variable files and when it rejects them, using
 * files assembled byte by byte in a temporary path. Each record is a 32-byte header followed by
 * its value, and the file ends with a 0x1a byte. The first test reads one variable of each kind.
 * The second shows that every malformed layout yields an empty result, while a file holding only
 * the end byte yields an empty list.
 */
#include "rt/memfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Builds a 32-byte variable header: the name from offset 0 (the NULs after it end it), the type
// letter at offset 11 with its top bit set, and the length and decimals bytes at 16 and 17.
std::string header(const std::string& name, char type, unsigned len, unsigned dec) {
  std::string h(32, '\0');
  std::memcpy(h.data(), name.data(), name.size());
  h[11] = char(static_cast<unsigned char>(type) | 0x80);
  h[16] = char(len);
  h[17] = char(dec);
  return h;
}
// Writes the double's bits least significant byte first whatever the host's byte order, so the
// test file has the same layout on every platform.
std::string dbl(double d) {
  std::string s(8, '\0');
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char((bits >> (8 * i)) & 0xFF);
  return s;
}

struct MemFile : ::testing::Test {
  // The process id in the name keeps test binaries running at the same time from sharing one file.
  std::string path = (std::filesystem::temp_directory_path() / ("rt_mem_" + std::to_string(::getpid()) + ".mem")).string();
  void TearDown() override { std::filesystem::remove(path); }
  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
};

TEST_F(MemFile, ReadsEveryKindOfVariable) {
  std::string longText(300, 'x');
  // The 301-byte text value (300 'x' plus its NUL) does not fit one length byte, so it is split as
  // 45 in the length byte and 1 in the decimals byte (45 + 1 * 256); the lowercase name is read
  // back uppercased.
  std::string f = header("ccamp01", 'C', 12, 0) + std::string("Transportes") + '\0' +
                  header("CCAMP02", 'C', 301 % 256, 301 / 256) + longText + '\0' +
                  header("NSALDO", 'N', 12, 2) + dbl(1234.5) +
                  header("DFECHA", 'D', 8, 0) + dbl(2461041) +
                  header("LACTIVO", 'L', 1, 0) + std::string(1, '\1') + '\x1a';
  write(f);
  auto vars = rt::readMemFile(path);
  ASSERT_TRUE(vars);
  ASSERT_EQ(vars->size(), 5u);
  EXPECT_EQ((*vars)[0].first, "CCAMP01");
  EXPECT_EQ((*vars)[0].second.asString(), "Transportes");
  EXPECT_EQ((*vars)[1].second.asString(), longText);
  EXPECT_EQ((*vars)[2].first, "NSALDO");
  EXPECT_DOUBLE_EQ((*vars)[2].second.asDouble(), 1234.5);
  ASSERT_TRUE((*vars)[3].second.isDate());
  EXPECT_EQ((*vars)[3].second.asDate().jd, 2461041);
  ASSERT_TRUE((*vars)[4].second.isLogical());
  EXPECT_TRUE((*vars)[4].second.asBool());
}

TEST_F(MemFile, OddFilesAreSkipped) {
  // A valid three-byte text record (32-byte header plus "ab" and NUL, 35 bytes) with no end byte,
  // which each case below breaks in one way.
  std::string good = header("CCAMP01", 'C', 3, 0) + std::string("ab") + '\0';
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"no end byte", good},
      {"cut in a header", good.substr(0, 20)},
      {"cut in a value", good.substr(0, 33)},
      {"type without its top bit", [&] { std::string s = good; s[11] = 'C'; return s + '\x1a'; }()},
      {"unknown type", header("X", 'Q', 1, 0) + "a\x1a"},
      {"name without its NUL", [&] { std::string s = good; std::memset(s.data(), 'A', 11); return s + '\x1a'; }()},
      {"text", "CCAMP01 = 'Transportes'\r\n"},
  };
  for (const auto& c : cases) {
    write(c.bytes);
    EXPECT_FALSE(rt::readMemFile(path)) << c.name;
  }
  // A missing file is rejected too, unlike a file holding nothing but the end byte.
  std::filesystem::remove(path);
  EXPECT_FALSE(rt::readMemFile(path));
  write("\x1a");
  auto none = rt::readMemFile(path);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
