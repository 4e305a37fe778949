/*
 * Loads a Java virtual machine into the process at run time and hands XML and XSL bytes to a
 * static Java method that returns the result as bytes. One start call chooses the library, builds
 * the options, creates the VM and stores the environment, class and method ID in the private
 * object; run depends on these and yields Undefined until they are set. The path and option
 * helpers are static and work from their arguments, the process environment and the working
 * folder. The stored JNI environment belongs to the thread that called start, so run has to be
 * called on that same thread.
 */
#include "javaformatter.h"

#include "ipccmd.h"
#include "logmodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>

#include <dlfcn.h>
#include <jni.h>

// Reads d, so it can be used only inside JavaFormatter's own member functions.
#define JAVALOG(level) ZAVLOG(level, d->moduleName)

namespace {

using CreateJavaVM = jint(JNICALL *)(JavaVM **, void **, void *);
using GetDefaultJavaVMInitArgs = jint(JNICALL *)(void *);

// Debian's formatter and the libraries it needs beside the Java runtime's own XML stack.
const char *const kSystemJars[] = {"fop.jar",          "batik-all.jar",       "xmlgraphics-commons.jar",
                                   "commons-io.jar",   "commons-logging.jar", "xml-apis-ext.jar",
                                   "fontbox2.jar"};

} // namespace

// The pointers stay null until start reaches the step that fills them. The method ID comes late,
// so a start that fails before it leaves run refusing work even though a VM may already exist.
class JavaFormatterPrivate
{
public:
    QString moduleName;
    void *library = nullptr;
    JavaVM *jvm = nullptr;
    JNIEnv *env = nullptr;
    // Held as a global reference: it keeps the class loaded, and with it the method ID, after the
    // local reference from FindClass is deleted.
    jclass formatterClass = nullptr;
    jclass stringClass = nullptr;
    jmethodID runMethod = nullptr;
    // Turns false in one case only: generation 1 whose class has no initFont method.
    bool warmUp = true;
};

JavaFormatter::JavaFormatter() : d(new JavaFormatterPrivate)
{
    d->moduleName = QStringLiteral("Setterly");
}

void JavaFormatter::setLogModule(const QString &module)
{
    d->moduleName = module;
}

JavaFormatter::~JavaFormatter()
{
    // Null when start was not called or created no VM. DestroyJavaVM waits for the remaining
    // non-daemon Java threads to end.
    if (d->jvm)
        d->jvm->DestroyJavaVM();
    // The library stays loaded: a VM's threads may still be winding down.
    delete d;
}

// Each home gives two paths, one for each directory layout of a Java runtime. With
// JAVA_HOME=/opt/jdk the order is /opt/jdk/lib/server/libjvm.so,
// /opt/jdk/jre/lib/amd64/server/libjvm.so, then the same two below /usr/lib/jvm/default-java;
// without it only the last two remain.
QStringList JavaFormatter::libraryCandidates()
{
    QStringList homes;
    const QString javaHome = qEnvironmentVariable("JAVA_HOME");
    if (!javaHome.isEmpty())
        homes << javaHome;
    homes << QStringLiteral("/usr/lib/jvm/default-java");
    QStringList candidates;
    for (const QString &home : homes) {
        candidates << QDir(home).filePath(QStringLiteral("lib/server/libjvm.so"))
                   << QDir(home).filePath(QStringLiteral("jre/lib/amd64/server/libjvm.so"));
    }
    return candidates;
}

QString JavaFormatter::pluginFolder()
{
    // A relative value is resolved against the current working folder, so the answer changes if
    // the process changes folder between calls.
    const QString named = qEnvironmentVariable("ZAV_PLUGIN_FOLDER");
    return QDir::cleanPath(named.isEmpty() ? QDir::currentPath() : QDir(named).absolutePath());
}

