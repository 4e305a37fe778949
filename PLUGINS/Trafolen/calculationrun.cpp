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
        mean->algorithm->prepareCalculation();
        Mean *m = mean.get();
        mPool.start([this, m] {
            m->algorithm->runCalculation();
            m->done = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (mLoop)
                        mLoop->quit();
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
    while (!mean.done) {
        QEventLoop loop;
        mLoop = &loop;
        if (!mean.done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        mLoop = nullptr;
    }
    report(mean, mean.algorithm->progress());
    return mean.algorithm.get();
}

void CalculationRun::release(int index)
{
    if (TLSAlgorithmus *algorithm = this->algorithm(index))
        algorithm->removeMatrix();
}
