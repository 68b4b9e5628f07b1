// The inputs the fuzzers kept (tests/fixtures/fuzz/, made by scripts/fuzz.sh)
// replayed through the same property checks, both through the reader's and
// through the writer's.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fuzz/SettingsProperties.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;

namespace {

// A missing folder gives an empty list and no exception, which the count in replay then turns into
// a failure.
std::vector<fs::path> kept(const char* part) {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(QUORVANE_FIXTURES) / "fuzz" / part;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the inputs run in the same order everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// A check returns an empty string when its properties hold, otherwise the text of the failure.
// Failures do not stop the loop, so a single run names each input that breaks a property.
void replay(const char* part, std::string (*check)(std::string_view)) {
    const std::vector<fs::path> inputs = kept(part);
    // Without this floor an empty folder would pass, as the loop would have nothing to check.
    ASSERT_GE(inputs.size(), 20u) << "the " << part << " fuzzer's corpus is missing";
    TempDrive drive;
    for (const fs::path& input : inputs) {
        const std::string failure = check(TempDrive::Read(input));
        EXPECT_EQ(failure, "") << input.filename();
    }
}

}  // namespace

TEST(FuzzCorpus, ReaderCorpusThroughTheReaderProperties) { replay("reader", fuzzcheck::CheckReader); }
TEST(FuzzCorpus, WriterCorpusThroughTheWriterProperties) { replay("writer", fuzzcheck::CheckWriter); }
// Inputs kept for one side are tried on the other too, since what is odd for the reader may upset
// the writer.
TEST(FuzzCorpus, ReaderCorpusThroughTheWriterProperties) { replay("reader", fuzzcheck::CheckWriter); }
TEST(FuzzCorpus, WriterCorpusThroughTheReaderProperties) { replay("writer", fuzzcheck::CheckReader); }