namespace {

// Whether the worker runs somewhere else than in the plug-in folder (the user's folder standing
// in for a read-only one): then names relative to the plug-in folder need it in front.
bool awayFromPluginFolder()
{
    // Compared as the file system resolves them: the working folder is always a resolved path.
    const QString plugin = QFileInfo(JavaFormatter::pluginFolder()).canonicalFilePath();
    // A plug-in folder that does not exist has an empty canonical path and counts as not being
    // away, which leaves relative names untouched.
    return !plugin.isEmpty() && plugin != QDir::current().canonicalPath();
}

// A class-path option whose relative entries name files of the plug-in folder.
QString anchoredClassPath(const QString &option)
{
    // With the plug-in folder /opt/p and another working folder,
    // "-Djava.class.path=FOPLIBS/setterly.jar:/usr/share/java/fop.jar" becomes
    // "-Djava.class.path=/opt/p/FOPLIBS/setterly.jar:/usr/share/java/fop.jar". Text without this
    // prefix comes back unchanged.
    static const QString key = QStringLiteral("-Djava.class.path=");
    if (!option.startsWith(key) || !awayFromPluginFolder())
        return option;
    QStringList entries = option.mid(key.size()).split(QLatin1Char(':'));
    const QDir plugin(JavaFormatter::pluginFolder());
    for (QString &entry : entries) {
        // Java reads an empty class-path entry as the working folder, so it is kept as it is.
        if (!entry.isEmpty() && QDir::isRelativePath(entry))
            entry = plugin.filePath(entry);
    }
    return key + entries.join(QLatin1Char(':'));
}

} // namespace

QString JavaFormatter::defaultClassPath()
{
    QStringList entries;
    entries << QStringLiteral("FOPLIBS/setterly.jar");
    for (const char *jar : kSystemJars)
        entries << QStringLiteral("/usr/share/java/") + QLatin1String(jar);
    return entries.join(QLatin1Char(':'));
}

QStringList JavaFormatter::vmOptions(const IpcCmd &init, int generation, const QString &maxMemSize)
{
    Q_UNUSED(generation)
    QStringList options;
    // The command's XML data is the complete option with its "-Djava.class.path=" prefix, not a
    // bare path list. This option goes first in the list, and start logs the first entry.
    if (!init.getXmlData().isEmpty())
        options << anchoredClassPath(QString::fromLocal8Bit(init.getXmlData()));
    else
        options << anchoredClassPath(QStringLiteral("-Djava.class.path=") + defaultClassPath());
    // The VM keeps no performance-data file in the temporary folder ("hsperfdata_" and the
    // user's name, one file per process): a worker that is ended does not leave its file behind.
    options << QStringLiteral("-XX:-UsePerfData");
    // An empty option string is no option; the runtime would refuse it.
    if (!init.getXslData().isEmpty())
        options << QString::fromLocal8Bit(init.getXslData());
    // maxMemSize is a number of megabytes as text: "512" gives "-Xmx512M". These come after the
    // command's own option, and HotSpot lets the last of repeated heap settings win.
    options << QStringLiteral("-Djava.awt.headless=true") << QStringLiteral("-Xms64M")
            << QStringLiteral("-Xmx%1M").arg(maxMemSize);
    // The VM takes its user home from the password file, not from HOME; what it keeps there (the font
    // cache, preferences) belongs in the home the worker was started with. A home the settings name
    // stays theirs.
    const QString home = qEnvironmentVariable("HOME");
    // The command's extra text is one list entry and is not split at spaces, so a home in it is
    // noticed only when the text begins with this prefix.
    const bool homeGiven = std::any_of(options.cbegin(), options.cend(), [](const QString &option) {
        return option.startsWith(QLatin1String("-Duser.home="));
    });
    if (!home.isEmpty() && !homeGiven)
        options << QStringLiteral("-Duser.home=") + home;
    // The installation's own pictures lie in the plug-in folder, not in the working folder.
    if (awayFromPluginFolder())
        options << QStringLiteral("-Dzav.pluginFolder=") + pluginFolder();
    return options;
}

