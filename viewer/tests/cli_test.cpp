// The whole viewer program from its command line, with a test root document that plays what it
// is asked to open and leaves window grabs in its working folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdio>

#include "viewer_test_support.h"

namespace {

struct ViewerRun {
    bool opened;
    QImage frame;
};

// `program` runs the viewer with `args`; a shell stands in for it where an argument must hold
// bytes that QProcess, which takes text, cannot pass.
ViewerRun runViewer(const QStringList& args, const QString& workDir,
                    const QString& program = QStringLiteral(VEK_VIEWER_CLI_PROBE)) {
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // No cloud configuration: the update check asks nobody. Caches stay where they were.
    if (!env.contains(QStringLiteral("XDG_CACHE_HOME")))
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir::homePath() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("HOME"), config.path());
    env.remove(QStringLiteral("QT_DEVICE_PIXEL_RATIO"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    // A whole viewer starts and quits: most of a minute on a loaded two-core machine. The faults
    // guarded here are a wrong clip or none, and a viewer that never quits.
    EXPECT_TRUE(p.waitForFinished(180000)) << args.join(' ').toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
    ViewerRun r;
    r.opened = QFile::exists(workDir + QStringLiteral("/opened.png"));
    r.frame = QImage(workDir + QStringLiteral("/frame.png"));
    return r;
}

TEST(ViewerCommandLine, PlaysOneMp4Argument) {
    struct Case {
        QString argument;
    };
    // The clip by absolute path, by a relative name from its folder, and under an upper-case
    // extension.
    const Case cases[] = {{vektest::fixture("gradient.mp4")},
                          {QStringLiteral("gradient.mp4")},
                          {QStringLiteral("GRADIENT.MP4")}};
    for (const Case& c : cases) {
        QTemporaryDir work;
        // Relative names are looked up from the working folder: run in the clips' folder and
        // move the evidence out of it afterwards.
        const bool relative = !QDir::isAbsolutePath(c.argument);
        const QString dir = relative ? vektest::fixtureDir() : work.path();
        if (relative) {
            QFile::remove(dir + "/opened.png");
            QFile::remove(dir + "/frame.png");
        }
        const ViewerRun r = runViewer({c.argument}, dir);
        EXPECT_TRUE(r.opened) << c.argument.toStdString();
        ASSERT_FALSE(r.frame.isNull()) << c.argument.toStdString() << ": no frame grabbed";
        const vektest::Rgb centre =
            vektest::meanColour(r.frame, r.frame.width() / 2, r.frame.height() / 2, 2);
        EXPECT_TRUE(vektest::looksLikeGradient(centre))
            << c.argument.toStdString() << ": " << centre.r << " " << centre.g << " " << centre.b;
        if (relative) {
            QFile::remove(dir + "/opened.png");
            QFile::remove(dir + "/frame.png");
        }
    }
}

// A name is bytes on POSIX: a clip named in Latin-1 ("caf\xE9", not UTF-8) once got "was not
// found" although it was there. Named relative to the working folder, as from a shell.
TEST(ViewerCommandLine, PlaysAClipWhoseNameIsNotUtf8) {
    QTemporaryDir work;
    const QByteArray clip = QFile::encodeName(work.path()) + "/caf\xe9.mp4";
    {
        QFile from(vektest::fixture("gradient.mp4"));
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        std::FILE* to = std::fopen(clip.constData(), "wb");
        ASSERT_TRUE(to);
        const QByteArray bytes = from.readAll();
        ASSERT_EQ(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to),
                  size_t(bytes.size()));
        std::fclose(to);
    }
    // printf makes the byte E9 (octal 351) in the shell, which hands it on untouched.
    const ViewerRun r =
        runViewer({QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf 'caf\\351.mp4')\""),
                   QStringLiteral(VEK_VIEWER_CLI_PROBE)},
                  work.path(), QStringLiteral("/bin/sh"));
    ::unlink(clip.constData());  // a name Qt cannot spell: the folder's clean-up misses it
    EXPECT_TRUE(r.opened);
    ASSERT_FALSE(r.frame.isNull()) << "no frame grabbed: the clip did not play";
    const vektest::Rgb centre =
        vektest::meanColour(r.frame, r.frame.width() / 2, r.frame.height() / 2, 2);
    EXPECT_TRUE(vektest::looksLikeGradient(centre))
        << centre.r << " " << centre.g << " " << centre.b;
}

TEST(ViewerCommandLine, OtherCommandLinesOpenNothing) {
    const QStringList cases[] = {
        {"-x.mp4"}, {vektest::fixture("gradient.mp4"), vektest::fixture("gradient.mp4")}, {}};
    for (const QStringList& args : cases) {
        QTemporaryDir work;
        const ViewerRun r = runViewer(args, work.path());
        EXPECT_FALSE(r.opened) << args.join(' ').toStdString();
        EXPECT_TRUE(r.frame.isNull()) << args.join(' ').toStdString();
    }
}

// A folder or a file of another kind reaches the screens, which say why it does not play.
TEST(ViewerCommandLine, AnyOtherSingleArgumentIsHandedOn) {
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("clips"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& argument : {folder, QStringLiteral("a.mov")}) {
        const ViewerRun r = runViewer({argument}, work.path());
        EXPECT_TRUE(r.opened) << argument.toStdString();
        EXPECT_TRUE(r.frame.isNull()) << argument.toStdString();
        QFile::remove(work.filePath(QStringLiteral("opened.png")));
    }
}

}  // namespace
