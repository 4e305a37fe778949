/*
 * Transforms XML bytes with an XSLT style sheet and manages the process-wide start and end of
 * Xerces and Xalan. A call to transform() holds the lifecycle lock for reading while run() fetches
 * the compiled sheet from the cache or compiles it, borrows a pooled transformer and executes it
 * under a Budget. The result, a bound that was reached or an exception comes back as an Outcome.
 * acquireLibraries() has to come first and is matched by releaseLibraries(); the last release
 * waits for running transformations and then empties cache and pool before it ends the libraries.
 * Callers reach all this through the function table at the end.
 */
#include "xslengine_p.h"
#include "xslengineentry_p.h"
#include "zavxslengine_export.h"

#include "logmodule.h"
#include "xslboundedtransformer_p.h"
#include "xslbudget_p.h"
#include "xslguards_p.h"
#include "xslnumberformat_p.h"

#include <QList>
#include <QMutex>
#include <QReadWriteLock>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanDOM/XalanDOMString.hpp>
#include <xalanc/XalanTransformer/XalanCompiledStylesheet.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

namespace XslInternal {

namespace {

// Reads a byte array in place, without the copy a string stream would make.
class ByteArrayReadBuffer : public std::streambuf
{
public:
    // The array must outlive the buffer, as only pointers into it are kept. setg() wants a
    // non-const pointer, but only a get area is set up, so the bytes are merely read. The length
    // comes from size(), so zero bytes inside the data do not end the input.
    explicit ByteArrayReadBuffer(const QByteArray &data)
    {
        char *begin = const_cast<char *>(data.constData());
        setg(begin, begin, begin + data.size());
    }
};

// Appends what the processor writes to a byte array, up to the budget's output bound. A
// refused write fails the stream, which stops the processor.
class ByteArrayWriteBuffer : public std::streambuf
{
public:
    // Both pointers are borrowed and must outlive the stream that uses this buffer.
    ByteArrayWriteBuffer(QByteArray *target, Budget *budget)
        : mTarget(target)
        , mBudget(budget)
    {
    }

protected:
    // No put area is ever set, so single characters arrive here and blocks arrive in xsputn().
    // With a bound of 100 and 100 bytes stored, the next character asks for 101 and is refused.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (!mBudget->allowOutput(qint64(mTarget->size()) + 1))
            return traits_type::eof();
        mTarget->append(char(c));
        return c;
    }
    // A block is taken whole or not at all: with a bound of 100 and 90 bytes stored, a block of 20
    // would make 110, so 0 is returned and the 90 bytes stay as they are.
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        if (!mBudget->allowOutput(qint64(mTarget->size()) + n))
            return 0;
        mTarget->append(s, int(n));
        return n;
    }

private:
    QByteArray *mTarget;
    Budget *mBudget;
};

QString fromXmlCh(const XMLCh *text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(text)) : QString();
}

// One compiled style sheet. The sheet belongs to the transformer that compiled it; both go when
// the last transformation that uses the sheet has finished.
struct CompiledSheet
{
    // Serves as the cache key, compared by content, and also as the bytes that compile() reads.
    QByteArray xsl;
    std::unique_ptr<xalanc::XalanTransformer> owner;
    const xalanc::XalanCompiledStylesheet *sheet = nullptr;

    // The sheet must be given back while its transformer still exists; owner is destroyed only
    // after this body. compile() sets sheet to null on failure, which skips the call.
    ~CompiledSheet()
    {
        if (owner && sheet)
            owner->destroyStylesheet(sheet);
    }
};

using SheetPtr = std::shared_ptr<CompiledSheet>;

// Idle transformers kept for the next calls (one per thread that transforms at the same time).
constexpr int kIdleTransformers = 8;

// Lock order: lifecycle comes first, then cacheMutex or poolMutex. The two mutexes are not held at
// the same time.
struct Library
{
    // Serialises start-up and release; transformations hold it for reading, so the libraries
    // never go away under a running transformation.
    QReadWriteLock lifecycle;
    // Number of acquisitions not yet released. The first starts the libraries and the last release
    // ends them.
    int objects = 0;
    int initialisations = 0;
    int terminations = 0;
    // Kept apart from xalanUp so that after a start that failed half way, the release ends only
    // what had come up.
    bool xercesUp = false;
    bool xalanUp = false;
    bool ready = false;

    QMutex cacheMutex;
    QList<SheetPtr> cache; // most recently used first
    int cacheCapacity = 8;

    QMutex poolMutex;
    std::vector<std::unique_ptr<BoundedTransformer>> idle;
};

// Never destroyed: XSLModule objects with static lifetime may still go after it would have.
Library &library()
{
    static Library *instance = new Library;
    return *instance;
}

