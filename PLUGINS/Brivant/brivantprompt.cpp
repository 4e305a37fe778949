/*
 * Sends each prompt to one process-wide handler if set, and otherwise to a blocking QMessageBox.
 */
#include "brivantprompt.h"

namespace {

BrivantPrompt::Handler &handler()
{
    // Built empty on first use, so it does not depend on the order of static initialisation.
    static BrivantPrompt::Handler h;
    return h;
}

} // namespace

void BrivantPrompt::setHandler(Handler h)
{
    handler() = std::move(h);
}

void BrivantPrompt::critical(const QString &title, const QString &text)
{
    if (handler()) {
        handler()(Kind::Critical, title, text);
        return;
    }
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton BrivantPrompt::question(const QString &title, const QString &text)
{
    if (handler())
        return handler()(Kind::Question, title, text);
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No);
}
