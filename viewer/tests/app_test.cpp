// Start-up decisions, the application object, the text loader, the guide opener and the source
// names the video item builds.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <vector>

#include "viewer/app/quenda_application.h"
#include "viewer/app/startup.h"
#include "viewer/app/text_file_loader.h"
#include "viewer/app/vek_guide_helper.h"
#include "viewer/playback/play_item.h"
#include "viewer/playback/view_math.h"
#include "viewer_test_support.h"

namespace {

// Whatever one argument names is handed on: what the player cannot open (a folder, another
// kind of file) gets a message that says so, where it once left the start screen silent.
TEST(CommandLine, OnlyOneArgumentNotAnOptionOpens) {
    // An empty opens means that no document is taken from the command line. QString compares null
    // and empty as equal, so the rows accept either.
    struct Case {
        std::vector<const char*> args;
        const char* opens;
    };
    const Case cases[] = {
        {{"VekViewer", "C:\\clips\\Dive.MP4"}, "C:\\clips\\Dive.MP4"},  // passed on unchanged
        {{"VekViewer", "/data/clip.mp4"}, "/data/clip.mp4"},
        {{"VekViewer", "CLIP.MP4"}, "CLIP.MP4"},
        {{"VekViewer", "-x.mp4"}, ""},
        {{"VekViewer", "a.mov"}, "a.mov"},
        {{"VekViewer", "/data/clips"}, "/data/clips"},
        {{"VekViewer", "a.mp4", "b.mp4"}, ""},
        {{"VekViewer"}, ""},
        {{"VekViewer", ""}, ""},
        {{"VekViewer", "clip.mp4.txt"}, "clip.mp4.txt"},
        // Not UTF-8 (Latin-1 "café"): a URL whose escapes keep the bytes the text would lose.
        {{"VekViewer", "/clips/caf\xe9 1.mp4"}, "file:///clips/caf%E9%201.mp4"},
    };
    for (const Case& c : cases) {
        // The array is built like the one main() receives: the count leaves out the closing null
        // pointer. The const_cast is needed only because argv holds pointers to non-const char.
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        // The first argument labels a failure; the row with the program name alone has none, hence
        // the size test.
        EXPECT_EQ(vekapp::commandLineDocument(int(c.args.size()), argv.data()),
                  QString::fromUtf8(c.opens))
            << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

// The two escaped bytes form one valid UTF-8 character, so the name comes back as plain text and
// not as a URL, unlike the last row of the table above.
TEST(CommandLine, Utf8ArgumentKeepsItsCharacters) {
    char name[] = "/clips/T\xc3\xa4hti.mp4";
    char program[] = "VekViewer";
    char* argv[] = {program, name, nullptr};
    EXPECT_EQ(vekapp::commandLineDocument(2, argv), QString::fromUtf8(name));
}

// The limit is inclusive: 3839 stays unscaled and 3840 is the first width that scales. A width of
// 0 counts as narrow.
TEST(HdpiScale, FourKWideScreensAndWiderScale) {
    EXPECT_FALSE(vekapp::needsHdpiScale(0));
    EXPECT_FALSE(vekapp::needsHdpiScale(3839));
    EXPECT_TRUE(vekapp::needsHdpiScale(3840));
    EXPECT_TRUE(vekapp::needsHdpiScale(5120));
}

// Plays the root object of the user interface. A plain QObject has no closeEvent(), so the close
// is counted in event() and reported as handled; other events take the usual path.
class RootCounter : public QObject {
public:
    int closes = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Close) {
            ++closes;
            return true;
        }
        return QObject::event(e);
    }
};

// The test program's application object must itself be a QuendaApplication; the cast gives null
// for any other kind and the test ends there.
TEST(Application, FileOpenEmitsDocumentAndCloseReachesRootOnceKnown) {
    auto* app = qobject_cast<QuendaApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    QSignalSpy opened(app, &QuendaApplication::openDocument);
    QFileOpenEvent open(QStringLiteral("picture.png"));  // no extension test on this path
    EXPECT_TRUE(app->event(&open));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].toString(), QStringLiteral("picture.png"));

    RootCounter root;
    // One close is sent before the root is announced and one after it, each as a fresh event. The
    // count going from 0 to 1 shows that forwarding starts with rootContextObjectCreated().
    QCloseEvent beforeRoot;
    app->event(&beforeRoot);
    EXPECT_EQ(root.closes, 0);
    app->rootContextObjectCreated(&root, QUrl());
    QCloseEvent afterRoot;
    EXPECT_TRUE(app->event(&afterRoot));
    EXPECT_EQ(root.closes, 1);
}

