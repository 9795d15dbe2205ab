// TextFileLoader: reads a whole text file (Qt resource paths included) into `fileContent`.
//
// Thread: GUI thread only.
#pragma once

#include <QObject>
#include <QString>

class TextFileLoader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString fileContent READ fileContent NOTIFY fileContentChanged)

public:
    explicit TextFileLoader(QObject* parent = nullptr) : QObject(parent) {}

    QString fileName() const { return fileName_; }
    QString fileContent() const { return fileContent_; }

signals:
    void fileNameChanged();
    void fileContentChanged();

public slots:
    // A new name loads the file (the content keeps its old value when that fails) and then
    // emits both signals.
    void setFileName(const QString& fileName);

private:
    void load();

    QString fileName_;
    QString fileContent_;
};
