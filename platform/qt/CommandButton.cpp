/*
 * Backs a command button with a QPushButton made inside the container's widget and handed to the
 * Control base, which places and deletes it. A Qt click goes through Deliver to the stored
 * handler.
 */
#include "platform/CommandButton.h"

#include <QPushButton>

#include "platform/Application.h"
#include "platform/qt/NativeQt.h"

namespace platform {

namespace {
QPushButton* pushButton(const CommandButton& button) {
    return static_cast<QPushButton*>(detail::ControlWidget(button));
}
}  // namespace

CommandButton::CommandButton(Container& parent) : Control(parent) {
    auto* button = new QPushButton(detail::ToQString(caption_), detail::WidgetOf(parent));
    button->setAutoDefault(false);
    button->setDefault(false);
    // click_ is read at each click, so a handler set later needs no new connection.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { Deliver([this] { if (click_) click_(); }); });
    // Attach uses this pointer, so it is set first.
    ControlPrivate::of(*this).widget = button;
    Attach();
}

CommandButton::~CommandButton() {
    // The base destructor deletes the widget only after click_ is gone, so the click is cut off
    // here.
    if (QPushButton* button = pushButton(*this)) QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
}

void CommandButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (QPushButton* button = pushButton(*this)) button->setText(detail::ToQString(caption_));
}

void CommandButton::OnClick(std::function<void()> handler) { click_ = std::move(handler); }

}  // namespace platform
