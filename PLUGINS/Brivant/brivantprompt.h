#pragma once
// The message boxes of the analytics portal: a critical box when a document cannot be opened and
// the question before an instance closes. Tests answer them through setHandler; by default they
// are shown as message boxes without a parent.

#include <QMessageBox>
#include <QString>

#include <functional>

namespace BrivantPrompt {

enum class Kind { Critical, Question };

// Returns the button chosen.
using Handler = std::function<QMessageBox::StandardButton(Kind kind, const QString &title, const QString &text)>;

// An empty handler restores the message boxes.
void setHandler(Handler handler);
void critical(const QString &title, const QString &text);
QMessageBox::StandardButton question(const QString &title, const QString &text);

} // namespace BrivantPrompt
