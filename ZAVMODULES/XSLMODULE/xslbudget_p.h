#pragma once
// Bounds on what a host's style sheet may spend in one transformation: wall time, memory of
// the XSLT processor, output bytes and the nesting depth of template calls. A style sheet can
// recurse without end or double a string until the process dies; a transformation that reaches
// a bound ends as a transformation error instead, and the client carries on. Internal to
// XSLModule.
//
// The processor's memory goes through one memory manager that charges the transformation
// running on the calling thread; the execution context checks time and depth before every
// instruction (see BoundedTransformer).

#include "xslengine_p.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xercesc/framework/MemoryManager.hpp>

namespace XslInternal {

// The spending of one transformation. Made current for the calling thread by BudgetScope;
// the memory manager charges the current budget.
class Budget
{
public:
    enum Exceeded { None, Time, Memory, Output, Depth };

    explicit Budget(const TransformLimits &limits);
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;

    Exceeded exceeded() const { return mExceeded; }
    // The error text for the bound that was reached.
    QString message() const;

    // Output written so far plus n more bytes: false (and the bound marked) when over.
    bool allowOutput(qint64 total);
    // True, and the bound marked, once the deadline has passed.
    bool checkTime();
    // True, and the bound marked, when depth is over the bound.
    bool checkDepth(qint64 depth);

    // Called by the memory manager. Reaching the memory bound or the deadline marks it;
    // chargeOrThrow throws xercesc::OutOfMemoryException only past twice either (never while
    // an exception is unwinding).
    void chargeOrThrow(std::size_t size);
    void release(std::size_t size) { mUsed -= qint64(size); }
    quint64 id() const { return mId; }

private:
    void mark(Exceeded what);

    const TransformLimits mLimits;
    const std::chrono::steady_clock::time_point mDeadline;
    const std::chrono::steady_clock::time_point mHardDeadline;
    const quint64 mId;
    qint64 mUsed = 0;
    unsigned mAllocations = 0;
    bool mTimeThrown = false;
    Exceeded mExceeded = None;
};

class BudgetScope
{
public:
    explicit BudgetScope(Budget *budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope &) = delete;
    BudgetScope &operator=(const BudgetScope &) = delete;

    static Budget *current();

private:
    Budget *mPrevious;
};

// The memory manager of every transformer XSLModule makes. Blocks carry their size and the
// budget they were charged to, so a block freed by a later call is not taken off that call.
xercesc::MemoryManager &budgetMemoryManager();

} // namespace XslInternal
