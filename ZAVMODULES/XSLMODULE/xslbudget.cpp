#include "xslbudget_p.h"

#include <QMutex>

#include <atomic>
#include <cstdlib>
#include <exception>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace XslInternal {

namespace {

std::atomic<quint64> gNextBudgetId{1};
thread_local Budget *tBudget = nullptr;

// How often the memory manager looks at the clock.
constexpr unsigned kClockInterval = 256;

// Each block starts with its size and the budget it was charged to; 16 bytes keep the
// alignment malloc gives.
struct BlockHeader
{
    std::size_t size;
    quint64 budget;
};
static_assert(sizeof(BlockHeader) == 16, "block header keeps 16-byte alignment");

class BudgetMemoryManager : public xercesc::MemoryManager
{
public:
    xercesc::MemoryManager *getExceptionMemoryManager() override
    {
        // Exceptions carry their texts out of the transformation; they are never charged.
        return xercesc::XMLPlatformUtils::fgMemoryManager;
    }

    void *allocate(XMLSize_t size) override
    {
        Budget *budget = tBudget;
        if (budget)
            budget->chargeOrThrow(size);
        auto *header = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
        if (!header) {
            if (budget)
                budget->release(size);
            throw xercesc::OutOfMemoryException();
        }
        header->size = size;
        header->budget = budget ? budget->id() : 0;
        return header + 1;
    }

    void deallocate(void *p) override
    {
        if (!p)
            return;
        BlockHeader *header = static_cast<BlockHeader *>(p) - 1;
        Budget *budget = tBudget;
        if (budget && header->budget == budget->id())
            budget->release(header->size);
        std::free(header);
    }
};

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

Budget::Budget(const TransformLimits &limits)
    : mLimits(limits)
    , mDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, limits.timeMs)))
    , mHardDeadline(mDeadline + std::chrono::milliseconds(qMax(0, limits.timeMs)))
    , mId(gNextBudgetId.fetch_add(1))
{
}

QString Budget::message() const
{
    switch (mExceeded) {
    case Time:
        return QStringLiteral("XSLT transformation stopped: it ran longer than %1 ms.").arg(mLimits.timeMs);
    case Memory:
        return QStringLiteral("XSLT transformation stopped: it needed more than %1 MB of memory.")
            .arg(megabytes(mLimits.memoryBytes));
    case Output:
        return QStringLiteral("XSLT transformation stopped: its output grew beyond %1 MB.")
            .arg(megabytes(mLimits.outputBytes));
    case Depth:
        return QStringLiteral("XSLT transformation stopped: templates nested too deep (over %1 stack entries).")
            .arg(mLimits.depth);
    case None:
        break;
    }
    return QString();
}

void Budget::mark(Exceeded what)
{
    // The first bound reached is the one reported; what follows is its consequence.
    if (mExceeded == None)
        mExceeded = what;
}

bool Budget::allowOutput(qint64 total)
{
    if (total <= mLimits.outputBytes)
        return true;
    mark(Output);
    return false;
}

bool Budget::checkTime()
{
    if (std::chrono::steady_clock::now() < mDeadline)
        return false;
    mark(Time);
    return true;
}

bool Budget::checkDepth(qint64 depth)
{
    if (depth <= mLimits.depth)
        return false;
    mark(Depth);
    return true;
}

void Budget::chargeOrThrow(std::size_t size)
{
    mUsed += qint64(size);
    // While an exception unwinds, destructors may still allocate; a throw there would end the
    // process. The transformation is ending anyway.
    if (std::uncaught_exceptions() > 0)
        return;
    // Reaching a bound only marks it: the execution context stops the transformation before
    // its next instruction, where an error is safe to raise. A throw from here could hit a
    // destructor that allocates. Only past twice the bound (one expression that keeps on
    // allocating) is the allocation refused.
    if (mUsed > mLimits.memoryBytes) {
        mark(Memory);
        if (mUsed > 2 * mLimits.memoryBytes) {
            mUsed -= qint64(size);
            throw xercesc::OutOfMemoryException();
        }
    }
    if (++mAllocations % kClockInterval == 0 && checkTime() && !mTimeThrown
        && std::chrono::steady_clock::now() >= mHardDeadline) {
        mTimeThrown = true;
        throw xercesc::OutOfMemoryException();
    }
}

BudgetScope::BudgetScope(Budget *budget)
    : mPrevious(tBudget)
{
    tBudget = budget;
}

BudgetScope::~BudgetScope()
{
    tBudget = mPrevious;
}

Budget *BudgetScope::current()
{
    return tBudget;
}

xercesc::MemoryManager &budgetMemoryManager()
{
    // Never destroyed: blocks it handed out may be freed during static destruction.
    static BudgetMemoryManager *manager = new BudgetMemoryManager;
    return *manager;
}

} // namespace XslInternal
