// Writing a print job's images to disk, beside the ways before, in the same run:
// - the system's: a job of up to 64 files waits for each of them by itself (fdatasync from
//   several threads, so that the file system commits the waits that meet together), renames
//   them and leaves its folders to be synchronised beside it; a larger job waits for its file
//   system once (syncfs), renames and synchronises its folders;
// - as at 65b0255e (reference/imagewrite_65b0255.h): one syncfs of the whole file system for
//   every job, which also waits for whatever other programs left unwritten on that disk;
// - as at 533209c (reference/imagewrite_533209c.h): each image replaced on its own through
//   QSaveFile (write, fdatasync, rename), the folders not synchronised (the same way as d22f4aa).
// Meant to run on a busy disk too (see README.md): another program writing to the same file
// system is what the whole-file-system sync waits for.
//
// Arguments: the number of images of the job (small images of 1.5 KB). A job of one image
// replaces the same file every time, as jobs that send their logo do; a job of many images
// writes into a new folder each time (the folder before is removed outside the measured time).

#include "pairratios.h"

#include "logmodule.h"
#include "prtjob.h"
#include "reference/imagewrite_533209c.h"
#include "reference/imagewrite_65b0255.h"
#include "saximghandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QString &root()
{
    static QString path;
    return path;
}

QVector<QPair<QString, QByteArray>> job(int count)
{
    QVector<QPair<QString, QByteArray>> images;
    images.reserve(count);
    const QByteArray png = QByteArray(1500, 'p').toBase64();
    for (int i = 0; i < count; ++i)
        images.append(qMakePair(count == 1 ? QStringLiteral("logo.png") : QStringLiteral("i/%1.png").arg(i), png));
    return images;
}

int writeSystem(const QString &folder, const QVector<QPair<QString, QByteArray>> &images)
{
    SaxImgHandler handler(folder);
    for (const auto &image : images)
        handler.saveImage(image.first, image.second);
    handler.writeImages();
    return handler.writtenCount();
}

int writeSyncfs(const QString &folder, const QVector<QPair<QString, QByteArray>> &images)
{
    return ImageWrite65b0255::writeImages(folder, images);
}

int writePerImage(const QString &folder, const QVector<QPair<QString, QByteArray>> &images)
{
    return ImageWrite533209c::writeImages(folder, images);
}

template <typename Write>
void measure(benchmark::State &state, const char *name, Write write)
{
    const int count = int(state.range(0));
    const QVector<QPair<QString, QByteArray>> images = job(count);
    const QString base = root() + QLatin1Char('/') + QLatin1String(name) + QString::number(count);
    int round = 0;
    QString previous;
    for (auto _ : state) {
        state.PauseTiming();
        // One image replaces its file in the same folder; many go into a new folder each time.
        QString folder = base;
        if (count > 1) {
            if (!previous.isEmpty())
                QDir(previous).removeRecursively();
            folder = base + QStringLiteral("-%1").arg(++round);
            previous = folder;
        }
        QDir().mkpath(folder);
        state.ResumeTiming();
        if (write(folder, images) != count) {
            state.SkipWithError("images missing");
            break;
        }
    }
    if (!previous.isEmpty())
        QDir(previous).removeRecursively();
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_JobImagesWrite(benchmark::State &state)
{
    measure(state, "system", writeSystem);
}

void BM_JobImagesWrite_SyncfsAs65b0255(benchmark::State &state)
{
    measure(state, "syncfs", writeSyncfs);
}

void BM_JobImagesWrite_PerImageAs533209c(benchmark::State &state)
{
    measure(state, "perimage", writePerImage);
}

} // namespace

// One image: 20 jobs a repetition; 100 images: 5 jobs; 10,000 images: one job.
#define JOB_SIZES(bench)                                                                                       \
    BENCHMARK(bench)->Arg(1)->Iterations(20)->Repetitions(10)->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(bench)->Arg(100)->Iterations(5)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(bench)->Arg(10000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond)
JOB_SIZES(BM_JobImagesWrite);
JOB_SIZES(BM_JobImagesWrite_SyncfsAs65b0255);
JOB_SIZES(BM_JobImagesWrite_PerImageAs533209c);
// The size the figures before were taken at.
BENCHMARK(BM_JobImagesWrite)->Arg(30000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobImagesWrite_SyncfsAs65b0255)->Arg(30000)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // On the disk under test: the folder given in ZAV_BENCH_IMAGE_DIR, else the working folder.
    const QString parent = qEnvironmentVariableIsSet("ZAV_BENCH_IMAGE_DIR") ? qEnvironmentVariable("ZAV_BENCH_IMAGE_DIR")
                                                                             : QDir::currentPath();
    QTemporaryDir folder(parent + QStringLiteral("/bench-jobimages-XXXXXX"));
    if (!folder.isValid())
        return 1;
    root() = folder.path();
    benchmark::AddCustomContext("image_folder", root().toStdString());
    return BenchPairs::run(argc, argv,
                           {{"BM_JobImagesWrite", "BM_JobImagesWrite_SyncfsAs65b0255", ""},
                            {"BM_JobImagesWrite", "BM_JobImagesWrite_PerImageAs533209c", ""}});
}