// Compares the full text of each cached sheet and moves a hit to the front, which makes the end of
// the list the least recently used. The returned pointer shares ownership, so the sheet survives
// even if another thread pushes it out of the cache.
SheetPtr cachedSheet(const QByteArray &xsl)
{
    Library &lib = library();
    QMutexLocker locker(&lib.cacheMutex);
    for (int i = 0; i < lib.cache.size(); ++i) {
        if (lib.cache.at(i)->xsl == xsl) {
            // Copied before the move, because afterwards index i may hold another sheet.
            SheetPtr sheet = lib.cache.at(i);
            lib.cache.move(i, 0);
            return sheet;
        }
    }
    return nullptr;
}

void keepSheet(const SheetPtr &sheet)
{
    Library &lib = library();
    QList<SheetPtr> dropped;
    {
        QMutexLocker locker(&lib.cacheMutex);
        if (lib.cacheCapacity <= 0)
            return;
        // Another thread may have compiled the same sheet meanwhile; one copy is enough.
        for (const SheetPtr &kept : qAsConst(lib.cache)) {
            if (kept->xsl == sheet->xsl)
                return;
        }
        lib.cache.prepend(sheet);
        // With a capacity of 8, a ninth sheet pushes out the one whose last use is longest ago.
        while (lib.cache.size() > lib.cacheCapacity)
            dropped.append(lib.cache.takeLast());
    }
    // dropped is released here, outside the lock.
}

// Takes the transformer returned last. When the pool is empty, a new one is made after the lock is
// released, so other threads need not wait for its construction.
std::unique_ptr<BoundedTransformer> takeTransformer()
{
    Library &lib = library();
    {
        QMutexLocker locker(&lib.poolMutex);
        if (!lib.idle.empty()) {
            std::unique_ptr<BoundedTransformer> pooled = std::move(lib.idle.back());
            lib.idle.pop_back();
            return pooled;
        }
    }
    return std::make_unique<BoundedTransformer>();
}

void returnTransformer(std::unique_ptr<BoundedTransformer> pooled)
{
    Library &lib = library();
    QMutexLocker locker(&lib.poolMutex);
    if (int(lib.idle.size()) < kIdleTransformers)
        lib.idle.push_back(std::move(pooled));
    // Otherwise it goes here, outside the pool.
}

xalanc::XalanDOMString dom(const char *text)
{
    return xalanc::XalanDOMString(text);
}

// Compiles xsl with every external access refused. On failure the outcome says why and the
// result is null.
SheetPtr compile(const QByteArray &xsl, Outcome &outcome)
{
    checkEntityExpansion(xsl, "XSL");
    // A non-empty result is itself the error text, and the sheet is then not compiled.
    const QString extension = findExtensionElement(xsl);
    if (!extension.isEmpty()) {
        outcome.kind = Outcome::Failed;
        outcome.message = extension;
        return nullptr;
    }

    auto sheet = std::make_shared<CompiledSheet>();
    sheet->xsl = xsl;
    // Each sheet gets a transformer of its own, as both must live equally long. No BudgetScope is
    // opened for compiling, so this work is not held against the time and memory bounds of the
    // transformation that follows.
    sheet->owner = std::make_unique<xalanc::XalanTransformer>(budgetMemoryManager());

    CallContext context;
    CallScope scope(&context);
    RefusingEntityResolver resolver;
    CollectingErrorHandler errorHandler;
    std::ostringstream warnings;
    sheet->owner->setEntityResolver(&resolver);
    sheet->owner->setErrorHandler(&errorHandler);
    sheet->owner->setWarningStream(&warnings);
    // The error text is fetched with getLastError() below, so no stream is needed for it.
    sheet->owner->setErrorStream(nullptr);

    ByteArrayReadBuffer buffer(sheet->xsl);
    std::istream stream(&buffer);
    xalanc::XSLTInputSource source(stream);
    const xalanc::XalanDOMString systemId = dom("XSL");
    const xalanc::XalanDOMString publicId = dom("PXSL");
    source.setSystemId(systemId.c_str());
    source.setPublicId(publicId.c_str());

    const int code = sheet->owner->compileStylesheet(source, sheet->sheet);
    // Resolver, handler and stream are locals of this function, while the transformer lives on
    // inside the cached sheet. Without these calls it would keep pointers to destroyed objects.
    sheet->owner->setEntityResolver(nullptr);
    sheet->owner->setErrorHandler(nullptr);
    sheet->owner->setWarningStream(nullptr);
    // Warnings are handed over on success too; run() appends those of the transformation to the
    // same text.
    outcome.warnings += QString::fromLocal8Bit(warnings.str().c_str());
    outcome.warnings += context.parserMessages.join(QLatin1Char('\n'));
    if (code != 0 || !sheet->sheet) {
        outcome.kind = Outcome::Failed;
        outcome.message = QString::fromLatin1(sheet->owner->getLastError());
        // Keeps the destructor of CompiledSheet from giving back a sheet that was never completed.
        sheet->sheet = nullptr;
        return nullptr;
    }
    return sheet;
}

