#pragma once
// Fixtures of the logon tests: a driver that works through modal dialogs step by step, a
// translator that gives the text ids readable phrases, and the password-change host.

#include "hostsimulator.h"

#include <QApplication>
#include <QDialog>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <functional>

namespace LogonTest {

// Runs its steps in order, each as soon as its condition holds, polling every few ms, also inside
// the nested event loops of modal dialogs. A driver that is not done after its time closes every
// modal dialog, so a failing test ends instead of hanging.
class Driver : public QObject
{
public:
    explicit Driver(int giveUpMs = 10000)
        : mGiveUpMs(giveUpMs)
    {
        mTimer.setInterval(5);
        connect(&mTimer, &QTimer::timeout, this, [this] { poll(); });
        mClock.start();
        mTimer.start();
    }

    Driver &when(std::function<bool()> ready, std::function<void()> act)
    {
        mSteps.append({std::move(ready), std::move(act)});
        return *this;
    }
    // A step that waits until widget is the active modal dialog.
    Driver &whenModal(std::function<QWidget *()> widget, std::function<void()> act)
    {
        return when([widget] { QWidget *w = widget(); return w && QApplication::activeModalWidget() == w && w->isVisible(); },
                    std::move(act));
    }

    // Every step ran (a driver that gave up is not done).
    bool done() const { return mSteps.isEmpty() && !mBusy && !mGaveUp; }
    bool gaveUp() const { return mGaveUp; }

private:
    struct Step
    {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    void poll()
    {
        if (mSteps.isEmpty()) {
            if (!mBusy)
                mTimer.stop();
            return;
        }
        if (mClock.elapsed() > mGiveUpMs) {
            mGaveUp = true;
            qWarning("Driver: a step did not become ready in time; closing the modal dialogs");
            mSteps.clear();
            // Rejecting asks nothing (closing may ask a question of its own).
            while (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            return;
        }
        if (!mBusy && mSteps.first().ready()) {
            // Run the step from an event of its own: a step that opens a modal dialog starts a
            // nested loop, in which this polling timer must keep firing.
            const Step step = mSteps.takeFirst();
            mBusy = true;
            QTimer::singleShot(0, this, [this, step] {
                mBusy = false;
                step.act();
            });
        }
    }

    QList<Step> mSteps;
    QTimer mTimer;
    QElapsedTimer mClock;
    const int mGiveUpMs;
    bool mGaveUp = false;
    bool mBusy = false;
};

// Phrases for some text ids, so that placeholders and translated texts can be seen.
class PhraseTranslator : public QTranslator
{
public:
    QHash<QString, QString> phrases;
    QString translate(const char *, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        return phrases.value(QString::fromLatin1(sourceText));
    }
    bool isEmpty() const override { return false; }
};

// The host's answer to a password change.
inline QByteArray changeAnswer(const QString &code, const QString &message, const QString &longMessage)
{
    QDomDocument doc;
    QDomElement response = doc.createElement(QStringLiteral("Response"));
    doc.appendChild(response);
    QDomElement parm = doc.createElement(QStringLiteral("PARM"));
    response.appendChild(parm);
    auto add = [&](const QString &name, const QString &text) {
        QDomElement e = doc.createElement(name);
        e.appendChild(doc.createTextNode(text));
        parm.appendChild(e);
    };
    add(QStringLiteral("RETCODE"), code);
    add(QStringLiteral("RETMESSAGE"), message);
    add(QStringLiteral("RETMESSAGELONG"), longMessage);
    return doc.toByteArray(-1);
}

inline ZavHostSim::Options envelopeHost()
{
    ZavHostSim::Options o;
    o.family = ZavHostSim::Family::Envelope;
    o.envelope.jobType = QStringLiteral("CLD");
    return o;
}

// The document the host received first.
inline QDomDocument receivedDocument(const ZavHostSim::HostSimulator &sim)
{
    QDomDocument doc;
    if (!sim.telegrams().isEmpty())
        doc.setContent(sim.telegrams().first().payload);
    return doc;
}

} // namespace LogonTest
