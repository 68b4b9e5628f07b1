// The benchmarks run the forms run time on Qt's offscreen platform, as the
// unit tests do: windows are painted into memory, nothing reaches a screen.
#include <benchmark/benchmark.h>

#include "platform/testing/Testing.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::testing::InitRunTime(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
