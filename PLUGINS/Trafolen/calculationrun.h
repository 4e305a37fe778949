#pragma once
// The route matrices of several transport means calculated side by side. Every mean gets an
// algorithm of its own, made by the configured one: the matrices are built one after the other
// in the GUI thread (which reads the network) and relaxed on the machine's cores. The caller
// takes the means in their order with waitFor while the later ones go on calculating, so that
// writing one mean to the host overlaps the calculation of the next.

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class QEventLoop;
class TLSAlgorithmus;

class CalculationRun : public QObject
{
    Q_OBJECT

public:
    // No algorithms (isValid false) when the prototype's kind cannot run beside others.
    CalculationRun(const TLSAlgorithmus *prototype, const QStringList &means, QObject *parent = nullptr);
    // Waits for relaxations still running.
    ~CalculationRun() override;

    bool isValid() const { return !mMeans.empty(); }
    TLSAlgorithmus *algorithm(int index) const;
    // Builds the matrices one after the other and hands each to the pool once built.
    void start();
    // The algorithm of mean index once its relaxation is done; the window keeps painting (no
    // user input) meanwhile. None once the run has been stopped, when that relaxation was
    // stopped, or when the application is ending (its event loops were told to exit: the run
    // stops then).
    TLSAlgorithmus *waitFor(int index);
    // Ends a wait at once and starts no further relaxation; those already running stop at their
    // next step (the destructor waits for them).
    void stop();
    bool isStopped() const { return mStopped; }
    // Frees the matrix of mean index.
    void release(int index);

signals:
    // Progress steps of the means since the last report.
    void progressed(int steps);

private:
    struct Mean
    {
        std::unique_ptr<TLSAlgorithmus> algorithm;
        std::atomic<bool> done{false};
        std::atomic<bool> stopped{false}; // the relaxation did not run to its end
        int reported = 0;
    };
    void report(Mean &mean, int progress);

    std::vector<std::unique_ptr<Mean>> mMeans;
    QThreadPool mPool;
    QEventLoop *mLoop = nullptr;
    bool mWoken = false; // the wait's loop was ended by the run itself
    bool mStopped = false;
};
