// Saves on Windows while other programs, which take no lock of ours, write
// the settings file (the helper quorvane_foreign_writer): in place as an
// editor does, or by moving or replacing a file of their own over it. The
// save holds the file, so they are kept off until it is done; one that
// already holds it half-written is left to finish; one that slips into the
// moment the name is free keeps its file, which the save copies again.
// Another program's change is never lost, and "saved" is said only when the
// save's block was in the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/FileFaults.h"
#include "tests/OtherWriterSaves.h"
#include "tests/TempDrive.h"
#include "tests/windows/Win32Process.h"

namespace fs = std::filesystem;
using platform::testing::AtFileStep;
using platform::testing::FileStep;
using namespace otherwriters;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// The other program, a process of its own.
class ForeignWriter {
public:
    ForeignWriter(const std::string& mode, const fs::path& file, const std::string& content,
                  std::optional<std::size_t> pauseAfter = std::nullopt) {
        const std::string id = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count_);
        contentFile_ = file.parent_path().parent_path() / ("foreign-content-" + id);
        TempDrive::Write(contentFile_, content);
        std::vector<std::string> args{mode, file.string(), contentFile_.string()};
        if (pauseAfter) {
            const std::string name = "quorvane-foreign-" + id;
            resume_ = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
            args.push_back(std::to_string(*pauseAfter));
            args.push_back(name);
        }
        writer_ = std::make_unique<win32test::Process>(win32test::Beside(L"quorvane_foreign_writer.exe"), args);
    }
    ~ForeignWriter() {
        writer_.reset();
        if (resume_) ::CloseHandle(resume_);
        std::error_code ignored;
        fs::remove(contentFile_, ignored);
    }
    bool Started() const { return writer_->Started(); }
    // Waits until it tells `line`; false at the deadline.
    bool WaitTold(const std::string& line) { return writer_->WaitTold(line, kDeadline); }
    // Waits until it has paused halfway; false at the deadline.
    bool WaitPaused() { return WaitTold("paused"); }
    void Continue() { ::SetEvent(resume_); }
    // Waits until it has ended; true when it ended well.
    bool WaitEnded() { return writer_->Wait(kDeadline) == 0; }
    std::string Describe() { return "it told: " + writer_->Output(); }

private:
    static inline int count_ = 0;
    fs::path contentFile_;
    HANDLE resume_ = nullptr;
    std::unique_ptr<win32test::Process> writer_;
};

const char* const kWriters[] = {"in-place", "rename", "replace"};

}  // namespace

// The other program has emptied the file, written part of its new version
// and paused, the file still open for writing.
TEST(Win32OtherWriters, AFileHeldOpenHalfWrittenIsLeftToItsWriter) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), Before());
    ForeignWriter writer("in-place", drive.Settings(), ForeignVersion(1), 5000);
    ExpectHalfWrittenFileLeftToItsWriter(drive, writer, 1, 5000);
}

// The other program comes while the save holds the file: while the copy is
// written, and just before the old file is put aside. Windows refuses it the
// file until the save is done; then its version goes in, whole. The save
// said "saved", which it was until then. A writer that keeps trying may
// instead come in the instant the name is free (the old file aside, the new
// one not yet in; on a loaded machine that instant is long enough): then
// the save copies its version again and puts its block into it. Either way
// the other program's change is kept.
TEST(Win32OtherWriters, AChangeDuringTheSaveWaitsForItsEnd) {
    const struct {
        const char* name;
        FileStep step;
    } moments[] = {{"while the copy is written", FileStep::Sync}, {"before the old file is put aside", FileStep::Rename}};
    for (const char* mode : kWriters) {
        for (const auto& m : moments) {
            SCOPED_TRACE(std::string(mode) + " " + m.name);
            TempDrive drive;
            TempDrive::Write(drive.Settings(), Before());
            std::optional<ForeignWriter> writer;
            AtFileStep(m.step, [&] {
                writer.emplace(mode, drive.Settings(), ForeignVersion(1));
                EXPECT_TRUE(writer->WaitTold("refused")) << "the save did not keep it off; " << writer->Describe();
            });
            const SaveOutcome outcome = Save();
            platform::testing::ClearFileFaults();
            ASSERT_TRUE(writer.has_value()) << "the save never came " << m.name;
            EXPECT_TRUE(outcome.saved) << outcome.report;
            EXPECT_TRUE(writer->WaitEnded()) << writer->Describe();
            const std::string now = TempDrive::Read(drive.Settings());
            EXPECT_TRUE(now == ForeignVersion(1) || now == ForeignVersionWithOurs(1))
                << "neither the other program's version nor that version with the save's block:\n"
                << now;
            EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        }
    }
}

// The other program puts its file at the name in the moment it is free (the
// old file aside, the new one not yet in): that file stays, and the save
// copies it again and puts its block into it.
TEST(Win32OtherWriters, AFilePutInWhileTheNameIsFreeIsCopied) {
    for (const char* mode : kWriters) {
        SCOPED_TRACE(mode);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), Before());
        std::optional<ForeignWriter> writer;
        AtFileStep(
            FileStep::Rename,
            [&] {
                writer.emplace(mode, drive.Settings(), ForeignVersion(1));
                EXPECT_TRUE(writer->WaitEnded()) << writer->Describe();
            },
            1);
        const SaveOutcome outcome = Save();
        platform::testing::ClearFileFaults();
        ASSERT_TRUE(writer.has_value()) << "the save never came to the free name";
        EXPECT_TRUE(outcome.saved) << outcome.report;
        EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersionWithOurs(1));
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
    }
}

// There was no settings file, and another program makes one while the save
// runs: the save copies that one instead of putting its own over it.
TEST(Win32OtherWriters, AFileMadeMeanwhileIsCopied) {
    for (const FileStep step : {FileStep::Sync, FileStep::Rename}) {
        SCOPED_TRACE(step == FileStep::Sync ? "while the copy is written" : "before the new file is moved in");
        TempDrive drive;
        const std::string theirs = "[Foreign]\r\nMade=meanwhile\r\n";
        AtFileStep(step, [&] { TempDrive::Write(drive.Settings(), theirs); });
        const SaveOutcome outcome = Save();
        platform::testing::ClearFileFaults();
        EXPECT_TRUE(outcome.saved) << outcome.report;
        EXPECT_EQ(TempDrive::Read(drive.Settings()), theirs + "\r\n" + Block(kOurs) + "\r\n");
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
    }
}

// Another program that puts a new version in place during every copy: after
// a few copies the save gives up, says why, and the file is that program's
// last version.
TEST(Win32OtherWriters, AFileThatKeepsChangingIsLeftAsTheOtherProgramLeftIt) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), Before());
    int versions = 0;
    std::function<void()> moveOver = [&] {
        ForeignWriter writer("rename", drive.Settings(), ForeignVersion(++versions));
        EXPECT_TRUE(writer.WaitEnded()) << writer.Describe();
        AtFileStep(FileStep::Rename, moveOver, 1);  // and again at the next copy
    };
    AtFileStep(FileStep::Rename, moveOver, 1);
    const SaveOutcome outcome = Save();
    platform::testing::ClearFileFaults();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.number, 55) << outcome.report;
    EXPECT_NE(outcome.report.find("another program is changing this file"), std::string::npos) << outcome.report;
    EXPECT_EQ(versions, 5);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersion(versions));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
