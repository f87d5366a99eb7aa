// The solver's printed lines at every print level, line by line, for
// f = (x - 1)^2 from x = 0 with dxmin = 0.1, df1 = 0.1 and epsabs = 1e-3.
//
// Hand trace: the diagonal start is 0.5 (g dxmin)^2 / df1 / dxmin^2 = 20, so
// d = 0.1 and the first step (t = 1, tmin = dxmin / |d| = 1, tmax = 10 / 0.1 =
// 100) reaches x = 0.1, f = 0.81, slope -0.18 > 0.99 * -0.2;
// the first update scales the diagonal by y's / s'Ms = 0.02 / 0.2 = 0.1 and
// leaves D = 2; the second direction 1.8 / 2 = 0.9 reaches the minimiser
// (tmin = 1/9, tmax = 9.9 / 0.9 = 11) up to its last bit: 0.1 + 0.9 rounds to
// x = 1 + 2^-51, where f = 2^-102 and g = 2^-50, and the stop test holds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "solvers/quasi_newton/n2qn1.h"

namespace zva::qn {
namespace {

void parabola(int&, label_routine, int, const double* x, double& f, double* g, int*, double*) {
  f = (x[0] - 1) * (x[0] - 1);
  g[0] = 2 * (x[0] - 1);
}

struct Line {
  int level;  // the lowest print level that writes it
  std::string text;
};

const std::string kRule = " " + std::string(79, '-');

const std::vector<Line> kTrace = {
    {1, ""},
    {1, " N2QN1 (Version 2.0a, Septembre 2000): point d'entree"},
    {1, "     dimension du probleme (n):         1"},
    {1, "     mode d'entree (mode):              1"},
    {1, "     max iterations (iter):            10"},
    {1, "     max simulation (nsim):            10"},
    {1, "     niveau d'impression (imp):         #"},
    {1, "     decroissance attendue de f (df1): 1.00D-01"},
    {1, "     precision absolue (epsabs):        1.00D-03"},
    {1, ""},
    {1, " Espace de travail:"},
    {1, "     entiers:     3"},
    {1, "     reels:       5"},
    {1, ""},
    {1, " Conditions initiales:"},
    {1, "     |gradient projete| moyen:        2.0000D+00"},
    {1, "     |gradient_dxmin projete| moyen:  2.0000D-01"},
    {1, "     optimalite relative demandee:    5.0000D-04"},
    {2, "     bornes (0: inactive, -1: binf active, +1: bsup active)"},
    {2, "          |     1:  0 |"},
    {2, ""},
    {2, kRule},
    {1, " n2qn1   1 iters     1 simuls   f=  0.1000000D+01 residu  0.20D+01xxxx"},
    {3, " "},
    {4, "     n2qn1: optimalite relative:  1.0000D+00"},
    {4, ""},
    {4, "     n2qn1: angle(-gp,d) =   0.0 degrees"},
    {4, ""},
    {4, "     nlis0       fpn=-0.200D+00 d2= 0.10D-01  tmin= 0.10D+01 tmax= 0.10D+03"},
    {4, "     nlis0     0.100D+01 -0.190D+00 -0.180D+00"},
    {4, " "},
    {4, "     n2qn1: mise a l'echelle de la matrice par le facteur d'OL: 1.00D-01"},
    {4, ""},
    {1, " n2qn1   2 iters     2 simuls   f=  0.8100000D+00 residu  0.18D+01xxxx"},
    {3, " "},
    {4, "     n2qn1: optimalite relative:  9.0000D-01"},
    {4, ""},
    {4, "     n2qn1: angle(-gp,d) =   0.0 degrees"},
    {4, ""},
    {4, "     nlis0       fpn=-0.162D+01 d2= 0.81D+00  tmin= 0.11D+00 tmax= 0.11D+02"},
    {4, "     nlis0     0.100D+01 -0.810D+00  0.799D-15"},
    {4, " "},
    {1, " n2qn1   3 iters     3 simuls   f=  0.1972152D-30 residu  0.89D-15xxxx"},
    {3, " "},
    {2, ""},
    {2, kRule},
    {1, " N2QN1: sortie en mode  1"},
    {1, "     nombre d'iterations   =    3"},
    {1, "     nombre de simulations =    3"},
    {1, "     |gradient projete| moyen       =  8.882D-16"},
    {1, "     |gradient_dxmin projete| moyen =  8.882D-17"},
    {1, "     bornes (0: inactive, -1: binf active, +1: bsup active)"},
    {1, "          |     1:  0 |"},
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> run_at(int imp, int n = 1, int mode = 1, double df1 = 0.1, double x0 = 0) {
  double x = x0, g = 0, f = 0, dxmin = 0.1, epsabs = 1e-3, spare = 0;
  double binf = -10, bsup = 10;
  int indic = 4;
  parabola(indic, nullptr, 1, &x, f, &g, nullptr, nullptr);
  int iter = 10, nsim = 10;
  int iw[3] = {};
  double rw[5] = {};
  testing::internal::CaptureStdout();
  n2qn1(parabola, nullptr, n, &x, f, &g, &dxmin, df1, epsabs, imp, 6, mode, iter, nsim, &binf,
        &bsup, iw, rw, nullptr, &spare, nullptr);
  return lines_of(testing::internal::GetCapturedStdout());
}

TEST(N2qn1Messages, EveryPrintLevelLineByLine) {
  for (int imp = 0; imp <= 5; ++imp) {
    SCOPED_TRACE(imp);
    std::vector<std::string> expected;
    for (const Line& line : kTrace) {
      if (line.level > imp) continue;
      std::string text = line.text;
      const auto mark = text.find('#');
      if (mark != std::string::npos) text[mark] = static_cast<char>('0' + imp);
      expected.push_back(text);
    }
    const std::vector<std::string> printed = run_at(imp);
    ASSERT_EQ(printed.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(printed[k], expected[k]) << k;
  }
}

// The inconsistent-call text appears whatever the print level; print level 6
// still writes the header first. The bound text only when imp is not 0.
TEST(N2qn1Messages, InconsistentCallAndBoundTexts) {
  const std::vector<std::string> inconsistent = {
      "", " >>> m2qn1: appel incoherent (n, df1, epsabs, imp, mode, iter ou nsim)", ""};
  EXPECT_EQ(run_at(0, 0), inconsistent);

  const std::vector<std::string> header_then = run_at(6);
  ASSERT_EQ(header_then.size(), 13u + 3u);
  EXPECT_EQ(header_then[6], "     niveau d'impression (imp):         6");
  EXPECT_EQ(std::vector<std::string>(header_then.begin() + 13, header_then.end()), inconsistent);

  const std::vector<std::string> bound = {
      "", " >>> n2qn1: borne(s) sur variable    1 incoherente(s)", ""};
  EXPECT_TRUE(run_at(0, 1, 1, 0.1, 11).empty());
  const std::vector<std::string> at1 = run_at(1, 1, 1, 0.1, 11);
  ASSERT_EQ(at1.size(), 13u + 3u);
  EXPECT_EQ(std::vector<std::string>(at1.begin() + 13, at1.end()), bound);
}

}  // namespace
}  // namespace zva::qn
