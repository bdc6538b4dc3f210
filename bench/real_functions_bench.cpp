// The reals: our sine and cosine beside the C library's, and a multiply-add on the extended
// type beside the same in the software form, per call ("per_item").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/extended.h"
#include "runtime/sine_cosine.h"
#include "runtime/soft_extended.h"
#include "tests/support/seeded_random.h"

namespace {

// Arguments as the scenes make them: scene times, their multiples, angles in radians.
std::vector<Extended> Arguments() {
  // A fixed seed, so every benchmark here gets the same 4096 arguments. The cast to a signed type
  // comes before the subtraction, so a remainder of 0 gives -1000000 / 997, about -1003, and
  // 1999999 gives about 1003.
  SeededRandom rng{7};
  std::vector<Extended> arguments(4096);
  for (auto& a : arguments)
    a = Extended(static_cast<int32_t>(rng.Next() % 2000000) - 1000000) / 997;
  return arguments;
}

void PerItem(benchmark::State& state, double items) {
  state.counters["per_item"] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#ifdef GLIMT_COPROCESSOR_EXTENDED
// Rebuilds the x87 format byte by byte: the 64-bit significand in bytes 0..7, sign and exponent in
// bytes 8 and 9. This depends on that memory layout, hence the #ifdef.
long double AsLongDouble(Extended x) {
  const SoftExtended bits = x.Bits();
  long double value = 0;
  std::memcpy(&value, &bits.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &bits.signExponent, 2);
  return value;
}

template <long double (*Function)(long double)>
void BM_Library(benchmark::State& state) {
  std::vector<long double> arguments;
  // Converted ahead of the timed loop, so only the library calls and the sum are measured.
  for (Extended a : Arguments()) arguments.push_back(AsLongDouble(a));
  for (auto _ : state) {
    long double sum = 0;
    for (long double a : arguments) sum += Function(a);
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, static_cast<double>(arguments.size()));
}
long double LibrarySin(long double x) { return sinl(x); }
long double LibraryCos(long double x) { return cosl(x); }
BENCHMARK(BM_Library<LibrarySin>)->Name("BM_Sin/library");
BENCHMARK(BM_Library<LibraryCos>)->Name("BM_Cos/library");
#endif

// Same loop as BM_Library, but the sum is kept in Extended, so its addition is part of the time.
template <Extended (*Function)(Extended)>
void BM_Own(benchmark::State& state) {
  const std::vector<Extended> arguments = Arguments();
  for (auto _ : state) {
    Extended sum = 0;
    for (Extended a : arguments) sum += Function(a);
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, static_cast<double>(arguments.size()));
}
BENCHMARK(BM_Own<Sin>)->Name("BM_Sin/own");
BENCHMARK(BM_Own<Cos>)->Name("BM_Cos/own");

void BM_MultiplyAdd(benchmark::State& state) {
  const std::vector<Extended> arguments = Arguments();
  for (auto _ : state) {
    Extended sum = 0;
    // Each step needs the previous sum, so the steps form one dependent chain. Halving keeps the
    // sum bounded: with a / 3 below about 335, it stays under 670.
    for (Extended a : arguments) sum = sum * 0.5_x + a / 3;
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, static_cast<double>(arguments.size()));
}
BENCHMARK(BM_MultiplyAdd)->Name("BM_MultiplyAdd/extended");

void BM_SoftMultiplyAdd(benchmark::State& state) {
  std::vector<SoftExtended> arguments;
  for (Extended a : Arguments()) arguments.push_back(a.Bits());
  // Constants are converted once, outside the loop, which then does the same multiply, divide and
  // add as BM_MultiplyAdd.
  const SoftExtended half = (0.5_x).Bits(), three = Extended(3).Bits();
  for (auto _ : state) {
    SoftExtended sum{};
    for (SoftExtended a : arguments) sum = SoftAdd(SoftMultiply(sum, half), SoftDivide(a, three));
    benchmark::DoNotOptimize(sum);
  }
  PerItem(state, static_cast<double>(arguments.size()));
}
BENCHMARK(BM_SoftMultiplyAdd)->Name("BM_MultiplyAdd/software");

}  // namespace
