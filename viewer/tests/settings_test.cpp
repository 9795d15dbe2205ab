// The settings object: loading, cleaning and writing a group, in this process and across two
// viewer processes sharing one settings store.
#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "viewer/app/quenda_settings.h"
#include "viewer/app/startup.h"
#include "viewer_test_support.h"

namespace {

// The file QSettings uses on Unix below XDG_CONFIG_HOME: the organisation part is the domain
// because no organisation name is set, then the application name with .conf.
QString storeFile(const QString& configDir) {
    return configDir + QStringLiteral("/") + QLatin1String(vekapp::kOrganisationDomain) +
           QStringLiteral("/") + QLatin1String(vekapp::kApplicationName) + QStringLiteral(".conf");
}

class Settings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vekapp::registerTypesBeforeEngine(); }
    // The tests of this process share one default store, so keys left by an earlier test would
    // otherwise be loaded by the next.
    void SetUp() override { QSettings().clear(); }
    // Builds a settings object whose properties are given in body. A function that returns a value
    // cannot use ASSERT, so a failed creation is reported here and each caller stops on the null
    // pointer itself.
    std::unique_ptr<QObject> make(const QByteArray& body) {
        component.reset(new QQmlComponent(&engine));
        component->setData(
            "import QtQml 2.2\nimport QuendaSettings 1.0\nQuendaSettings {\n" + body + "\n}",
            QUrl());
        std::unique_ptr<QObject> o(component->create());
        EXPECT_TRUE(o) << component->errorString().toStdString();
        return o;
    }
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
};

const QByteArray kCommon =
    "settingsGroup: \"commonSettings\"\n property int x: 0\n property int y: 0\n"
    " property int width: 800\n property int height: 480";

// Loading from an empty store must not write the defaults back; otherwise a later change of a
// default would be hidden by the stored copy.
TEST_F(Settings, EmptyStoreKeepsDefaultsAndWritesNothing) {
    auto s = make(kCommon);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->property("width").toInt(), 800);
    EXPECT_EQ(s->property("height").toInt(), 480);
    QSettings store;
    store.beginGroup(QStringLiteral("commonSettings"));
    EXPECT_TRUE(store.childKeys().isEmpty());
}

// Loading also cleans: fullscreen lies in the object's group but matches no declared property, so
// it goes, while width is both read and kept.
TEST_F(Settings, StoredValueReplacesDefaultAndUnknownKeyIsRemoved) {
    {
        QSettings store;
        store.setValue(QStringLiteral("commonSettings/width"), 1024);
        store.setValue(QStringLiteral("commonSettings/fullscreen"), true);
        store.setValue(QStringLiteral("elsewhere/kept"), 1);
    }
    auto s = make(kCommon);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->property("width").toInt(), 1024);
    QSettings store;
    EXPECT_FALSE(store.contains(QStringLiteral("commonSettings/fullscreen")));
    EXPECT_TRUE(store.contains(QStringLiteral("commonSettings/width")));
    EXPECT_TRUE(store.contains(QStringLiteral("elsewhere/kept")));  // other groups untouched
}

TEST_F(Settings, OnlyChangedValuesAreWrittenAtOnce) {
    auto s = make(kCommon);
    ASSERT_TRUE(s);
    // Assigning an equal value is no change for a QML property, so no key may appear in the store.
    s->setProperty("width", 800);  // its current value
    QSettings store;
    EXPECT_FALSE(store.contains(QStringLiteral("commonSettings/width")));
    s->setProperty("x", 17);
    EXPECT_EQ(store.value(QStringLiteral("commonSettings/x")).toInt(), 17);
    // Writing x must not drag along y, which is still at its default and has no key.
    EXPECT_FALSE(store.contains(QStringLiteral("commonSettings/y")));
    // A later group change moves later writes without reloading.
    s->setProperty("settingsGroup", QStringLiteral("other"));
    s->setProperty("y", 5);
    EXPECT_EQ(store.value(QStringLiteral("other/y")).toInt(), 5);
    EXPECT_EQ(s->property("x").toInt(), 17);
}

// Without settingsGroup the keys sit at the top of the store. Cleaning may remove stray, a direct
// key, but not group/inner, which belongs to a group. The object's own properties, objectName and
// settingsGroup, must not be saved as settings.
TEST_F(Settings, EmptyGroupWorksAtTopLevelAndRemovesStrayTopLevelKeys) {
    {
        QSettings store;
        store.setValue(QStringLiteral("volume"), 3);
        store.setValue(QStringLiteral("stray"), 1);
        store.setValue(QStringLiteral("group/inner"), 2);
    }
    auto s = make("property int volume: 7");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->property("volume").toInt(), 3);
    QSettings store;
    EXPECT_FALSE(store.contains(QStringLiteral("stray")));
    EXPECT_TRUE(store.contains(QStringLiteral("group/inner")));
    EXPECT_FALSE(store.contains(QStringLiteral("objectName")));
    EXPECT_FALSE(store.contains(QStringLiteral("settingsGroup")));
}

// Converting "wide" to int fails, and a plain toInt would yield 0; the declared 800 has to survive
// instead. Changing height from 1 to 2 then triggers the write that also repairs width.
TEST_F(Settings, UnconvertibleValueLeavesDefault) {
    QSettings().setValue(QStringLiteral("g/width"), QStringLiteral("wide"));
    auto s = make("settingsGroup: \"g\"\n property int width: 800\n property int height: 1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->property("width").toInt(), 800);
    // The next write of the group replaces the unusable text with the property's value.
    s->setProperty("height", 2);
    EXPECT_EQ(QSettings().value(QStringLiteral("g/width")).toString(), QStringLiteral("800"));
}

// Runs the probe to its end and returns its standard output. The child gets its own settings
// folder through XDG_CONFIG_HOME, apart from the store of this process, and the offscreen platform
// lets it start without a display.
QString runProbe(const QString& configDir, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEK_SETTINGS_PROBE), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(SettingsAcrossProcesses, GeometryAndShortcutsWrittenByOneAreReadByTheNext) {
    QTemporaryDir config;
    runProbe(config.path(), {"write", "11", "22", "1024", "600"});
    {
        // Put there from outside the viewer: a shortcut, and a key no group declares.
        QSettings store(storeFile(config.path()), QSettings::IniFormat);
        // Proves that storeFile names the file the probe wrote; with a wrong path the two edits
        // below would land where the second process doesn't look.
        ASSERT_EQ(store.value(QStringLiteral("commonSettings/width")).toInt(), 1024);
        store.setValue(QStringLiteral("shortcuts/loop"), QStringLiteral("K"));
        store.setValue(QStringLiteral("shortcuts/fullscreen"), QStringLiteral("F"));
    }
    // This run loads K over the default L and, as part of loading, removes shortcuts/fullscreen,
    // which is checked in the file afterwards.
    const QString out = runProbe(config.path(), {"read"});
    EXPECT_TRUE(out.contains(QStringLiteral("x=11:int"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("y=22:int"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("width=1024:int"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("height=600:int"))) << out.toStdString();
    // The line end is part of the match, so a longer value starting with K would not pass.
    EXPECT_TRUE(out.contains(QStringLiteral("loop=K\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("mute=M\n"))) << out.toStdString();
    QSettings store(storeFile(config.path()), QSettings::IniFormat);
    EXPECT_FALSE(store.contains(QStringLiteral("shortcuts/fullscreen")));
    EXPECT_FALSE(store.contains(QStringLiteral("shortcuts/mute")));  // never written by the viewer
}

}  // namespace
