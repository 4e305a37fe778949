// The start-up clean-up of files an update left behind ("*_tempDelete") over trees of 10,000 and
// 100,000 files (one in a hundred to remove, spread over 100 folders) beside
// `find DIR -name '*_tempDelete' -delete` on the same tree, in the same run: both find and remove
// the same files. The removed files are put back outside the timed part.

#include "pairratios.h"

#include "updmodule.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Both benchmarks work on the same trees: tree() builds one on the first request for a size and
// keeps it until the process ends. Each iteration deletes the leftovers under the clock, then
// stops the clock, checks the result and recreates the deleted files. That restoring step keeps
// the iterations comparable and leaves the other benchmark a complete tree.
extern char **environ;

namespace {

// The leftovers are kept as full paths, so that they can be recreated without searching the tree
// again.
struct Tree
{
    QTemporaryDir dir;
    QStringList leftovers;
};

void touch(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

Tree &tree(int files)
{
    static std::map<int, std::unique_ptr<Tree>> trees;
    auto &slot = trees[files];
    if (!slot) {
        slot = std::make_unique<Tree>();
        for (int i = 0; i < files; ++i) {
            // 100 and 7 share no factor, so the files spread over 700 leaf folders, about 14 in
            // each for 10,000 files. File 300 becomes f0/s6/file300.dat_tempDelete.
            const QString folder = slot->dir.path() + QStringLiteral("/f%1/s%2").arg(i % 100).arg(i % 7);
            QDir().mkpath(folder);
            QString path = folder + QStringLiteral("/file%1.dat").arg(i);
            if (i % 100 == 0) {
                path += QStringLiteral("_tempDelete");
                slot->leftovers << path;
            }
            touch(path);
        }
    }
    return *slot;
}

void BM_Cleanup_UPDModule(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    for (auto _ : state) {
        const int removed = UPDModule::cleanupUpdateFiles(t.dir.path());
        state.PauseTiming();
        // For 10,000 files the count must be 100, for 100,000 it must be 1,000. SkipWithError does
        // not leave the loop body, so the files are put back even after a mismatch.
        if (removed != t.leftovers.size())
            state.SkipWithError("wrong number removed");
        for (const QString &path : qAsConst(t.leftovers))
            touch(path);
        state.ResumeTiming();
    }
}

void BM_Cleanup_Find(benchmark::State &state)
{
    Tree &t = tree(int(state.range(0)));
    const QByteArray folder = QFile::encodeName(t.dir.path());
    for (auto _ : state) {
        char *argv[] = {const_cast<char *>("find"), const_cast<char *>(folder.constData()), const_cast<char *>("-name"),
                        const_cast<char *>("*_tempDelete"), const_cast<char *>("-delete"), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to /dev/null, so nothing it prints can mix with the
        // benchmark's results.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int status = 0;
        // posix_spawnp returns an error number, with 0 for success. Starting the process and
        // waiting for its end are both part of the measured time.
        if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("find did not run");
            posix_spawn_file_actions_destroy(&actions);
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        state.PauseTiming();
        if (QFile::exists(t.leftovers.constFirst()))
            state.SkipWithError("find removed nothing");
        for (const QString &path : qAsConst(t.leftovers))
            touch(path);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_Cleanup_UPDModule)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);
// Wall time is needed because find works in a child process, whose CPU time is not counted for
// this one.
BENCHMARK(BM_Cleanup_Find)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchPairs::run(argc, argv, {{"BM_Cleanup_UPDModule", "BM_Cleanup_Find", ""}});
}
