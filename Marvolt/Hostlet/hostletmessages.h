#pragma once
// The message boxes of the plug-in loader (usage, load failures, refused instances). Without a
// screen (the offscreen and minimal platforms, as on a build machine) nobody could answer a
// modal box, so the text goes to standard error as "Hostlet: <title>: <text>" instead. Tests
// that run the loader in their own process install a recorder.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace HostletInternal {

void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text);

using MessagePresenter = std::function<void(QMessageBox::Icon icon, const QString &title, const QString &text)>;
// An empty function restores the default.
void setMessagePresenter(MessagePresenter presenter);

bool isHeadless();

} // namespace HostletInternal
