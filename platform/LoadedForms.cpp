// The program's loaded forms, one of each class, and the ones unloaded by a
// handler that is still running (deleted once it has returned).
#include <utility>
#include <vector>

#include "platform/Form.h"
#include "platform/detail/Forms.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

namespace {

// Owns the forms through two lists. A form leaves loaded by moving to unloaded, so its address
// stays valid until that list is cleared.
struct LoadedForms {
    std::vector<std::pair<std::type_index, std::unique_ptr<Form>>> loaded;
    std::vector<std::unique_ptr<Form>> unloaded;
};

LoadedForms& forms() {
    static LoadedForms all;
    return all;
}

}  // namespace

Form* detail::FindLoaded(std::type_index type) {
    for (auto& [t, form] : forms().loaded)
        if (t == type) return form.get();
    return nullptr;
}

bool detail::AnyFormLoaded() { return !forms().loaded.empty(); }

void detail::DeleteUnloadedForms() { forms().unloaded.clear(); }

void detail::DiscardAllForms() {
    auto& all = forms();
    // No form is destroyed until loaded is empty, so a destructor that calls FindLoaded gets null,
    // not a form half gone.
    for (auto& entry : all.loaded) all.unloaded.push_back(std::move(entry.second));
    all.loaded.clear();
    all.unloaded.clear();
}

// Matches by address, not by class. A form not in loaded moves nothing, and the result still tells
// whether loaded is empty.
bool detail::MoveToUnloaded(const Form& form) {
    auto& all = forms();
    for (auto it = all.loaded.begin(); it != all.loaded.end(); ++it) {
        if (it->second.get() != &form) continue;
        all.unloaded.push_back(std::move(it->second));
        all.loaded.erase(it);
        break;
    }
    return all.loaded.empty();
}

Form& LoadForm(std::type_index type, std::unique_ptr<Form> (*make)()) {
    if (Form* loaded = detail::FindLoaded(type)) return *loaded;
    detail::EnsureApplication();
    std::unique_ptr<Form> form = make();
    Form& ref = *form;
    // Registered before Form_Load runs, so a LoadForm of the same class from inside it returns
    // this form instead of making a second.
    forms().loaded.emplace_back(type, std::move(form));
    ref.Form_Load();
    return ref;
}

}  // namespace platform
