/*
 * Owns a container's Qt widget and deletes it, its child widgets included.
 */
#include "platform/Container.h"

#include "platform/qt/ContainerPrivate.h"

namespace platform {

Container::Container() : d_(std::make_unique<ContainerPrivate>()) {}

Container::~Container() { delete d_->widget; }

}  // namespace platform