// Compiles on a cache miss only. A sheet that fails to compile is not cached, so the next call
// with it compiles again. *output is written on success only.
Outcome run(const QByteArray &xml, const QByteArray &xsl, QByteArray *output)
{
    Outcome outcome;
    SheetPtr sheet = cachedSheet(xsl);
    if (!sheet) {
        sheet = compile(xsl, outcome);
        if (!sheet)
            return outcome;
        // The cache may decline the sheet, for instance at capacity 0. The local pointer keeps it
        // alive for this call in either case.
        keepSheet(sheet);
    }

    checkEntityExpansion(xml, "XML");

    CallContext context;
    context.selfStylesheet = sheet->xsl;
    context.stylesheetRoot = sheet->sheet->getStylesheetRoot();
    CallScope scope(&context);
    RefusingEntityResolver resolver;
    CollectingErrorHandler errorHandler;
    std::ostringstream warnings;

    // The deadline counts from this construction: fetching a transformer falls within it,
    // compiling the sheet above does not.
    Budget budget(transformLimits());
    std::unique_ptr<BoundedTransformer> transformer = takeTransformer();

    ByteArrayReadBuffer inBuffer(xml);
    std::istream in(&inBuffer);
    xalanc::XSLTInputSource source(in);
    const xalanc::XalanDOMString systemId = dom("XML");
    const xalanc::XalanDOMString publicId = dom("PXML");
    source.setSystemId(systemId.c_str());
    source.setPublicId(publicId.c_str());

    // Collected apart from the caller's array, so that partial output of a failed run does not
    // reach it.
    QByteArray result;
    ByteArrayWriteBuffer outBuffer(&result, &budget);
    std::ostream out(&outBuffer);
    xalanc::XSLTResultTarget target(out);

    int code = 0;
    QString lastError;
    try {
        // Limits the charging to the transformation itself: the scope ends with the try block,
        // before the handler and the remaining steps run.
        BudgetScope spending(&budget);
        code = transformer->transform(source, sheet->sheet, target, &resolver, &errorHandler, &warnings, lastError);
    } catch (const xercesc::OutOfMemoryException &) {
        // Thrown by the memory manager at a bound, or a real shortage. The transformer may be
        // half reset: it is not used again.
        if (budget.exceeded() == Budget::None)
            throw;
        code = -1;
        transformer.reset();
    }
    // A run that ended with an ordinary error code also gives its transformer back, since the
    // execution context was reset on the way out.
    if (transformer)
        returnTransformer(std::move(transformer));
    out.flush();
    outcome.warnings += QString::fromLocal8Bit(warnings.str().c_str());
    outcome.warnings += context.parserMessages.join(QLatin1Char('\n'));
    // Looked at before the code, because a bound can be marked although the processor returned 0,
    // for example by an allocation after its last instruction. The budget's message also explains
    // more than the error that followed from it.
    if (budget.exceeded() != Budget::None) {
        outcome.kind = Outcome::Failed;
        outcome.message = budget.message();
        return outcome;
    }
    if (code != 0) {
        outcome.kind = Outcome::Failed;
        outcome.message = lastError;
        return outcome;
    }
    outcome.kind = Outcome::Done;
    *output = result;
    return outcome;
}

} // namespace

