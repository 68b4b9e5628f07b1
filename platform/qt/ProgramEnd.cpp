/*
 * Ends the process at once with status 0 or 1, and shows modal Qt message boxes.
 */
#include "platform/detail/ProgramEnd.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/NativeQt.h"

namespace platform::detail {

void EndProgram() {
    // _Exit runs no destructors or atexit handlers and may drop buffered output, so every stream
    // is flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void ReportUntrapped(const std::string& programName, const std::string& report) {
    // Widgets need a QApplication: without one the cast gives null and the box is skipped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, ToQString(programName), ToQString(report));
    std::fflush(nullptr);
    std::_Exit(1);
}

void ShowMessageBox(const std::string& prompt, const std::string& title) {
    QMessageBox box(QMessageBox::Warning, ToQString(title), ToQString(prompt), QMessageBox::Ok);
    box.exec();
}

}  // namespace platform::detail
