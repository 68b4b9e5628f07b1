#pragma once
// The Windows programs under Wine, as a user of Windows meets them: one Wine
// prefix in a temporary folder for the whole test run (its wineserver kept
// running, started with its output to files: Wine's services keep inherited
// pipes open), the programs started with `wine`, their windows found on the
// private X server the tests run on (tests/e2e/Desktop.h does the rest).
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"

namespace wine {

// The prefix of this run ($WINEPREFIX), made when the tests start.
const std::string& Prefix();
// The host path of the prefix's c:\windows\Control.ini.
std::string SettingsFile();
// The folder holding Quorvane.scr and QuorvaneWindow.exe, and the one
// holding the Windows programs made for the tests
// ($QUORVANE_WINDOWS_TEST_PROGRAM_DIR, else test-programs beside it).
std::string WindowsBinDir();
std::string WindowsTestProgramDir();
// Where the programs' standard output and error go (one file for the run).
std::string ProgramLog();

// A Windows program started under Wine; killed when the object goes.
class Program {
public:
    Program(const std::string& file, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {});

    pid_t Pid() const { return process_.Pid(); }
    bool Running() { return process_.Running(); }
    // The exit status, or -1 when it still runs after `seconds`.
    int Wait(double seconds) { return process_.Wait(seconds); }
    void Kill() { process_.Kill(); }

private:
    e2e::Process process_;  // killed when it goes
};

// The first mapped window titled `title` (Wine's windows carry the Unix
// process id of the program they belong to), or "" after `seconds`.
std::string WaitForWindow(const Program& program, const std::string& title, double seconds);

}  // namespace wine