int JavaFormatter::start(const IpcCmd &init, int generation, const QString &maxMemSize)
{
    // A process can hold only one VM, so a repeated call keeps the existing one and ignores the
    // new arguments.
    if (d->jvm)
        return 0;
    const QStringList candidates = libraryCandidates();
    for (const QString &path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_GLOBAL makes the VM's symbols visible to native libraries loaded later. A file that
        // exists but does not load is logged, and the next candidate is tried.
        d->library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
        if (d->library)
            break;
        JAVALOG(ERROR) << "JNI: cannot load " << path << ": " << QString::fromLocal8Bit(dlerror());
    }
    if (!d->library) {
        JAVALOG(FATAL) << "JNI: no Java VM library found, tried: " << candidates.join(QStringLiteral(", "));
        return -1;
    }
    auto createVm = reinterpret_cast<CreateJavaVM>(dlsym(d->library, "JNI_CreateJavaVM"));
    auto defaultArgs = reinterpret_cast<GetDefaultJavaVMInitArgs>(dlsym(d->library, "JNI_GetDefaultJavaVMInitArgs"));
    if (!createVm || !defaultArgs) {
        JAVALOG(FATAL) << "JNI: the Java VM library lacks its invocation interface";
        return -1;
    }

    JavaVMInitArgs args;
    // The version has to be filled in before the call, which reads it and may overwrite it with
    // the version the VM supports; that is why it is set again below.
    args.version = JNI_VERSION_1_6;
    defaultArgs(&args);
    const QStringList optionTexts = vmOptions(init, generation, maxMemSize);
    JAVALOG(WARNING) << "Initialize JavaVM for APACHE FOP Generation " << generation
                     << " with params: " << optionTexts.value(0);
    // Owns the option texts. The VM options hold bare pointers into these buffers, so neither
    // vector may change until createVm has returned.
    QVector<QByteArray> optionBytes;
    for (const QString &text : optionTexts)
        optionBytes << text.toLocal8Bit();
    QVector<JavaVMOption> options(optionBytes.size());
    for (int i = 0; i < optionBytes.size(); ++i) {
        options[i].optionString = optionBytes[i].data();
        options[i].extraInfo = nullptr;
    }
    args.version = JNI_VERSION_1_6;
    args.nOptions = jint(options.size());
    args.options = options.data();
    // Lets the VM skip unknown options beginning with "-X", so a runtime without one of the tuning
    // switches still starts.
    args.ignoreUnrecognized = JNI_TRUE;

    void *env = nullptr;
    const jint rc = createVm(&d->jvm, &env, &args);
    if (rc < 0) {
        // Keeps the destructor from destroying a VM that was never created and lets a later start
        // try again.
        d->jvm = nullptr;
        JAVALOG(FATAL) << rc << " : ";
        switch (rc) {
        case JNI_ERR:
            JAVALOG(FATAL) << "JNI_ERR: Unknown error initializing Java VM.";
            break;
        case JNI_EDETACHED:
            JAVALOG(FATAL) << "JNI_EDETACHED: Thread detached from the Java VM.";
            break;
        case JNI_EVERSION:
            JAVALOG(FATAL) << "JNI_EVERSION: JNI version error.";
            break;
        case JNI_ENOMEM:
            JAVALOG(FATAL) << "JNI_ENOMEM: Not enough memory available to initialize Java VM.";
            break;
        case JNI_EEXIST:
            JAVALOG(FATAL) << "JNI_EEXIST: Java VM already created.";
            break;
        case JNI_EINVAL:
            JAVALOG(FATAL) << "JNI_EINVAL: Invalid arguments to Java VM.";
            break;
        default:
            break;
        }
        return rc;
    }
    d->env = static_cast<JNIEnv *>(env);
    JAVALOG(DEBUG) << "creating JavaVM success";
    JAVALOG(DEBUG) << "Find Class for APACHE FOP Generation " << generation;

    // Any generation other than 1 takes the second class. Both names have no package, so the
    // classes must lie at the root of a class-path entry.
    jclass found = d->env->FindClass(generation == 1 ? "SetterlyGen1" : "SetterlyGen2");
    if (!found || d->env->ExceptionCheck()) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        d->env->ExceptionClear();
        JAVALOG(FATAL) << (generation == 1 ? "ERROR Cannot find needed SetterlyGen1 class!"
                                           : "ERROR Cannot find needed SetterlyGen2 class");
        return -201;
    }
    d->formatterClass = static_cast<jclass>(d->env->NewGlobalRef(found));
    d->env->DeleteLocalRef(found);
    JAVALOG(DEBUG) << "found needed class";
    jclass string = d->env->FindClass("java/lang/String");
    if (!string || d->env->ExceptionCheck()) {
        d->env->ExceptionClear();
        JAVALOG(FATAL) << "Cannot find needed String class!";
        return -201;
    }
    d->stringClass = static_cast<jclass>(d->env->NewGlobalRef(string));
    d->env->DeleteLocalRef(string);
    JAVALOG(DEBUG) << "found needed String class";
    // The signature means two byte arrays in and one byte array out; the Java method must match it
    // exactly to be found.
    d->runMethod = d->env->GetStaticMethodID(d->formatterClass, "run", "([B[B)[B");
    if (!d->runMethod || d->env->ExceptionCheck()) {
        d->env->ExceptionClear();
        JAVALOG(FATAL) << "Cannot find needed static method ID!";
        return -202;
    }
    // Font preparation is optional. A missing initFont still returns 0 but switches the warm-up
    // off, while an exception thrown inside it is dropped and leaves the warm-up on.
    if (generation == 1) {
        jmethodID initFont = d->env->GetStaticMethodID(d->formatterClass, "initFont", "()V");
        if (!initFont || d->env->ExceptionCheck()) {
            d->env->ExceptionClear();
            JAVALOG(FATAL) << "Cannot find needed static method initFont!";
            d->warmUp = false;
            return 0;
        } else {
            d->env->CallStaticVoidMethod(d->formatterClass, initFont);
            if (d->env->ExceptionCheck())
                d->env->ExceptionClear();
            JAVALOG(DEBUG) << "InitFont";
        }
    }
    JAVALOG(DEBUG) << "Found needed static method ID for fop generation: " << generation;
    return 0;
}

