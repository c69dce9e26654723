// The common part of the benchmark programs' main functions.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

// Runs the benchmarks that the command line chooses (all by default), then
// `cleanUp`, which removes the files they wrote. An option that the library
// does not know is reported and nothing runs. Returns main's exit code.
inline int RunBenchmarks(int argc, char** argv, const std::function<void()>& cleanUp)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanUp();
    return 0;
}
