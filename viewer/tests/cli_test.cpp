// The whole viewer program from its command line, with a test root document that plays what it
// is asked to open and leaves window grabs in its working folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "viewer_test_support.h"

namespace {

struct ViewerRun {
    bool opened;
    QImage frame;
};

ViewerRun runViewer(const QStringList& args, const QString& workDir) {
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
    p.start(QStringLiteral(VEK_VIEWER_CLI_PROBE), args);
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
