// Parse time of the application's strict JSON reader for crafted shapes, to
// show it grows in step with the input's size: a wide document (one array
// of many empty objects, the shape that once cost the square of its length)
// and a deep one (arrays nested to the depth limit, repeated side by side).
// Each benchmark reports bytes per second; a linear reader keeps that rate
// flat across the sizes.

#include <benchmark/benchmark.h>

#include <string>

#include "state/strict_json.h"

namespace {

using sorvane::app::state::kMaxJsonDepth;

// {"onboarded":true,"x":[{},{},...]} of about `bytes` bytes, as a crafted
// settings file would hold it.
std::string wide(std::size_t bytes) {
  std::string out = R"({"onboarded":true,"x":[{})";
  while (out.size() + 5 < bytes) out += ",{}";
  out += "]}";
  return out;
}

// [[[...]]],[[[...]]],... : runs of arrays each nested to the limit, side
// by side in one array, about `bytes` bytes.
std::string deep(std::size_t bytes) {
  const std::size_t levels = kMaxJsonDepth - 1;
  const std::string run = std::string(levels, '[') + std::string(levels, ']');
  std::string out = "[" + run;
  while (out.size() + run.size() + 2 < bytes) out += "," + run;
  out += "]";
  return out;
}

void run(benchmark::State& state, std::string (*make)(std::size_t), bool strict) {
  const std::string text = make(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (strict) {
      auto doc = sorvane::app::state::parse_strict(text);
      if (!doc) state.SkipWithError("refused");
      benchmark::DoNotOptimize(doc);
    } else {
      auto value = sorvane::app::state::parse_json(text);
      if (value.is_discarded()) state.SkipWithError("refused");
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void strict_wide(benchmark::State& state) { run(state, wide, true); }
void strict_deep(benchmark::State& state) { run(state, deep, true); }
void plain_wide(benchmark::State& state) { run(state, wide, false); }
void plain_deep(benchmark::State& state) { run(state, deep, false); }

// 16 KiB to 4 MiB, each four times the one before.
BENCHMARK(strict_wide)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(strict_deep)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_wide)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_deep)->RangeMultiplier(4)->Range(16 << 10, 4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
