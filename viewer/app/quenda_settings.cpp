/*
 * Mirrors the properties declared in QML into a QSettings group by reflection. init() copies
 * stored values into the properties, records the result in tracked_ and connects the change
 * signals to the single slot storeProperties(), which writes whatever differs from tracked_. Each
 * instance also enters a shared set on construction and leaves it on destruction, so syncAll()
 * reaches the live ones.
 */
#include "viewer/app/quenda_settings.h"

#include <QDebug>
#include <QMetaProperty>
#include <QQmlProperty>

namespace {
// Live instances, for syncAll. GUI thread only.
QSet<QuendaSettings*>& liveInstances() {
    static QSet<QuendaSettings*> instances;
    return instances;
}
}  // namespace

QuendaSettings::QuendaSettings(QObject* parent) : QObject(parent) {
    collectBaseProperties();
    liveInstances().insert(this);
}

QuendaSettings::QuendaSettings(QSettings::Scope scope, const QString& organization,
                               const QString& application, QObject* parent)
    : QObject(parent), store_(scope, organization, application) {
    collectBaseProperties();
    liveInstances().insert(this);
}

QuendaSettings::~QuendaSettings() {
    liveInstances().remove(this);
    store_.sync();
}

void QuendaSettings::syncAll() {
    for (QuendaSettings* s : liveInstances()) s->store_.sync();
}

void QuendaSettings::collectBaseProperties() {
    // staticMetaObject covers only the properties known at compile time, objectName included;
    // init() walks metaObject(), which adds those declared in QML, and skips the names collected
    // here.
    const QMetaObject& meta = staticMetaObject;
    for (int i = 0; i < meta.propertyCount(); ++i) {
        baseProperties_.insert(QString::fromLatin1(meta.property(i).name()));
    }
}

void QuendaSettings::setSettingsGroup(const QString& group) {
    if (group == settingsGroup_) return;
    settingsGroup_ = group;
    emit settingsGroupChanged(group);
}

void QuendaSettings::enterGroup() {
    if (store_.group() == settingsGroup_) return;
    while (!store_.group().isEmpty()) store_.endGroup();
    if (!settingsGroup_.isEmpty()) store_.beginGroup(settingsGroup_);
}

void QuendaSettings::init() {
    enterGroup();
    const QStringList storedKeys = store_.childKeys();
    const QSet<QString> stored(storedKeys.begin(), storedKeys.end());
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QString name = QString::fromLatin1(meta->property(i).name());
        if (baseProperties_.contains(name)) continue;
        QQmlProperty property(this, name);
        tracked_.insert(name, property.read());
        if (stored.contains(name)) {
            // The INI store gives text back: convert it to the declared type first, so an int
            // reads back as an int and compares equal to what the property then holds.
            QVariant value = store_.value(name, QVariant());
            const int type = property.propertyType();
            // A failed convert() can reset the variant it is called on, so it runs on a copy: the
            // property then keeps its default while tracked_ holds the raw stored value.
            QVariant converted = value;
            if (type == QMetaType::QVariant || converted.convert(type)) {
                property.write(converted);
                value = converted;
            }
            tracked_.insert(name, value);
        }
        // Connected after the stored value is written, so restoring a property does not trigger
        // its own save.
        property.connectNotifySignal(this, SLOT(storeProperties()));
    }
    for (const QString& key : storedKeys) {
        if (tracked_.contains(key)) continue;
        store_.remove(key);
        qDebug() << "Removed unused setting: " << key;
    }
}

void QuendaSettings::storeProperties() {
    for (auto it = tracked_.begin(); it != tracked_.end(); ++it) {
        QQmlProperty property(this, it.key());
        if (!property.isValid()) continue;
        const QVariant value = property.read();
        // The slot is not told which property changed, so this comparison finds it: a number
        // tracked as 5 that now reads 7 is written, and equal ones are skipped.
        if (value == it.value()) continue;
        enterGroup();
        store_.setValue(it.key(), value);
        it.value() = value;
    }
}
