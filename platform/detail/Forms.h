#pragma once
// Inside the run time only: the loaded forms of the program.
#include <typeindex>

#include "platform/Form.h"

namespace platform::detail {

// The loaded form of that type, or null.
Form* FindLoaded(std::type_index type);
bool AnyFormLoaded();
// Deletes the forms unloaded since, once no handler of theirs is running.
void DeleteUnloadedForms();
// Unloads and deletes every form at once, delivering nothing.
void DiscardAllForms();
// Takes the form from the loaded ones to those deleted once no handler of
// theirs runs (Form::Unload); true when it was the last loaded form.
bool MoveToUnloaded(const Form& form);

}  // namespace platform::detail
