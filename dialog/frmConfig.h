#pragma once
#include "platform/Form.h"

namespace saver {

class frmConfig : public platform::Form {
public:
    frmConfig();
};

}  // namespace saver
