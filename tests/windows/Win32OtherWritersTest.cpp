// Saves on Windows while other programs, which take no lock of ours, write
// the settings file (the helper quorvane_foreign_writer): in place as an
// editor does, or by moving or replacing a file of their own over it. The
// save holds the file, so they are kept off until it lets go for its move;
// one that already holds it half-written is left to finish; one that writes
// after the save let go keeps its version, which the save copies again.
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
    // With `waitsAfterRefusal`, it tries again after its first refusal only
    // once TryAgain() is called.
    ForeignWriter(const std::string& mode, const fs::path& file, const std::string& content,
                  std::optional<std::size_t> pauseAfter = std::nullopt, bool waitsAfterRefusal = false) {
        const std::string id = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count_);
        contentFile_ = file.parent_path().parent_path() / ("foreign-content-" + id);
        TempDrive::Write(contentFile_, content);
        std::vector<std::string> args;
        if (waitsAfterRefusal) {
            const std::string name = "quorvane-foreign-retry-" + id;
            retry_ = ::CreateEventA(nullptr, TRUE, FALSE, name.c_str());
            args.push_back("after-refusal=" + name);
        }
        args.insert(args.end(), {mode, file.string(), contentFile_.string()});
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
        if (retry_) ::CloseHandle(retry_);
        std::error_code ignored;
        fs::remove(contentFile_, ignored);
    }
    bool Started() const { return writer_->Started(); }
    // Waits until it tells `line`; false at the deadline.
    bool WaitTold(const std::string& line) { return writer_->WaitTold(line, kDeadline); }
    // Waits until it has paused halfway; false at the deadline.
    bool WaitPaused() { return WaitTold("paused"); }
    void Continue() { ::SetEvent(resume_); }
    void TryAgain() { ::SetEvent(retry_); }
    // Waits until it has ended; true when it ended well.
    bool WaitEnded() { return writer_->Wait(kDeadline) == 0; }
    std::string Describe() { return writer_->State() + "; it told: " + writer_->Output(); }

private:
    static inline int count_ = 0;
    fs::path contentFile_;
    HANDLE resume_ = nullptr;
    HANDLE retry_ = nullptr;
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

// The other program comes while the save holds the file: while it is copied
// and while the new file reaches the disk. Windows refuses it the file (it is
// told, and nothing of its own is lost), and the save puts its file in place
// and says "saved". The other program's next try, after the save, puts its
// version in, whole.
TEST(Win32OtherWriters, AChangeDuringTheSaveIsRefusedUntilItsEnd) {
    const struct {
        const char* name;
        FileStep step;
    } moments[] = {{"while the file is copied", FileStep::Read}, {"while the new file reaches the disk", FileStep::Sync}};
    for (const char* mode : kWriters) {
        for (const auto& m : moments) {
            SCOPED_TRACE(std::string(mode) + " " + m.name);
            TempDrive drive;
            TempDrive::Write(drive.Settings(), Before());
            std::optional<ForeignWriter> writer;
            AtFileStep(m.step, [&] {
                writer.emplace(mode, drive.Settings(), ForeignVersion(1), std::nullopt, true);
                EXPECT_TRUE(writer->WaitTold("refused")) << "the save did not keep it off; " << writer->Describe();
            });
            const SaveOutcome outcome = Save();
            platform::testing::ClearFileFaults();
            ASSERT_TRUE(writer.has_value()) << "the save never came " << m.name;
            EXPECT_TRUE(outcome.saved) << outcome.report;
            EXPECT_EQ(TempDrive::Read(drive.Settings()), SettingsWith("", kOurs));
            writer->TryAgain();
            EXPECT_TRUE(writer->WaitEnded()) << writer->Describe();
            EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersion(1));
            EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        }
    }
}

// The other program writes its version once the save has let go of the file
// for its move, before the move: its version stays, and the save copies it
// again and puts its block into it.
TEST(Win32OtherWriters, AChangeJustBeforeTheMoveIsCopiedAgain) {
    for (const char* mode : kWriters) {
        SCOPED_TRACE(mode);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), Before());
        std::optional<ForeignWriter> writer;
        AtFileStep(FileStep::Rename, [&] {
            writer.emplace(mode, drive.Settings(), ForeignVersion(1));
            EXPECT_TRUE(writer->WaitEnded()) << writer->Describe();
        });
        const SaveOutcome outcome = Save();
        platform::testing::ClearFileFaults();
        ASSERT_TRUE(writer.has_value()) << "the save never came to its move";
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
        AtFileStep(FileStep::Rename, moveOver);  // and again at the next copy
    };
    AtFileStep(FileStep::Rename, moveOver);
    const SaveOutcome outcome = Save();
    platform::testing::ClearFileFaults();
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.number, 55) << outcome.report;
    EXPECT_NE(outcome.report.find("another program is changing this file"), std::string::npos) << outcome.report;
    EXPECT_EQ(versions, 5);
    EXPECT_EQ(TempDrive::Read(drive.Settings()), ForeignVersion(versions));
    EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
}
