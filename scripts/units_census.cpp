// By-hand census of the fuzz oracle's units rules (fuzz/units.h) against a
// build of the library (not part of the build or of CI): every rule is
// judged, switched on or not. Build and run from the worktree:
//
//   g++ -O2 -std=c++20 -I. -Iinclude scripts/units_census.cpp -o build/units_census
//       -Lbuild -lzva-mirabo-c-4.1 -Wl,-rpath,$PWD/build   (one line; -L and -rpath
//       may name the build folder of another branch's library)
//   build/units_census random COUNT SEED [FINDINGS_DIR]
//   build/units_census corpus DIR [FINDINGS_DIR]
//   build/units_census books COUNT SEED [FINDINGS_DIR]
//   build/units_census show FILE
//
// "random" makes COUNT calls of each export the rules judge (index tracking,
// mean-variance, the four ex-ante figures, SDLS) from random bytes (length
// 1..600, std::mt19937 seeded with SEED) behind the export's byte; "corpus"
// replays every file of DIR (a fuzz run's corpus); "books" makes COUNT
// allocation books (see book() below). Prints, per rule, the
// calls whose arguments the header accepts, the pairs judged, held, with a
// status or info that differs, with outputs that differ, and the repeats that
// broke a contract of their own. With FINDINGS_DIR, the shortest input of
// each rule and kind of break goes there as RULE-KIND (raw bytes, replayable
// by build-fuzz/zva_fuzz built with -DZVA_FUZZ_UNITS_RULES=<mask>). "show"
// prints one input's call and what each rule found on it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fuzz/dispatcher.h"

