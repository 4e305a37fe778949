#include "calculationrun.h"

#include "tlsalgorithmus.h"

#include <QEventLoop>
#include <QMetaObject>

CalculationRun::CalculationRun(const TLSAlgorithmus *prototype, const QStringList &means, QObject *parent)
    : QObject(parent)
{
    for (const QString &key : means) {
        TLSAlgorithmus *algorithm = prototype ? prototype->newInstance() : nullptr;
        if (!algorithm) {
            mMeans.clear();
            return;
        }
        auto mean = std::make_unique<Mean>();
        mean->algorithm.reset(algorithm);
        algorithm->setTransportMeanKey(key);
        algorithm->setKeepLogLines(true);
        Mean *m = mean.get();
        // Reported from the worker, received here.
        connect(algorithm, &TLSAlgorithmus::signalIteration, this, [this, m](int progress) { report(*m, progress); },
                Qt::QueuedConnection);
        mMeans.push_back(std::move(mean));
    }
}

CalculationRun::~CalculationRun()
{
    mPool.waitForDone();
}

TLSAlgorithmus *CalculationRun::algorithm(int index) const
{
    return index >= 0 && index < int(mMeans.size()) ? mMeans[size_t(index)]->algorithm.get() : nullptr;
}

void CalculationRun::report(Mean &mean, int progress)
{
    // Reports can arrive late and out of turn: only a step forward counts.
    if (progress <= mean.reported)
        return;
    const int steps = progress - mean.reported;
    mean.reported = progress;
    emit progressed(steps);
}

void CalculationRun::start()
{
    for (const auto &mean : mMeans) {
        // Building a matrix lets events through, which may stop the run.
        if (mStopped)
            return;
        mean->algorithm->prepareCalculation();
        if (!mStopped && mean->algorithm->stopRequested())
            stop();
        if (mStopped)
            return;
        Mean *m = mean.get();
        mPool.start([this, m] {
            m->algorithm->runCalculation();
            m->stopped = m->algorithm->stopRequested();
            m->done = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (mLoop) {
                        mWoken = true;
                        mLoop->quit();
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

TLSAlgorithmus *CalculationRun::waitFor(int index)
{
    if (index < 0 || index >= int(mMeans.size()))
        return nullptr;
    Mean &mean = *mMeans[size_t(index)];
    while (!mean.done && !mStopped) {
        QEventLoop loop;
        mLoop = &loop;
        mWoken = false;
        if (!mean.done && !mStopped) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            // Ended from outside: the application is ending (a loop started after its exit
            // returns at once). The run stops rather than wait on.
            if (!mWoken && !mean.done && !mStopped)
                stop();
        }
        mLoop = nullptr;
    }
    if (mStopped || mean.stopped)
        return nullptr;
    report(mean, mean.algorithm->progress());
    return mean.algorithm.get();
}

void CalculationRun::stop()
{
    mStopped = true;
    // Relaxations not yet begun are dropped, those running stop at their next step.
    mPool.clear();
    for (const auto &mean : mMeans)
        mean->algorithm->requestStop();
    if (mLoop) {
        mWoken = true;
        mLoop->quit();
    }
}

void CalculationRun::release(int index)
{
    if (TLSAlgorithmus *algorithm = this->algorithm(index))
        algorithm->removeMatrix();
}
