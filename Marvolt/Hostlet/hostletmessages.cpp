/*
 * Routes a message to the installed presenter if there is one, else to standard error on a
 * platform without a screen, else to a modal box that blocks until it is answered.
 */
#include "hostletmessages.h"

#include <QGuiApplication>

#include <cstdio>

namespace HostletInternal {

namespace {

MessagePresenter &presenter()
{
    // Built on first use, so a presenter can be set however early the caller runs.
    static MessagePresenter p;
    return p;
}

} // namespace

bool isHeadless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    if (presenter()) {
        presenter()(icon, title, text);
        return;
    }
    if (isHeadless()) {
        std::fprintf(stderr, "Hostlet: %s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.exec();
}

void setMessagePresenter(MessagePresenter p)
{
    presenter() = std::move(p);
}

} // namespace HostletInternal