bool JavaFormatter::warmUpWanted() const
{
    return d->warmUp;
}

SetterlyFormatter::RunResult JavaFormatter::run(const QByteArray &xml, const QByteArray &xsl, QByteArray *result)
{
    // Cleared first, so every Undefined return leaves the caller an empty result instead of an
    // earlier job's bytes.
    result->clear();
    if (!d->env || !d->runMethod)
        return Undefined;
    JNIEnv *env = d->env;
    jbyteArray xmlArray = env->NewByteArray(jsize(xml.size()));
    jbyteArray xslArray = env->NewByteArray(jsize(xsl.size()));
    // A null array means the Java heap could not hold the copy, with an OutOfMemoryError pending.
    // The other array may exist and is released here.
    if (!xmlArray || !xslArray) {
        env->ExceptionClear();
        if (xmlArray)
            env->DeleteLocalRef(xmlArray);
        if (xslArray)
            env->DeleteLocalRef(xslArray);
        return Undefined;
    }
    env->SetByteArrayRegion(xmlArray, 0, jsize(xml.size()), reinterpret_cast<const jbyte *>(xml.constData()));
    env->SetByteArrayRegion(xslArray, 0, jsize(xsl.size()), reinterpret_cast<const jbyte *>(xsl.constData()));
    auto *output = static_cast<jbyteArray>(env->CallStaticObjectMethod(d->formatterClass, d->runMethod, xmlArray, xslArray));
    // This thread does not return into Java between jobs, so local references would not be
    // released by themselves and would pile up with each run.
    env->DeleteLocalRef(xmlArray);
    env->DeleteLocalRef(xslArray);
    // An exception the formatter let through leaves no defined result.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        if (output)
            env->DeleteLocalRef(output);
        return Undefined;
    }
    if (!output)
        return Undefined;
    // A null array counts as Undefined, but an array of length 0 is still Produced, with an empty
    // result.
    const jsize length = env->GetArrayLength(output);
    result->resize(int(length));
    if (length > 0)
        env->GetByteArrayRegion(output, 0, length, reinterpret_cast<jbyte *>(result->data()));
    env->DeleteLocalRef(output);
    return Produced;
}
