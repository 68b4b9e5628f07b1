// A save when memory runs out, at each of its allocations in turn: it raises
// (std::bad_alloc, or a run-time error), never crashes, and leaves the
// settings file whole (old or new), no temporary file, both file numbers free
// and the save lock released, so that the next save is done at once.
//
// A program of its own: it replaces the global operator new, which counts
// down to the allocation that fails.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/WriteSettings.h"
#include "tests/NewSet.h"
#include "tests/TempDrive.h"

namespace {

// Allocations left before one fails; below 0, none fails.
std::atomic<long> allocationsLeft{-1};

}  // namespace

void* operator new(std::size_t size) {
    if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// GCC takes what these receive for memory of the standard operator new
// (-Wmismatched-new-delete); it comes from the malloc above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using newset::kOther;
using newset::kSaved;

// Saves newset::New(); what it raised, "" when it saved.
std::string saveOnce() {
    try {
        roll::CreditSet set = newset::New();
        settings::WriteSettings(set);
        return "";
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const platform::RuntimeError& error) {
        return error.Report();
    }
}

}  // namespace

TEST(AllocationFailure, ASaveOutOfMemoryLeavesEverythingWhole) {
    TempDrive drive;
    long failed = 0;
    for (long allocation = 0;; ++allocation) {
        SCOPED_TRACE("the allocation that fails: " + std::to_string(allocation));
        TempDrive::Write(drive.Settings(), kOther);
        allocationsLeft = allocation;
        const std::string raised = saveOnce();
        const bool reached = allocationsLeft.exchange(-1) < 0;
        if (!reached) {
            // The save needs fewer allocations than that: it went through.
            EXPECT_EQ(raised, "");
            EXPECT_EQ(TempDrive::Read(drive.Settings()), kSaved);
            break;
        }
        if (!raised.empty()) ++failed;
        const std::string now = TempDrive::Read(drive.Settings());
        EXPECT_TRUE(now == (raised.empty() ? kSaved : kOther)) << raised << "\nthe file holds:\n" << now;
        EXPECT_EQ(drive.TemporaryFiles(), std::vector<std::string>{});
        EXPECT_FALSE(platform::IsOpen(1));
        EXPECT_FALSE(platform::IsOpen(2));
        // The lock was released: the next save does not wait for it.
        TempDrive::Write(drive.Settings(), kOther);
        ASSERT_EQ(saveOnce(), "");
        ASSERT_EQ(TempDrive::Read(drive.Settings()), kSaved);
        if (HasFailure()) break;
    }
    EXPECT_GT(failed, 10) << "too few of the save's allocations were made to fail";
}
