// scripts/check-deps.sh against this build's cache: it passes with the packages that
// scripts/install-deps.sh lists, and fails, naming the package, with any one of the development
// packages dropped whose files configure finds as links to runtime libraries or in include
// folders that many packages share, or whose include folders only the compile lines name, and
// with the packages dropped that only the tests' Python code uses. A compiler that configure found
// through the compiler cache's links passes by the compiler behind them; one the check cannot
// judge fails it.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class tst_CheckDeps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aDroppedDevelopmentPackageFailsTheCheck_data();
    void aDroppedDevelopmentPackageFailsTheCheck();
    void aCompilerThroughTheCacheLinksIsJudgedByTheCompilerBehind();
    void aCompilerThatCannotBeJudgedFailsTheCheck_data();
    void aCompilerThatCannotBeJudgedFailsTheCheck();

private:
    QStringList m_packages;
};

void tst_CheckDeps::initTestCase()
{
    QProcess list;
    list.start(QStringLiteral("bash"), {QStringLiteral(PROJECT_DIR "/scripts/install-deps.sh"), QStringLiteral("--list")});
    QVERIFY(list.waitForFinished(60000));
    QCOMPARE(list.exitCode(), 0);
    m_packages = QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(m_packages.size() > 20);
}

void tst_CheckDeps::aDroppedDevelopmentPackageFailsTheCheck_data()
{
    QTest::addColumn<QString>("dropped"); // empty: the whole list
    QTest::newRow("the whole list") << QString();
    // the library link libcurl.so; the header in /usr/include/x86_64-linux-gnu
    QTest::newRow("libcurl4-openssl-dev") << "libcurl4-openssl-dev";
    // the GSSAPI library link and pkg-config file of krb5-gssapi
    QTest::newRow("libkrb5-dev") << "libkrb5-dev";
    // libqpdf.so and libqpdf.pc; pkg-config names no include folder
    QTest::newRow("libqpdf-dev") << "libqpdf-dev";
    // libcups.so; the header in /usr/include
    QTest::newRow("libcups2-dev") << "libcups2-dev";
    // the include folders of Qt5::CorePrivate and Qt5::GuiPrivate, which Qt's CMake files name
    // (no cache entry does)
    QTest::newRow("qtbase5-private-dev") << "qtbase5-private-dev";
    // Only the tests need these (the FTP, mail and smart-card tests): the Python modules their
    // scripts import and the reader driver the smart-card sandbox loads. None needs another, so
    // one run without all of them must name each.
    QTest::newRow("the tests' Python modules and the virtual reader")
        << "python3-pyftpdlib python3-aiosmtpd python3-pycryptodome python3-virtualsmartcard vsmartcard-vpcd";
}

void tst_CheckDeps::aDroppedDevelopmentPackageFailsTheCheck()
{
    QFETCH(QString, dropped);
    QStringList packages = m_packages;
    const QStringList droppedPackages = dropped.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &package : droppedPackages)
        QVERIFY2(packages.removeAll(package) == 1, qPrintable(package));
    QFile list(QDir::current().filePath(QStringLiteral("packages.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(packages.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();

    QProcess check;
    check.start(QStringLiteral("bash"), {QStringLiteral(PROJECT_DIR "/scripts/check-deps.sh"),
                                         QStringLiteral(BUILD_DIR), list.fileName()});
    QVERIFY(check.waitForFinished(240000));
    const QString error = QString::fromLocal8Bit(check.readAllStandardError());
    QFile::remove(list.fileName());
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    if (dropped.isEmpty()) {
        QVERIFY2(check.exitCode() == 0, qPrintable(error));
        return;
    }
    QVERIFY2(check.exitCode() == 1, qPrintable(error));
    for (const QString &package : droppedPackages)
        QVERIFY2(error.contains(QStringLiteral(" comes from ") + package + QLatin1Char(',')), qPrintable(package + QLatin1Char('\n') + error));
}

// Debian's ccache makes its links (/usr/lib/ccache/c++ and the like) in its install script, so no
// package owns them; with their folder first in the search path, the usual set-up, configure
// records one as the compiler. The check runs on this build's cache with that compiler and that
// search path, and passes by the compiler that ccache runs for the link.
void tst_CheckDeps::aCompilerThroughTheCacheLinksIsJudgedByTheCompilerBehind()
{
    // Which links there are depends on the compilers present when ccache's script ran: a new
    // installation may have g++ but no c++ among them (configure then finds the one it has).
    const QString links = QStringLiteral("/usr/lib/ccache");
    QString link;
    for (const char *name : {"c++", "g++", "x86_64-linux-gnu-g++"}) {
        if (link.isEmpty() && QFileInfo(links + QLatin1Char('/') + QLatin1String(name)).isSymLink())
            link = links + QLatin1Char('/') + QLatin1String(name);
    }
    QVERIFY2(!link.isEmpty(), qPrintable(links + QStringLiteral(" holds no link of a C++ compiler: ccache installs them")));

    // This build's cache and compile lines in a build folder of their own, with the link as the
    // compiler; what lies in the build folder stays in the build folder.
    const QString build = QDir::current().absoluteFilePath(QStringLiteral("through-the-cache-links"));
    QVERIFY(QDir().mkpath(build));
    for (const QString &name : {QStringLiteral("CMakeCache.txt"), QStringLiteral("compile_commands.json")}) {
        QString text = QString::fromUtf8(ZavTest::readFile(QStringLiteral(BUILD_DIR "/") + name));
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        text.replace(QStringLiteral(BUILD_DIR), build);
        if (name == QLatin1String("CMakeCache.txt")) {
            const QRegularExpression compiler(QStringLiteral("^CMAKE_CXX_COMPILER:FILEPATH=.*$"),
                                              QRegularExpression::MultilineOption);
            QVERIFY(text.contains(compiler));
            text.replace(compiler, QStringLiteral("CMAKE_CXX_COMPILER:FILEPATH=") + link);
        }
        QVERIFY(ZavTest::writeFile(build + QLatin1Char('/') + name, text.toUtf8()));
    }

    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), links + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral("bash"), {QStringLiteral(PROJECT_DIR "/scripts/check-deps.sh"), build});
    QVERIFY(check.waitForFinished(240000));
    const QString error = QString::fromLocal8Bit(check.readAllStandardError());
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QVERIFY2(check.exitCode() == 0, qPrintable(error));
    QVERIFY2(!error.contains(link), qPrintable(error));
}

