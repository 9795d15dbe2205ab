// QuendaSettings: makes the properties a QML document declares on it persistent in the
// application's settings store, under the group `settingsGroup`.
//
// When the component is complete every declared property takes its stored value (or keeps its
// default), stored keys of the group that match no declared property are removed, and from then
// on each change of a declared property is written at once. `objectName` and `settingsGroup`
// are never stored.
//
// Thread: GUI thread only.
#pragma once

#include <QMap>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>

class QuendaSettings : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString settingsGroup READ settingsGroup WRITE setSettingsGroup NOTIFY
                   settingsGroupChanged FINAL)

public:
    explicit QuendaSettings(QObject* parent = nullptr);
    QuendaSettings(QSettings::Scope scope, const QString& organization, const QString& application,
                   QObject* parent = nullptr);
    ~QuendaSettings() override;

    QString settingsGroup() const { return settingsGroup_; }

    // Writes every live instance's pending changes to disk. The viewer ends its process without
    // destroying its QML objects, so it calls this before it goes.
    static void syncAll();

    void classBegin() override {}
    void componentComplete() override { init(); }

signals:
    void settingsGroupChanged(QString settingsGroup);

public slots:
    void setSettingsGroup(const QString& settingsGroup);

protected slots:
    void storeProperties();

private slots:
    void init();

private:
    void collectBaseProperties();
    void enterGroup();

    QSet<QString> baseProperties_;
    QMap<QString, QVariant> tracked_;
    QString settingsGroup_;
    QSettings store_;
};
