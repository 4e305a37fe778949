#pragma once
// A recording stand-in for the analytics control, and the product log of the test process.

#include "analyticscontrol.h"
#include "logfilethread.h"
#include "logmodule.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace AnalyticsTest {

// What every fake control did, in order ("create {id}", "open name|user|password", "close name").
inline QStringList &calls()
{
    static QStringList c;
    return c;
}

class FakeDocument : public AnalyticsDocument
{
public:
    explicit FakeDocument(const QString &name) : mName(name) {}
    void closeDoc() override { calls() << QStringLiteral("close ") + mName; }

private:
    QString mName;
};

class FakeControl : public AnalyticsControl
{
public:
    // Whether openDocument gives a document.
    static bool &opens()
    {
        static bool o = true;
        return o;
    }

    explicit FakeControl(QWidget *parent) : AnalyticsControl(parent) {}
    bool create(const QString &classId) override
    {
        calls() << QStringLiteral("create ") + classId;
        return true;
    }
    AnalyticsDocument *openDocument(const QString &docName, const QString &userName, const QString &password) override
    {
        calls() << QStringLiteral("open %1|%2|%3").arg(docName, userName, password);
        if (!opens())
            return nullptr;
        mDocument.reset(new FakeDocument(docName));
        return mDocument.get();
    }
    bool hasOpenDocument() override { return mDocument != nullptr; }
    AnalyticsDocument *activeDocument() override { return mDocument.get(); }

private:
    std::unique_ptr<FakeDocument> mDocument;
};

inline void installFake(bool opens = true)
{
    FakeControl::opens() = opens;
    calls().clear();
    AnalyticsControl::setFactory([](QWidget *parent) { return new FakeControl(parent); });
}

// The product log of the test process below root; a reader sees the lines of a module written
// after it was made.
class LogReader
{
public:
    LogReader(const QString &root, const QString &module) : mModule(module), mRoot(root)
    {
        mSkip = allText().size();
    }
    // Starts the product log once per process in a scratch folder at level DEBUG; its folder.
    static QString startLogging()
    {
        static QTemporaryDir root;
        static const bool started = [] {
            LogModule::init({{QStringLiteral("InstanceLogPath"), root.path()}, {QStringLiteral("logLevel"), 4}});
            qAddPostRoutine([] { LogModule::deInit(true); });
            return true;
        }();
        Q_UNUSED(started)
        return root.path();
    }
    QString text() const { return allText().mid(mSkip); }
    int count(const QString &needle) const { return text().count(needle); }

private:
    QString allText() const
    {
        LogFileThread::getInstance()->waitForFlushed();
        QDir dir(mRoot + QLatin1Char('/') + mModule);
        QString all;
        for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
            all += QString::fromUtf8(ZavTest::readFile(f.filePath()));
        return all;
    }

    QString mModule;
    QString mRoot;
    int mSkip = 0;
};

} // namespace AnalyticsTest