TEST(Application, RootDocumentSeesWindowProperties) {
    auto* app = qobject_cast<QuendaApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    QQmlApplicationEngine engine;
    // The connection has to exist before loadData(), which emits objectCreated while it loads. It
    // is the only link this test makes between the application and the engine.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, app,
                     &QuendaApplication::rootContextObjectCreated);
    // The document names windowProperties inside a function, so the name is looked up when the
    // function is called and need not be known while the document loads.
    engine.loadData(
        "import QtQml 2.2\n"
        "QtObject { function screenOfNothing() { return windowProperties.getScreenGeometry(null) } "
        "}");
    ASSERT_EQ(engine.rootObjects().size(), 1);
    QObject* root = engine.rootObjects().first();
    EXPECT_EQ(app->rootObject(), root);
    EXPECT_EQ(engine.rootContext()->contextProperty("windowProperties").value<QObject*>(),
              app->windowProperties());
    QVariant rect;
    // A QML function without declared types returns a QVariant, so the return argument must have
    // that type for the call to be found. The ASSERT matters because an unset variant would also
    // convert to an empty rectangle.
    ASSERT_TRUE(QMetaObject::invokeMethod(root, "screenOfNothing", Q_RETURN_ARG(QVariant, rect)));
    EXPECT_EQ(rect.toRect(), QRect());
}

TEST(WindowProperties, NullWindowGivesEmptyRectangle) {
    QuendaWindowProperties properties;
    const QRect r = properties.getScreenGeometry(nullptr);
    EXPECT_EQ(r.x(), 0);
    EXPECT_EQ(r.y(), 0);
    EXPECT_EQ(r.width(), 0);
    EXPECT_EQ(r.height(), 0);
}

// Each accepted name change gives one signal of each kind, whether or not the file could be read,
// and a failed load leaves the earlier text in place. The spies must be attached before the first
// name is set.
TEST(TextFileLoader, LoadsLegalNoticeResourceAndKeepsContentOnFailure) {
    TextFileLoader loader;
    QSignalSpy names(&loader, &TextFileLoader::fileNameChanged);
    QSignalSpy contents(&loader, &TextFileLoader::fileContentChanged);
    loader.setFileName(QStringLiteral(":/legal_notice.txt"));
    EXPECT_TRUE(loader.fileContent().startsWith(QStringLiteral("Vek Viewer")));
    EXPECT_FALSE(loader.fileContent().contains(QLatin1Char('\r')));
    // Decoded as UTF-8, not Latin-1.
    EXPECT_TRUE(loader.fileContent().contains(QString::fromUtf8("\xc5\x81ukasz")));
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(contents.count(), 1);

    const QString notice = loader.fileContent();
    loader.setFileName(QStringLiteral(":/legal_notice.txt"));  // same name: nothing
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(contents.count(), 1);

    // Both names differ from the one before them, so each counts as a change: 1 + 2 makes the 3
    // signals expected below, although the text stays the same.
    for (const char* bad : {"/no/such/file.txt", ""}) {
        loader.setFileName(QString::fromLatin1(bad));
        EXPECT_EQ(loader.fileContent(), notice) << bad;
    }
    EXPECT_EQ(names.count(), 3);  // both signals even when loading failed
    EXPECT_EQ(contents.count(), 3);
}

TEST(TextFileLoader, CrLfLinesBecomeLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crlf.txt"));
    QFile f(path);
    // Opened without the Text flag, so the bytes reach the disk as written on every platform. The
    // file is closed before loading so that nothing is left in the write buffer.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("one\r\ntwo\r\n");
    f.close();
    TextFileLoader loader;
    loader.setFileName(path);
    EXPECT_EQ(loader.fileContent(), QStringLiteral("one\ntwo\n"));
}

