/*
 * Creates the native record with the container and deletes its widget with it.
 */
#include "platform/Container.h"

#include "platform/detail/NativeQt.h"

namespace platform {

Container::Container() : native_(std::make_unique<detail::Native>()) {}

Container::~Container() { delete native_->widget; }

}  // namespace platform