namespace Engine {

// The two locks are taken one after the other, so the number of cached sheets may stem from a
// slightly later moment than the other counters.
LibraryCounters libraryCounters()
{
    Library &lib = library();
    LibraryCounters counters;
    {
        QReadLocker locker(&lib.lifecycle);
        counters.objects = lib.objects;
        counters.initialisations = lib.initialisations;
        counters.terminations = lib.terminations;
        counters.ready = lib.ready;
    }
    QMutexLocker locker(&lib.cacheMutex);
    counters.cachedStylesheets = lib.cache.size();
    return counters;
}

// Negative values count as 0, which empties the cache and keeps new sheets out. A sheet in use by
// a running transformation stays alive through that call's own pointer.
void setStylesheetCacheCapacity(int capacity)
{
    Library &lib = library();
    QList<SheetPtr> dropped;
    QMutexLocker locker(&lib.cacheMutex);
    lib.cacheCapacity = qMax(0, capacity);
    while (lib.cache.size() > lib.cacheCapacity)
        dropped.append(lib.cache.takeLast());
    locker.unlock();
}

// Only the step from 0 to 1 starts the libraries; later calls just count. The write lock is held
// during the start, so a second caller returns only after the first has finished it.
void acquireLibraries()
{
    Library &lib = library();
    bool failed = false;
    {
        QWriteLocker locker(&lib.lifecycle);
        if (++lib.objects != 1)
            return;
        try {
            // Xalan builds on Xerces, so Xerces starts first. Each flag is set only after its
            // library has come up, and ready comes last, after the guard and the number formatter
            // are installed.
            xercesc::XMLPlatformUtils::Initialize();
            lib.xercesUp = true;
            xalanc::XalanTransformer::initialize();
            lib.xalanUp = true;
            installDocumentGuard();
            installFormatNumber();
            ++lib.initialisations;
            lib.ready = true;
        } catch (const xercesc::XMLException &) {
            // The object still counts as live; its transformations fail with a clear text.
            failed = true;
        } catch (...) {
            // The caller receives the exception and not a working acquisition, so its count is
            // taken back.
            --lib.objects;
            throw;
        }
    }
    // Logged outside the lock: a log line may reach code that makes an XSLModule of its own.
    if (failed)
        ZAVLOG_GUI(FATAL, QStringLiteral("DURAVO")) << "XSLModule: Error while initializing Xerces or Xalan.";
}

// A call without a matching acquisition changes nothing, as the count does not go below 0. Taking
// the write lock waits until the running transformations have let go of their read locks.
void releaseLibraries()
{
    Library &lib = library();
    const char *problem = nullptr;
    {
        QWriteLocker locker(&lib.lifecycle);
        if (lib.objects <= 0 || --lib.objects != 0)
            return;
        lib.ready = false;
        // The contents are swapped into locals, so the two mutexes are held only briefly and the
        // objects are destroyed outside them, though still under the lifecycle lock.
        QList<SheetPtr> cached;
        {
            QMutexLocker cacheLocker(&lib.cacheMutex);
            cached.swap(lib.cache);
        }
        std::vector<std::unique_ptr<BoundedTransformer>> idle;
        {
            QMutexLocker poolLocker(&lib.poolMutex);
            idle.swap(lib.idle);
        }
        try {
            // Compiled sheets and kept transformers must go before the libraries do.
            cached.clear();
            idle.clear();
            // The reverse of the start order. Each flag is cleared before the call, so a
            // termination that throws is not attempted a second time.
            if (lib.xalanUp) {
                lib.xalanUp = false;
                xalanc::XalanTransformer::terminate();
            }
            if (lib.xercesUp) {
                lib.xercesUp = false;
                xercesc::XMLPlatformUtils::Terminate();
            }
            ++lib.terminations;
        } catch (const xercesc::XMLException &) {
            problem = "XSLModule: XML Exception caught while removing Xerces or Xalan.";
        } catch (...) {
            problem = "XSLModule: Error while removing Xerces or Xalan.";
        }
    }
    if (problem)
        DURAVOLOG(WARNING) << problem;
}

// Many threads can be in here at once, since they share the lock for reading. Exceptions from
// run() are turned into outcomes.
Outcome transform(const QByteArray &xml, const QByteArray &xsl, QByteArray *output)
{
    Library &lib = library();
    QReadLocker locker(&lib.lifecycle);
    if (!lib.ready) {
        Outcome outcome;
        outcome.kind = Outcome::Failed;
        outcome.message = QStringLiteral("XSLT libraries are not initialised.");
        return outcome;
    }
    try {
        return run(xml, xsl, output);
    } catch (const xercesc::SAXParseException &e) {
        // Parse errors found inside BoundedTransformer arrive as codes, so this handler serves
        // those raised elsewhere in run(). It is the only one that can fill in line and column,
        // and it must precede the handler for its base class SAXException.
        Outcome outcome;
        outcome.kind = Outcome::ParseException;
        outcome.line = int(e.getLineNumber());
        outcome.column = int(e.getColumnNumber());
        outcome.message = fromXmlCh(e.getMessage());
        return outcome;
    } catch (const xercesc::SAXException &e) {
        Outcome outcome;
        outcome.kind = Outcome::Failed;
        outcome.message = fromXmlCh(e.getMessage());
        return outcome;
    } catch (...) {
        Outcome outcome;
        outcome.kind = Outcome::UnknownException;
        return outcome;
    }
}

} // namespace Engine
} // namespace XslInternal

// The unmangled C name lets the function be looked up by name at run time. The table is static, so
// the pointer stays valid after the call.
extern "C" ZAVXSLENGINE_EXPORT const XslInternal::EngineFunctions *zavXslEngineFunctions()
{
    using namespace XslInternal::Engine;
    // The entries are matched to the fields of EngineFunctions by position. acquireLibraries and
    // releaseLibraries have the same signature, so swapping them would compile without complaint.
    static const XslInternal::EngineFunctions functions{
        XslInternal::kEngineInterfaceVersion, &libraryCounters, &setStylesheetCacheCapacity, &acquireLibraries,
        &releaseLibraries, &transform};
    return &functions;
}
