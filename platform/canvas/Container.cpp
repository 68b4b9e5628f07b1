/*
 * Ties each ContainerPrivate's lifetime to its container.
 */
#include "platform/Container.h"

#include "platform/canvas/ContainerPrivate.h"

namespace platform {

Container::Container() : d_(std::make_unique<ContainerPrivate>()) {}

// Defaulted here because deleting ContainerPrivate needs its complete type.
Container::~Container() = default;

}  // namespace platform
