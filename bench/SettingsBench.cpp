// The settings reader and writer on a large settings file: 20,000 lines,
// about 1 MB, with the saver's block in the middle, on a disk-backed folder
// (/tmp) and on the memory file system (/dev/shm), where syncing costs
// nothing and the figure is the work of the copy itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/TempDrive.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/WriteSettings.h"

namespace {

constexpr int kLines = 20000;

// Other programs' sections of twenty lines each and the saver's block (as
// the writer writes it) at line 10,000; every line ends with CR LF.
std::string largeSettingsFile() {
    std::string text;
    char line[96];
    for (int i = 0; i < kLines; ++i) {
        if (i == kLines / 2) {
            text += "[Screen Saver.OdrelCredits]\r\nOdrel\r\nQuorvane\r\nScreen Saver\r\n"
                    "For a free game to play, visit\r\nwww.odrel-games.example\r\nFor Motocross visit\r\n"
                    "www.motocross-track.example\r\n255\r\n125\r\n80\r\n";
            i += 10;
            continue;
        }
        if (i % 20 == 0) std::snprintf(line, sizeof line, "[Program %05d]\r\n", i / 20);
        else std::snprintf(line, sizeof line, "Setting%05d=the value of another program, %05d\r\n", i, i);
        text += line;
    }
    return text;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void BM_ReadSettings(benchmark::State& state, const char* parent) {
    TempDrive drive(parent);
    const std::string file = largeSettingsFile();
    writeBytes(drive.Settings(), file);
    roll::CreditSet set;
    for (auto _ : state) {
        settings::ReadSettings(set);
        if (!set.SectionFound) state.SkipWithError("the block was not found");
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK_CAPTURE(BM_ReadSettings, disk, "/tmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadSettings, memory, "/dev/shm")->Unit(benchmark::kMillisecond);

// Each rewrite writes the same block again, so the file keeps its size and
// its content. Real time: syncing to the disk is waiting, not computing.
void BM_WriteSettings(benchmark::State& state, const char* parent) {
    TempDrive drive(parent);
    const std::string file = largeSettingsFile();
    writeBytes(drive.Settings(), file);
    roll::CreditSet set;
    settings::ReadSettings(set);
    for (auto _ : state) {
        settings::WriteSettings(set);
        if (!set.SectionFound) state.SkipWithError("the block was not replaced");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(drive.Settings()));
}
BENCHMARK_CAPTURE(BM_WriteSettings, disk, "/tmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteSettings, memory, "/dev/shm")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
