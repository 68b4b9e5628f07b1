// A program on the run time whose start-up form raises an error nothing
// traps, linked as the shipped programs are (without the test library): the
// end-to-end test sees how such an error is reported.
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/RuntimeError.h"

namespace {

class FrmFails : public platform::Form {
public:
    void Form_Load() override { platform::Raise(platform::Err::FileNotFound, "c:\\Windows\\Missing.ini"); }
};

}  // namespace

int main(int argc, char** argv) { return platform::RunStartupForm<FrmFails>(argc, argv); }