// A compiler entry the check cannot pass: the program behind a link of the compiler cache that no
// package installed is named, not the link; a link with nothing behind it, a compiler removed
// since configure and a link in a circle fail the check instead of being passed over. The cache
// holds the compiler alone; the links, programs and build folder lie outside the source and build
// folders, as installed compilers do.
void tst_CheckDeps::aCompilerThatCannotBeJudgedFailsTheCheck_data()
{
    QTest::addColumn<QString>("compiler"); // in the fixture folder, %1
    QTest::addColumn<QString>("message");
    QTest::newRow("a program behind the cache's link that no package installed")
        << "links/c++" << "check-deps: %1/bin/c++ (CMAKE_CXX_COMPILER, behind %1/links/c++) belongs to no Debian package";
    QTest::newRow("nothing behind the cache's link")
        << "links/zav-c++" << "check-deps: no zav-c++ is behind the compiler cache's link %1/links/zav-c++ (CMAKE_CXX_COMPILER)";
    QTest::newRow("a compiler removed since configure")
        << "gone/c++" << "check-deps: the compiler %1/gone/c++ (CMAKE_CXX_COMPILER) is not there";
    QTest::newRow("a link in a circle")
        << "loop/c++" << "check-deps: the compiler %1/loop/c++ (CMAKE_CXX_COMPILER) is a link that leads to no file";
}

void tst_CheckDeps::aCompilerThatCannotBeJudgedFailsTheCheck()
{
    QFETCH(QString, compiler);
    QFETCH(QString, message);
    const QString ccache = QStandardPaths::findExecutable(QStringLiteral("ccache"));
    QVERIFY2(!ccache.isEmpty(), "ccache is not installed");
    QTemporaryDir fixture;
    QVERIFY(fixture.isValid());
    const QString root = fixture.path();
    for (const char *folder : {"links", "bin", "loop", "build"})
        QVERIFY(QDir(root).mkpath(QLatin1String(folder)));
    // The cache's links as ccache's install script makes them, and a c++ of nobody's package.
    for (const char *name : {"c++", "zav-c++"})
        QVERIFY(QFile::link(ccache, root + QStringLiteral("/links/") + QLatin1String(name)));
    QVERIFY(ZavTest::writeFile(root + QStringLiteral("/bin/c++"), "#!/bin/sh\nexec g++ \"$@\"\n"));
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/bin/c++"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::link(root + QStringLiteral("/loop/c++"), root + QStringLiteral("/loop/c++")));
    const QString build = root + QStringLiteral("/build");
    QVERIFY(ZavTest::writeFile(build + QStringLiteral("/CMakeCache.txt"),
                               QStringLiteral("CMAKE_CXX_COMPILER:FILEPATH=%1/%2\n").arg(root, compiler).toUtf8()));
    QVERIFY(ZavTest::writeFile(build + QStringLiteral("/compile_commands.json"), "[]\n"));

    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), root + QStringLiteral("/links:") + root + QStringLiteral("/bin:")
                                                   + environment.value(QStringLiteral("PATH")));
    check.setProcessEnvironment(environment);
    check.start(QStringLiteral("bash"), {QStringLiteral(PROJECT_DIR "/scripts/check-deps.sh"), build});
    QVERIFY(check.waitForFinished(240000));
    const QString error = QString::fromLocal8Bit(check.readAllStandardError());
    QCOMPARE(check.exitStatus(), QProcess::NormalExit);
    QVERIFY2(check.exitCode() == 1, qPrintable(error));
    QVERIFY2(error.contains(message.arg(root)), qPrintable(message.arg(root) + QLatin1Char('\n') + error));
}

// Each row on this build's cache runs the whole check (half a minute on an idle machine, several
// on a loaded one; the rows of a compiler alone take seconds), and Qt bounds a test function with
// all its rows by 5 minutes; ctest's bound (1800 s: eight runs on the whole cache; one check took
// two minutes under a load of 38 on 8 cores) is the one that counts.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    QCoreApplication app(argc, argv);
    tst_CheckDeps test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_checkdeps.moc"