namespace {

using zva_fuzz::Pair;
using zva_fuzz::UnitsRule;

struct Tally {
  long accepted = 0, judged = 0, held = 0, status = 0, bits = 0, repeat = 0;
};

Tally tallies[zva_fuzz::kUnitsRuleCount];
std::map<std::string, std::vector<std::uint8_t>> shortest;
long calls = 0, faults_first = 0;

const char* kind_name(Pair p) {
  switch (p) {
    case Pair::kStatusDiffers:
      return "status";
    case Pair::kBitsDiffer:
      return "bits";
    case Pair::kRepeatFault:
      return "repeat";
    default:
      return "none";
  }
}

void census(const std::vector<std::uint8_t>& bytes) {
  zva_fuzz::Call c;
  zva_fuzz::Bytes in(bytes.data(), bytes.size());
  zva_fuzz::Outcome o = zva_fuzz::make_call(in, c);
  ++calls;
  if (o.fault == nullptr) o.fault = zva_fuzz::judge(o.which, o.status, o.info, c);
  if (o.fault != nullptr) ++faults_first;
  const zva_fuzz::UnitsDraws d = zva_fuzz::draw_units(o.which, in);
  for (int r = 0; r < zva_fuzz::kUnitsRuleCount; ++r) {
    const UnitsRule rule = static_cast<UnitsRule>(r);
    if (!zva_fuzz::units_rule_applies(rule, o.which) || c.expected_rejection != 0) continue;
    Tally& t = tallies[r];
    ++t.accepted;
    const zva_fuzz::UnitsFinding f = zva_fuzz::check_units(rule, o.which, o.status, o.info, c, d);
    if (f.pair == Pair::kNotJudged) continue;
    ++t.judged;
    t.held += f.pair == Pair::kHeld;
    t.status += f.pair == Pair::kStatusDiffers;
    t.bits += f.pair == Pair::kBitsDiffer;
    t.repeat += f.pair == Pair::kRepeatFault;
    if (f.pair == Pair::kHeld) continue;
    const std::string key = std::string(zva_fuzz::kUnitsRuleNames[r]) + "-" + kind_name(f.pair);
    auto it = shortest.find(key);
    if (it == shortest.end() || it->second.size() > bytes.size()) shortest[key] = bytes;
  }
}

// Prints one input's call and, for each rule, the scale and the pair.
void show(const std::vector<std::uint8_t>& bytes) {
  zva_fuzz::Call c;
  zva_fuzz::Bytes in(bytes.data(), bytes.size());
  const zva_fuzz::Outcome o = zva_fuzz::make_call(in, c);
  std::printf("%s: status %d, info %d\n", zva_fuzz::kExportNames[o.which], o.status, o.info);
  const auto print_array = [](const char* what, const zva_fuzz::Call::Array& a, const double* v) {
    std::printf("  %s %s[%ld] =", what, a.name, static_cast<long>(a.count));
    for (std::int64_t i = 0; i < a.count && i < 40; ++i) std::printf(" %.17g", v[i]);
    std::printf("%s\n", a.count > 40 ? " ..." : "");
  };
  for (const auto& a : c.inputs()) {
    if (a.data) print_array("in", a, a.before.data());
  }
  for (const char* name : {"rb", "d", "target", "rf", "c", "tol", "sigma"}) {
    if (const double* v = c.scalar_named(name)) std::printf("  %s = %.17g\n", name, *v);
  }
  for (const auto& a : c.outputs()) print_array("out", a, a.data.get());
  const zva_fuzz::UnitsDraws d = zva_fuzz::draw_units(o.which, in);
  for (int r = 0; r < zva_fuzz::kUnitsRuleCount; ++r) {
    const UnitsRule rule = static_cast<UnitsRule>(r);
    if (!zva_fuzz::units_rule_applies(rule, o.which)) continue;
    const zva_fuzz::UnitsFinding f = zva_fuzz::check_units(rule, o.which, o.status, o.info, c, d);
    std::printf("%s: k %d, %s: %s\n", zva_fuzz::kUnitsRuleNames[r], f.k, kind_name(f.pair),
                f.fault ? f.fault : "-");
  }
}

// Bytes of one allocation book in the decoder's layout: index tracking or
// mean-variance, n = 3..20 assets, a factor covariance, one budget row
// (sum x = B, or 0 for a dollar-neutral book with boxes), bounds at B's
// scale, B a power of ten from 1e-8 to 1e9; then random bytes for the draws.
std::vector<std::uint8_t> book(std::mt19937& gen) {
  namespace layout = zva_fuzz::layout;
  std::uniform_int_distribution<int> byte(0, 255), order(3, 20), exponent(-8, 9), coin(0, 3);
  std::vector<std::uint8_t> b;
  const auto raw = [&](double v) {
    b.push_back(layout::kRaw);
    std::uint8_t r[8];
    std::memcpy(r, &v, 8);
    b.insert(b.end(), r, r + 8);
  };
  const auto u16 = [&] {
    b.push_back(static_cast<std::uint8_t>(byte(gen)));
    b.push_back(static_cast<std::uint8_t>(byte(gen)));
  };
  const auto constant = [&](double v) {  // a fill of one value
    b.push_back(layout::kPseudoRandom);
    b.push_back(0);
    b.push_back(0);
    raw(v);
    raw(0.0);
    b.push_back(0);
  };
  const auto fill = [&](double centre, double spread) {
    b.push_back(layout::kPseudoRandom);
    u16();
    raw(centre);
    raw(spread);
    b.push_back(0);
  };
  const int which = coin(gen) % 2, n = order(gen);
  const double B = std::pow(10.0, exponent(gen));
  const bool neutral = coin(gen) == 0, long_short = coin(gen) == 0;
  b.push_back(static_cast<std::uint8_t>(which));
  b.push_back(static_cast<std::uint8_t>(n < 10 ? n + 2 : 0));
  if (n >= 10) {
    b.back() = layout::kLarge;
    b.push_back(static_cast<std::uint8_t>(n - 10));
    b.push_back(0);
  }
  b.push_back(1 + 2);  // meq = 1
  b.push_back(0 + 2);  // mineq = 0
  b.push_back(layout::kFactor);  // Q = F F' + D
  b.push_back(static_cast<std::uint8_t>(byte(gen) % 192));
  u16();
  raw(0.1);
  b.push_back(0);
  fill(0.05, 0.04);                                 // r or mu
  if (which == 0) fill(0.0, 0.02 * B);              // s
  constant(1.0);                                    // A: the budget row
  constant(neutral ? 0.0 : B);                      // b
  constant(neutral || long_short ? -B : 0.0);       // lb
  constant(neutral ? B : B / 2 + B * coin(gen));    // ub
  if (which == 0) {
    raw(0.0);                                       // rb
    raw(coin(gen) == 0 ? 0.0 : -std::numeric_limits<double>::infinity());  // d
  } else {
    raw(neutral ? -std::numeric_limits<double>::infinity() : 0.04 * B);  // target
  }
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(byte(gen)));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "show") {
    std::ifstream file(argv[2], std::ios::binary);
    show({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    return 0;
  }
  if (argc < 4 && !(argc >= 3 && std::string(argv[1]) == "corpus")) {
    std::fprintf(stderr, "usage: %s random COUNT SEED [DIR] | corpus DIR [DIR]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::string findings;
  if (mode == "random") {
    const long count = std::stol(argv[2]);
    std::mt19937 gen(static_cast<std::uint32_t>(std::stoul(argv[3])));
    std::uniform_int_distribution<int> length(1, 600), byte(0, 255);
    for (int which : {0, 1, 3, 4, 5, 6, 15}) {
      for (long k = 0; k < count; ++k) {
        std::vector<std::uint8_t> bytes(length(gen));
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(gen));
        bytes[0] = static_cast<std::uint8_t>(which);
        census(bytes);
      }
    }
    if (argc > 4) findings = argv[4];
  } else if (mode == "books") {
    const long count = std::stol(argv[2]);
    std::mt19937 gen(static_cast<std::uint32_t>(std::stoul(argv[3])));
    for (long k = 0; k < count; ++k) census(book(gen));
    if (argc > 4) findings = argv[4];
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
      std::ifstream file(entry.path(), std::ios::binary);
      census({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    }
    if (argc > 3) findings = argv[3];
  }
  std::printf("%ld calls, %ld with a fault of the plain judge\n", calls, faults_first);
  std::printf("%-20s %9s %9s %9s %9s %9s %9s\n", "rule", "accepted", "judged", "held", "status",
              "bits", "repeat");
  for (int r = 0; r < zva_fuzz::kUnitsRuleCount; ++r) {
    const Tally& t = tallies[r];
    std::printf("%-20s %9ld %9ld %9ld %9ld %9ld %9ld\n", zva_fuzz::kUnitsRuleNames[r], t.accepted,
                t.judged, t.held, t.status, t.bits, t.repeat);
  }
  if (!findings.empty()) {
    std::filesystem::create_directories(findings);
    for (const auto& [key, bytes] : shortest) {
      std::string name = key;
      for (char& ch : name) ch = ch == ' ' ? '_' : ch;
      std::ofstream(findings + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  return 0;
}
