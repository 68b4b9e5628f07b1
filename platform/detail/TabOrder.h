#pragma once
// Inside the run time only: the form whose tab order a control is in.
#include "platform/Container.h"
#include "platform/Form.h"

namespace platform::detail {

// The form that holds the container, itself or through frames.
Form& FormOf(Container& container);

}  // namespace platform::detail