// The result is a list with the program first and its arguments after it, ready to start without a
// shell. A command of blanks alone gives an empty list, so there is no program to start.
TEST(GuideLauncher, BuildsArgumentListWithoutShell) {
    const QString url = QStringLiteral("file:///opt/vek/Guide/index.html#preview");
    struct Case {
        const char* command;
        QStringList expected;
    };
    const Case cases[] = {
        {"firefox -osint -url \"%1\"",
         {"firefox", "-osint", "-url", url}},  // quoted %1 replaced, quotes gone
        {"\"/opt/my browser/run\" --new-window",
         {"/opt/my browser/run", "--new-window", url}},  // no %1: the address is appended
        {"browser --url=%1 %1", {"browser", "--url=" + url, "%1"}},  // first %1 only
        {"xdg-open", {"xdg-open", url}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GuideLauncher::browserCommandLine(QString::fromUtf8(c.command), url), c.expected)
            << c.command;
    }
    // Shell syntax in an address stays one argument.
    const QString hostile = QStringLiteral("file:///g.html#x;touch /tmp/pwned;$(id)");
    EXPECT_EQ(GuideLauncher::browserCommandLine(QStringLiteral("b %1"), hostile),
              QStringList({"b", hostile}));
}

// A stand-in browser: a script that writes its arguments, one a line, into a file.
class GuideOpener : public ::testing::Test {
protected:
    // Each test gets its own directory, script and log, because the framework builds a new fixture
    // object for every test. The browser setting is what leads the guide to the script.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        log = dir.filePath(QStringLiteral("args.txt"));
        const QString script = dir.filePath(QStringLiteral("browser.sh"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // arg() replaces only the numbered %1 with the log's path; the shell's own %s is left for
        // printf.
        f.write(
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                .arg(log)
                .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The two-argument arg() fills both places in one pass, so the %1 put in for %2 survives
        // as the mark for the address. The quotes keep the script's path one word even if it holds
        // a space.
        QSettings().setValue(QLatin1String(VekGuideHelper::kBrowserSetting),
                             QStringLiteral("\"%1\" --new-tab %2").arg(script, "%1"));
    }
    // QSettings outlives the process, so the entry must go or it would steer later tests and runs.
    // TearDown() runs after a failed assertion too.
    void TearDown() override { QSettings().remove(QLatin1String(VekGuideHelper::kBrowserSetting)); }
    // Waits for the browser process to write its log. The shell creates the file before the first
    // printf fills it, so finding it is not enough, and reading repeats until two lines are there.
    // After a timeout the lines read last are returned, and the caller's size check fails.
    QStringList browserArguments() {
        QStringList lines;
        vektest::waitFor([&] { return QFile::exists(log); }, 5000);
        vektest::waitFor(
            [&] {
                QFile f(log);
                if (!f.open(QIODevice::ReadOnly)) return false;
                lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
                return lines.size() >= 2;
            },
            5000);
        return lines;
    }
    QTemporaryDir dir;
    QString log;
};

// The keyword is not a section name itself: open() replaces it with the section given to the
// constructor.
TEST_F(GuideOpener, TargetSectionKeywordOpensPreview) {
    VekGuideHelper guide(QLatin1String(vekapp::kGuideTargetSection));
    guide.open(QStringLiteral("VEK_TARGET_SECTION"));
    const QStringList args = browserArguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], QStringLiteral("--new-tab"));
    EXPECT_TRUE(args[1].endsWith(QStringLiteral("Guide/index.html#preview")))
        << args[1].toStdString();
    // Three slashes mean an empty host followed by an absolute path.
    EXPECT_TRUE(args[1].startsWith(QStringLiteral("file:///"))) << args[1].toStdString();
}

TEST_F(GuideOpener, HeadsetSectionAndHashedSection) {
    struct Case {
        const char* section;
        const char* ending;
    };
    const Case cases[] = {{"oculus", "Guide/index.html#oculus"},
                          {"#oculus", "Guide/index.html#oculus"}};  // '#' not doubled
    for (const Case& c : cases) {
        // Without this the second row would find the first row's log at once and check the old
        // arguments.
        QFile::remove(log);
        // The constructor gets another section than the one opened, so the ending also shows that
        // a section named in open() wins.
        VekGuideHelper guide(QStringLiteral("preview"));
        guide.open(QString::fromLatin1(c.section));
        const QStringList args = browserArguments();
        ASSERT_EQ(args.size(), 2) << c.section;
        EXPECT_TRUE(args[1].endsWith(QLatin1String(c.ending))) << args[1].toStdString();
    }
}

