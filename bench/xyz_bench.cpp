// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Times the operators against the same arithmetic written inline, over
// arrays large enough to stream but small enough to stay in cache.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "xyz.h"

namespace {

constexpr std::size_t count = 4096;

struct operands {
    std::vector<xyz> a, b, out;
    operands()
    {
        a.reserve(count);
        b.reserve(count);
        out.assign(count, xyz(0, 0, 0));
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i);
            a.emplace_back(t * 0.5, 1.0 / (t + 1), t - 1000);
            b.emplace_back(3 - t, t * t * 1e-3, 0.25 * t + 1);
        }
    }
};

template <class Operation> void run(benchmark::State &state, Operation operation)
{
    operands v;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            v.out[i] = operation(v.a[i], v.b[i]);
        benchmark::DoNotOptimize(v.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void sum_xyz(benchmark::State &state)
{
    run(state, [](xyz &a, xyz &b) { return a + b; });
}

void sum_inline(benchmark::State &state)
{
    run(state, [](xyz &a, xyz &b) { return xyz(a.x + b.x, a.y + b.y, a.z + b.z); });
}

void cross_xyz(benchmark::State &state)
{
    run(state, [](xyz &a, xyz &b) { return a * b; });
}

void cross_inline(benchmark::State &state)
{
    run(state, [](xyz &a, xyz &b) {
        return xyz(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    });
}

} // namespace

BENCHMARK(sum_xyz)->Name("sum/xyz");
BENCHMARK(sum_inline)->Name("sum/inline");
BENCHMARK(cross_xyz)->Name("cross/xyz");
BENCHMARK(cross_inline)->Name("cross/inline");

BENCHMARK_MAIN();