// QDesktopServices calls its handler by slot name through the meta-object, so the class needs
// Q_OBJECT and a real slot. Being declared in a .cpp file, it also needs the moc include at the
// end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// "VEK Guide" (the start page) goes to the configured browser as "Vek Viewer Help" does.
TEST_F(GuideOpener, StartPageHonoursTheBrowserSetting) {
    VekGuideHelper guide(QStringLiteral("preview"));
    // Without an argument the address carries no fragment, even though the constructor was given a
    // section.
    guide.open();
    const QStringList args = browserArguments();
    ASSERT_EQ(args.size(), 2);
    EXPECT_TRUE(args[1].endsWith(QStringLiteral("Guide/index.html"))) << args[1].toStdString();
}

TEST_F(GuideOpener, FailedBrowserGoesToDesktopServices) {
    UrlCatcher catcher;
    // The handler catches file addresses inside the process, so no real program opens. It is
    // registered for the whole process and is removed below while the catcher still lives.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QSettings().setValue(QLatin1String(VekGuideHelper::kBrowserSetting),
                         QStringLiteral("/no/such/browser %1"));
    VekGuideHelper guide(QStringLiteral("preview"));
    QSignalSpy missing(&guide, &VekGuideHelper::browserUnavailable);
    guide.open(QStringLiteral("oculus"));
    // Checked without waiting: a command that cannot be started must have fallen back before
    // open() returns. As the handler took the address, no missing browser is reported.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].fragment(), QStringLiteral("oculus"));
    EXPECT_EQ(missing.count(), 0);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// A machine without any browser: the guide and the web pages alike are reported, for the window
// to say so, where they once did nothing visible.
TEST_F(GuideOpener, NoBrowserAtAllIsReported) {
    QSettings().setValue(QLatin1String(VekGuideHelper::kBrowserSetting),
                         QStringLiteral("/no/such/browser %1"));
    // Nothing on the search path, and no browser named in the environment, for the desktop
    // services to fall back on.
    const QTemporaryDir emptyPath;
    // The variables are saved first, since they belong to the whole process, and put back before
    // the first assertion that could end the test early.
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    const QByteArray defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", emptyPath.path().toUtf8());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    VekGuideHelper guide(QStringLiteral("preview"));
    guide.handleWebAddresses();
    QSignalSpy missing(&guide, &VekGuideHelper::browserUnavailable);
    guide.open(QStringLiteral("oculus"));
    guide.open();
    // The web address passes through the desktop services and still reaches this guide's signal,
    // which is what handleWebAddresses() is called for. Its reserved top-level name never
    // resolves.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://support.example.invalid/")));
    qputenv("PATH", path);
    // qgetenv() returns an empty array for an unset variable as well, so only a variable that had
    // a value is set again.
    if (!browser.isEmpty()) qputenv("BROWSER", browser);
    if (!defaultBrowser.isEmpty()) qputenv("DEFAULT_BROWSER", defaultBrowser);
    // Two guide pages and one web page make three reports, in the order of the calls.
    ASSERT_EQ(missing.count(), 3);
    EXPECT_TRUE(missing[0][0].toString().endsWith(QStringLiteral("Guide/index.html#oculus")));
    EXPECT_TRUE(missing[1][0].toString().endsWith(QStringLiteral("Guide/index.html")));
    EXPECT_EQ(missing[2][0].toString(), QStringLiteral("https://support.example.invalid/"));
}

// xdg-open on a machine without a browser starts, finds nothing to hand the page to and ends
// with an error of its own.
TEST_F(GuideOpener, BrowserCommandThatFindsNoBrowserIsReported) {
    const QString script = dir.filePath(QStringLiteral("no-browser.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The command has no %1, so the address is appended as the script's argument.
    QSettings().setValue(QLatin1String(VekGuideHelper::kBrowserSetting), script);
    VekGuideHelper guide(QStringLiteral("preview"));
    guide.handleWebAddresses();
    QSignalSpy missing(&guide, &VekGuideHelper::browserUnavailable);
    guide.open();
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://support.example.invalid/")));
    // The script starts properly, so the failure shows only once it ends with status 3. Both
    // reports therefore arrive later and have to be waited for.
    ASSERT_TRUE(vektest::waitFor([&] { return missing.count() == 2; }, 10000)) << missing.count();
    QStringList urls;
    for (const QList<QVariant>& m : missing) urls << m[0].toString();
    // The two processes may end in either order. Sorting puts the file address ahead of the https
    // one, so the checks can use fixed positions.
    urls.sort();
    EXPECT_TRUE(urls[0].endsWith(QStringLiteral("Guide/index.html"))) << urls[0].toStdString();
    EXPECT_EQ(urls[1], QStringLiteral("https://support.example.invalid/"));
}

TEST(UserGuide, EveryAddressTheViewerOpensExists) {
    // The viewer opens the guide at its own section (Help), at the headset's (the headset
    // warning's "Setup guide") and at its start page: each address names an existing page
    // and, with a fragment, a section of it.
    VekGuideHelper guide(QLatin1String(vekapp::kGuideTargetSection));
    // Declared outside the loop because the page read last, the start page, is used again for the
    // link check and for the comparison with the copy beside the program.
    QString html;
    for (const char* section : {"VEK_TARGET_SECTION", "oculus", ""}) {
        const QUrl url(guide.guideUrl(QString::fromLatin1(section)));
        // toLocalFile() leaves the fragment out, so the file opens by its path alone and the
        // section is looked up in its text afterwards.
        QFile page(url.toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        html = QString::fromUtf8(page.readAll());
        if (url.hasFragment()) {
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(url.fragment())))
                << url.toString().toStdString();
        }
    }
    // The page's own links lead to its sections.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString target = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(target))) << target.toStdString();
    }
    // Guards the loop above, which would pass without checking anything if the pattern matched no
    // link.
    EXPECT_GT(links, 0);
    // The viewer program has the same page beside it.
    QFile beside(QStringLiteral(VEK_VIEWER_PROGRAM_DIR "/Guide/index.html"));
    ASSERT_TRUE(beside.open(QIODevice::ReadOnly)) << beside.fileName().toStdString();
    EXPECT_EQ(QString::fromUtf8(beside.readAll()), html);
}

// The clip may stay empty because only its existence counts. The relative name is found because
// the current directory is moved to the temporary one; that directory is shared by the whole
// process, so it is set back at the end.
TEST(PlayItemSource, NamesBecomeFileUrls) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("clip.mp4"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case {
        QString in;
        QString out;
    };
    // An absolute POSIX path brings its own slash, which makes three in all. A drive letter
    // follows two slashes directly, so the third is dropped for C: and kept for /home.
    const Case cases[] = {
        {existing, "file://" + existing},    // absolute POSIX path keeps its root slash
        {"clip.mp4", "file://" + existing},  // an existing relative name becomes absolute
        {"a.mp4", "file://a.mp4"},           // a missing name is kept
        {"C:/clips/a.mp4", "file://C:/clips/a.mp4"},
        {"file:///C:/a.mp4", "file://C:/a.mp4"},
        {"file:///home/u/a.mp4", "file:///home/u/a.mp4"},
        {"file://" + existing, "file://" + existing},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VEK::PlayItem::normalizeSource(c.in), c.out) << c.in.toStdString();
    }
    QDir::setCurrent(cwd);
}

TEST(ViewMath, ProjectionsOfItemAndWindowEyes) {
    struct Case {
        float fovDeg, aspect, m00, m11;
    };
    // 75 degrees over the item's 2:1 target; 90 degrees over a square eye image.
    const Case cases[] = {{75.0f, 2.0f, 0.6516127f, 1.3032254f}, {90.0f, 1.0f, 1.0f, 1.0f}};
    // The vertical scale is 1 / tan(half the angle), and the horizontal one is that divided by the
    // aspect. For 75 degrees, 1 / tan(37.5) = 1.3032254, and half of it is 0.6516127; for 90
    // degrees and a square image both are 1.
    for (const Case& c : cases) {
        float m[16];
        vekview::perspective(c.fovDeg, c.aspect, m);
        EXPECT_NEAR(m[0], c.m00, 1e-6) << c.fovDeg;
        EXPECT_NEAR(m[5], c.m11, 1e-6) << c.fovDeg;
        // Near 0.2 and far 10000, in single precision.
        EXPECT_FLOAT_EQ(m[10], -1.0000400543212890625f);
        // This is -2 * 10000 * 0.2 / 9999.8, about -0.400008. The comparison allows only a few
        // units in the last place, so the float arithmetic of perspective() is pinned as well.
        EXPECT_FLOAT_EQ(m[14], -0.400008022785186767578125f);
        EXPECT_EQ(m[11], -1.0f);
        // The eleven remaining elements must be exactly zero. Element 15 is among them, unlike in
        // an identity matrix: with -1 in element 11, w becomes -z, which gives the perspective
        // division.
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m[i], 0.0f) << i;
    }
}

}  // namespace

#include "app_test.moc"
